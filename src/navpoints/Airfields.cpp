/*
 * Reads a navpoint or CUP file into a heap table, keeps the entries marked airfield or landable,
 * and turns each into an Airfield with a UTF-8 name and signed degrees.
 */
#include "navpoints/Airfields.h"

#include <memory>

#include "navpoints/CupFile.h"
#include "navpoints/Navpoint.h"
#include "navpoints/NavpointFile.h"

namespace vantor {

namespace {

// A value below `zero` gives negative degrees, which is south or west.
double degrees(std::uint32_t value, std::uint32_t zero) {
    return (static_cast<double>(value) - static_cast<double>(zero)) / kUnitsPerDegree;
}

}  // namespace

std::optional<std::vector<Airfield>> readAirfields(const std::string& path) {
    // A table of 1500 navpoints is too large for the stack.
    auto table = std::make_unique<NavpointTable>();
    const bool read =
        isCupPath(path) ? readCupFile(path, *table).read : readNavpointFile(path, *table).read;
    // An unreadable file gives nothing, but a readable one without airfields gives an empty list.
    if (!read) return std::nullopt;
    std::vector<Airfield> found;
    for (int n = 0; n < table->count; ++n) {
        const Navpoint& p = table->entries[static_cast<std::size_t>(n)];
        // Either attribute alone is enough to keep the entry.
        if ((p.attributes & (kAttributeA | kAttributeL)) == 0) continue;
        // Trailing blanks are dropped from the name before it is converted.
        std::string name(p.nameText());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        found.push_back({latin1ToUtf8(name), degrees(p.latitude, kEquator),
                         degrees(p.longitude, kPrimeMeridian)});
    }
    return found;
}

}  // namespace vantor
