#include "flight/FlightEvents.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string>

namespace vantor {
namespace {

// ---- GPS jumps ----
// Faster than any aircraft of ours flies: a position that implies it is a
// GPS jump (a fix thrown hundreds of metres on the ground, or a thousand
// kilometres in flight), not a way flown.
constexpr double kImpossibleSpeed = 150.0;  // m/s, 540 km/h

// ---- Motion ----
// Speeds and climbs are measured over about this long around a fix, so that
// a metre or two of GPS jitter between one-second fixes does not read as
// 30 km/h, nor a metre of altimeter noise as a climb.
constexpr std::int64_t kHalfBaseline = 5;  // s
// A glider on its ground roll passes 30 km/h within seconds; pushed by hand
// or standing in the wind it stays well below.
constexpr double kMovingSpeed = 30.0 / 3.6;  // m/s
// Moving is sustained when it holds for most of this long...
constexpr std::int64_t kSustainSeconds = 30;
constexpr double kSustainFraction = 0.6;
// ...and the fixes cover at least half of it, so two lonely fixes around a
// gap decide nothing.
constexpr double kSustainCoverage = 0.5;
// A paraglider or hang glider is airborne when it moves faster than a walk
// and climbs or sinks as no pilot on foot does, and goes on moving and
// changing height for a minute.
constexpr double kSlowAirborneSpeed = 5.0;  // m/s
constexpr double kSlowAirborneVario = 0.9;  // m/s, up or down
constexpr double kSlowFlyingSpeed = 1.5;
constexpr double kSlowFlyingVario = 0.05;
constexpr std::int64_t kSlowFlyingSeconds = 60;
constexpr double kSlowFlyingFraction = 0.8;
// A log whose moving fixes go slower than this, half of them or more, is a
// paraglider's or hang glider's even when its headers do not say so.
constexpr double kSlowAircraftSpeed = 50.0 / 3.6;  // m/s
// The ground roll, the run or the tow began where the aircraft first moved
// faster than a walk, or climbed, on its way into the air.
constexpr double kRollSpeed = 2.5;  // m/s
constexpr double kRollClimb = 0.5;  // m/s

// A launch climbs this far within its first minutes (a winch, a tow, an
// engine, a paraglider's first thermal or ridge), or a flight off a hill
// comes down this far; a drive on a road does neither.
constexpr int kLaunchClimb = 50;               // m
constexpr std::int64_t kLaunchSeconds = 180;  // s
constexpr int kFlightDescent = 100;            // m

// ---- On the ground ----
// Landed: standing (within a few tens of metres: folding a wing, pushing a
// glider off the runway) with the height steady, for this long. Slow is not
// landed: a paraglider soaring into the wind or a glider in wave may go at
// walking pace, but its height does not stay put.
constexpr std::int64_t kGroundSeconds = 45;
constexpr double kGroundRadius = 50;                    // m from the first fix
constexpr int kGroundHeightPressure = 3;                // m either way
constexpr int kGroundHeightGps = 10;                    // GPS heights wander more
constexpr double kGroundOutliers = 0.1;                 // of the fixes may stray (noise)
// ...and going no further in all than a walk: a paraglider circling in a
// weak thermal that the wind holds still stays within those metres too,
// but flies round and round. Measured between fixes some seconds apart, so
// that the jitter of a standing recorder adds little.
// Where the log ends standing, this long will do.
constexpr std::int64_t kGroundAtEndSeconds = 20;
constexpr double kGroundPathSpeed = 2.5;    // m/s
constexpr std::int64_t kGroundPathStep = 5;  // s

// ---- The launch ----
// An engine is heard (ENL) or its motor sensor (MOP) reads above the
// log's running level: that long in all around the takeoff is an engine run.
constexpr std::int64_t kEngineRunSeconds = 30;
constexpr std::int64_t kEngineBefore = 120;  // s before the takeoff
constexpr std::int64_t kEngineAfter = 600;   // s after it
// A winch throws a glider a few hundred metres up in under a minute and a
// half, at 5 to 10 m/s; a tow plane climbs at two to five metres a second
// for minutes.
constexpr std::int64_t kWinchSeconds = 90;
constexpr int kWinchGain = 150;         // m
constexpr double kWinchClimb = 5.0;     // m/s from the takeoff to the top
constexpr std::int64_t kTopLookAhead = 10;  // s: every fix this long after the top is lower
// An aerotow: a steady climb over the first minutes, never circling.
constexpr std::int64_t kTowSeconds = 150;
constexpr int kTowGain = 150;               // m
constexpr double kTowMaxTurnDegrees = 300;  // all turns together; a thermal is 360 a circle
constexpr std::int64_t kHeadingStep = 10;   // s between the headings compared

// ---- Engine levels ----
constexpr int kEngineOnLevel = 500;
constexpr int kEngineOffLevel = 350;
constexpr int kEngineTop = 999;
// A run rises this far above the log's own level (the level four fifths of
// its readings reach)...
constexpr int kEngineRiseOn = 250;
constexpr int kEngineRiseOff = 100;

// A pressure altitude below this is a sensor out of order.
constexpr int kLowestPressure = -1000;  // m

constexpr double kPi = 3.14159265358979323846;

// Valid fixes in time order, each time once.
std::vector<std::size_t> orderedFixes(const IgcFile& file) {
    // A 'V' fix is a 2D fix or none; where the recorder had a 3D fix at all,
    // its positions are the ones to trust.
    const bool anyValid =
        std::any_of(file.fixes.begin(), file.fixes.end(), [](const IgcFix& f) { return f.valid; });
    std::vector<std::size_t> order;
    order.reserve(file.fixes.size());
    for (std::size_t i = 0; i < file.fixes.size(); ++i) {
        if (!anyValid || file.fixes[i].valid) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return file.fixes[a].time < file.fixes[b].time;
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::size_t a, std::size_t b) {
                                return file.fixes[a].time == file.fixes[b].time;
                            }),
                order.end());
    return order;
}

