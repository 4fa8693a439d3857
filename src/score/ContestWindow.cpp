#include "score/ContestWindow.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "flight/FlightEvents.h"

namespace vantor {
namespace {

constexpr std::int64_t kDay = 86400;
// A time more than half a day before the one before it is the next day's.
constexpr std::int64_t kHalfDay = kDay / 2;

// ---- Release from winch or tow ----
// The top of the launch: the first fix after takeoff that every fix of the
// next 10 s (the one at +10 s too) stays below.
constexpr std::int64_t kReleaseLookAhead = 10;

// ---- Engine ----
// ENL or MOP, 0..999: above the running level (500, or well above a noisy
// recorder's own floor) for 30 s is the engine running, from the first such
// fix; at or below the stopped level (350, or its floor's) for 30 s is it
// stopped, from the first.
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
    std::vector<std::size_t> fixes;
    fixes.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        level[k] = engineLevel(file, file.fixes[kept[k].fix]);
        fixes.push_back(kept[k].fix);
    }
    const EngineThresholds levels = engineThresholds(file, fixes);
    const auto on = [&](std::size_t k) { return level[k] > levels.on; };
    // An unreadable level is neither running nor stopped.
    const auto off = [&](std::size_t k) { return level[k] >= 0 && level[k] <= levels.off; };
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

    // Takeoff and landing: the flight's own (FlightEvents), so that the score
    // never ends in the air; the window ends at the first landing.
    const FlightEvents events = detectFlightEvents(file);
    w.jumps = events.jumps;
    const auto keptAt = [&](std::size_t fileIndex) {
        const std::int64_t time = file.fixes[fileIndex].time;
        std::size_t k = 0;
        while (k + 1 < kept.size() && kept[k].time < time) ++k;
        return k;
    };
    std::optional<std::size_t> takeoff;
    std::optional<std::size_t> landing;
    if (!events.flights.empty()) {
        const Flight& first = events.flights.front();
        takeoff = keptAt(first.takeoff);
        w.takeoff = kept[*takeoff].time;
        if (first.landing) {
            landing = keptAt(*first.landing);
            w.landing = kept[*landing].time;
        }
    }
    w.flights = events.flights.size();

    // The start.
    const std::vector<EngineRun> runs = engineRuns(file, kept);
    std::size_t from = 0;  // the first kept fix in the window
    if (options.release) {
        w.start = *options.release;
        w.startFrom = WindowBound::Entered;
        while (from < kept.size() && kept[from].time < w.start) ++from;
    } else if (takeoff && events.slowAircraft) {
        // A paraglider or hang glider scores from its launch.
        from = *takeoff;
        w.start = kept[from].time;
        w.startFrom = WindowBound::Takeoff;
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
        // A top found only after the landing is no release of this flight.
        if (release && landing && *release >= *landing) release.reset();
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
        if (landing && *landing >= from) {
            to = *landing + 1;
            w.end = kept[*landing].time;
            w.endFrom = WindowBound::Landing;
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

std::vector<std::string> windowNotes(const ContestWindow& w) {
    std::vector<std::string> notes;
    constexpr std::int64_t kMinute = 60;
    const auto differs = [&](const std::optional<std::int64_t>& t, std::int64_t bound) {
        return !t || (*t > bound ? *t - bound : bound - *t) > kMinute;
    };
    if (w.takeoff && (differs(w.takeoff, w.start) || differs(w.landing, w.end))) {
        notes.push_back("flight: takeoff " + formatTimeOfDay(*w.takeoff) + ", " +
                        (w.landing ? "landing " + formatTimeOfDay(*w.landing)
                                   : std::string("no landing in the log")));
    }
    if (w.flights > 1) {
        notes.push_back("the log holds " + std::to_string(w.flights) +
                        " flights; the score ends at the first landing");
    }
    for (const GpsJump& j : w.jumps) {
        char km[32];
        std::snprintf(km, sizeof km, "%.1f", j.km);
        // Appended piece by piece: GCC 12's -Wrestrict misreads a literal
        // added before a temporary string at -O3.
        std::string note = "GPS jump at ";
        note += formatTimeOfDay(j.start);
        if (j.end != j.start) {
            note += '-';
            note += formatTimeOfDay(j.end);
        }
        note += ": ";
        note += std::to_string(j.fixes);
        note += j.fixes == 1 ? " fix " : " fixes ";
        note += km;
        note += " km off the track, counted by the contests' rules";
        notes.push_back(std::move(note));
    }
    return notes;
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
