#pragma once

// The declared task and how it was flown: read from a log's C records (or
// from any list of points the caller has, such as the program's own
// declaration), then the fixes checked against each point's observation zone.
//
// Earth model: the mean sphere of greatCircleKm (radius 6371 km) for every
// distance and bearing. A start or finish line, 1 km long, is checked in a
// flat projection around its point, which at that size differs from the
// sphere by far less than a GPS fix does.
//
// Zones:
//   start      a line through the start point, perpendicular to the first
//              leg, crossed in the task's direction; or a cylinder around it,
//              left (the start is the first fix outside).
//   turnpoint  the FAI 90-degree sector (its axis on the bisector of the
//              inbound and outbound legs, pointing away from the turn, no
//              outer limit) and a 500 m cylinder; a fix in either reaches the
//              point, and each is reported on its own.
//   finish     a line through the finish point, perpendicular to the last
//              leg, crossed in the task's direction; or a cylinder around it,
//              entered.
// Across a gap in the fixes (kMaxFixGapSeconds, in FlightEvents.h) no line
// is crossed and no cylinder left or entered.
// The start and the finish are lines unless the caller asks for cylinders
// (TaskRules): the declaration says nothing of the shape, so the front end
// chooses, the pilot's choice where it offers one.
//
// The pure functions here know nothing of Qt or of the navpoint files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flight/IgcFile.h"

namespace vantor {

struct TaskPoint {
    // From a file: at most 120 bytes, control characters as blanks.
    std::string name;
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
};

struct DeclaredTask {
    // Start, the turnpoints in order, finish: two points at least for a task.
    std::vector<TaskPoint> points;
    // What the C records add; empty or nothing for a task from elsewhere.
    std::string
        description;  // the declaration line's text, e.g. "300KM TRIANGLE"; bounded as names
    std::optional<TaskPoint> takeoff;  // nothing when the file leaves it blank (zeros)
    std::optional<TaskPoint> landing;
    std::optional<IgcDate> declaredOn;       // date of the declaration
    std::optional<std::int64_t> declaredAt;  // its time of day, seconds
    std::optional<int> announcedTurnpoints;  // as the declaration line counts them
};

// The declaration line counts turnpoints in two digits: a task has at most
// 99 of them, with its start and finish.
inline constexpr std::size_t kMaxDeclaredTaskPoints = 99 + 2;

// The task of a log's C records: the declaration line, then takeoff, start,
// turnpoints, finish and landing, one a line. Nothing when the log declares
// none, or when what it declares cannot be read whole (a malformed point line,
// no start or finish, more points than a task holds): better no task than
// the wrong one. Turnpoints written as zeros (an unused place) are left out;
// a start or finish of zeros is no task. The lines' own count of turnpoints
// decides nothing: recorders differ in it, the lines are what they declare.
std::optional<DeclaredTask> declaredTask(const IgcFile& file);

// Whether two tasks are one route: the same points in the same order, each
// within kSameRoutePointKm of its fellow, names aside (a recorder may cut or
// capitalise them). How a front end tells that the program's own declaration
// is the one a log declares.
inline constexpr double kSameRoutePointKm = 0.05;
bool sameRoute(const DeclaredTask& a, const DeclaredTask& b);

enum class GateShape { Line, Cylinder };

struct TaskRules {
    GateShape start = GateShape::Line;
    GateShape finish = GateShape::Line;
};

// Sizes of the zones.
inline constexpr double kGateLineLengthKm = 1.0;      // centred on the point
inline constexpr double kGateCylinderRadiusKm = 1.0;  // start and finish
inline constexpr double kTurnpointCylinderRadiusKm = 0.5;

enum class TaskPointRole { Start, Turnpoint, Finish };

// "line", "cylinder"; "start", "turnpoint", "finish": the words files and
// scripts use.
std::string_view gateShapeName(GateShape shape);
std::string_view taskPointRoleName(TaskPointRole role);

struct TaskPointResult {
    TaskPoint point;
    TaskPointRole role = TaskPointRole::Turnpoint;
    // Reached in order: the start crossed, or the first fix in the zone after
    // the point before it. Time as IgcFix::time, fix an index into file.fixes.
    bool reached = false;
    std::optional<std::int64_t> time;
    std::optional<std::size_t> fix;
    // Turnpoints: each zone on its own, searched from the same point on.
    std::optional<std::int64_t> sectorTime;
    std::optional<std::int64_t> cylinderTime;
    // Turnpoints: the sector's axis, degrees clockwise from north. Start and
    // finish: the leg's bearing, the direction a line is crossed in.
    double bearing = 0;
};

struct TaskResult {
    std::vector<TaskPointResult> points;  // start, turnpoints, finish; empty without a task
    GateShape startShape = GateShape::Line;
    GateShape finishShape = GateShape::Line;
    double taskKm = 0;  // the declared legs, point to point
    bool started = false;
    bool completed = false;  // every point reached in order and the finish crossed
    // Completed: the task's distance. Otherwise the legs done from point to
    // point and the progress on the next leg (its length less the closest
    // the pilot came to its point); 0 when never started.
    double distanceKm = 0;
    std::optional<std::int64_t> duration;  // start to finish, completed only
    std::optional<double> speedKmh;        // distanceKm over duration
};

// The task as flown, over the fixes between takeoff and landing (all usable
// fixes when those are not found). A task of fewer than two or more than
// kMaxDeclaredTaskPoints points gives an empty result. Of several starts, for a completed task
// the latest that still completes it counts (a pilot starts again to start
// better); otherwise the first, from which the pilot got furthest.
TaskResult analyseTask(const IgcFile& file, const DeclaredTask& task, const TaskRules& rules = {});

// Zone tests on their own, for drawing and checking: whether a position lies
// in the turnpoint's sector whose axis is `axis` degrees; the axis of the
// sector at `turn` between `previous` and `next`.
bool inSector(const TaskPoint& turn, double axis, double latitude, double longitude);
double sectorAxis(const TaskPoint& previous, const TaskPoint& turn, const TaskPoint& next);

}  // namespace vantor
