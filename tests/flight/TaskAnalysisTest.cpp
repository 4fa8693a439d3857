// The declared task from a log's C records, the observation zones, and the
// task as flown on small made-up tracks whose times and distances are worked
// out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FlightShapes.h"
#include "Simulator.h"
#include "flight/TaskAnalysis.h"

namespace vantor {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Tracks and tasks are laid out in kilometres east (x) and north (y) of a
// point near the equator, where such a flat plan and the sphere agree to a
// metre over the few kilometres used.
constexpr double kLat0 = 1.0;
constexpr double kLon0 = 10.0;
constexpr double kKmPerDegree = 6371.0 * kPi / 180;
constexpr std::int64_t kT0 = 10 * 3600;  // the first fix, 10:00:00
constexpr double kSpeed = 0.01;          // km a second: 36 km/h, 100 s a kilometre

std::string igc(const std::vector<std::string>& lines) {
    std::string text = "AXYZABC\r\nHFDTEDATE:160724,01\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

IgcFile parsed(const std::string& text) {
    auto r = parseIgc(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : IgcFile{};
}

double latitudeOf(double y) {
    return kLat0 + y / kKmPerDegree;
}
double longitudeOf(double x) {
    return kLon0 + x / (kKmPerDegree * std::cos(kLat0 * kPi / 180));
}

TaskPoint point(const char* name, double x, double y) {
    return {name, latitudeOf(y), longitudeOf(x)};
}

// "DDMMmmmN" or "DDDMMmmmE" (both positive here).
std::string angle(double degrees, int degreeDigits, char hemisphere) {
    const long thousandths = std::lround(degrees * 60000);
    char text[40];
    std::snprintf(text, sizeof text, "%0*ld%05ld%c", degreeDigits, thousandths / 60000,
                  thousandths % 60000, hemisphere);
    return text;
}

struct Km {
    double x = 0;
    double y = 0;
};

// A fix a second at 36 km/h along straight lines through the waypoints.
std::string flown(const std::vector<Km>& path) {
    std::vector<std::string> lines;
    double done = 0;  // km along the path at the start of the leg
    std::size_t leg = 0;
    for (std::int64_t s = 0;; ++s) {
        const double along = static_cast<double>(s) * kSpeed;
        auto length = [&](std::size_t i) {
            return std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
        };
        while (leg + 1 < path.size() && along > done + length(leg)) done += length(leg++);
        if (leg + 1 >= path.size()) break;
        const double f = (along - done) / length(leg);
        const double x = path[leg].x + (path[leg + 1].x - path[leg].x) * f;
        const double y = path[leg].y + (path[leg + 1].y - path[leg].y) * f;
        const std::int64_t t = kT0 + s;
        char b[64];
        std::snprintf(b, sizeof b, "B%02d%02d%02d%s%sA0100001050", static_cast<int>(t / 3600),
                      static_cast<int>(t / 60 % 60), static_cast<int>(t % 60),
                      angle(latitudeOf(y), 2, 'N').c_str(), angle(longitudeOf(x), 3, 'E').c_str());
        lines.push_back(b);
    }
    return igc(lines);
}

// The text without the fixes of seconds first..last after the first fix: the
// recorder silent for a while.
std::string withGap(const std::string& text, std::int64_t first, std::int64_t last) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at) + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        if (line[0] == 'B') {
            const std::int64_t t = std::stoi(line.substr(1, 2)) * 3600 +
                                   std::stoi(line.substr(3, 2)) * 60 + std::stoi(line.substr(5, 2));
            if (t >= kT0 + first && t <= kT0 + last) continue;
        }
        out += line;
    }
    return out;
}

std::optional<std::int64_t> since(const std::optional<std::int64_t>& time) {
    if (!time) return std::nullopt;
    return *time - kT0;
}

// ---- The C records ----

