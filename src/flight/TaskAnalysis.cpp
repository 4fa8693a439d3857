#include "flight/TaskAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "flight/FlightEvents.h"
#include "flight/IgcText.h"

namespace vantor {
namespace {

constexpr double kEarthRadiusKm = 6371.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kToRadians = kPi / 180;
// The FAI sector's half angle on each side of its axis.
constexpr double kSectorHalfAngle = 45.0;
// It reaches out without limit: the distance counts from the point itself
// however far beyond it the pilot turned.
constexpr double kSectorRadiusKm = std::numeric_limits<double>::infinity();
// Closer than this a position is on the point itself: every bearing from it.
constexpr double kOnPointKm = 1e-6;
// The declaration line: C, the declaration's date and time, the flight's
// date, the task's number and the count of turnpoints, all digits.
constexpr std::size_t kDeclarationDigits = 24;
// A point line: C, DDMMmmmN, DDDMMmmmE, then the name.
constexpr std::size_t kPointLength = 18;

using igc::angle;
using igc::digits;
using igc::isDigit;

bool isDeclarationLine(std::string_view line) {
    if (line.size() < 1 + kDeclarationDigits) return false;
    return std::all_of(line.begin() + 1, line.begin() + 1 + kDeclarationDigits, isDigit);
}

struct DeclaredPoint {
    TaskPoint point;
    bool blank = false;  // written as zeros: no point
};

std::optional<DeclaredPoint> readPoint(std::string_view line) {
    if (line.size() < kPointLength) return std::nullopt;
    const auto lat = angle(line, 1, 2, 90, 'N', 'S');
    const auto lon = angle(line, 9, 3, 180, 'E', 'W');
    if (!lat || !lon) return std::nullopt;
    DeclaredPoint p;
    p.point.latitude = *lat;
    p.point.longitude = *lon;
    p.point.name = igc::boundedName(line.substr(kPointLength));
    p.blank = *lat == 0 && *lon == 0;
    return p;
}

std::optional<IgcDate> declarationDate(int day, int month, int twoDigitYear) {
    if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
    return IgcDate{twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear, month, day};
}

// Initial bearing from a to b on the sphere, degrees clockwise from north.
double bearing(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kToRadians;
    const double p2 = lat2 * kToRadians;
    const double dl = (lon2 - lon1) * kToRadians;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    return std::atan2(y, x) / kToRadians;
}

double bearing(const TaskPoint& a, const TaskPoint& b) {
    return bearing(a.latitude, a.longitude, b.latitude, b.longitude);
}

double distanceKm(const TaskPoint& a, const TaskPoint& b) {
    return greatCircleKm(a.latitude, a.longitude, b.latitude, b.longitude);
}

double distanceKm(const TaskPoint& a, const IgcFix& fix) {
    return greatCircleKm(a.latitude, a.longitude, fix.latitude, fix.longitude);
}

// An angle into (-180, 180].
double wrap(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// A position in kilometres east (x) and north (y) of a gate's point.
struct Local {
    double x = 0;
    double y = 0;
};

Local local(const TaskPoint& origin, const IgcFix& fix) {
    const double k = kEarthRadiusKm * kToRadians;
    return {wrap(fix.longitude - origin.longitude) * std::cos(origin.latitude * kToRadians) * k,
            (fix.latitude - origin.latitude) * k};
}

// The start or the finish: where it is, its shape, and the direction the
// task goes through it.
struct Gate {
    TaskPoint point;
    GateShape shape = GateShape::Line;
    double bearing = 0;
    bool leave = false;  // a start cylinder is left, a finish cylinder entered
};

// The fixes between takeoff and landing that analysis uses.
struct Track {
    const IgcFile& file;
    std::vector<std::size_t> fixes;  // into file.fixes, in time order

    const IgcFix& at(std::size_t k) const { return file.fixes[fixes[k]]; }
    std::size_t size() const { return fixes.size(); }
    bool gapBefore(std::size_t k) const { return at(k).time - at(k - 1).time > kMaxFixGapSeconds; }
};

Track flownTrack(const IgcFile& file) {
    Track track{file, usableFixes(file)};
    const FlightEvents events = detectFlightEvents(file);
    if (events.flights.empty()) return track;
    // In the air only: the ground time between two flights crosses no line.
    std::vector<std::pair<std::int64_t, std::int64_t>> flown;
    for (const Flight& f : events.flights) {
        flown.emplace_back(file.fixes[f.takeoff].time,
                           f.landing ? file.fixes[*f.landing].time
                                     : std::numeric_limits<std::int64_t>::max());
    }
    std::erase_if(track.fixes, [&](std::size_t i) {
        const std::int64_t t = file.fixes[i].time;
        return std::none_of(flown.begin(), flown.end(),
                            [t](const auto& span) { return t >= span.first && t <= span.second; });
    });
    return track;
}

// Whether the step from fix k-1 to fix k passes the gate in the task's
// direction: through the line within its half length, or out of (into) the
// cylinder.
bool passes(const Track& track, std::size_t k, const Gate& gate) {
    if (k == 0 || track.gapBefore(k)) return false;
    const IgcFix& a = track.at(k - 1);
    const IgcFix& b = track.at(k);
    if (gate.shape == GateShape::Cylinder) {
        const bool wasIn = distanceKm(gate.point, a) <= kGateCylinderRadiusKm;
        const bool isIn = distanceKm(gate.point, b) <= kGateCylinderRadiusKm;
        return gate.leave ? wasIn && !isIn : !wasIn && isIn;
    }
    const double dx = std::sin(gate.bearing * kToRadians);
    const double dy = std::cos(gate.bearing * kToRadians);
    const Local la = local(gate.point, a);
    const Local lb = local(gate.point, b);
    const double sa = la.x * dx + la.y * dy;  // along the leg
    const double sb = lb.x * dx + lb.y * dy;
    if (!(sa < 0 && sb >= 0)) return false;
    const double f = -sa / (sb - sa);
    const Local c{la.x + (lb.x - la.x) * f, la.y + (lb.y - la.y) * f};
    return std::fabs(c.x * dy - c.y * dx) <= kGateLineLengthKm / 2;
}

enum class Zone { Either, Sector, Cylinder };

// The task as flown from one start: each point's first fix in order.
struct Flown {
    std::vector<std::optional<std::size_t>> at;  // per point, into the track
    std::size_t reached = 0;
};

class TaskChecker {
public:
    TaskChecker(const Track& track, const DeclaredTask& task, const Gate& start, const Gate& finish)
        : track_(track), task_(task), start_(start), finish_(finish) {
        const auto& p = task.points;
        for (std::size_t i = 1; i + 1 < p.size(); ++i) {
            axes_.push_back(sectorAxis(p[i - 1], p[i], p[i + 1]));
        }
    }

    double axis(std::size_t point) const { return axes_[point - 1]; }

    std::vector<std::size_t> starts() const {
        std::vector<std::size_t> found;
        for (std::size_t k = 1; k < track_.size(); ++k) {
            if (passes(track_, k, start_)) found.push_back(k);
        }
        return found;
    }

    // From the start at fix k, greedily: the earliest fix for each point is
    // the one that leaves the most track for the points after it.
    Flown fly(std::size_t start) const {
        const std::size_t n = task_.points.size();
        Flown flown;
        flown.at.assign(n, std::nullopt);
        flown.at[0] = start;
        flown.reached = 1;
        std::size_t from = start;
        for (std::size_t i = 1; i < n; ++i) {
            const auto fix =
                i + 1 < n ? firstInTurnpoint(i, from, Zone::Either) : finishAfter(from);
            if (!fix) break;
            flown.at[i] = fix;
            flown.reached = i + 1;
            from = *fix;
        }
        return flown;
    }

    // The first fix after `from` in the turnpoint's zone.
    std::optional<std::size_t> firstInTurnpoint(std::size_t i, std::size_t from, Zone zone) const {
        const TaskPoint& p = task_.points[i];
        for (std::size_t k = from + 1; k < track_.size(); ++k) {
            const IgcFix& fix = track_.at(k);
            const bool inCylinder =
                zone != Zone::Sector && distanceKm(p, fix) <= kTurnpointCylinderRadiusKm;
            if (inCylinder ||
                (zone != Zone::Cylinder && inSector(p, axis(i), fix.latitude, fix.longitude))) {
                return k;
            }
        }
        return std::nullopt;
    }

private:
    std::optional<std::size_t> finishAfter(std::size_t from) const {
        for (std::size_t k = from + 1; k < track_.size(); ++k) {
            if (finish_.shape == GateShape::Cylinder) {
                if (distanceKm(finish_.point, track_.at(k)) <= kGateCylinderRadiusKm) return k;
            } else if (passes(track_, k, finish_)) {
                return k;
            }
        }
        return std::nullopt;
    }

    const Track& track_;
    const DeclaredTask& task_;
    Gate start_;
    Gate finish_;
    std::vector<double> axes_;
};

}  // namespace

std::optional<DeclaredTask> declaredTask(const IgcFile& file) {
    const auto& lines = file.declaration;
    const auto head = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return isDeclarationLine(l); });
    if (head == lines.end()) return std::nullopt;
    DeclaredTask task;
    const std::string_view line = *head;
    task.declaredOn =
        declarationDate(*digits(line, 1, 2), *digits(line, 3, 2), *digits(line, 5, 2));
    const int h = *digits(line, 7, 2);
    const int m = *digits(line, 9, 2);
    const int s = *digits(line, 11, 2);
    if (h <= 23 && m <= 59 && s <= 59) task.declaredAt = h * 3600 + m * 60 + s;
    task.announcedTurnpoints = *digits(line, 23, 2);
    task.description = igc::boundedName(line.substr(1 + kDeclarationDigits));