double metresBetween(const IgcFix& a, const IgcFix& b) {
    return greatCircleKm(a.latitude, a.longitude, b.latitude, b.longitude) * 1000;
}

bool reachable(const IgcFix& a, const IgcFix& b) {
    const auto dt = static_cast<double>(std::max<std::int64_t>(1, b.time - a.time));
    return metresBetween(a, b) <= kImpossibleSpeed * dt;
}

// Splits the ordered fixes where a step is impossible, keeps the longest run
// of fixes and every run that can be reached from what is kept; the rest
// is set aside. Marks the set-aside positions in `aside`.
std::vector<bool> jumpedAside(const IgcFile& file, const std::vector<std::size_t>& order) {
    const std::size_t n = order.size();
    std::vector<bool> aside(n, false);
    if (n < 2) return aside;
    struct Run {
        std::size_t first, last;
    };
    std::vector<Run> runs{{0, 0}};
    for (std::size_t k = 1; k < n; ++k) {
        if (reachable(file.fixes[order[k - 1]], file.fixes[order[k]])) {
            runs.back().last = k;
        } else {
            runs.push_back({k, k});
        }
    }
    if (runs.size() == 1) return aside;
    std::size_t anchor = 0;
    for (std::size_t r = 1; r < runs.size(); ++r) {
        if (runs[r].last - runs[r].first > runs[anchor].last - runs[anchor].first) anchor = r;
    }
    const auto setAside = [&](const Run& run) {
        for (std::size_t k = run.first; k <= run.last; ++k) aside[k] = true;
    };
    std::size_t kept = runs[anchor].last;
    for (std::size_t r = anchor + 1; r < runs.size(); ++r) {
        if (reachable(file.fixes[order[kept]], file.fixes[order[runs[r].first]])) {
            kept = runs[r].last;
        } else {
            setAside(runs[r]);
        }
    }
    kept = runs[anchor].first;
    for (std::size_t r = anchor; r-- > 0;) {
        if (reachable(file.fixes[order[runs[r].last]], file.fixes[order[kept]])) {
            kept = runs[r].first;
        } else {
            setAside(runs[r]);
        }
    }
    return aside;
}