constexpr char kDeclaration[] = "C160724101455160724000102TRIANGLE";
constexpr char kBlank[] = "C0000000N00000000E";
constexpr char kStart[] = "C4729800N00815000ESTART";
constexpr char kTurn1[] = "C4730000N00830000ETP ONE";
constexpr char kTurn2[] = "C3345500S07012345WTP TWO  ";
constexpr char kFinish[] = "C4729800N00815000EFINISH";

TEST(DeclaredTask, ReadFromTheCRecords) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        std::vector<std::string> points;  // names; empty when there is no task
        bool takeoff = false;
    } cases[] = {
        {"the full form, blank takeoff and landing",
         {kDeclaration, kBlank, kStart, kTurn1, kTurn2, kFinish, kBlank},
         {"START", "TP ONE", "TP TWO", "FINISH"}},
        {"takeoff and landing given",
         {kDeclaration, "C4729800N00815000EHOME", kStart, kTurn1, kFinish,
          "C4729800N00815000EHOME"},
         {"START", "TP ONE", "FINISH"},
         true},
        {"a blank turnpoint left out",
         {kDeclaration, kBlank, kStart, kTurn1, kBlank, kFinish, kBlank},
         {"START", "TP ONE", "FINISH"}},
        {"start and finish only",
         {kDeclaration, kBlank, kStart, kFinish, kBlank},
         {"START", "FINISH"}},
        {"a second declaration ends the first",
         {kDeclaration, kBlank, kStart, kFinish, kBlank, kDeclaration, kBlank, kStart, kTurn1,
          kFinish, kBlank},
         {"START", "FINISH"}},
        {"a blank start", {kDeclaration, kBlank, kBlank, kTurn1, kFinish, kBlank}, {}},
        {"a blank finish", {kDeclaration, kBlank, kStart, kTurn1, kBlank, kBlank}, {}},
        {"too few points", {kDeclaration, kBlank, kTurn1, kBlank}, {}},
        {"no points", {kDeclaration}, {}},
        {"no declaration line", {kBlank, kStart, kTurn1, kFinish, kBlank}, {}},
        {"letters in the declaration line",
         {"C16072410145516072400010XTRIANGLE", kBlank, kStart, kFinish, kBlank},
         {}},
        {"minutes of 60",
         {kDeclaration, kBlank, kStart, "C4760000N00830000ETP", kFinish, kBlank},
         {}},
        {"latitude past the pole",
         {kDeclaration, kBlank, kStart, "C9100000N00830000ETP", kFinish, kBlank},
         {}},
        {"no hemisphere",
         {kDeclaration, kBlank, kStart, "C4730000X00830000ETP", kFinish, kBlank},
         {}},
        {"cut short", {kDeclaration, kBlank, kStart, "C4730000N008300", kFinish, kBlank}, {}},
        {"no C records", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = c.records;
        lines.push_back("B1000004729800N00815000EA0100001050");
        const IgcFile file = parsed(igc(lines));
        const auto task = declaredTask(file);
        if (c.points.empty()) {
            EXPECT_FALSE(task);
            continue;
        }
        ASSERT_TRUE(task);
        std::vector<std::string> names;
        for (const auto& p : task->points) names.push_back(p.name);
        EXPECT_EQ(names, c.points);
        EXPECT_EQ(task->takeoff.has_value(), c.takeoff);
        EXPECT_EQ(task->landing.has_value(), c.takeoff);
    }

    // The most turnpoints two digits count, and one more.
    for (const std::size_t turns : {99u, 100u}) {
        std::vector<std::string> lines = {kDeclaration, kBlank, kStart};
        lines.insert(lines.end(), turns, kTurn1);
        lines.insert(lines.end(), {kFinish, kBlank, "B1000004729800N00815000EA0100001050"});
        const auto many = declaredTask(parsed(igc(lines)));
        EXPECT_EQ(many.has_value(), turns == 99) << turns;
    }

    const IgcFile file = parsed(igc({kDeclaration, kBlank, kStart, kTurn1, kTurn2, kFinish, kBlank,
                                     "B1000004729800N00815000EA0100001050"}));
    const auto task = declaredTask(file);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->description, "TRIANGLE");
    EXPECT_EQ(formatIgcDate(task->declaredOn), "2024-07-16");
    EXPECT_EQ(task->declaredAt, 10 * 3600 + 14 * 60 + 55);
    EXPECT_EQ(task->announcedTurnpoints, 2);
    // 33 deg 45.500 min south, 70 deg 12.345 min west.
    EXPECT_NEAR(task->points[2].latitude, -(33 + 45.5 / 60), 1e-9);
    EXPECT_NEAR(task->points[2].longitude, -(70 + 12.345 / 60), 1e-9);
    EXPECT_NEAR(task->points[0].latitude, 47 + 29.8 / 60, 1e-9);
    EXPECT_NEAR(task->points[0].longitude, 8.25, 1e-9);
}

