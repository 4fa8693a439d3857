// KML and GPX out of any IGC bytes: what they write is UTF-8 that XML can
// hold, with the markup only where the writer put it, and every usable fix in
// it once.

#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "flight/FlightEvents.h"
#include "flight/FlightExport.h"
#include "flight/IgcFile.h"

namespace {

// Valid UTF-8 with no character that XML 1.0 refuses.
bool xmlCanHold(std::string_view text) {
    // Walks the text one character at a time: an ASCII byte is refused only if it is a control
    // other than tab, line feed or carriage return, and a longer sequence is decoded in full
    // before the next step.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        // The lead byte gives the length: 0xC0 to 0xDF two, 0xE0 to 0xEF three, 0xF0 and up four;
        // a continuation byte (0x80 to 0xBF) as lead gives 0 and is refused.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
        // The mask keeps the lead's payload bits, 0x1F for two bytes, 0x0F for three, 0x07 for
        // four; for C3 A9 the code becomes 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        unsigned code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code = code << 6 | (b & 0x3F);
        }
        // The least code each length may carry, which refuses overlong forms: C0 80 decodes to 0,
        // below 0x80.
        static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF) return false;
        if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
        i += length;
    }
    return true;
}

// The search restarts one past each hit, so overlapping matches are all counted.
std::size_t count(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Raw bytes go straight into the escaper, so any bytes, not only IGC text, must come out
    // holdable, with no markup character left and every ampersand opening one of the five
    // entities.
    const std::string escaped = vantor::xmlEscaped(bytes);
    FUZZ_CHECK(xmlCanHold(escaped));
    FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
    for (std::size_t at = escaped.find('&'); at != std::string::npos;
         at = escaped.find('&', at + 1)) {
        const std::string_view rest = std::string_view(escaped).substr(at);
        FUZZ_CHECK(rest.rfind("&amp;", 0) == 0 || rest.rfind("&lt;", 0) == 0 ||
                   rest.rfind("&gt;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                   rest.rfind("&apos;", 0) == 0);
    }

    const vantor::IgcReadResult read = vantor::parseIgc(bytes);
    if (!read.file) return 0;
    const vantor::IgcFile& igc = *read.file;
    vantor::KmlLayers layers;
    // The layers carry texts taken from the file, pilot, glider type and id and second pilot, so
    // their escaping is reached through the KML writer as well.
    layers.thermals = {{igc.pilot, igc.fixes.front().latitude, igc.fixes.front().longitude, 1000.0,
                        igc.gliderType}};
    layers.task = {{igc.gliderId, 47, 8, {}, igc.secondPilot}, {"", 47.5, 8.5, {}, ""}};
    const std::string kml = vantor::kmlText(igc, layers);
    const std::string gpx = vantor::gpxText(igc);
    FUZZ_CHECK(xmlCanHold(kml) && xmlCanHold(gpx));

    const std::size_t usable = vantor::usableFixes(igc).size();
    FUZZ_CHECK(count(gpx, "<trkpt ") == usable);
    // Each track segment gives one trkseg in GPX and one LineString in KML; the two task points
    // make the one extra LineString.
    FUZZ_CHECK(count(gpx, "<trkseg>") == count(kml, "<LineString>") - 1);  // less the task's
    std::size_t segmentPoints = 0;
    for (const auto& segment : vantor::exportSegments(igc)) segmentPoints += segment.size();
    FUZZ_CHECK(segmentPoints == usable);

    // The debrief's layers: a placemark a thermal, one a task point, and
    // text that XML can hold whatever the C records said.
    const vantor::FlightAnalysis analysis = vantor::analyseFlight(igc);
    std::optional<vantor::TaskResult> flown;
    // A task result exists only when the file declares a task, and the debrief then gets one
    // placemark per point flown.
    if (const auto task = vantor::declaredTask(igc)) flown = vantor::analyseTask(igc, *task);
    const vantor::KmlLayers debrief =
        vantor::debriefLayers(igc, analysis, flown ? &*flown : nullptr);
    std::size_t thermals = 0;
    for (const auto& phase : analysis.phases) {
        thermals += phase.kind == vantor::PhaseKind::Thermal ? 1 : 0;
    }
    FUZZ_CHECK(debrief.thermals.size() == thermals);
    FUZZ_CHECK(debrief.task.size() == (flown ? flown->points.size() : 0));
    FUZZ_CHECK(xmlCanHold(vantor::kmlText(igc, debrief)));
    return 0;
}
