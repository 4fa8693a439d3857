// vantorctl flight with its options: the phases, the task as flown, the
// exports and the JSON, on a made-up flight whose shape is known, on the
// simulator's logs and on another recorder's file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "CliRun.h"
#include "FlightShapes.h"
#include "Simulator.h"

namespace {

namespace fs = std::filesystem;

using vantor::test::Outcome;
using vantor::test::readText;

// Standard error through a file of this test program's own.
Outcome shell(const std::string& line) {
    return vantor::test::runShell(
        line, fs::path(::testing::TempDir()) / ("flight-stderr-" + std::to_string(::getpid())));
}

Outcome flight(const std::string& args) {
    return shell(std::string(VANTORCTL_PATH) + " flight " + args);
}

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string firstLines(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return text.substr(0, at);
}

bool havePython() {
    return std::system("python3 -c '' >/dev/null 2>&1") == 0;
}

// The JSON must parse, and its phases must run in time order from takeoff to
// the landing (or the last fix when there is none) without a hole or an
// overlap. Prints "ok", or what is wrong.
constexpr char kJsonCheck[] = R"PY(
import json, sys
d = json.load(sys.stdin)
p = d["phases"]
bad = []
for k in ("summary", "takeoff", "release", "landing", "gaps", "totals", "task"):
    if k not in d: bad.append("no " + k)
if p:
    if p[0]["start"] != d["takeoff"]: bad.append("first phase not at takeoff")
    end = d["landing"] if d["landing"] is not None else d["summary"]["last_fix"]
    if p[-1]["end"] != end: bad.append("last phase not at the end")
    for a, b in zip(p, p[1:]):
        if a["end"] != b["start"]: bad.append("hole or overlap at " + a["end"])
    for x in p:
        if x["kind"] not in ("launch", "thermal", "glide"): bad.append("kind " + x["kind"])
        if x["start"] > x["end"]: bad.append("backwards at " + x["start"])
        if x["kind"] == "thermal" and "average_climb_ms" not in x: bad.append("thermal climb")
        if x["kind"] == "glide" and "glide_ratio" not in x: bad.append("glide ratio")
print("; ".join(bad) if bad else "ok")
)PY";

// The JSON of `flight FILE --json` checked by Python: valid for json.tool,
// phases that join. Empty when Python is missing.
std::string checkJson(const std::string& file, const std::string& options = "") {
    const std::string json =
        writeFile("flight-check.json", flight(file + " --json " + options).out);
    const Outcome valid = shell("python3 -m json.tool " + json + " >/dev/null");
    if (valid.exitCode != 0) return "json.tool: " + valid.err;
    const std::string script = writeFile("flight-check.py", kJsonCheck);
    std::string result = shell("python3 " + script + " < " + json).out;
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

// ---- A made-up flight: a winch launch, six right-hand circles, a glide north ----

constexpr double kLat = 51.1234;
constexpr double kLon = 9.8765;
constexpr double kMetresPerDegree = 111195.0;  // as the shapes lay out their fixes

// The C record point line of a place km east and north of the field.
std::string cPoint(double eastKm, double northKm, const std::string& name) {
    const double lat = kLat + northKm * 1000 / kMetresPerDegree;
    const double lon = kLon + eastKm * 1000 / (kMetresPerDegree * std::cos(lat * M_PI / 180));
    return vantor::test::declaredPoint(lat, lon, name);
}

// The glide runs north along the line 1.711 km east of the field (the winch
// launch's run), from the thermal at the field's latitude to 16.7 km north.
constexpr double kGlideEastKm = 1.711;

std::string madeUpFlight(bool withTask) {
    vantor::test::FlightShape f(kLat, kLon, 200, 10 * 3600);
    if (withTask) {
        // Start 2 km up the glide, the first turnpoint on it 10 km further,
        // the second 20 km east of that (never reached), home to the start.
        for (const std::string& c :
             {std::string("C160724093000160724000102OUT AND ACROSS"), cPoint(0, 0, "FIELD"),
              cPoint(kGlideEastKm, 2, "START GATE"), cPoint(kGlideEastKm, 12, "NORTH MILL"),
              cPoint(kGlideEastKm + 20, 12, "FAR EAST"), cPoint(kGlideEastKm, 2, "START GATE"),
              cPoint(0, 0, "FIELD")}) {
            f.headers.push_back(c);
        }
    }
    f.stand(120);
    f.move(6, 60, 90).move(40, 100, 90, 9).move(20, 90, 90, -1);  // the winch, east
    f.carryOn(180, 85, 2, 12);                                    // six circles of 30 s
    f.move(600, 100, 0, -1);                                      // the glide north
    f.move(15, 70, 0, -0.5).move(10, 40, 0);
    f.stand(200);
    return f.igc();
}

const std::string& madeUpFile() {
    static const std::string path = writeFile("flight-made-up.igc", madeUpFlight(true));
    return path;
}

TEST(VantorctlFlightDebrief, OptionsKeepTheEightLinesAndAddThePhases) {
    const std::string& file = madeUpFile();
    const Outcome plain = flight(file);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.substr(0, 16), "date 2024-07-16\n");
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 8);

    const Outcome r = flight(file + " --phases");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(firstLines(r.out, 8), plain.out);
    for (const char* expected :
         {"\ntakeoff 10:02:00\n", "\nlaunch winch\n",
          "\nkind     start     end       duration    height  distance  figures\n",
          "\nlaunch   10:02:00  ", "\nthermal  ", "climb 2.0 m/s", "turning right", "\nglide    ",
          "speed 98 km/h, glide ratio 28.1\n", "\ncircling              ", "% of the free flight\n",
          "\nbest 30 s climb       ",
          "\nNo gaps: the recorder wrote a fix at least every minute.\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin\n" << r.out;
    }
    // In time order: the launch, the thermal, the glide north (after a short
    // glide from the top of the winch launch to the thermal).
    EXPECT_LT(r.out.find("\nlaunch   "), r.out.find("\nthermal  "));
    EXPECT_LT(r.out.find("\nthermal  "), r.out.rfind("\nglide    "));
    EXPECT_NE(r.out.find("drift 0 km/h, turning right"), std::string::npos);
}