// Names and the task's title are text of any recorder's making: bounded to
// 120 bytes without splitting a UTF-8 character, and control characters
// (which could move a terminal's cursor) made blanks.
TEST(DeclaredTask, NamesAreBoundedAndCleaned) {
    const std::string ue = "\xC3\xBC";  // a two-byte character
    const struct {
        const char* name;
        std::string written;
        std::string read;
    } cases[] = {
        {"short", "TP  ONE ", "TP  ONE"},
        {"controls", "TP\x1B[2J\aONE\tX", "TP [2J ONE X"},
        {"just at the bound", std::string(120, 'N'), std::string(120, 'N')},
        {"longer", std::string(5000, 'N'), std::string(120, 'N')},
        {"a character across the bound", std::string(119, 'N') + ue + "NN", std::string(119, 'N')},
        {"a character just inside", std::string(118, 'N') + ue + "NN", std::string(118, 'N') + ue},
        {"Latin-1 kept", "M\xDCLLHEIM", "M\xDCLLHEIM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IgcFile file = parsed(igc({"C160724101455160724000100" + c.written, kBlank, kStart,
                                         "C4730000N00830000E" + c.written, kFinish, kBlank,
                                         "B1000004729800N00815000EA0100001050"}));
        const auto task = declaredTask(file);
        ASSERT_TRUE(task);
        ASSERT_EQ(task->points.size(), 3u);
        EXPECT_EQ(task->points[1].name, c.read);
        EXPECT_EQ(task->description, c.read);
    }
}

// A recorder of another make that writes a takeoff, one point and a landing:
// no start and finish, so no task, and nothing to analyse.
TEST(DeclaredTask, AnotherRecordersDeclarationOfOnePointIsNoTask) {
    const auto r = readIgcFile(std::string(VANTOR_TEST_DATA_DIR) + "/foreign-xcs.igc");
    ASSERT_TRUE(r.file) << r.error;
    EXPECT_EQ(r.file->declaration.size(), 4u);
    EXPECT_FALSE(declaredTask(*r.file));
    const TaskResult none = analyseTask(*r.file, DeclaredTask{});
    EXPECT_TRUE(none.points.empty());
    EXPECT_FALSE(none.started);
    EXPECT_EQ(none.distanceKm, 0);
}