// The usable fixes as arrays, with the motion around each.
struct Motion {
    std::vector<std::size_t> fixes;  // into file.fixes
    std::vector<std::int64_t> t;
    std::vector<int> h;
    bool pressure = false;
    std::vector<std::optional<double>> speed;  // m/s, over the baseline around the fix
    std::vector<std::optional<double>> vario;  // m/s
    // The same over the baseline that ends at the fix: how it got there.
    std::vector<std::optional<double>> speedIn;
    std::vector<std::optional<double>> varioIn;
    std::vector<bool> gapAfter;  // a silence follows the fix
};

bool usePressure(const IgcFile& file, const std::vector<std::size_t>& fixes) {
    bool any = false;
    for (const std::size_t i : fixes) {
        const auto& p = file.fixes[i].pressureAltitude;
        if (!p) continue;
        if (*p < kLowestPressure) return false;
        if (*p != 0) any = true;
    }
    return any;
}

Motion motionOf(const IgcFile& file, std::vector<std::size_t> fixes) {
    Motion m;
    const std::size_t n = fixes.size();
    m.pressure = usePressure(file, fixes);
    m.t.reserve(n);
    std::optional<int> first;
    for (const std::size_t i : fixes) {
        m.t.push_back(file.fixes[i].time);
        const auto& v = m.pressure ? file.fixes[i].pressureAltitude : file.fixes[i].gpsAltitude;
        if (v && !first) first = v;
    }
    m.h.assign(n, first.value_or(0));
    int last = first.value_or(0);
    for (std::size_t k = 0; k < n; ++k) {
        const IgcFix& f = file.fixes[fixes[k]];
        const auto& v = m.pressure ? f.pressureAltitude : f.gpsAltitude;
        if (v) last = *v;
        m.h[k] = last;
    }
    m.gapAfter.assign(n, false);
    for (std::size_t k = 0; k + 1 < n; ++k) m.gapAfter[k] = m.t[k + 1] - m.t[k] > kMaxFixGapSeconds;
    m.speed.assign(n, std::nullopt);
    m.vario.assign(n, std::nullopt);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t a = k;
        while (a > 0 && !m.gapAfter[a - 1] && m.t[a - 1] >= m.t[k] - kHalfBaseline) --a;
        std::size_t b = k;
        while (b + 1 < n && !m.gapAfter[b] && m.t[b + 1] <= m.t[k] + kHalfBaseline) ++b;
        // Sparse fixes: at least the neighbours.
        if (a == k && k > 0 && !m.gapAfter[k - 1]) --a;
        if (b == k && k + 1 < n && !m.gapAfter[k]) ++b;
        if (a == b) continue;
        const auto dt = static_cast<double>(m.t[b] - m.t[a]);
        m.speed[k] = metresBetween(file.fixes[fixes[a]], file.fixes[fixes[b]]) / dt;
        m.vario[k] = static_cast<double>(m.h[b] - m.h[a]) / dt;
    }
    m.speedIn.assign(n, std::nullopt);
    m.varioIn.assign(n, std::nullopt);
    for (std::size_t k = 1; k < n; ++k) {
        std::size_t a = k;
        while (a > 0 && !m.gapAfter[a - 1] && m.t[a - 1] >= m.t[k] - kHalfBaseline) --a;
        if (a == k && !m.gapAfter[k - 1]) a = k - 1;
        if (a == k) continue;
        const auto dt = static_cast<double>(m.t[k] - m.t[a]);
        m.speedIn[k] = metresBetween(file.fixes[fixes[a]], file.fixes[fixes[k]]) / dt;
        m.varioIn[k] = static_cast<double>(m.h[k] - m.h[a]) / dt;
    }
    m.fixes = std::move(fixes);
    return m;
}

