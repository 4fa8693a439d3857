// KML and GPX out of a flight: the texts of small flights (pieces at gaps,
// midnight, altitudes, escaping, the layers beside the track), the files, and
// off Windows the files read back by GPSBabel where it is installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/CivilTime.h"
#include "flight/FlightEvents.h"
#include "flight/FlightExport.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include "Simulator.h"
#endif

namespace vantor {
namespace {

// A B record at 47 deg N, 8 deg E plus the minutes' thousandths given.
std::string fix(const char* hhmmss, int north, int east, char validity = 'A', int pressure = 1000,
                int gps = 1050) {
    // Builds the B record with snprintf: "B", the time, "47", five digits of latitude minutes in
    // thousandths, "N008", five digits of longitude minutes, "E", the validity and two five-digit
    // altitudes. For example, fix("100001", 1, 1) gives 0.001 minutes, so 47 + 0.001 / 60 =
    // 47.00001667 degrees, which the exports below print. The record is 35 characters, well inside
    // the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "B%s47%05dN008%05dE%c%05d%05d", hhmmss, north, east, validity,
                  pressure, gps);
    return text;
}

// Prepends an A record and ends every line in CR LF before parsing. A parse failure is a non-fatal
// test failure carrying the parser's error. An empty IgcFile comes back then, so the calling test
// still runs to its end.
IgcFile flight(const std::vector<std::string>& lines) {
    std::string text = "AXYZ123\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    auto r = parseIgc(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : IgcFile{};
}

// Each search restarts one character past the last hit, so overlapping matches are counted too.
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// The text between each `open` and the `close` after it.
std::vector<std::string> blocks(const std::string& text, const std::string& open,
                                const std::string& close) {
    std::vector<std::string> found;
    // Blocks do not overlap: the next search starts at the close just found. An open with no close
    // after it ends the scan. Neither tag is part of the text returned.
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        found.push_back(text.substr(at + open.size(), end - at - open.size()));
        at = end;
    }
    return found;
}

// Gives the exact text one GPX point must appear as, for whole-string matching.
std::string gpxPoint(const std::string& lat, const std::string& lon, const std::string& inner) {
    return "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\">" + inner + "</trkpt>";
}