// The instrument's own logs declare a triangle from the home field: read
// whole, and its flight analysed into figures that hold together.
TEST(DeclaredTask, TheInstrumentsOwnLogs) {
    sim::SimulatorOptions options;
    options.logs = 3;
    options.seed = 4;
    const sim::InstrumentState state = sim::initialState(options);
    for (const sim::SimLog& log : state.logs) {
        SCOPED_TRACE(log.label);
        const IgcFile file = parsed(log.igc);
        const auto task = declaredTask(file);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->description, "TRIANGLE");
        ASSERT_EQ(task->points.size(), 4u);
        EXPECT_EQ(task->points[1].name, "TURN ONE");
        ASSERT_TRUE(task->takeoff);
        EXPECT_EQ(task->takeoff->latitude, task->points.front().latitude);
        for (const GateShape shape : {GateShape::Line, GateShape::Cylinder}) {
            const TaskResult r = analyseTask(file, *task, {shape, shape});
            ASSERT_EQ(r.points.size(), 4u);
            EXPECT_GE(r.distanceKm, 0);
            EXPECT_LE(r.distanceKm, r.taskKm + 1e-9);
            std::optional<std::int64_t> previous;
            bool missed = false;
            for (const TaskPointResult& p : r.points) {
                EXPECT_EQ(p.reached, p.time.has_value());
                EXPECT_FALSE(missed && p.reached) << "reached after one missed";
                missed = !p.reached;
                if (p.time && previous) {
                    EXPECT_GT(*p.time, *previous);
                }
                if (p.time) previous = p.time;
            }
            EXPECT_EQ(r.started, r.points[0].reached);
            EXPECT_EQ(r.completed, r.points[3].reached);
        }
    }
}

// ---- The zones ----