// Whether `test` holds over most of the time from fix k on, with the fixes
// covering enough of it.
template <typename Test>
bool mostlyFor(const Motion& m, std::size_t k, std::int64_t seconds, double fraction, Test test) {
    std::int64_t covered = 0;
    std::int64_t held = 0;
    const std::int64_t until = m.t[k] + seconds;
    for (std::size_t j = k; j + 1 < m.t.size() && m.t[j] < until; ++j) {
        if (m.gapAfter[j]) break;
        const std::int64_t d = std::min(m.t[j + 1], until) - m.t[j];
        const std::optional<bool> r = test(j);
        if (!r) continue;
        covered += d;
        if (*r) held += d;
    }
    return static_cast<double>(covered) >= kSustainCoverage * static_cast<double>(seconds) &&
           static_cast<double>(held) >= fraction * static_cast<double>(covered);
}

std::optional<bool> fast(const Motion& m, std::size_t k) {
    if (!m.speed[k]) return std::nullopt;
    return *m.speed[k] > kMovingSpeed;
}

std::optional<bool> slowFlying(const Motion& m, std::size_t k) {
    if (!m.speed[k]) return std::nullopt;
    return *m.speed[k] > kSlowFlyingSpeed && std::fabs(*m.vario[k]) > kSlowFlyingVario;
}

bool airborneAt(const Motion& m, std::size_t k, bool slow) {
    if (!m.speed[k]) return false;
    if (*m.speed[k] > kMovingSpeed &&
        mostlyFor(m, k, kSustainSeconds, kSustainFraction, [&](std::size_t j) { return fast(m, j); })) {
        return true;
    }
    return slow && *m.speed[k] > kSlowAirborneSpeed && std::fabs(*m.vario[k]) > kSlowAirborneVario &&
           mostlyFor(m, k, kSlowFlyingSeconds, kSlowFlyingFraction,
                     [&](std::size_t j) { return slowFlying(m, j); });
}

// Standing with the height steady from fix k on, for the ground time.
bool onGroundFrom(const IgcFile& file, const Motion& m, std::size_t k) {
    const int band = m.pressure ? kGroundHeightPressure : kGroundHeightGps;
    const IgcFix& here = file.fixes[m.fixes[k]];
    const std::int64_t until = m.t[k] + kGroundSeconds;
    std::size_t count = 0;
    std::size_t stray = 0;
    double path = 0;
    std::size_t walked = k;
    for (std::size_t j = k; j < m.t.size(); ++j) {
        ++count;
        if (m.t[j] - m.t[walked] >= kGroundPathStep) {
            path += metresBetween(file.fixes[m.fixes[walked]], file.fixes[m.fixes[j]]);
            walked = j;
            if (path > kGroundPathSpeed * static_cast<double>(kGroundSeconds)) return false;
        }
        if (metresBetween(here, file.fixes[m.fixes[j]]) > kGroundRadius ||
            std::abs(m.h[j] - m.h[k]) > band) {
            ++stray;
        }
        if (m.t[j] >= until) {
            return static_cast<double>(stray) <= kGroundOutliers * static_cast<double>(count);
        }
        if (m.gapAfter[j]) return false;
    }
    // The log ends on the ground: a shorter stand will do.
    return m.t.back() - m.t[k] >= kGroundAtEndSeconds &&
           static_cast<double>(stray) <= kGroundOutliers * static_cast<double>(count);
}

// Arrived at fix k rolling, running or climbing: on the way into the air.
bool rolledInto(const Motion& m, std::size_t k) {
    if (!m.speedIn[k]) return false;
    return *m.speedIn[k] >= kRollSpeed || *m.varioIn[k] >= kRollClimb;
}

bool slowBySpeeds(const Motion& m) {
    std::vector<double> moving;
    for (std::size_t k = 0; k < m.speed.size(); ++k) {
        if (m.speed[k] && *m.speed[k] > kSlowAirborneSpeed) moving.push_back(*m.speed[k]);
    }
    if (moving.size() < 60) return false;
    auto mid = moving.begin() + static_cast<std::ptrdiff_t>(moving.size() / 2);
    std::nth_element(moving.begin(), mid, moving.end());
    return *mid < kSlowAircraftSpeed;
}