TEST(VantorctlFlightDebrief, TaskAsFlownWithAReachedAndAMissedTurnpoint) {
    const std::string& file = madeUpFile();
    Outcome r = flight(file + " --task");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string task = r.out.substr(firstLines(r.out, 8).size());
    // The start crossed 72 s into the glide (10:06:06 + 1:12), the turnpoint's
    // cylinder entered 9.5 km on (+5:42), its sector at the point itself.
    for (const char* expected :
         {"\ntask OUT AND ACROSS, 52.4 km, start line, finish line\n",
          "role       reached  time      sector    cylinder  point\n",
          "start      yes      10:07:1", "turnpoint  yes      10:13:0", "  NORTH MILL\n",
          "turnpoint  no       -         -         -         FAR EAST\n",
          "finish     no       -                             START GATE\n",
          "not completed: 10.0 km of the task flown\n"}) {
        EXPECT_NE(task.find(expected), std::string::npos) << expected << "\nin\n" << task;
    }

    // The pilot's choice of gates; a shape that is none is refused.
    r = flight(file + " --task --start cylinder --finish cylinder");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(", start cylinder, finish cylinder\n"), std::string::npos) << r.out;
    EXPECT_EQ(flight(file + " --task --start circle").exitCode, 2);
    EXPECT_EQ(flight(file + " --task --finish").exitCode, 2);

    const std::string none = writeFile("flight-no-task.igc", madeUpFlight(false));
    r = flight(none + " --task");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(firstLines(r.out, 8).size()), "\nNo task is declared in this log.\n");
}

