#include "score/ContestWindow.h"

#include <algorithm>
#include <string_view>

#include "flight/FlightEvents.h"

namespace vantor {
namespace {

constexpr std::int64_t kDay = 86400;
// A time more than half a day before the one before it is the next day's.
constexpr std::int64_t kHalfDay = kDay / 2;

// ---- Takeoff and landing, the contests' way ----
// Moving from 10 m/s (36 km/h; a glider's takeoff speed without its polar),
// flying once moving for 10 s; the takeoff is the first moving fix.
constexpr double kTakeoffSpeed = 10;  // m/s
constexpr std::int64_t kTakeoffHold = 10;
// Landed below half the takeoff speed, not climbing, for 30 s; the landing is
// the first fix of that. High above the takeoff a slow ground speed is wave
// or ridge, not a field: the speed is divided by 4, 2 or 1.5 above these heights.
constexpr std::int64_t kLandingHold = 30;
constexpr struct {
    int above;  // m over the takeoff
    double divisor;
} kSlowFlight[] = {{1000, 4}, {500, 2}, {250, 1.5}};

// ---- Release from winch or tow ----
// The top of the launch: the first fix after takeoff that every fix of the
// next 10 s (the one at +10 s too) stays below.
constexpr std::int64_t kReleaseLookAhead = 10;

// ---- Engine ----
// ENL or MOP, 0..999: above 500 for 30 s is the engine running, from the
// first such fix; at or below 350 for 30 s is it stopped, from the first.
constexpr int kEngineOnLevel = 500;
constexpr int kEngineOffLevel = 350;
constexpr std::int64_t kEngineHold = 30;
// A self-launcher's engine run: it goes on before the takeoff or in its first minute.
constexpr std::int64_t kEngineAfterTakeoff = 60;

// A pressure altitude below this is a sensor out of order.
constexpr int kLowestPressure = -1000;  // m

struct Kept {
    std::size_t fix;
    std::int64_t time;
};

// Whether `test` holds for fix k and every later one up to and including the
// first at or beyond `seconds` after it: the log has to reach that far.
template <typename Test>
bool heldFor(const std::vector<Kept>& kept, std::size_t k, std::int64_t seconds, Test test) {
    const std::int64_t until = kept[k].time + seconds;
    for (std::size_t m = k; m < kept.size(); ++m) {
        if (!test(m)) return false;
        if (kept[m].time >= until) return true;
    }
    return false;
}

struct EngineRun {
    std::size_t on = 0;              // the first fix of the run (index into kept)
    std::optional<std::size_t> off;  // the first fix with the engine stopped
};

std::vector<EngineRun> engineRuns(const IgcFile& file, const std::vector<Kept>& kept) {
    std::vector<EngineRun> runs;
    if (!hasEngineSensor(file)) return runs;
    std::vector<int> level(kept.size(), -1);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        level[k] = engineLevel(file, file.fixes[kept[k].fix]);
    }
    const auto on = [&](std::size_t k) { return level[k] > kEngineOnLevel; };
    // An unreadable level is neither running nor stopped.
    const auto off = [&](std::size_t k) { return level[k] >= 0 && level[k] <= kEngineOffLevel; };
    std::size_t k = 0;
    while (k < kept.size()) {
        while (k < kept.size() && !heldFor(kept, k, kEngineHold, on)) ++k;
        if (k >= kept.size()) break;
        EngineRun run{k, std::nullopt};
        while (k < kept.size() && !heldFor(kept, k, kEngineHold, off)) ++k;
        if (k < kept.size()) run.off = k;
        runs.push_back(run);
    }
    return runs;
}

}  // namespace

std::string_view windowBoundName(WindowBound bound) {
    switch (bound) {
        case WindowBound::Entered:
            return "entered";
        case WindowBound::Detected:
            return "detected";
        case WindowBound::Takeoff:
            return "takeoff";
        case WindowBound::Landing:
            return "landing";
        case WindowBound::Engine:
            return "engine";
        case WindowBound::WholeLog:
            break;
    }
    return "whole-log";
}