// Of the six B records, the repeated 100001 and the 'V' fix drop out. That leaves 100000, 100001,
// 100201 and 100301. The 119 s wait before 100201 splits the track; the 60 s step after it does
// not. So there are two pieces of two points each.
TEST(FlightExport, TinyFlightInBothFormats) {
    // A duplicate, a 'V' fix among 'A' ones, a gap of two minutes, and then
    // fixes exactly a minute apart, which are no gap.
    const IgcFile f = flight({
        "HFDTEDATE:140726,01",
        "HFPLTPILOTINCHARGE:Ren\xE9 <Tom> & O'Neil \"Jr\"",
        "HFGTYGLIDERTYPE:Discus",
        "HFGIDGLIDERID:D-1234",
        fix("100000", 0, 0),
        fix("100001", 1, 1, 'A', 1001, 1051),
        fix("100001", 1, 1, 'A', 1001, 1051),
        fix("100002", 50000, 50000, 'V'),
        fix("100201", 5, 5, 'A', 1020, 1070),
        fix("100301", 10, 10, 'A', 1030, 1080),
    });
    // The date 140726 reads as 2026-07-14. The Latin-1 é in the pilot's name comes out as UTF-8,
    // and each of < > & ' " becomes its entity.
    const std::string title =
        "Flight 2026-07-14, Ren\xC3\xA9 &lt;Tom&gt; &amp; O&apos;Neil &quot;Jr&quot;";

    const std::string gpx = gpxText(f);
    EXPECT_EQ(gpx.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"", 0), 0u);
    EXPECT_NE(gpx.find("<metadata>\n<name>" + title + "</name>\n"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2026-07-14T10:00:00Z</time>\n</metadata>"), std::string::npos);
    const auto segments = blocks(gpx, "<trkseg>", "</trkseg>");
    ASSERT_EQ(segments.size(), 2u) << gpx;
    EXPECT_EQ(count(segments[0], "<trkpt "), 2u);
    EXPECT_EQ(count(segments[1], "<trkpt "), 2u);
    // The first fix sits at exactly 47 N, 8 E, and its GPS altitude of 1050 is the one used, not
    // the pressure altitude.
    EXPECT_NE(segments[0].find(gpxPoint("47.00000000", "8.00000000",
                                        "<ele>1050</ele><time>2026-07-14T10:00:00Z</time>")),
              std::string::npos)
        << segments[0];
    // 10 thousandths of a minute is 0.01 / 60 = 0.00016667 degrees, the last fix's offset.
    EXPECT_NE(segments[1].find(gpxPoint("47.00016667", "8.00016667",
                                        "<ele>1080</ele><time>2026-07-14T10:03:01Z</time>")),
              std::string::npos)
        << segments[1];
    // The 'V' fix had 50000 thousandths, that is 50 minutes or 47.8333 degrees. So any "47.83" in
    // the text would mean it was exported.
    EXPECT_EQ(gpx.find("47.83"), std::string::npos) << "the 'V' fix is in: " << gpx;

    const std::string kml = kmlText(f);
    EXPECT_NE(kml.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
    EXPECT_NE(kml.find("<Document>\n<name>" + title + "</name>"), std::string::npos) << kml;
    // The KML description gives the first and last fix times, the altitude source and how often
    // the track breaks.
    EXPECT_NE(kml.find("First fix: 2026-07-14T10:00:00Z\nLast fix: 2026-07-14T10:03:01Z\n"
                       "Altitudes: GPS.\n"
                       "The fixes stop for more than a minute once; the track is broken there."),
              std::string::npos)
        << kml;
    const auto lines = blocks(kml, "<LineString>", "</LineString>");
    ASSERT_EQ(lines.size(), 2u) << kml;
    for (const auto& line : lines) {
        EXPECT_NE(line.find("<altitudeMode>absolute</altitudeMode>"), std::string::npos);
    }
    // KML puts longitude before latitude, and the altitude third.
    EXPECT_NE(lines[0].find("<coordinates>\n8.00000000,47.00000000,1050\n"
                            "8.00001667,47.00001667,1051\n</coordinates>"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("<coordinates>\n8.00008333,47.00008333,1070\n"
                            "8.00016667,47.00016667,1080\n</coordinates>"),
              std::string::npos)
        << lines[1];
    // Both line strings share a single MultiGeometry. With no KmlLayers passed, no folder is
    // written.
    EXPECT_EQ(count(kml, "<MultiGeometry>"), 1u);
    EXPECT_EQ(count(kml, "<Folder>"), 0u) << "no layers given, none written";
}

// HFDTE311226 is the older date form, with no "DATE:" prefix. 235930 to 000030 is a 60 s step, so
// the second fix is dated the next day rather than 24 hours back.
TEST(FlightExport, TimesCountOnPastMidnight) {
    // New Year's Eve: the day, the month and the year all turn.
    const IgcFile f = flight({"HFDTE311226", fix("235930", 0, 0), fix("000030", 1, 1)});
    const std::string gpx = gpxText(f);
    EXPECT_EQ(count(gpx, "<trkseg>"), 1u) << "a minute apart over midnight is no gap";
    EXPECT_NE(gpx.find("<time>2026-12-31T23:59:30Z</time></trkpt>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2027-01-01T00:00:30Z</time></trkpt>"), std::string::npos) << gpx;
    EXPECT_NE(kmlText(f).find("Last fix: 2027-01-01T00:00:30Z"), std::string::npos);

    // Without a date no time can be told: the points carry none.
    const IgcFile undated = flight({fix("235930", 0, 0), fix("000030", 1, 1)});
    // Without a date the points are still exported, only without times, and the description leaves
    // out the fix times.
    const std::string plain = gpxText(undated);
    EXPECT_EQ(count(plain, "<trkpt "), 2u);
    EXPECT_EQ(count(plain, "<time>"), 0u) << plain;
    EXPECT_EQ(count(kmlText(undated), "First fix"), 0u);
    // The title falls back to the bare word when there is neither a date nor a pilot.
    EXPECT_NE(plain.find("<name>Flight</name>"), std::string::npos);
}

// An altitude of 0 in a B record counts as none recorded. GPS is preferred fix by fix, and the
// sentence naming the source must match in both formats.
TEST(FlightExport, AltitudesGpsElsePressureAndSaidWhich) {
    struct Case {
        const char* name;
        std::vector<std::string> fixes;
        const char* said;
        const char* kmlCoordinates;  // the track's, with what the KML draws
        // GPX writes an ele element only for fixes that have a real altitude, so this may be fewer
        // than the fixes.
        int gpxElevations;
    } cases[] = {
        {"GPS",
         {fix("100000", 0, 0, 'A', 1000, 1050), fix("100001", 0, 0, 'A', 1001, 1051)},
         "Altitudes: GPS.",
         "8.00000000,47.00000000,1050\n8.00000000,47.00000000,1051\n",
         2},
        {"pressure only",
         {fix("100000", 0, 0, 'A', 1000, 0), fix("100001", 0, 0, 'A', 1001, 0)},
         "Altitudes: pressure (the fixes have no GPS altitude).",
         "8.00000000,47.00000000,1000\n8.00000000,47.00000000,1001\n",
         2},
        {"mixed",
         {fix("100000", 0, 0, 'A', 990, 0), fix("100001", 0, 0, 'A', 1001, 1051)},
         "Altitudes: GPS, pressure where a fix has no GPS altitude.",
         "8.00000000,47.00000000,990\n8.00000000,47.00000000,1051\n",
         2},
        // A fix with no altitude at all keeps the height of the fix before
        // (after, at the start), never sea level; GPX just leaves it out.
        {"holes",
         {fix("100000", 0, 0, 'A', 0, 0), fix("100001", 0, 0, 'A', 0, 1051),
          fix("100002", 0, 0, 'A', 0, 0)},
         "Altitudes: GPS, pressure where a fix has no GPS altitude.",
         "8.00000000,47.00000000,1051\n8.00000000,47.00000000,1051\n"
         "8.00000000,47.00000000,1051\n",
         1},
        {"none",
         {fix("100000", 0, 0, 'A', 0, 0), fix("100001", 0, 0, 'A', 0, 0)},
         "Altitudes: none recorded.",
         "8.00000000,47.00000000\n8.00000000,47.00000000\n",
         0},
    };
    for (const auto& c : cases) {
        const IgcFile f = flight(c.fixes);
        // In the "holes" case the first fix has no altitude of its own, so it takes 1051 from the
        // fix after it. The third fix keeps 1051 from the one before.
        const std::string kml = kmlText(f);
        EXPECT_NE(kml.find(c.said), std::string::npos) << c.name;
        EXPECT_NE(gpxText(f).find(c.said), std::string::npos) << c.name;
        EXPECT_NE(kml.find(std::string("<coordinates>\n") + c.kmlCoordinates + "</coordinates>"),
                  std::string::npos)
            << c.name << '\n'
            << kml;
        // With no altitude at all the KML coordinates are two-dimensional, and no altitude mode is
        // written.
        EXPECT_EQ(count(kml, "<altitudeMode>absolute</altitudeMode>"),
                  std::string(c.name) == "none" ? 0u : 1u)
            << c.name;
        EXPECT_EQ(count(gpxText(f), "<ele>"), static_cast<std::size_t>(c.gpxElevations)) << c.name;
    }
}

// Valid UTF-8 passes through unchanged. Any byte that is not part of a well-formed sequence is
// read as Latin-1 and re-encoded, so overlong forms, surrogates, cut-off sequences and code points
// past U+10FFFF turn into two-byte characters. Control characters other than tab, CR and LF are
// dropped. So are U+FFFE and U+FFFF, while U+FFFD stays.
TEST(FlightExport, TextBecomesValidXml) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "LS 8-18 D-1234", "LS 8-18 D-1234"},
        {"markup", "<a href='x'>&\"</a>", "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;"},
        {"UTF-8 kept", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80",
         "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Latin-1", "J\xFCrgen Ren\xE9", "J\xC3\xBCrgen Ren\xC3\xA9"},
        {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"cut short at the end", "ab\xE2\x82", "ab\xC3\xA2\xC2\x82"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"controls", std::string("a\x01\x1F\tb\r\nc\0d", 10), "a\tb\r\ncd"},
        {"non-characters", "x\xEF\xBF\xBE\xEF\xBF\xBFy\xEF\xBF\xBD", "xy\xEF\xBF\xBD"},
    };
    // The "controls" input is given a length of 10 so that its embedded NUL stays in the string
    // and is shown to be dropped.
    for (const auto& c : cases) EXPECT_EQ(xmlEscaped(c.in), c.out) << c.name;
}

