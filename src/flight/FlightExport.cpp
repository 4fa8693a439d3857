/*
 * Turns a parsed IGC log into KML or GPX text and writes it to disk. exportSegments takes the
 * fixes from usableFixes, drops any that lie off the globe, and breaks the track wherever two kept
 * fixes are more than kMaxFixGapSeconds apart. Both kmlText and gpxText draw one line per segment
 * and head the document with describeFlight. debriefLayers turns thermal phases and task points
 * into placemarks, which kmlText files into folders after dropping any placed off the globe. All
 * text passes through xmlEscaped and all decimals through to_chars, and writeKml and writeGpx pass
 * the finished text to writeFileSafely.
 */
#include "flight/FlightExport.h"

#include <charconv>
#include <cmath>

#include "base/CivilTime.h"
#include "base/SafeFileWriter.h"
#include "base/Utf8.h"
#include "flight/FlightEvents.h"

namespace vantor {
namespace {

// Eight decimals of a degree are about a millimetre: every digit that LAD and
// LOD add to the minutes survives.
constexpr int kCoordinateDecimals = 8;

// Numbers through to_chars: the locale a GUI program runs in must not turn
// the decimal point into a comma.
std::string number(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating null; result.ptr marks the end of the digits, so the string
    // is built from that range.
    return std::string(text, result.ptr);
}

std::string coordinate(double degrees) {
    return number(degrees, kCoordinateDecimals);
}

// NaN or infinite values fail here, as does latitude 90.5; exactly 90 and 180 are accepted.
bool onEarth(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 &&
           std::abs(longitude) <= 180;
}

// GPS altitude wins whenever a fix has it; pressure altitude is used only in its absence, and a
// fix with neither gives nothing.
std::optional<int> fixAltitude(const IgcFix& fix) {
    return fix.gpsAltitude ? fix.gpsAltitude : fix.pressureAltitude;
}

std::string isoTime(const IgcFile& file, std::int64_t fixTime) {
    const auto seconds = utcSeconds(file, fixTime);
    // Without a file date utcSeconds gives nothing and the result is empty, which every caller
    // treats as "write no time".
    return seconds ? utcIsoText(*seconds) : std::string();
}

// Empty values are skipped by line(), so a log without a pilot simply has no Pilot line.
std::string describeFlight(const IgcFile& file,
                           const std::vector<std::vector<std::size_t>>& segments) {
    std::string text;
    const auto line = [&](const char* label, const std::string& value) {
        if (value.empty()) return;
        text += label;
        text += value;
        text += '\n';
    };
    line("Pilot: ", file.pilot);
    line("Crew: ", file.secondPilot);
    std::string glider = file.gliderType;
    // The space goes in only when both a type and an id exist, so an id alone stands without a
    // leading space.
    if (!file.gliderId.empty()) glider += (glider.empty() ? "" : " ") + file.gliderId;
    line("Glider: ", glider);
    line("Date: ", file.date ? formatIgcDate(file.date) : std::string());
    line("Recorder: ", file.manufacturer + (file.serial.empty() ? "" : " " + file.serial));
    if (!segments.empty()) {
        // front().front() and back().back() are valid because exportSegments opens a segment only
        // together with its first fix.
        line("First fix: ", isoTime(file, file.fixes[segments.front().front()].time));
        line("Last fix: ", isoTime(file, file.fixes[segments.back().back()].time));
    }
    // The altitude line is always written, even for a log without fixes, where it reads "none
    // recorded".
    text += describeExportAltitudes(exportAltitudes(file)) + '\n';
    if (segments.size() > 1) {
        const std::size_t gaps = segments.size() - 1;
        // Three segments mean two gaps and the text "2 times"; two segments give "once".
        text += "The fixes stop for more than a minute " +
                (gaps == 1 ? std::string("once") : std::to_string(gaps) + " times") +
                "; the track is broken there.\n";
    }
    return text;
}

std::string kmlPlacemark(const ExportPlacemark& p, std::string_view style) {
    std::string out = "<Placemark>\n<name>" + xmlEscaped(p.name) + "</name>\n";
    if (!p.description.empty()) {
        out += "<description>" + xmlEscaped(p.description) + "</description>\n";
    }
    out += "<styleUrl>#" + std::string(style) + "</styleUrl>\n<Point>\n";
    // A missing or non-finite altitude pins the mark to the ground, and the coordinates then carry
    // only longitude and latitude.
    const bool high = p.altitude && std::isfinite(*p.altitude);
    out += high ? "<altitudeMode>absolute</altitudeMode>\n"
                : "<altitudeMode>clampToGround</altitudeMode>\n";
    // KML orders coordinates as longitude, then latitude.
    out += "<coordinates>" + coordinate(p.longitude) + "," + coordinate(p.latitude);
    if (high) {
        out += ',';
        out += number(*p.altitude, 1);
    }
    out += "</coordinates>\n</Point>\n</Placemark>\n";
    return out;
}

// The pointers point into list, so it must stay alive and unchanged while they are used.
std::vector<const ExportPlacemark*> placedOnEarth(const std::vector<ExportPlacemark>& list) {
    std::vector<const ExportPlacemark*> placed;
    for (const ExportPlacemark& p : list) {
        if (onEarth(p.latitude, p.longitude)) placed.push_back(&p);
    }
    return placed;
}

}  // namespace

// Every usable fix is classed, including any that exportSegments later drops off the globe. For
// example, 99 fixes with GPS altitude and one with only pressure altitude give Mixed. Pressure
// needs no GPS altitude anywhere, and None also covers a log with no usable fixes.
ExportAltitudes exportAltitudes(const IgcFile& file) {
    bool gps = false, pressureOnly = false, none = false;
    for (std::size_t i : usableFixes(file)) {
        const IgcFix& f = file.fixes[i];
        if (f.gpsAltitude) {
            gps = true;
        } else if (f.pressureAltitude) {
            pressureOnly = true;
        } else {
            none = true;
        }
    }
    if (gps) return pressureOnly || none ? ExportAltitudes::Mixed : ExportAltitudes::Gps;
    return pressureOnly ? ExportAltitudes::Pressure : ExportAltitudes::None;
}

std::string describeExportAltitudes(ExportAltitudes altitudes) {
    switch (altitudes) {
        case ExportAltitudes::Gps:
            return "Altitudes: GPS.";
        case ExportAltitudes::Pressure:
            return "Altitudes: pressure (the fixes have no GPS altitude).";
        case ExportAltitudes::Mixed:
            return "Altitudes: GPS, pressure where a fix has no GPS altitude.";
        case ExportAltitudes::None:
            return "Altitudes: none recorded.";
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

std::vector<std::vector<std::size_t>> exportSegments(const IgcFile& file) {
    std::vector<std::vector<std::size_t>> segments;
    // previous is read only once a segment exists, because the empty() test opens the first
    // segment regardless.
    std::int64_t previous = 0;
    for (std::size_t i : usableFixes(file)) {
        const IgcFix& f = file.fixes[i];
        if (!onEarth(f.latitude, f.longitude)) continue;
        // With kept fixes at 100, 160 and 221 s, the 60 s step stays in the same segment and the
        // 61 s step opens a new one. A dropped off-globe fix counts toward the gap, because
        // previous is not moved for it.
        if (segments.empty() || f.time - previous > kMaxFixGapSeconds) segments.emplace_back();
        segments.back().push_back(i);
        previous = f.time;
    }
    return segments;
}

KmlLayers debriefLayers(const IgcFile& file, const FlightAnalysis& analysis,
                        const TaskResult* task) {
    KmlLayers layers;
    std::size_t count = 0;
    // Thermals are numbered in phase order, counting only thermal phases, and each is placed at
    // its first fix.
    for (const FlightPhase& phase : analysis.phases) {
        if (phase.kind != PhaseKind::Thermal) continue;
        const IgcFix& entry = file.fixes[phase.first];
        ExportPlacemark p;
        p.name = "Thermal " + std::to_string(++count);
        p.latitude = entry.latitude;
        p.longitude = entry.longitude;
        if (const auto altitude = fixAltitude(entry)) p.altitude = *altitude;
        // A height change of zero is written "+0 m".
        p.description = formatTimeOfDay(phase.start) + " to " + formatTimeOfDay(phase.end) +
                        " UTC, " + formatDuration(phase.duration()) + ", " +
                        (phase.heightChange >= 0 ? "+" : "") + std::to_string(phase.heightChange) +
                        " m";
        if (phase.averageClimb) p.description += ", " + number(*phase.averageClimb, 1) + " m/s";
        if (phase.turn) p.description += ", turning " + std::string(turnDirectionName(*phase.turn));
        layers.thermals.push_back(std::move(p));
    }
    // Without a task only the thermal layer is filled.
    if (!task) return layers;
    for (const TaskPointResult& r : task->points) {
        ExportPlacemark p;
        p.name = r.point.name;
        p.latitude = r.point.latitude;
        p.longitude = r.point.longitude;
        // "reached" needs both the flag and a time; a reached point without a time reads "not
        // reached". Task placemarks carry no altitude, so they are clamped to the ground.
        p.description = std::string(taskPointRoleName(r.role)) +
                        (r.reached && r.time ? ", reached " + formatTimeOfDay(*r.time) + " UTC"
                                             : ", not reached");
        layers.task.push_back(std::move(p));
    }
    return layers;
}

// The title is "Flight <date>, <pilot>", "Flight of <pilot>" without a date, or just "Flight".
std::string exportTitle(const IgcFile& file) {
    std::string title = "Flight";
    if (file.date) {
        title += ' ';
        title += formatIgcDate(file.date);
    }
    if (!file.pilot.empty()) {
        title += file.date ? ", " : " of ";
        title += file.pilot;
    }
    return title;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            // A byte that starts no valid UTF-8 sequence is treated as a Latin-1 character and
            // appended in its UTF-8 form, so the output stays valid UTF-8.
            if (n == 0) {
                appendUtf8(out, c);  // a Latin-1 byte
                ++i;
                continue;
            }
            // U+FFFE and U+FFFF are no characters XML can hold.
            const bool nonCharacter = n == 3 && c == 0xEF &&
                                      static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                      static_cast<unsigned char>(text[i + 2]) >= 0xBE;
            if (!nonCharacter) out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Other control characters are not allowed in XML 1.0 at all.
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string kmlText(const IgcFile& file, const KmlLayers& layers) {
    const auto segments = exportSegments(file);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    out += "<name>" + xmlEscaped(exportTitle(file)) + "</name>\n";
    out += "<description>" + xmlEscaped(describeFlight(file, segments)) + "</description>\n";
    out +=
        "<Style id=\"track\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle>"
        "</Style>\n"
        "<Style id=\"thermal\"><IconStyle><color>ff00ffff</color></IconStyle></Style>\n"
        "<Style id=\"task\"><LineStyle><color>ffff00ff</color><width>2</width></LineStyle>"
        "</Style>\n"
        "<Style id=\"turnpoint\"><IconStyle><color>ffff00ff</color></IconStyle></Style>\n";

    if (!segments.empty()) {
        out += "<Placemark>\n<name>" + xmlEscaped(exportTitle(file)) + "</name>\n";
        out += "<styleUrl>#track</styleUrl>\n<MultiGeometry>\n";
        // A fix without any altitude takes the one before it (the one after
        // it at the start) rather than plunging to sea level.
        std::optional<int> carried;
        for (const auto& segment : segments) {
            for (std::size_t i : segment) {
                // This finds the first fix in the whole track that has an altitude; the guard
                // stops later fixes from replacing it.
                if (!carried) carried = fixAltitude(file.fixes[i]);
            }
            if (carried) break;
        }
        // Without any altitude the track lies on the ground.
        const bool absolute = carried.has_value();
        for (const auto& segment : segments) {
            out += "<LineString>\n";
            out += absolute ? "<altitudeMode>absolute</altitudeMode>\n"
                            : "<tessellate>1</tessellate>\n"
                              "<altitudeMode>clampToGround</altitudeMode>\n";
            out += "<coordinates>\n";
            for (std::size_t i : segment) {
                const IgcFix& f = file.fixes[i];
                out += coordinate(f.longitude) + "," + coordinate(f.latitude);
                if (absolute) {
                    // carried always holds a value when absolute is true, so the dereference below
                    // is valid. A fix without altitude repeats the last known one, written as
                    // whole metres.
                    if (const auto a = fixAltitude(f)) carried = a;
                    out += ',';
                    out += std::to_string(*carried);
                }
                out += '\n';
            }
            out += "</coordinates>\n</LineString>\n";
        }
        out += "</MultiGeometry>\n</Placemark>\n";
    }

    const auto thermals = placedOnEarth(layers.thermals);
    if (!thermals.empty()) {
        out += "<Folder>\n<name>Thermals</name>\n";
        for (const ExportPlacemark* p : thermals) out += kmlPlacemark(*p, "thermal");
        out += "</Folder>\n";
    }
    const auto task = placedOnEarth(layers.task);
    if (!task.empty()) {
        out += "<Folder>\n<name>Task</name>\n";
        // The course line joins the placed task points in list order, skipping any off the globe,
        // and only when at least two remain.
        if (task.size() >= 2) {
            out +=
                "<Placemark>\n<name>Task</name>\n<styleUrl>#task</styleUrl>\n<LineString>\n"
                "<tessellate>1</tessellate>\n<altitudeMode>clampToGround</altitudeMode>\n"
                "<coordinates>\n";
            for (const ExportPlacemark* p : task) {
                out += coordinate(p->longitude) + "," + coordinate(p->latitude) + '\n';
            }
            out += "</coordinates>\n</LineString>\n</Placemark>\n";
        }
        for (const ExportPlacemark* p : task) out += kmlPlacemark(*p, "turnpoint");
        out += "</Folder>\n";
    }
    out += "</Document>\n</kml>\n";
    return out;
}

std::string gpxText(const IgcFile& file) {
    const auto segments = exportSegments(file);
    const std::string title = xmlEscaped(exportTitle(file));
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Vantor Series Utility\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    // The elements of metadata and of a point come in the order the schema sets.
    out += "<metadata>\n<name>" + title + "</name>\n";
    // The metadata order is name, desc, author, time. Within a trkpt, ele comes before time,
    // unlike an order that happens to be convenient.
    out += "<desc>" + xmlEscaped(describeFlight(file, segments)) + "</desc>\n";
    if (!file.pilot.empty()) {
        out += "<author><name>" + xmlEscaped(file.pilot) + "</name></author>\n";
    }
    if (!segments.empty()) {
        // The metadata time is the first fix's time and is left out when the file has no date.
        const std::string first = isoTime(file, file.fixes[segments.front().front()].time);
        if (!first.empty()) out += "<time>" + first + "</time>\n";
    }
    out += "</metadata>\n";
    if (!segments.empty()) {
        out += "<trk>\n<name>" + title + "</name>\n";
        for (const auto& segment : segments) {
            out += "<trkseg>\n";
            for (std::size_t i : segment) {
                const IgcFix& f = file.fixes[i];
                out += "<trkpt lat=\"" + coordinate(f.latitude) + "\" lon=\"" +
                       coordinate(f.longitude) + "\">";
                // Unlike the KML track, a GPX point without altitude gets no ele; no altitude is
                // carried over from earlier fixes.
                if (const auto a = fixAltitude(f)) out += "<ele>" + std::to_string(*a) + "</ele>";
                const std::string time = isoTime(file, f.time);
                if (!time.empty()) out += "<time>" + time + "</time>";
                out += "</trkpt>\n";
            }
            out += "</trkseg>\n";
        }
        out += "</trk>\n";
    }
    out += "</gpx>\n";
    return out;
}

bool writeKml(const std::string& path, const IgcFile& file, const KmlLayers& layers) {
    // The result is whatever writeFileSafely reports; the text is built in full before anything is
    // written.
    return writeFileSafely(path, kmlText(file, layers));
}

bool writeGpx(const std::string& path, const IgcFile& file) {
    return writeFileSafely(path, gpxText(file));
}

}  // namespace vantor