TEST(VantorctlFlightDebrief, JsonParsesAndItsPhasesJoinFromTakeoffToLanding) {
    if (!havePython()) GTEST_SKIP() << "no python3 to read the JSON";
    const std::string& file = madeUpFile();
    EXPECT_EQ(checkJson(file), "ok");
    // With the other options it is the same object.
    const Outcome json = flight(file + " --json");
    EXPECT_EQ(flight(file + " --json --phases --task").out, json.out);
    for (const char* expected :
         {"\"takeoff\": \"2024-07-16T10:02:00Z\"", "\"kind\": \"thermal\"",
          "\"average_climb_ms\": 2.", "\"kind\": \"glide\"",
          "\"glide_ratio\": ", "\"name\": \"NORTH MILL\"", "\"reached\": true",
          "\"completed\": false", "\"distance_km\": 10.0"}) {
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(flight(writeFile("flight-no-task.igc", madeUpFlight(false)) + " --json")
                  .out.find("\n  \"task\": null\n}\n"),
              std::string::npos);

    // The simulator's logs, and another recorder's file (no flight in it).
    vantor::sim::SimulatorOptions options;
    options.logs = 2;
    const auto state = vantor::sim::initialState(options);
    for (std::size_t i = 0; i < state.logs.size(); ++i) {
        const std::string log =
            writeFile("flight-sim-" + std::to_string(i) + ".igc", state.logs[i].igc);
        EXPECT_EQ(checkJson(log), "ok") << log;
        EXPECT_EQ(checkJson(log, "--start cylinder --finish cylinder"), "ok") << log;
    }
    EXPECT_EQ(checkJson(std::string(VANTOR_TEST_DATA_DIR) + "/foreign-lxn.igc"), "ok");
}

TEST(VantorctlFlightDebrief, SimulatorAndForeignLogsKeepTheirEightLines) {
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    const std::string log =
        writeFile("flight-sim.igc", vantor::sim::initialState(options).logs[0].igc);
    for (const std::string& file : {log, std::string(VANTOR_TEST_DATA_DIR) + "/foreign-fla.igc",
                                    std::string(VANTOR_TEST_DATA_DIR) + "/foreign-xcs.igc"}) {
        SCOPED_TRACE(file);
        const Outcome plain = flight(file);
        ASSERT_EQ(plain.exitCode, 0);
        const Outcome all = flight(file + " --phases --task");
        EXPECT_EQ(all.exitCode, 0) << all.err;
        EXPECT_EQ(firstLines(all.out, 8), plain.out);
        EXPECT_NE(all.out.find("\nlaunch "), std::string::npos);
    }
}

TEST(VantorctlFlightDebrief, ExportsAndAFailureToWriteNamesTheFile) {
    const std::string& file = madeUpFile();
    const fs::path dir = fs::path(::testing::TempDir()) / "flight-exports";
    fs::create_directories(dir);
    const fs::path kml = dir / "flight.kml";
    const fs::path gpx = dir / "flight.gpx";
    const Outcome plain = flight(file);
    Outcome r = flight(file + " --kml " + kml.string() + " --gpx " + gpx.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    const std::string kmlText = readText(kml);
    for (const char* expected : {"<kml ", "<name>Thermal 1</name>", "<name>NORTH MILL</name>",
                                 "turnpoint, not reached", "<LineString>"}) {
        EXPECT_NE(kmlText.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(readText(gpx).find("<trkseg>"), std::string::npos);

    // A folder that is not there: the figures still print, the message names
    // the file and why, and the exit status says it failed.
    const std::string lost = (dir / "no-such-folder" / "flight.kml").string();
    const std::string lostGpx = (dir / "no-such-folder" / "flight.gpx").string();
    r = flight(file + " --kml " + lost);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, plain.out);
    const std::string why = ": the folder " + (dir / "no-such-folder").string() +
                            " cannot take a new file: " +
                            std::system_category().message(ENOENT) + "\n";
    EXPECT_EQ(r.err, "vantorctl: cannot write the KML file " + lost + why);
    r = flight(file + " --json --gpx " + lostGpx);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(0, 2), "{\n");
    EXPECT_EQ(r.err, "vantorctl: cannot write the GPX file " + lostGpx + why);
    EXPECT_EQ(flight(file + " --kml").exitCode, 2);
    EXPECT_EQ(flight(file + " --kml " + kml.string() + " --gpx " + kml.string()).exitCode, 2);

    // Never over the log itself (here named another way): it stays as it was.
    const std::string log = writeFile("flight-export-over.igc", madeUpFlight(true));
    const std::string sameLog =
        (fs::path(log).parent_path() / "." / fs::path(log).filename()).string();
    r = flight(log + " --gpx " + sameLog);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, flight(log).out);
    EXPECT_EQ(r.err, "vantorctl: will not write the GPX file " + sameLog +
                         " over the log it is made from\n");
    EXPECT_EQ(readText(log), madeUpFlight(true));
}

}  // namespace
