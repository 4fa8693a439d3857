#pragma once

// A flight out to other programs: KML for Google Earth (the track in 3D, with
// thermals and the task beside it) and GPX 1.1 (the track with times and
// elevations). Both are built from the usable fixes (see usableFixes); a gap
// of more than kMaxFixGapSeconds between two of them starts a new line or
// segment, so no straight line is drawn across time the recorder did not see.
//
// The text functions are pure; the write functions put their text into a file
// through SafeFileWriter, so a failed export leaves an earlier file as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flight/FlightAnalysis.h"
#include "flight/IgcFile.h"
#include "flight/TaskAnalysis.h"

namespace vantor {

// A named point beside the track: a thermal, a turnpoint. Text is taken as it
// comes (UTF-8, or Latin-1 bytes) and escaped on the way out.
struct ExportPlacemark {
    std::string name;
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    // Metres above sea level; without it the point sits on the ground.
    std::optional<double> altitude;
    std::string description;
};

// What the KML shows besides the track. Placemarks whose coordinates are no
// position on earth (out of range, not finite) are left out.
struct KmlLayers {
    std::vector<ExportPlacemark> thermals;  // one placemark each, in a folder "Thermals"
    // The declared task in order, start to finish: a line through the points
    // and a placemark on each, in a folder "Task". Nothing without points.
    std::vector<ExportPlacemark> task;
};

// The debrief's layers: each thermal where the pilot entered it (at that
// fix's altitude, as the track has it), named "Thermal 1" on, with its
// figures; and the task's points, each with its role and whether and when it
// was reached. No task: no task layer.
KmlLayers debriefLayers(const IgcFile& file, const FlightAnalysis& analysis,
                        const TaskResult* task = nullptr);

// Where the exported altitudes come from. A fix's GPS altitude is taken where
// it has one, its pressure altitude otherwise.
enum class ExportAltitudes {
    Gps,       // every fix had a GPS altitude
    Pressure,  // no fix had one: pressure altitudes throughout
    Mixed,     // GPS, pressure where a fix had no GPS altitude
    None,      // no fix had an altitude of either kind
};

ExportAltitudes exportAltitudes(const IgcFile& file);
// A sentence for people, e.g. "Altitudes: GPS."
std::string describeExportAltitudes(ExportAltitudes altitudes);

// The usable fixes (indices into file.fixes, in time order) cut at the gaps.
std::vector<std::vector<std::size_t>> exportSegments(const IgcFile& file);

// The flight's name in both formats: "Flight 2026-07-14, Jane Doe", with what
// of the date and the pilot the file has.
std::string exportTitle(const IgcFile& file);

// The text of a KML 2.2 document: the track as one placemark of line strings
// (one per segment, altitudeMode absolute), then the layers.
std::string kmlText(const IgcFile& file, const KmlLayers& layers = {});
// The text of a GPX 1.1 document: metadata (name, time of the first fix) and
// one track of one segment per piece. Times are UTC, from the file's date and
// counting on past midnight; without a date the points carry no time.
std::string gpxText(const IgcFile& file);

// The texts above into a file; false when the file could not be written
// whole (an earlier file at `path` is then left as it was).
bool writeKml(const std::string& path, const IgcFile& file, const KmlLayers& layers = {});
bool writeGpx(const std::string& path, const IgcFile& file);

// Text for XML: bytes that are valid UTF-8 kept, any other byte read as
// Latin-1, characters XML cannot hold dropped, and & < > " ' escaped.
std::string xmlEscaped(std::string_view text);

}  // namespace vantor