// Seconds with the engine running around the takeoff, or nothing when the
// recorder has no engine sensor.
std::optional<std::int64_t> engineSeconds(const IgcFile& file, const Motion& m,
                                          const EngineThresholds& levels, std::size_t takeoff) {
    if (!hasEngineSensor(file)) return std::nullopt;
    const std::int64_t t0 = m.t[takeoff];
    std::int64_t running = 0;
    for (std::size_t i = 0; i + 1 < m.t.size(); ++i) {
        if (m.t[i] < t0 - kEngineBefore) continue;
        if (m.t[i] > t0 + kEngineAfter) break;
        const std::int64_t step = std::min(m.t[i + 1] - m.t[i], kMaxFixGapSeconds);
        if (engineLevel(file, file.fixes[m.fixes[i]]) > levels.on) running += step;
    }
    return running;
}

double headingDegrees(const IgcFix& a, const IgcFix& b) {
    const double toRad = kPi / 180;
    const double dLon = (b.longitude - a.longitude) * toRad;
    const double y = std::sin(dLon) * std::cos(b.latitude * toRad);
    const double x = std::cos(a.latitude * toRad) * std::sin(b.latitude * toRad) -
                     std::sin(a.latitude * toRad) * std::cos(b.latitude * toRad) * std::cos(dLon);
    return std::atan2(y, x) / toRad;
}

LaunchMethod guessLaunch(const IgcFile& file, const Motion& m, const EngineThresholds& levels,
                         std::size_t takeoff, std::size_t end) {
    if (const auto engine = engineSeconds(file, m, levels, takeoff);
        engine && *engine >= kEngineRunSeconds) {
        return LaunchMethod::SelfLaunch;
    }
    const int start = m.h[takeoff];
    const std::int64_t t0 = m.t[takeoff];
    // The top of a winch launch: the first fix within its time that every
    // fix of the next seconds stays below.
    for (std::size_t r = takeoff; r <= end && m.t[r] - t0 <= kWinchSeconds; ++r) {
        if (m.h[r] - start < kWinchGain) continue;
        bool top = true;
        bool reached = false;
        for (std::size_t k = r + 1; k <= end && top && !reached; ++k) {
            if (m.gapAfter[k - 1]) {
                top = false;
            } else if (m.t[k] > m.t[r] + kTopLookAhead) {
                reached = true;
            } else {
                top = m.h[k] < m.h[r];
                reached = m.t[k] == m.t[r] + kTopLookAhead;
            }
        }
        if (!top || !reached) continue;
        const auto seconds = static_cast<double>(std::max<std::int64_t>(1, m.t[r] - t0));
        if (static_cast<double>(m.h[r] - start) / seconds >= kWinchClimb) return LaunchMethod::Winch;
        break;
    }

    int towTop = start;
    std::size_t towEnd = takeoff;
    for (std::size_t i = takeoff; i <= end; ++i) {
        if (m.t[i] - t0 > kTowSeconds) break;
        towEnd = i;
        towTop = std::max(towTop, m.h[i]);
    }
    if (towTop - start < kTowGain) return LaunchMethod::Unknown;

    // Straight: the heading, compared every few seconds, turns little in all.
    double turned = 0;
    std::optional<double> previous;
    std::size_t from = takeoff;
    for (std::size_t i = takeoff + 1; i <= towEnd; ++i) {
        const IgcFix& a = file.fixes[m.fixes[from]];
        const IgcFix& b = file.fixes[m.fixes[i]];
        if (b.time - a.time < kHeadingStep) continue;
        const double heading = headingDegrees(a, b);
        if (previous) {
            double change = std::fabs(heading - *previous);
            if (change > 180) change = 360 - change;
            turned += change;
        }
        previous = heading;
        from = i;
    }
    return turned <= kTowMaxTurnDegrees ? LaunchMethod::Aerotow : LaunchMethod::Unknown;
}