ContestWindow contestWindow(const IgcFile& file, const ContestWindowOptions& options) {
    ContestWindow w;
    // Valid fixes whose time moves on.
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < file.fixes.size(); ++i) {
        const IgcFix& f = file.fixes[i];
        if (!f.valid) continue;
        std::int64_t t = f.time;
        if (!kept.empty()) {
            while (t < kept.back().time - kHalfDay) t += kDay;
            if (t <= kept.back().time) continue;
        }
        kept.push_back({i, t});
    }
    // One altitude for the whole flight.
    bool pressure = false;
    for (const Kept& k : kept) {
        const auto& p = file.fixes[k.fix].pressureAltitude;
        if (!p) continue;
        if (*p < kLowestPressure) {
            pressure = false;
            break;
        }
        pressure = true;
    }
    w.altitude = pressure ? AltitudeSource::Pressure : AltitudeSource::Gps;
    // A fix without a value holds the one before it; those before the first
    // value take the first.
    std::vector<int> h(kept.size(), 0);
    {
        std::optional<int> last;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const IgcFix& f = file.fixes[kept[k].fix];
            const auto& v = pressure ? f.pressureAltitude : f.gpsAltitude;
            if (v) {
                if (!last) std::fill(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(k), *v);
                last = v;
            }
            h[k] = last.value_or(0);
        }
    }
    if (kept.empty()) {
        w.releaseNotDetected = !options.release;
        if (options.release) {
            w.start = *options.release;
            w.startFrom = WindowBound::Entered;
        }
        if (options.end) {
            w.end = *options.end;
            w.endFrom = WindowBound::Entered;
        }
        return w;
    }

    // Ground speeds from each fix's predecessor, m/s.
    std::vector<double> speed(kept.size(), 0);
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const IgcFix& a = file.fixes[kept[k - 1].fix];
        const IgcFix& b = file.fixes[kept[k].fix];
        speed[k] = greatCircleKm(a.latitude, a.longitude, b.latitude, b.longitude) * 1000 /
                   static_cast<double>(kept[k].time - kept[k - 1].time);
    }
    std::optional<std::size_t> takeoff;
    for (std::size_t k = 1; k < kept.size() && !takeoff; ++k) {
        if (heldFor(kept, k, kTakeoffHold,
                    [&](std::size_t m) { return m > 0 && speed[m] >= kTakeoffSpeed; })) {
            takeoff = k;
        }
    }

    // The start.
    const std::vector<EngineRun> runs = engineRuns(file, kept);
    std::size_t from = 0;  // the first kept fix in the window
    if (options.release) {
        w.start = *options.release;
        w.startFrom = WindowBound::Entered;
        while (from < kept.size() && kept[from].time < w.start) ++from;
    } else if (takeoff) {
        std::optional<std::size_t> release;
        // A self-launcher: an engine run from before the takeoff or its first
        // minute; scoring starts where it stops.
        for (const EngineRun& run : runs) {
            if (kept[run.on].time > kept[*takeoff].time + kEngineAfterTakeoff) break;
            if (!run.off) {
                // Under power to the end of the log: no engine-free flight to count.
                w.start = w.end = kept[*takeoff].time;
                w.startFrom = WindowBound::Takeoff;
                w.endFrom = WindowBound::Engine;
                w.releaseNotDetected = true;
                return w;
            }
            if (*run.off > *takeoff) {
                release = run.off;
                break;
            }
        }
        // Else the top of the tow or winch launch.
        if (!release) {
            for (std::size_t r = *takeoff; r < kept.size() && !release; ++r) {
                if (r + 1 < kept.size() &&
                    heldFor(kept, r + 1, kReleaseLookAhead - (kept[r + 1].time - kept[r].time),
                            [&](std::size_t m) { return h[m] < h[r]; })) {
                    release = r;
                }
            }
        }
        from = release.value_or(*takeoff);
        w.start = kept[from].time;
        w.startFrom = release ? WindowBound::Detected : WindowBound::Takeoff;
        w.releaseNotDetected = !release;
    } else {
        w.start = kept.front().time;
        w.startFrom = WindowBound::WholeLog;
        w.releaseNotDetected = true;
    }

    // The end.
    std::size_t to = kept.size();  // one past the last kept fix in the window
    if (options.end) {
        w.end = *options.end;
        w.endFrom = WindowBound::Entered;
        while (to > 0 && kept[to - 1].time > w.end) --to;
    } else {
        w.end = kept.back().time;
        w.endFrom = WindowBound::WholeLog;
        // The first landing after the start.
        const int ground = takeoff ? h[*takeoff] : h[from < kept.size() ? from : 0];
        const auto stationary = [&](std::size_t m) {
            if (m == 0) return false;
            double v = kTakeoffSpeed;
            for (const auto& slow : kSlowFlight) {
                if (h[m] - ground > slow.above) {
                    v /= slow.divisor;
                    break;
                }
            }
            return speed[m] < v / 2 && h[m] <= h[m - 1];
        };
        // Without a takeoff (nor a release entered) the glider never flew.
        const bool flown = takeoff || options.release;
        for (std::size_t k = std::max<std::size_t>(from + 1, takeoff.value_or(0) + 1);
             flown && k < kept.size(); ++k) {
            if (heldFor(kept, k, kLandingHold, stationary)) {
                to = k + 1;
                w.end = kept[k].time;
                w.endFrom = WindowBound::Landing;
                break;
            }
        }
        // An engine started before it: the last fix flown without it.
        for (const EngineRun& run : runs) {
            if (kept[run.on].time <= w.start) continue;
            if (run.on < to && run.on > 0) {
                to = run.on;
                w.end = kept[run.on - 1].time;
                w.endFrom = WindowBound::Engine;
            }
            break;
        }
    }

    for (std::size_t k = from; k < to; ++k) {
        if (kept[k].time < w.start || kept[k].time > w.end) continue;
        const IgcFix& f = file.fixes[kept[k].fix];
        ScorePoint p;
        p.fix = kept[k].fix;
        p.time = kept[k].time;
        p.latitude = f.latitude;
        p.longitude = f.longitude;
        p.altitude = h[k];
        w.points.push_back(p);
    }
    return w;
}

std::optional<std::int64_t> fixTimeOfClock(const IgcFile& file, std::int64_t secondsOfDay) {
    if (file.fixes.empty() || secondsOfDay < 0 || secondsOfDay >= kDay) return std::nullopt;
    const std::int64_t first = file.fixes.front().time;
    const std::int64_t day = first >= 0 ? first / kDay : (first - kDay + 1) / kDay;
    std::int64_t t = day * kDay + secondsOfDay;
    if (t < first - kHalfDay) t += kDay;
    return t;
}

}  // namespace vantor