    // The points follow, up to the end or another declaration.
    std::vector<DeclaredPoint> points;
    for (auto it = head + 1; it != lines.end() && !isDeclarationLine(*it); ++it) {
        auto point = readPoint(*it);
        if (!point) return std::nullopt;
        points.push_back(std::move(*point));
    }
    // Takeoff, start, finish and landing at least.
    if (points.size() < 4) return std::nullopt;
    const DeclaredPoint& start = points[1];
    const DeclaredPoint& finish = points[points.size() - 2];
    if (start.blank || finish.blank) return std::nullopt;
    if (points.size() - 2 > kMaxDeclaredTaskPoints) return std::nullopt;
    if (!points.front().blank) task.takeoff = points.front().point;
    if (!points.back().blank) task.landing = points.back().point;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        if (!points[i].blank) task.points.push_back(points[i].point);
    }
    return task;
}

bool sameRoute(const DeclaredTask& a, const DeclaredTask& b) {
    if (a.points.size() != b.points.size()) return false;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (distanceKm(a.points[i], b.points[i]) > kSameRoutePointKm) return false;
    }
    return true;
}

std::string_view gateShapeName(GateShape shape) {
    return shape == GateShape::Line ? "line" : "cylinder";
}

std::string_view taskPointRoleName(TaskPointRole role) {
    switch (role) {
        case TaskPointRole::Start:
            return "start";
        case TaskPointRole::Turnpoint:
            return "turnpoint";
        case TaskPointRole::Finish:
            return "finish";
    }
    return "turnpoint";
}