bool containsWord(std::string text, std::initializer_list<const char*> words) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : words) {
        if (text.find(w) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string_view launchMethodName(LaunchMethod method) {
    switch (method) {
        case LaunchMethod::Aerotow:
            return "aerotow";
        case LaunchMethod::Winch:
            return "winch";
        case LaunchMethod::SelfLaunch:
            return "self-launch";
        case LaunchMethod::Unknown:
            break;
    }
    return "unknown";
}

std::optional<LaunchMethod> parseLaunchMethod(std::string_view name) {
    std::string lower;
    for (const char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const LaunchMethod m : {LaunchMethod::Unknown, LaunchMethod::Aerotow, LaunchMethod::Winch,
                                 LaunchMethod::SelfLaunch}) {
        if (lower == launchMethodName(m)) return m;
    }
    return std::nullopt;
}

namespace {

bool isEngineSensor(const IgcExtension& e) {
    return e.code == "ENL" || e.code == "MOP";
}

// A sensor's reading: its digits as a number, however many a recorder
// declares (the level saturates), or -1 when they are no number.
int sensorLevel(std::string_view text) {
    if (text.empty()) return -1;
    int level = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        level = std::min(level * 10 + (c - '0'), 1000000);
    }
    return level;
}

}  // namespace

bool hasEngineSensor(const IgcFile& file) {
    return std::any_of(file.extensions.begin(), file.extensions.end(), isEngineSensor);
}

int engineLevel(const IgcFile& file, const IgcFix& fix) {
    // A motor sensor says whether the motor runs; a noise sensor beside it
    // hears the wind as well.
    const bool motor = std::any_of(file.extensions.begin(), file.extensions.end(),
                                   [](const IgcExtension& e) { return e.code == "MOP"; });
    int level = -1;
    for (const IgcExtension& e : file.extensions) {
        if (motor ? e.code == "MOP" : isEngineSensor(e)) {
            level = std::max(level, sensorLevel(file.extensionValue(fix, e)));
        }
    }
    return level;
}

EngineThresholds engineThresholds(const IgcFile& file, const std::vector<std::size_t>& fixes) {
    EngineThresholds levels{kEngineOnLevel, kEngineOffLevel};
    if (!hasEngineSensor(file)) return levels;
    std::vector<int> readings;
    readings.reserve(fixes.size());
    for (const std::size_t i : fixes) {
        if (i >= file.fixes.size()) continue;
        const int level = engineLevel(file, file.fixes[i]);
        if (level >= 0) readings.push_back(level);
    }
    if (readings.empty()) return levels;
    // The level most of the log stays above; a motor glider may fly on its
    // engine for most of a log, so not the middle one.
    auto floor = readings.begin() + static_cast<std::ptrdiff_t>(readings.size() / 5);
    std::nth_element(readings.begin(), floor, readings.end());
    // Readings go to 999: a floor near the top leaves no run to hear.
    levels.on = std::max(levels.on, std::min(*floor + kEngineRiseOn, kEngineTop));
    levels.off = std::max(levels.off, std::min(*floor + kEngineRiseOff, kEngineTop));
    return levels;
}

std::vector<std::size_t> usableFixes(const IgcFile& file) {
    const std::vector<std::size_t> order = orderedFixes(file);
    const std::vector<bool> aside = jumpedAside(file, order);
    std::vector<std::size_t> usable;
    usable.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!aside[k]) usable.push_back(order[k]);
    }
    return usable;
}

std::vector<GpsJump> gpsJumps(const IgcFile& file) {
    const std::vector<std::size_t> order = orderedFixes(file);
    const std::vector<bool> aside = jumpedAside(file, order);
    std::vector<GpsJump> jumps;
    std::optional<std::size_t> lastKept;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!aside[k]) {
            lastKept = k;
            continue;
        }
        const IgcFix& f = file.fixes[order[k]];
        if (k == 0 || !aside[k - 1]) jumps.push_back({f.time, f.time, 0, 0});
        GpsJump& j = jumps.back();
        j.end = f.time;
        ++j.fixes;
        // How far off: from the last fix kept before it, or the first after.
        std::optional<std::size_t> near = lastKept;
        if (!near) {
            for (std::size_t m = k + 1; m < order.size() && !near; ++m) {
                if (!aside[m]) near = m;
            }
        }
        if (near) j.km = std::max(j.km, metresBetween(file.fixes[order[*near]], f) / 1000);
    }
    return jumps;
}

