/*
 * Turns navpoint tables and task declarations into the flight window's reference points: the name
 * with trailing blanks removed and converted from Latin-1 to UTF-8, signed degrees, and whether
 * the point is an airfield or landable. readReferencePoints picks the reader by the CUP extension,
 * reads into a table of its own, then maps it.
 */
#include "navpoints/FlightReferences.h"

#include <memory>

#include "navpoints/CupFile.h"
#include "navpoints/Navpoint.h"
#include "navpoints/NavpointFile.h"
#include "navpoints/TaskDeclaration.h"

namespace vantor {
namespace {

// Removes the offset, so south and west come out negative: latitude 82,500,000 gives (82,500,000 −
// 54,000,000) / 600,000 = 47.5.
double degrees(std::uint32_t value, std::uint32_t zero) {
    return (static_cast<double>(value) - static_cast<double>(zero)) / kUnitsPerDegree;
}

std::string nameOf(const Navpoint& p) {
    std::string name(p.nameText());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return latin1ToUtf8(name);
}

}  // namespace

std::vector<ReferencePoint> referencePoints(const NavpointTable& table) {
    std::vector<ReferencePoint> points;
    // Bounded by the table size too, so a count beyond 6000 never indexes past the entries.
    for (int n = 0; n < table.count && n < static_cast<int>(kNavpointTableSize); ++n) {
        const Navpoint& p = table.entries[static_cast<std::size_t>(n)];
        points.push_back({nameOf(p), degrees(p.latitude, kEquator),
                          degrees(p.longitude, kPrimeMeridian),
                          (p.attributes & (kAttributeA | kAttributeL)) != 0});
    }
    return points;
}

std::optional<std::vector<ReferencePoint>> readReferencePoints(const std::string& path) {
    // A table of 6000 navpoints is too large for the stack.
    auto table = std::make_unique<NavpointTable>();
    const bool read =
        isCupPath(path) ? readCupFile(path, *table).read : readNavpointFile(path, *table).read;
    // An unreadable file gives nothing, not an empty list.
    if (!read) return std::nullopt;
    return referencePoints(*table);
}

std::vector<ReferencePoint> declarationPoints(const TaskDeclaration& declaration) {
    std::vector<ReferencePoint> points;
    for (int n = 0; n < declaration.count && n < kMaxTaskPoints; ++n) {
        const Navpoint& p = declaration.points[static_cast<std::size_t>(n)];
        points.push_back({nameOf(p), degrees(p.latitude, kEquator),
                          degrees(p.longitude, kPrimeMeridian),
                          (p.attributes & (kAttributeA | kAttributeL)) != 0});
    }
    return points;
}

}  // namespace vantor
