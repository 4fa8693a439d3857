#include "flight/FlightEvents.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace vantor {
namespace {

// ---- Takeoff and landing ----
// A glider on its ground roll passes 30 km/h within seconds; pushed by hand
// or standing in the wind it stays well below.
constexpr double kMovingSpeed = 30.0 / 3.6;  // m/s
// Speed is measured over at least this long, so that a metre or two of GPS
// jitter between one-second fixes does not read as 30 km/h.
constexpr std::int64_t kSpeedBaseline = 5;  // s
// Faster than any glider flies: a position that jumped (GPS noise on the
// ground can throw a fix a few hundred metres) says nothing of the speed.
constexpr double kImplausibleSpeed = 150.0;  // m/s, 540 km/h
// Moving is sustained when it holds for most of this long...
constexpr std::int64_t kSustainSeconds = 30;
constexpr double kSustainFraction = 0.6;
// ...and the fixes cover at least half of it, so two lonely fixes around a
// gap decide nothing.
constexpr double kSustainCoverage = 0.5;

// ---- The launch ----
// An engine is heard (ENL) or its motor sensor (MOP) reads above this, on a
// scale of 0 to 999; wind and a winch's rumble stay below for long.
constexpr int kEngineLevel = 500;
// That long in all around the takeoff is an engine run, not a noise.
constexpr std::int64_t kEngineRunSeconds = 30;
constexpr std::int64_t kEngineBefore = 120;  // s before the takeoff
constexpr std::int64_t kEngineAfter = 600;   // s after it
// A winch throws a glider a few hundred metres up in under a minute; a tow
// plane climbs at two to four metres a second.
constexpr std::int64_t kWinchSeconds = 60;
constexpr int kWinchGain = 200;  // m
// An aerotow: a steady climb over the first minutes, never circling.
constexpr std::int64_t kTowSeconds = 150;
constexpr int kTowGain = 150;               // m
constexpr double kTowMaxTurnDegrees = 300;  // all turns together; a thermal is 360 a circle
constexpr std::int64_t kHeadingStep = 10;   // s between the headings compared

constexpr double kPi = 3.14159265358979323846;

enum class Motion { Unknown, Standing, Moving };

struct Step {
    std::int64_t duration = 0;  // to the next usable fix
    Motion motion = Motion::Unknown;
};

// What each usable fix says of the motion until the next one.
std::vector<Step> motionSteps(const IgcFile& file, const std::vector<std::size_t>& fixes) {
    std::vector<Step> steps(fixes.size());
    std::size_t ahead = 0;
    for (std::size_t i = 0; i + 1 < fixes.size(); ++i) {
        const IgcFix& here = file.fixes[fixes[i]];
        steps[i].duration = file.fixes[fixes[i + 1]].time - here.time;
        if (steps[i].duration > kMaxFixGapSeconds) continue;
        ahead = std::max(ahead, i + 1);
        while (ahead + 1 < fixes.size() &&
               file.fixes[fixes[ahead]].time - here.time < kSpeedBaseline) {
            ++ahead;
        }
        const IgcFix& there = file.fixes[fixes[ahead]];
        const std::int64_t dt = there.time - here.time;
        // A baseline that reaches over a gap measures nothing.
        if (dt <= 0 || dt > kMaxFixGapSeconds + kSpeedBaseline) continue;
        bool gapInside = false;
        for (std::size_t k = i + 1; k < ahead && !gapInside; ++k) {
            gapInside =
                file.fixes[fixes[k + 1]].time - file.fixes[fixes[k]].time > kMaxFixGapSeconds;
        }
        if (gapInside) continue;
        const double speed =
            greatCircleKm(here.latitude, here.longitude, there.latitude, there.longitude) * 1000 /
            static_cast<double>(dt);
        if (speed > kImplausibleSpeed) continue;
        steps[i].motion = speed > kMovingSpeed ? Motion::Moving : Motion::Standing;
    }
    return steps;
}

// Whether the steps from `first` on are mostly moving over the sustain time.
bool sustainedFrom(const std::vector<Step>& steps, std::size_t first) {
    std::int64_t covered = 0;
    std::int64_t moving = 0;
    std::int64_t elapsed = 0;
    for (std::size_t k = first; k < steps.size() && elapsed < kSustainSeconds; ++k) {
        const std::int64_t d = std::min(steps[k].duration, kSustainSeconds - elapsed);
        elapsed += steps[k].duration;
        if (steps[k].motion == Motion::Unknown) continue;
        covered += d;
        if (steps[k].motion == Motion::Moving) moving += d;
    }
    return static_cast<double>(covered) >= kSustainCoverage * kSustainSeconds &&
           static_cast<double>(moving) >= kSustainFraction * static_cast<double>(covered);
}

// Heights to judge a climb by: pressure where the recorder has a sensor (it
// does not wander as GPS heights do), else GPS.
std::vector<std::optional<int>> heights(const IgcFile& file,
                                        const std::vector<std::size_t>& fixes) {
    const bool pressure = std::any_of(fixes.begin(), fixes.end(), [&](std::size_t i) {
        return file.fixes[i].pressureAltitude.has_value();
    });
    std::vector<std::optional<int>> h;
    h.reserve(fixes.size());
    for (const std::size_t i : fixes) {
        h.push_back(pressure ? file.fixes[i].pressureAltitude : file.fixes[i].gpsAltitude);
    }
    return h;
}

// Seconds with the engine running around the takeoff, or nothing when the
// recorder has no engine sensor.
std::optional<std::int64_t> engineSeconds(const IgcFile& file,
                                          const std::vector<std::size_t>& fixes,
                                          std::size_t takeoff) {
    if (!hasEngineSensor(file)) return std::nullopt;
    const std::int64_t t0 = file.fixes[fixes[takeoff]].time;
    std::int64_t running = 0;
    for (std::size_t i = 0; i + 1 < fixes.size(); ++i) {
        const IgcFix& fix = file.fixes[fixes[i]];
        if (fix.time < t0 - kEngineBefore) continue;
        if (fix.time > t0 + kEngineAfter) break;
        const std::int64_t step =
            std::min(file.fixes[fixes[i + 1]].time - fix.time, kMaxFixGapSeconds);
        if (engineLevel(file, fix) >= kEngineLevel) running += step;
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

LaunchMethod guessLaunch(const IgcFile& file, const std::vector<std::size_t>& fixes,
                         std::size_t takeoff) {
    if (const auto engine = engineSeconds(file, fixes, takeoff);
        engine && *engine >= kEngineRunSeconds) {
        return LaunchMethod::SelfLaunch;
    }
    const auto h = heights(file, fixes);
    const std::int64_t t0 = file.fixes[fixes[takeoff]].time;
    std::optional<int> start;
    for (std::size_t i = takeoff; i < fixes.size() && !start; ++i) start = h[i];
    if (!start) return LaunchMethod::Unknown;

    int winchTop = *start;
    int towTop = *start;
    std::size_t towEnd = takeoff;
    for (std::size_t i = takeoff; i < fixes.size(); ++i) {
        const std::int64_t t = file.fixes[fixes[i]].time - t0;
        if (t > kTowSeconds) break;
        towEnd = i;
        if (!h[i]) continue;
        if (t <= kWinchSeconds) winchTop = std::max(winchTop, *h[i]);
        towTop = std::max(towTop, *h[i]);
    }
    if (winchTop - *start >= kWinchGain) return LaunchMethod::Winch;
    if (towTop - *start < kTowGain) return LaunchMethod::Unknown;

    // Straight: the heading, compared every few seconds, turns little in all.
    double turned = 0;
    std::optional<double> previous;
    std::size_t from = takeoff;
    for (std::size_t i = takeoff + 1; i <= towEnd; ++i) {
        const IgcFix& a = file.fixes[fixes[from]];
        const IgcFix& b = file.fixes[fixes[i]];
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
    int level = -1;
    for (const IgcExtension& e : file.extensions) {
        if (isEngineSensor(e)) level = std::max(level, sensorLevel(file.extensionValue(fix, e)));
    }
    return level;
}

std::vector<std::size_t> usableFixes(const IgcFile& file) {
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

FlightEvents detectFlightEvents(const IgcFile& file) {
    FlightEvents events;
    const std::vector<std::size_t> fixes = usableFixes(file);
    if (fixes.size() < 2) return events;
    const std::vector<Step> steps = motionSteps(file, fixes);
    const std::size_t n = steps.size();

    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < n && !first; ++i) {
        if (steps[i].motion == Motion::Moving && sustainedFrom(steps, i)) first = i;
    }
    if (!first) return events;
    std::size_t takeoff = *first;
    while (takeoff > 0 && steps[takeoff - 1].motion == Motion::Moving) --takeoff;
    events.takeoff = fixes[takeoff];
    events.launch = guessLaunch(file, fixes, takeoff);

    std::size_t last = *first;
    for (std::size_t i = n; i-- > *first;) {
        if (steps[i].motion == Motion::Moving && sustainedFrom(steps, i)) {
            last = i;
            break;
        }
    }
    // The end of the last moving step in that stretch, then on while moving.
    std::size_t end = last;
    const std::int64_t until = file.fixes[fixes[last]].time + kSustainSeconds;
    for (std::size_t k = last; k < n && file.fixes[fixes[k]].time < until; ++k) {
        if (steps[k].motion == Motion::Moving) end = k;
    }
    while (end + 1 < n && steps[end + 1].motion == Motion::Moving) ++end;
    // Still moving at the last fix, or nothing known after it (gaps, jumps):
    // it never came down while the recorder watched.
    bool stood = false;
    for (std::size_t k = end + 1; k < n && !stood; ++k) {
        stood = steps[k].motion == Motion::Standing;
    }
    if (!stood) return events;
    events.landing = fixes[end + 1];
    return events;
}

std::optional<std::int64_t> utcSeconds(const IgcFile& file, std::int64_t fixTime) {
    if (!file.date) return std::nullopt;
    return daysFromCivil(file.date->year, file.date->month, file.date->day) * 86400 + fixTime;
}

}  // namespace vantor