double sectorAxis(const TaskPoint& previous, const TaskPoint& turn, const TaskPoint& next) {
    const double in = bearing(turn, previous) * kToRadians;
    const double out = bearing(turn, next) * kToRadians;
    const double east = std::sin(in) + std::sin(out);
    const double north = std::cos(in) + std::cos(out);
    // Legs in a straight line: the sector lies square to them, to the right
    // of the course.
    if (std::hypot(east, north) < 1e-6) return std::fmod(in / kToRadians + 270 + 360, 360.0);
    // Between the legs is the inside of the turn; the sector faces away.
    return std::fmod(std::atan2(east, north) / kToRadians + 180 + 360, 360.0);
}

bool inSector(const TaskPoint& turn, double axis, double latitude, double longitude) {
    const double km = greatCircleKm(turn.latitude, turn.longitude, latitude, longitude);
    if (km < kOnPointKm) return true;
    if (km > kSectorRadiusKm) return false;
    const double b = bearing(turn.latitude, turn.longitude, latitude, longitude);
    return std::fabs(wrap(b - axis)) <= kSectorHalfAngle;
}

TaskResult analyseTask(const IgcFile& file, const DeclaredTask& task, const TaskRules& rules) {
    TaskResult result;
    const auto& p = task.points;
    if (p.size() < 2 || p.size() > kMaxDeclaredTaskPoints) return result;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) result.taskKm += distanceKm(p[i], p[i + 1]);

    // A line needs a leg to stand square to; a leg of no length has none.
    Gate start{p.front(), rules.start, bearing(p[0], p[1]), true};
    if (distanceKm(p[0], p[1]) < kOnPointKm) start.shape = GateShape::Cylinder;
    Gate finish{p.back(), rules.finish, bearing(p[p.size() - 2], p.back()), false};
    if (distanceKm(p[p.size() - 2], p.back()) < kOnPointKm) finish.shape = GateShape::Cylinder;
    result.startShape = start.shape;
    result.finishShape = finish.shape;

    const Track track = flownTrack(file);
    const TaskChecker checker(track, task, start, finish);
    for (std::size_t i = 0; i < p.size(); ++i) {
        TaskPointResult r;
        r.point = p[i];
        r.role = i == 0              ? TaskPointRole::Start
                 : i + 1 == p.size() ? TaskPointRole::Finish
                                     : TaskPointRole::Turnpoint;
        r.bearing = i == 0 ? start.bearing : i + 1 == p.size() ? finish.bearing : checker.axis(i);
        if (r.bearing < 0) r.bearing += 360;
        result.points.push_back(std::move(r));
    }

    const std::vector<std::size_t> starts = checker.starts();
    if (starts.empty()) {
        // Never started, yet the points the pilot flew to were reached:
        // they say so, and the start says it is missing.
        if (track.size() < 2) return result;
        const Flown anyway = checker.fly(0);
        for (std::size_t i = 1; i < p.size() && anyway.at[i]; ++i) {
            TaskPointResult& r = result.points[i];
            r.reached = true;
            r.fix = track.fixes[*anyway.at[i]];
            r.time = track.at(*anyway.at[i]).time;
            if (r.role != TaskPointRole::Turnpoint) continue;
            const std::size_t from = *anyway.at[i - 1];
            if (const auto k = checker.firstInTurnpoint(i, from, Zone::Sector)) {
                r.sectorTime = track.at(*k).time;
            }
            if (const auto k = checker.firstInTurnpoint(i, from, Zone::Cylinder)) {
                r.cylinderTime = track.at(*k).time;
            }
        }
        return result;
    }
    // A later start never gets further than an earlier one. Completed: the
    // latest start that still completes, found by halving, gives the speed.
    // Not completed: the first start leaves the most track to get far in.
    Flown best = checker.fly(starts.front());
    if (best.reached == p.size()) {
        std::size_t lo = 0;
        std::size_t hi = starts.size();  // starts[lo] completes; starts[hi] and on do not
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            Flown flown = checker.fly(starts[mid]);
            if (flown.reached == p.size()) {
                lo = mid;
                best = std::move(flown);
            } else {
                hi = mid;
            }
        }
    }

    result.started = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
        TaskPointResult& r = result.points[i];
        if (!best.at[i]) break;
        r.reached = true;
        r.fix = track.fixes[*best.at[i]];
        r.time = track.at(*best.at[i]).time;
        if (r.role == TaskPointRole::Turnpoint) {
            const std::size_t from = *best.at[i - 1];
            if (const auto k = checker.firstInTurnpoint(i, from, Zone::Sector)) {
                r.sectorTime = track.at(*k).time;
            }
            if (const auto k = checker.firstInTurnpoint(i, from, Zone::Cylinder)) {
                r.cylinderTime = track.at(*k).time;
            }
        }
    }

    if (best.reached == p.size()) {
        result.completed = true;
        result.distanceKm = result.taskKm;
        result.duration = *result.points.back().time - *result.points.front().time;
        if (*result.duration > 0) {
            result.speedKmh = result.distanceKm / (static_cast<double>(*result.duration) / 3600.0);
        }
        return result;
    }
    const std::size_t last = best.reached - 1;  // the last point reached
    for (std::size_t i = 0; i < last; ++i) result.distanceKm += distanceKm(p[i], p[i + 1]);
    const TaskPoint& next = p[last + 1];
    const double leg = distanceKm(p[last], next);
    double closest = leg;
    for (std::size_t k = *best.at[last]; k < track.size(); ++k) {
        closest = std::min(closest, distanceKm(next, track.at(k)));
    }
    result.distanceKm += leg - closest;
    return result;
}

}  // namespace vantor