TEST(TaskZones, SectorAxisBisectsTheTurnAndPointsAway) {
    const TaskPoint turn = point("TURN", 0, 0);
    struct Case {
        const char* name;
        TaskPoint previous;
        TaskPoint next;
        double axis;  // degrees
    } cases[] = {
        // From the west, on to the south: the sector faces north-east.
        {"right angle", point("W", -10, 0), point("S", 0, -10), 45},
        // In from the north, out nearly back north (20 deg east of it): the
        // sector faces nearly south, beyond the point.
        {"sharp", point("N", 0, 10),
         point("NNE", 10 * std::sin(20 * kPi / 180), 10 * std::cos(20 * kPi / 180)), 190},
        // In from the west, out toward 60 deg: a turn of 30 deg, the sector
        // faces south-south-east, outside the turn.
        {"wide", point("W", -10, 0),
         point("ENE", 10 * std::sin(60 * kPi / 180), 10 * std::cos(60 * kPi / 180)), 165},
        {"out and back", point("S", 0, -10), point("S", 0, -10), 0},
        // Straight on, west to east: square to the course, to its right.
        {"straight", point("W", -10, 0), point("E", 10, 0), 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double axis = sectorAxis(c.previous, turn, c.next);
        EXPECT_NEAR(std::remainder(axis - c.axis, 360.0), 0, 0.05);
    }
}

TEST(TaskZones, SectorEdges) {
    const TaskPoint turn = point("TURN", 0, 0);
    auto at = [](double bearingDegrees, double km) {
        const double b = bearingDegrees * kPi / 180;
        return point("", km * std::sin(b), km * std::cos(b));
    };
    struct Case {
        double bearing;
        double km;
        bool inside;
    } cases[] = {
        {45, 2, true},      {89.5, 2, true}, {90.5, 2, false}, {0.5, 2, true},
        {359.5, 2, false},  {225, 2, false}, {45, 300, true},  // no outer limit
        {89.5, 0.01, true}, {0, 0, true},                      // on the point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bearing " + std::to_string(c.bearing) + ", " + std::to_string(c.km) + " km");
        const TaskPoint p = at(c.bearing, c.km);
        EXPECT_EQ(inSector(turn, 45, p.latitude, p.longitude), c.inside);
    }
}

// Out to a turnpoint 10 km north and back, start and finish cylinders at
// home: the turnpoint's 500 m cylinder and its sector (facing north) at
// their edges, and how far a pilot who missed it got.
TEST(TaskZones, TurnpointCylinderAndSectorOnAnOutAndReturn) {
    DeclaredTask task;
    task.points = {point("HOME", 0, 0), point("TP", 0, 10), point("HOME", 0, 0)};
    const TaskRules cylinders{GateShape::Cylinder, GateShape::Cylinder};
    struct Case {
        const char* name;
        Km turn;  // where the pilot turns back; flown north along its x and back
        bool bySector;
        bool byCylinder;
        double distanceKm;
    } cases[] = {
        {"just inside the cylinder, abeam", {0.49, 10}, false, true, 20},
        {"just outside the cylinder, abeam", {0.51, 10}, false, false, 10 - 0.51},
        {"in the sector, outside the cylinder", {0.6, 10.7}, true, false, 20},
        {"outside both", {0.75, 10.7}, false, false, 10 - 0.75},
        {"round the point itself", {0.0, 10.2}, true, true, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IgcFile file = parsed(flown({{c.turn.x, -0.5}, c.turn, {c.turn.x, -0.5}}));
        const TaskResult r = analyseTask(file, task, cylinders);
        ASSERT_EQ(r.points.size(), 3u);
        EXPECT_EQ(r.startShape, GateShape::Cylinder);
        EXPECT_TRUE(r.started);
        // Left the start cylinder 1 km north, 1.5 km in.
        EXPECT_NEAR(static_cast<double>(*since(r.points[0].time)),
                    150 - (1 - std::sqrt(1 - c.turn.x * c.turn.x)) * 100, 2);
        const TaskPointResult& tp = r.points[1];
        EXPECT_EQ(tp.sectorTime.has_value(), c.bySector);
        EXPECT_EQ(tp.cylinderTime.has_value(), c.byCylinder);
        EXPECT_EQ(tp.reached, c.bySector || c.byCylinder);
        EXPECT_EQ(r.completed, tp.reached);
        EXPECT_NEAR(r.distanceKm, c.distanceKm, 0.01);
        EXPECT_NEAR(r.taskKm, 20, 0.001);
        EXPECT_EQ(r.speedKmh.has_value(), r.completed);
    }
}

TEST(TaskZones, StartLineCrossedInTheTaskDirectionWithinItsLength) {
    DeclaredTask task;
    task.points = {point("START", 0, 0), point("TP", 0, 10), point("FINISH", 0, 0)};
    struct Case {
        const char* name;
        std::vector<Km> path;
        std::optional<std::int64_t> start;  // seconds after the first fix
        bool gap = false;
    } cases[] = {
        {"north, just inside its half length", {{0.49, -1}, {0.49, 1}}, 100},
        {"north, just past its end", {{0.51, -1}, {0.51, 1}}, std::nullopt},
        {"south, against the task", {{0, 1}, {0, -1}}, std::nullopt},
        {"along it, never through", {{-0.4, -0.01}, {0.4, -0.01}}, std::nullopt},
        // Back over the line and through it again: the first start gets no
        // further, so it counts.
        {"twice", {{0, -1}, {0, 1}, {0, -1}, {0, 2}}, 100},
        // The recorder silent from 60 s to 159 s, over the line: where the
        // glider went in between is not known, so no line was seen crossed.
        {"across a gap", {{0, -1}, {0, 1}}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = flown(c.path);
        if (c.gap) text = withGap(text, 60, 159);
        const TaskResult r = analyseTask(parsed(text), task);
        EXPECT_EQ(r.startShape, GateShape::Line);
        EXPECT_EQ(r.started, c.start.has_value());
        EXPECT_EQ(since(r.points[0].time), c.start);
        EXPECT_FALSE(r.completed);
    }
}

// Flown past the start line's end, on to the turnpoint and back: the
// turnpoint was reached all the same, and the start is what is missing.
TEST(TaskZones, TurnpointReachedWithoutAStart) {
    DeclaredTask task;
    task.points = {point("START", 0, 0), point("TP", 0, 10), point("FINISH", 0, 0)};
    const TaskResult r = analyseTask(parsed(flown({{1.5, -1}, {0, 10}, {1.5, -1}})), task);
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.points[0].reached);
    EXPECT_TRUE(r.points[1].reached);
    EXPECT_TRUE(r.points[1].cylinderTime);
    EXPECT_FALSE(r.points[2].reached);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.distanceKm, 0);
}

// Pushed over the start line on the ground before the launch, then flown
// away from it: no start. Only the flight, takeoff to landing, is the task's.
TEST(TaskZones, CrossingTheStartLineOnTheGroundIsNoStart) {
    test::FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.stand(300).move(60, 15, 0).stand(120);  // 250 m north at walking pace
    f.move(6, 60, 180).move(40, 100, 180, 9).move(600, 100, 180, -0.5);
    f.move(15, 70, 180, -0.5).move(10, 40, 180).stand(200);
    const double km = 6371.0 * kPi / 180;
    DeclaredTask task;
    task.points = {{"START", 51.1234 + 0.05 / km, 9.8765},
                   {"NORTH", 51.1234 + 10 / km, 9.8765},
                   {"HOME", 51.1234, 9.8765}};
    const TaskResult r = analyseTask(parsed(f.igc()), task);
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.points[0].reached);
    EXPECT_EQ(r.distanceKm, 0);
}