// Thermals whose latitude is NaN or beyond ±90 are left out. The task draws one line through its
// points plus a placemark for each point.
TEST(FlightExport, ThermalsAndTaskBesideTheTrack) {
    const IgcFile f = flight({fix("100000", 0, 0), fix("100001", 1, 1)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KmlLayers layers;
    layers.thermals = {{"Thermal 1 <2.1 m/s>", 47.1, 8.1, 1500.0, "gain 800 m & drift"},
                       {"nowhere", nan, 8.0, 1000.0, ""},
                       {"past the pole", 91.0, 8.0, 1000.0, ""}};
    layers.task = {{"Start", 47.0, 8.0, {}, ""},
                   {"TP1 Gr\xFCnten", 47.25, 8.5, {}, ""},
                   {"Finish", 47.0, 8.0, {}, ""}};
    const std::string kml = kmlText(f, layers);

    const auto folders = blocks(kml, "<Folder>", "</Folder>");
    ASSERT_EQ(folders.size(), 2u) << kml;
    // rfind at position 0 tests for a prefix. Each folder's text starts right after "<Folder>", so
    // the newline comes first.
    EXPECT_EQ(folders[0].rfind("\n<name>Thermals</name>", 0), 0u);
    EXPECT_EQ(count(folders[0], "<Placemark>"), 1u) << "placemarks off the earth left out";
    EXPECT_NE(folders[0].find("<name>Thermal 1 &lt;2.1 m/s&gt;</name>\n"
                              "<description>gain 800 m &amp; drift</description>"),
              std::string::npos)
        << folders[0];
    // A thermal's altitude is written with one decimal and drawn as absolute.
    EXPECT_NE(folders[0].find("<altitudeMode>absolute</altitudeMode>\n"
                              "<coordinates>8.10000000,47.10000000,1500.0</coordinates>"),
              std::string::npos)
        << folders[0];

    EXPECT_EQ(folders[1].rfind("\n<name>Task</name>", 0), 0u);
    EXPECT_EQ(count(folders[1], "<Placemark>"), 4u) << "the line and its three points";
    // The task line repeats the start as the finish, in the order the points were given.
    EXPECT_NE(folders[1].find("<coordinates>\n8.00000000,47.00000000\n8.50000000,47.25000000\n"
                              "8.00000000,47.00000000\n</coordinates>"),
              std::string::npos)
        << folders[1];
    EXPECT_NE(folders[1].find("<name>TP1 Gr\xC3\xBCnten</name>"), std::string::npos);
    // Task points have an empty fourth field, are written without altitude and are clamped to the
    // ground.
    EXPECT_NE(folders[1].find("<altitudeMode>clampToGround</altitudeMode>\n"
                              "<coordinates>8.50000000,47.25000000</coordinates>"),
              std::string::npos);

    // One point is no line.
    const std::string single = kmlText(f, KmlLayers{{}, {{"Start", 47.0, 8.0, {}, ""}}});
    // A task of one point gets its placemark, but no second line string besides the track's.
    EXPECT_EQ(count(single, "<Placemark>"), 2u) << single;  // the track and the point
    EXPECT_EQ(count(single, "<LineString>"), 1u);
}

// The written files must match kmlText and gpxText byte for byte. A path inside a folder that does
// not exist must make the writers return false.
TEST(FlightExport, FilesAreWrittenWholeOrNotAtAll) {
    const IgcFile f = flight({"HFDTE140726", fix("100000", 0, 0), fix("100001", 1, 1)});
    const std::string folder = ::testing::TempDir();
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The temp folder is joined directly to the file name, so this depends on TempDir ending in a
    // separator.
    const std::string kml = folder + "export-test.kml";
    const std::string gpx = folder + "export-test.gpx";
    ASSERT_TRUE(writeKml(kml, f));
    ASSERT_TRUE(writeGpx(gpx, f));
    EXPECT_EQ(read(kml), kmlText(f));
    EXPECT_EQ(read(gpx), gpxText(f));
    std::remove(kml.c_str());
    std::remove(gpx.c_str());

    EXPECT_FALSE(writeKml(folder + "no-such-folder/flight.kml", f));
    EXPECT_FALSE(writeGpx(folder + "no-such-folder/flight.gpx", f));
}

#ifndef _WIN32

// Runs the command through the shell and collects all of its standard output. If popen fails,
// exitCode is left as it was, which is why callers set it to -1 first. A child that ended by a
// signal also reports -1.
std::string run(const std::string& command, int* exitCode) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool haveGpsBabel() {
    int rc = -1;
    // command -v is a shell builtin that exits with 0 only when the program is found on the PATH.
    run("command -v gpsbabel >/dev/null 2>&1", &rc);
    return rc == 0;
}

struct ReadPoint {
    double latitude = 0;
    double longitude = 0;
    std::string altitude;  // as GPSBabel prints it, empty when none
    std::string time;      // "YYYY/MM/DD HH:MM:SS", empty when none
};

// What GPSBabel reads from a file, as its unicsv rows; `tracks` only the
// track points, else only the waypoints.
std::vector<ReadPoint> readByGpsBabel(const std::string& format, const std::string& path,
                                      bool tracks) {
    // TZ=UTC keeps the printed times in UTC. -t selects track points instead of waypoints.
    // Standard error is merged into the output, so a failure message shows what GPSBabel said.
    int rc = -1;
    const std::string out = run(std::string("TZ=UTC gpsbabel ") + (tracks ? "-t " : "") + "-i " +
                                    format + " -f '" + path + "' -o unicsv -F - 2>&1",
                                &rc);
    EXPECT_EQ(rc, 0) << out;
    std::istringstream in(out);
    std::string line;
    const auto next = [&] {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // rows end in CR LF
        return true;
    };
    // The first row is the header. Columns are matched by name, so their order only matters for
    // Time, which needs the Date read earlier in the same row.
    next();
    std::vector<std::string> header;
    {
        std::istringstream h(line);
        for (std::string column; std::getline(h, column, ',');) header.push_back(column);
    }
    std::vector<ReadPoint> points;
    while (next()) {
        std::istringstream row(line);
        ReadPoint p;
        std::string date;
        for (std::size_t i = 0; i < header.size(); ++i) {
            std::string value;
            std::getline(row, value, ',');
            if (header[i] == "Latitude") p.latitude = std::stod(value);
            if (header[i] == "Longitude") p.longitude = std::stod(value);
            if (header[i] == "Altitude") p.altitude = value;
            if (header[i] == "Date") date = value;
            if (header[i] == "Time") p.time = date + " " + value;
        }
        points.push_back(p);
    }
    return points;
}

// Reshapes the ISO time to GPSBabel's form, so 2026-07-14T10:00:00Z becomes 2026/07/14 10:00:00
// once the Z is dropped. The flight must have a date, because the result of utcSeconds is
// dereferenced.
std::string babelTime(const IgcFile& f, std::int64_t fixTime) {
    std::string iso = utcIsoText(*utcSeconds(f, fixTime));  // 2026-07-14T10:00:00Z
    for (char& c : iso) c = c == '-' ? '/' : c == 'T' ? ' ' : c;
    iso.pop_back();
    return iso;
}

// The simulator's short and long flights, and a file with LAD and LOD that
// crosses midnight, repeats a fix and breaks off twice, leaving one fix alone
// between the breaks.
std::vector<std::pair<std::string, IgcFile>> oracleFlights() {
    // Takes logs 0 and 2 from a three-log simulator run with seed 4, so the flights are the same
    // on every run.
    std::vector<std::pair<std::string, IgcFile>> flights;
    sim::SimulatorOptions options;
    options.logs = 3;
    options.seed = 4;
    const sim::InstrumentState state = sim::initialState(options);
    for (std::size_t i : {0u, 2u}) {
        auto r = parseIgc(state.logs[i].igc);
        EXPECT_TRUE(r.file) << r.error;
        if (r.file) flights.emplace_back("simulator log " + std::to_string(i), *r.file);
    }
    // The B record's fixed part, then FXA, LAD and LOD.
    const auto finer = [](const char* fixed, const char* lad, const char* lod) {
        return std::string(fixed) + "012" + lad + lod;
    };
    // The fixes also change hemisphere, from north and west to south and east, so the signs of
    // both coordinates are checked.
    flights.emplace_back("LAD and LOD",
                         flight({"HFDTEDATE:140726,01", "HFPLTPILOTINCHARGE:Ren\xE9 & <Co>",
                                 "I033638FXA3940LAD4142LOD",
                                 finer("B2359504730123N00815000WA0100001050", "45", "09"),
                                 finer("B2359554730124N00815001WA0101001051", "93", "37"),
                                 finer("B2359554730124N00815001WA0101001051", "93", "37"),
                                 finer("B0000004730125N00815002WA0102001052", "11", "99"),
                                 finer("B0003004730126S00815003EA0103001053", "55", "00"),
                                 finer("B0003014730127S00815004EA0104001054", "24", "68"),
                                 finer("B0005004730128S00815005EA0105001055", "31", "41"),
                                 finer("B0007004730129S00815006EA0106001056", "59", "26"),
                                 finer("B0007014730130S00815007EA0107001057", "53", "58")}));
    return flights;
}

// GPSBabel has to read back exactly the usable fixes, in order, with their positions to 1e-6
// degrees. There must also be as many pieces as exportSegments gives.
TEST(FlightExport, GpsBabelReadsTheUsableFixesBack) {
    if (!haveGpsBabel()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
    // The process id in the file name keeps runs going at the same time from writing over each
    // other's files.
    const std::string folder = ::testing::TempDir() + "export-" + std::to_string(::getpid());
    for (const auto& [name, f] : oracleFlights()) {
        const std::vector<std::size_t> usable = usableFixes(f);
        ASSERT_GT(usable.size(), 1u) << name;
        for (const char* format : {"kml", "gpx"}) {
            const std::string path = folder + "." + format;
            ASSERT_TRUE(std::string(format) == "kml" ? writeKml(path, f) : writeGpx(path, f));
            const auto points = readByGpsBabel(format, path, true);
            // The pieces between gaps stay pieces: segments of one track from
            // GPX, tracks of their own from the line strings of KML.
            int rc = -1;
            // The file is converted to GPX a second time so the pieces can be counted. From KML
            // each line string becomes its own track; from GPX each segment stays a segment of one
            // track.
            const std::string again =
                run("gpsbabel -i " + std::string(format) + " -f '" + path + "' -o gpx -F -", &rc);
            EXPECT_EQ(count(again, std::string(format) == "kml" ? "<trk>" : "<trkseg>"),
                      exportSegments(f).size())
                << name << ' ' << format;
            std::remove(path.c_str());
            ASSERT_EQ(points.size(), usable.size()) << name << ' ' << format;
            for (std::size_t k = 0; k < usable.size(); ++k) {
                const IgcFix& fx = f.fixes[usable[k]];
                ASSERT_NEAR(points[k].latitude, fx.latitude, 1e-6) << name << ' ' << format << k;
                ASSERT_NEAR(points[k].longitude, fx.longitude, 1e-6) << name << ' ' << format << k;
                // The expected altitude follows the exporter's choice, GPS first and then
                // pressure. A fix with neither is not checked, since the exporter fills it from a
                // neighbour.
                const auto altitude = fx.gpsAltitude ? fx.gpsAltitude : fx.pressureAltitude;
                if (altitude) {
                    EXPECT_EQ(points[k].altitude, std::to_string(*altitude) + ".0") << name << k;
                }
                // Only GPX carries per-point times, so times are compared only for that format.
                if (std::string(format) == "gpx") {
                    EXPECT_EQ(points[k].time, babelTime(f, fx.time)) << name << k;
                }
            }
        }
    }
}

// GPSBabel reads three waypoints, the thermal first and then the two task points. It also turns
// the task line into track points, adding two to the flight's two fixes.
TEST(FlightExport, GpsBabelReadsThermalsAndTask) {
    if (!haveGpsBabel()) GTEST_SKIP() << "gpsbabel is not installed (apt-get install gpsbabel)";
    const IgcFile f =
        flight({"HFPLTPILOTINCHARGE:A & B", fix("100000", 0, 0), fix("100001", 1, 1)});
    KmlLayers layers;
    layers.thermals = {{"T1 <up>", 47.1, 8.1, 1500.0, "a & b"}};
    layers.task = {{"Start", 47.0, 8.0, {}, ""}, {"TP1", 47.25, 8.5, {}, ""}};
    const std::string path = ::testing::TempDir() + "export-" + std::to_string(::getpid()) + ".kml";
    ASSERT_TRUE(writeKml(path, f, layers));
    const auto waypoints = readByGpsBabel("kml", path, false);
    const auto trackPoints = readByGpsBabel("kml", path, true);
    std::remove(path.c_str());
    ASSERT_EQ(waypoints.size(), 3u);
    EXPECT_NEAR(waypoints[0].latitude, 47.1, 1e-9);
    // The thermal's altitude reaches GPSBabel with the one decimal the KML wrote.
    EXPECT_EQ(waypoints[0].altitude, "1500.0");
    EXPECT_NEAR(waypoints[2].longitude, 8.5, 1e-9);
    EXPECT_EQ(trackPoints.size(), 2u + 2u) << "the flight's two fixes, the task's two points";
}

#endif

}  // namespace
}  // namespace vantor