bool slowAircraftByName(const IgcFile& file) {
    return containsWord(file.gliderType + " " + file.competitionClass,
                        {"paraglid", "hang glid", "hangglid", "hang-glid", "gleitschirm",
                         "parapente", "deltaplane", "drachen", "fai-1", "fai-3", "fai-5"});
}

std::int64_t FlightEvents::airborneSeconds(const IgcFile& file) const {
    std::int64_t seconds = 0;
    std::optional<std::int64_t> last;
    for (const Flight& f : flights) {
        if (f.landing) {
            seconds += file.fixes[*f.landing].time - file.fixes[f.takeoff].time;
            continue;
        }
        if (!last) {
            const std::vector<std::size_t> fixes = usableFixes(file);
            last = fixes.empty() ? file.fixes[f.takeoff].time : file.fixes[fixes.back()].time;
        }
        seconds += std::max<std::int64_t>(0, *last - file.fixes[f.takeoff].time);
    }
    return seconds;
}

FlightEvents detectFlightEvents(const IgcFile& file) {
    FlightEvents events;
    events.jumps = gpsJumps(file);
    const Motion m = motionOf(file, usableFixes(file));
    const std::size_t n = m.t.size();
    if (n < 2) return events;
    events.slowAircraft = slowAircraftByName(file) || slowBySpeeds(m);
    const EngineThresholds levels = engineThresholds(file, m.fixes);

    std::size_t from = 0;  // where the search for the next flight begins
    while (from < n) {
        std::optional<std::size_t> airborne;
        for (std::size_t k = from; k < n && !airborne; ++k) {
            if (airborneAt(m, k, events.slowAircraft)) airborne = k;
        }
        if (!airborne) break;
        // Back to where the roll, the run or the tow began: the last fix
        // that was not reached on the move.
        std::size_t takeoff = *airborne;
        while (takeoff > from && !m.gapAfter[takeoff - 1] && rolledInto(m, takeoff)) --takeoff;
        Flight flight;
        flight.takeoff = m.fixes[takeoff];
        std::optional<std::size_t> landing;
        for (std::size_t k = *airborne + 1; k < n && !landing; ++k) {
            if (onGroundFrom(file, m, k)) landing = k;
        }
        // The landing is where it came to rest: the last metres of the roll
        // are still the flight's.
        while (landing && *landing + 1 < n && !m.gapAfter[*landing] &&
               metresBetween(file.fixes[m.fixes[*landing]], file.fixes[m.fixes[*landing + 1]]) >
                   kGroundPathSpeed * static_cast<double>(m.t[*landing + 1] - m.t[*landing])) {
            ++*landing;
        }
        flight.launch = guessLaunch(file, m, levels, takeoff, landing.value_or(n - 1));
        if (landing) flight.landing = m.fixes[*landing];
        // After a landing, a drive (the retrieve with the recorder on) moves
        // as fast as a flight, but neither climbs as a launch does nor comes
        // down as a paraglider off a hill: no second flight.
        const std::size_t last = landing.value_or(n - 1);
        int launchTop = m.h[takeoff];
        int lowest = m.h[takeoff];
        for (std::size_t k = takeoff; k <= last; ++k) {
            if (m.t[k] - m.t[takeoff] <= kLaunchSeconds) launchTop = std::max(launchTop, m.h[k]);
            lowest = std::min(lowest, m.h[k]);
        }
        const bool flew = events.flights.empty() || launchTop - m.h[takeoff] >= kLaunchClimb ||
                          m.h[takeoff] - lowest >= kFlightDescent;
        if (flew) events.flights.push_back(flight);
        if (!landing) break;
        // The next flight begins once the aircraft has stood.
        from = *landing + 1;
        while (from < n && onGroundFrom(file, m, from)) ++from;
    }
    if (events.flights.empty()) return events;
    events.takeoff = events.flights.front().takeoff;
    events.launch = events.flights.front().launch;
    events.landing = events.flights.back().landing;
    return events;
}

std::optional<std::int64_t> utcSeconds(const IgcFile& file, std::int64_t fixTime) {
    if (!file.date) return std::nullopt;
    return daysFromCivil(file.date->year, file.date->month, file.date->day) * 86400 + fixTime;
}

}  // namespace vantor