TEST(DeclaredTask, SameRouteWithinMetres) {
    DeclaredTask a;
    a.points = {point("A", 0, 0), point("B", 0, 10), point("C", 5, 5)};
    struct Case {
        const char* name;
        std::vector<TaskPoint> points;
        bool same;
    } cases[] = {
        {"the same, other names", {point("a", 0, 0), point("b", 0, 10), point("c", 5, 5)}, true},
        {"a point 40 m off", {point("A", 0, 0), point("B", 0.04, 10), point("C", 5, 5)}, true},
        {"a point 60 m off", {point("A", 0, 0), point("B", 0, 10.06), point("C", 5, 5)}, false},
        {"another order", {point("A", 0, 0), point("C", 5, 5), point("B", 0, 10)}, false},
        {"one point fewer", {point("A", 0, 0), point("B", 0, 10)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeclaredTask b;
        b.points = c.points;
        EXPECT_EQ(sameRoute(a, b), c.same);
        EXPECT_EQ(sameRoute(b, a), c.same);
    }
}

// ---- The task as flown ----

// A triangle start (0,0), north 10 km, east 10 km, back home; the sectors
// reached first, the cylinders late or never. The track passes each line or
// zone at a time worked out from its geometry at 100 s a kilometre.
const std::vector<Km> kTriangle = {{0, 9}, {-1.5, 10.5}, {10.8, 11}, {-1, -1}};

DeclaredTask triangle() {
    DeclaredTask task;
    task.points = {point("START", 0, 0), point("NORTH", 0, 10), point("EAST", 10, 10),
                   point("FINISH", 0, 0)};
    return task;
}

TEST(TaskAsFlown, CompletedTriangleWithARestart) {
    struct Case {
        const char* name;
        std::vector<Km> before;  // up to the start
        std::int64_t shift;      // seconds the rest comes later
    } cases[] = {
        {"one start", {{0, -2}}, 0},
        // Across the line at 200 s, back over it at 400 s, through it again
        // at 600 s: the later start completes too, and counts.
        {"a restart", {{0, -2}, {0, 1}, {0, -1}}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Km> path = c.before;
        path.insert(path.end(), kTriangle.begin(), kTriangle.end());
        const TaskResult r = analyseTask(parsed(flown(path)), triangle());
        ASSERT_EQ(r.points.size(), 4u);
        ASSERT_TRUE(r.completed);
        const double s = static_cast<double>(c.shift);
        // Through the start line 2 km in.
        EXPECT_NEAR(static_cast<double>(*since(r.points[0].time)), 200 + s, 1);
        // North: into its sector (facing north-west) where the track crosses
        // y = 10, two thirds along the 2.12 km from (0,9): 1100 + 141.4 s.
        EXPECT_NEAR(static_cast<double>(*since(r.points[1].time)), 1242 + s, 2);
        EXPECT_EQ(r.points[1].sectorTime, r.points[1].time);
        EXPECT_FALSE(r.points[1].cylinderTime);  // 707 m at its closest
        EXPECT_NEAR(r.points[1].bearing, 315, 0.05);
        // East: its sector faces 67.5 deg, entered at 22.5 deg from north,
        // near (10.408, 10.984), 11.92 km after (-1.5, 10.5): 1312.1 + 1191.7 s.
        EXPECT_NEAR(static_cast<double>(*since(r.points[2].time)), 2504 + s, 2);
        // Its cylinder only later, on the way home, 0.79 km after (10.8, 11):
        // each zone has its own time, the earlier one counts.
        EXPECT_EQ(r.points[2].sectorTime, r.points[2].time);
        ASSERT_TRUE(r.points[2].cylinderTime);
        EXPECT_NEAR(static_cast<double>(*since(r.points[2].cylinderTime)), 2623 + s, 2);
        // Finish line square to the last leg (225 deg), crossed where
        // x + y = 0, 15.42 km after (10.8, 11) reached at 2543.2 s.
        EXPECT_NEAR(static_cast<double>(*since(r.points[3].time)), 4085 + s, 2);
        EXPECT_NEAR(r.taskKm, 20 + std::sqrt(200.0), 0.01);
        EXPECT_EQ(r.distanceKm, r.taskKm);
        ASSERT_TRUE(r.duration);
        EXPECT_NEAR(static_cast<double>(*r.duration), 3885, 3);
        ASSERT_TRUE(r.speedKmh);
        EXPECT_NEAR(*r.speedKmh, r.taskKm / 3885 * 3600, 0.05);
    }
}

TEST(TaskAsFlown, UncompletedTriangleHowFarThePilotGot) {
    struct Case {
        const char* name;
        std::vector<Km> path;
        std::size_t reached;
        double distanceKm;
    } cases[] = {
        // Round the north point, then down 5 km short of the east one:
        // 10 km and 10 - 5.025 on the second leg.
        {"landed on the second leg",
         {{0, -2}, {0, 9}, {-1.5, 10.5}, {5, 10.5}},
         2,
         10 + 10 - std::sqrt(25.25)},
        // Never round the north point: the progress toward it, at most
        // 10 - 1.2 (abeam it, 1.2 km to the east).
        {"turned back short of the first",
         {{0, -2}, {0, 1}, {1.2, 1}, {1.2, 10}, {1.2, 5}},
         1,
         10 - 1.2},
        // Round both, then down 3 km short of home.
        {"short of the finish",
         {{0, -2}, {0, 9}, {-1.5, 10.5}, {10.8, 11}, {3, 3}},
         3,
         20 + std::sqrt(200.0) - std::sqrt(18.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskResult r = analyseTask(parsed(flown(c.path)), triangle());
        ASSERT_EQ(r.points.size(), 4u);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.completed);
        std::size_t reached = 0;
        for (const auto& p : r.points) reached += p.reached ? 1 : 0;
        EXPECT_EQ(reached, c.reached);
        EXPECT_FALSE(r.points[3].reached);
        EXPECT_NEAR(r.distanceKm, c.distanceKm, 0.01);
        EXPECT_FALSE(r.duration);
        EXPECT_FALSE(r.speedKmh);
    }
}

// Points taken in order only: a track that visits the east point first and
// the north one after reaches the north one, never the east one after it.
TEST(TaskAsFlown, PointsCountInTheirOrderOnly) {
    const TaskResult r = analyseTask(
        parsed(flown({{0, -2}, {0, 1}, {10.3, 10.3}, {10.3, 11}, {0, 10.3}, {-0.5, 10.6}})),
        triangle());
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.points[1].reached);
    EXPECT_FALSE(r.points[2].reached);
    EXPECT_FALSE(r.completed);
}

}  // namespace
}  // namespace vantor
