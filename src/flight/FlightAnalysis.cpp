#include "flight/FlightAnalysis.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace vantor {
namespace {

// ---- Circling ----
// Circling is turning a full circle one way. A glider circles in 15 to 40 s;
// a slower circle is a wide course change. The limit also keeps two half
// circles with a long straight run between them from making a full one.
constexpr double kFullCircle = 360;          // degrees
constexpr std::int64_t kCircleSeconds = 45;  // at most, for one full circle
// A pilot who straightens for a few seconds to centre the lift is still in
// the same thermal; a longer straight run is a glide of its own.
constexpr std::int64_t kMaxStraightInThermal = 20;  // s
// A circle's ends are drawn in to where most of it is turned: straight
// flight before or after wobbles by some degrees from fix to fix (GPS noise),
// which must not count as part of the circle.
constexpr double kHeadingNoise = 30;  // degrees
// Fixes are written to about 2 m; over a shorter step than this the noise
// swamps the direction, so such a step keeps the heading before it.
constexpr double kMinHeadingMetres = 5;
// A thermal shows its drift once the centres of its circles have moved for
// this long.
constexpr std::int64_t kMinDriftSpan = 20;  // s

// ---- Release from winch or tow ----
// The top of the launch: the first fix after takeoff that every fix of the
// next 10 s stays below (the contest rules' reading).
constexpr std::int64_t kReleaseLookAhead = 10;  // s
// A launch gains a couple of hundred metres at least; a "top" lower than this
// above the takeoff is a ground roll's altimeter noise or a launch that failed.
constexpr int kMinReleaseGain = 50;  // m

// ---- Engine of a self-launcher ----
// ENL or MOP, 0..999: above the running level (engineThresholds) for 30 s
// is the engine running, from the first such fix; at or below the stopped
// level for 30 s is it stopped, from the first.
constexpr std::int64_t kEngineHoldSeconds = 30;
// The engine is started on the ground a little before the takeoff roll.
constexpr std::int64_t kEngineBeforeTakeoff = 120;  // s

// ---- The best climb ----
constexpr std::int64_t kBestClimbSeconds = 30;
// A sparse log's fixes may not fall 30 s apart; a window stretched beyond
// this says more of the fix rate than of the climb.
constexpr std::int64_t kBestClimbMaxSpan = 60;

// ---- Glides ----
// A glide ratio says how far a metre of height went. Over a glide that lost
// less than this, or went further than this ratio, the figure is the
// altimeter's noise: such a glide is level (or climbing) and has none.
constexpr int kMinGlideLoss = 20;        // m
constexpr double kMaxGlideRatio = 200;   // no glider glides flatter
// Circling while sinking faster than this is a spiral descent, not a thermal.
constexpr double kSpiralSink = -2.5;  // m/s

// ---- Altitudes ----
// A pressure altitude below this is a sensor out of order (the contest rules'
// reading); the GPS altitude is then used for the whole flight.
constexpr int kLowestPressure = -1000;  // m

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371000.0 * kPi / 180;

// The usable fixes as arrays, and what lies between each fix and the next.
struct Track {
    std::vector<std::int64_t> t;
    std::vector<double> lat;
    std::vector<double> lon;
    std::vector<int> h;
    std::vector<bool> gap;        // step k (fix k to k+1) is a gap
    std::vector<double> metres;   // step k's length; 0 over a gap
    std::vector<double> heading;  // step k's heading, unwrapped: turns add up
    std::vector<double> latSum;   // prefix sums of the fixes' positions
    std::vector<double> lonSum;

    std::size_t size() const { return t.size(); }
};

// Metres flown per metre lost, or nothing over a level or climbing glide.
std::optional<double> glideRatioOf(double metres, int heightChange) {
    if (heightChange > -kMinGlideLoss) return std::nullopt;
    const double ratio = metres / -heightChange;
    if (ratio > kMaxGlideRatio) return std::nullopt;
    return ratio;
}

AltitudeSource chooseAltitude(const IgcFile& file, const std::vector<std::size_t>& fixes) {
    bool any = false;
    for (const std::size_t i : fixes) {
        const auto& p = file.fixes[i].pressureAltitude;
        if (!p) continue;
        if (*p < kLowestPressure) return AltitudeSource::Gps;
        any = true;
    }
    return any ? AltitudeSource::Pressure : AltitudeSource::Gps;
}

std::vector<int> heightsOf(const IgcFile& file, const std::vector<std::size_t>& fixes,
                           AltitudeSource source) {
    std::vector<std::optional<int>> raw;
    raw.reserve(fixes.size());
    for (const std::size_t i : fixes) {
        const IgcFix& f = file.fixes[i];
        raw.push_back(source == AltitudeSource::Pressure ? f.pressureAltitude : f.gpsAltitude);
    }
    // A fix without a value holds the one before it; those before the first
    // value take the first.
    std::optional<int> first;
    for (const auto& v : raw) {
        if (v) {
            first = v;
            break;
        }
    }
    std::vector<int> h(raw.size(), first.value_or(0));
    int last = first.value_or(0);
    for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k]) last = *raw[k];
        h[k] = last;
    }
    return h;
}

Track trackOf(const IgcFile& file, const std::vector<std::size_t>& fixes, std::vector<int> h) {
    Track tr;
    const std::size_t n = fixes.size();
    tr.t.reserve(n);
    tr.lat.reserve(n);
    tr.lon.reserve(n);
    for (const std::size_t i : fixes) {
        tr.t.push_back(file.fixes[i].time);
        tr.lat.push_back(file.fixes[i].latitude);
        tr.lon.push_back(file.fixes[i].longitude);
    }
    tr.h = std::move(h);
    const std::size_t steps = n > 0 ? n - 1 : 0;
    tr.gap.assign(steps, false);
    tr.metres.assign(steps, 0);
    tr.heading.assign(steps, 0);
    std::optional<double> previous;  // the last real heading, in (-180, 180]
    double unwrapped = 0;
    for (std::size_t k = 0; k < steps; ++k) {
        tr.gap[k] = tr.t[k + 1] - tr.t[k] > kMaxFixGapSeconds;
        if (tr.gap[k]) {
            previous.reset();
            tr.heading[k] = unwrapped;
            continue;
        }
        tr.metres[k] = greatCircleKm(tr.lat[k], tr.lon[k], tr.lat[k + 1], tr.lon[k + 1]) * 1000;
        // Over a step of seconds the earth is flat enough for a direction.
        const double north = (tr.lat[k + 1] - tr.lat[k]) * kMetresPerDegree;
        const double east =
            (tr.lon[k + 1] - tr.lon[k]) * kMetresPerDegree * std::cos(tr.lat[k] * kPi / 180);
        if (std::hypot(north, east) >= kMinHeadingMetres) {
            const double heading = std::atan2(east, north) * 180 / kPi;
            if (previous) {
                double turn = heading - *previous;
                if (turn > 180) turn -= 360;
                if (turn <= -180) turn += 360;
                unwrapped += turn;
            } else {
                unwrapped = heading;
            }
            previous = heading;
        }
        tr.heading[k] = unwrapped;
    }
    tr.latSum.assign(n + 1, 0);
    tr.lonSum.assign(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        tr.latSum[k + 1] = tr.latSum[k] + tr.lat[k];
        tr.lonSum[k + 1] = tr.lonSum[k] + tr.lon[k];
    }
    return tr;
}

// Whether every fix from `from` to `seconds` later satisfies the test, with
// the fixes reaching that far and no gap among them.
template <typename Test>
bool heldFor(const Track& tr, std::size_t from, std::int64_t seconds, Test test) {
    const std::int64_t until = tr.t[from] + seconds;
    for (std::size_t k = from; k < tr.size(); ++k) {
        if (tr.t[k] > until) return true;
        if (!test(k)) return false;
        if (tr.t[k] == until) return true;
        if (k + 1 >= tr.size() || tr.gap[k]) return false;
    }
    return false;
}

std::optional<std::size_t> launchTop(const Track& tr, std::size_t takeoff, std::size_t end) {
    for (std::size_t r = takeoff; r <= end; ++r) {
        if (tr.h[r] - tr.h[takeoff] < kMinReleaseGain) continue;
        // Every fix of the next 10 s lower, and the fixes reaching that far
        // without a gap: the end of a log or a silence shows no top.
        const std::int64_t until = tr.t[r] + kReleaseLookAhead;
        bool top = true;
        bool reached = false;
        for (std::size_t k = r + 1; k < tr.size() && top && !reached; ++k) {
            if (tr.gap[k - 1]) {
                top = false;
            } else if (tr.t[k] > until) {
                reached = true;
            } else {
                top = tr.h[k] < tr.h[r];
                reached = tr.t[k] == until;
            }
        }
        if (top && reached) return r;
    }
    return std::nullopt;
}

// Where a self-launcher's engine stopped after its launch: the first stop,
// after a run that began near the takeoff, that comes after the takeoff.
std::optional<std::size_t> engineStop(const IgcFile& file, const std::vector<std::size_t>& fixes,
                                      const Track& tr, std::size_t takeoff, std::size_t end) {
    if (!hasEngineSensor(file)) return std::nullopt;
    std::vector<int> level(fixes.size(), -1);
    for (std::size_t k = 0; k < fixes.size(); ++k)
        level[k] = engineLevel(file, file.fixes[fixes[k]]);
    // Running and stopped as this recorder hears them (above its noise floor).
    const EngineThresholds levels = engineThresholds(file, fixes);
    const auto on = [&](std::size_t k) { return level[k] > levels.on; };
    // An unreadable level is neither running nor stopped.
    const auto off = [&](std::size_t k) { return level[k] >= 0 && level[k] <= levels.off; };
    std::size_t k = 0;
    while (k < tr.size() && tr.t[k] < tr.t[takeoff] - kEngineBeforeTakeoff) ++k;
    while (k <= end) {
        while (k <= end && !heldFor(tr, k, kEngineHoldSeconds, on)) ++k;
        while (k <= end && !heldFor(tr, k, kEngineHoldSeconds, off)) ++k;
        if (k > end) break;
        if (k > takeoff) return k;
    }
    return std::nullopt;
}

// A full circle one way: the steps from `a` to `b` turned the heading by a
// circle, give or take the heading's noise.
struct Circle {
    std::size_t a = 0;
    std::size_t b = 0;
    int sign = 1;  // +1 right, -1 left

    bool operator==(const Circle&) const = default;
};

std::vector<Circle> fullCircles(const Track& tr, std::size_t from, std::size_t to) {
    std::vector<Circle> circles;
    // Drawn in from both ends to where the turning is: the last start that
    // still leaves most of a circle to turn, then the first end that turns it.
    const auto drawnIn = [&](std::size_t a, std::size_t b, int sign) {
        const double most = kFullCircle - kHeadingNoise;
        std::size_t start = b;
        while (start > a && sign * (tr.heading[b] - tr.heading[start]) < most) --start;
        std::size_t end = start;
        while (end < b && sign * (tr.heading[end] - tr.heading[start]) < most) ++end;
        circles.push_back({start, end, sign});
    };
    // Steps from..to-1 lie between the fixes from..to.
    for (std::size_t a = from; a + 1 < to; ++a) {
        if (tr.gap[a]) continue;
        std::optional<std::size_t> right;
        std::optional<std::size_t> left;
        for (std::size_t b = a + 1; b < to && !tr.gap[b] && tr.t[b] - tr.t[a] <= kCircleSeconds;
             ++b) {
            const double turned = tr.heading[b] - tr.heading[a];
            if (!right && turned >= kFullCircle) right = b;
            if (!left && turned <= -kFullCircle) left = b;
            if (right && left) break;
        }
        if (right) drawnIn(a, *right, 1);
        if (left) drawnIn(a, *left, -1);
    }
    // Many starts draw in to the same circle.
    std::sort(circles.begin(), circles.end(), [](const Circle& x, const Circle& y) {
        return std::tie(x.a, x.b, x.sign) < std::tie(y.a, y.b, y.sign);
    });
    circles.erase(std::unique(circles.begin(), circles.end()), circles.end());
    return circles;
}

// The circles that share a step with the steps first..last-1. Circles are in
// the order of their first step and span at most kCircleSeconds steps (the
// times of fixes differ by a second at least), so only a few are looked at.
template <typename Visit>
void circlesOver(const std::vector<Circle>& circles, std::size_t first, std::size_t last,
                 Visit visit) {
    const std::size_t reach = static_cast<std::size_t>(kCircleSeconds);
    const std::size_t from = first > reach ? first - reach : 0;
    auto it = std::lower_bound(circles.begin(), circles.end(), from,
                               [](const Circle& c, std::size_t a) { return c.a < a; });
    for (; it != circles.end() && it->a < last; ++it) {
        if (it->b >= first) visit(*it);
    }
}

struct Stretch {
    std::size_t first = 0;  // steps first..last
    std::size_t last = 0;
};

// The stretches of steps covered by full circles, joined over short straight
// bits.
std::vector<Stretch> circlingStretches(const Track& tr, const std::vector<Circle>& circles,
                                       std::size_t from, std::size_t to) {
    std::vector<int> cover(to - from + 1, 0);
    for (const Circle& c : circles) {
        ++cover[c.a - from];
        --cover[c.b + 1 - from];
    }
    std::vector<Stretch> runs;
    int depth = 0;
    for (std::size_t k = from; k < to; ++k) {
        depth += cover[k - from];
        if (depth <= 0) continue;
        if (!runs.empty() && runs.back().last + 1 == k) {
            runs.back().last = k;
        } else {
            runs.push_back({k, k});
        }
    }
    std::vector<Stretch> joined;
    for (const Stretch& r : runs) {
        if (!joined.empty() &&
            tr.t[r.first] - tr.t[joined.back().last + 1] <= kMaxStraightInThermal) {
            joined.back().last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

// The centres of a thermal's circles, fitted to a steady movement.
std::optional<ThermalDrift> driftOf(const Track& tr, const std::vector<Circle>& circles,
                                    std::size_t first, std::size_t last) {
    struct Centre {
        double t, lat, lon;
    };
    std::vector<Centre> centres;
    circlesOver(circles, first, last, [&](const Circle& c) {
        // The fixes a..b go once round; b+1 would count the start twice.
        const double n = static_cast<double>(c.b - c.a + 1);
        centres.push_back({0.5 * static_cast<double>(tr.t[c.a] + tr.t[c.b + 1]),
                           (tr.latSum[c.b + 1] - tr.latSum[c.a]) / n,
                           (tr.lonSum[c.b + 1] - tr.lonSum[c.a]) / n});
    });
    const auto [earliest, latest] = std::minmax_element(
        centres.begin(), centres.end(), [](const Centre& x, const Centre& y) { return x.t < y.t; });
    if (centres.empty() || latest->t - earliest->t < kMinDriftSpan) return std::nullopt;
    double tm = 0, latm = 0, lonm = 0;
    for (const Centre& c : centres) {
        tm += c.t;
        latm += c.lat;
        lonm += c.lon;
    }
    const double n = static_cast<double>(centres.size());
    tm /= n;
    latm /= n;
    lonm /= n;
    double stt = 0, stn = 0, ste = 0;
    const double eastScale = kMetresPerDegree * std::cos(latm * kPi / 180);
    for (const Centre& c : centres) {
        const double dt = c.t - tm;
        stt += dt * dt;
        stn += dt * (c.lat - latm) * kMetresPerDegree;
        ste += dt * (c.lon - lonm) * eastScale;
    }
    if (stt <= 0) return std::nullopt;
    const double north = stn / stt;  // m/s
    const double east = ste / stt;
    ThermalDrift d;
    d.speedKmh = std::hypot(north, east) * 3.6;
    // Whole degrees, 0 to 359: a bearing of 359.7 reads as 0, not 360.
    d.towardsDegrees = std::round(std::atan2(east, north) * 180 / kPi);
    if (d.towardsDegrees < 0) d.towardsDegrees += 360;
    if (d.towardsDegrees >= 360) d.towardsDegrees -= 360;
    return d;
}

// A phase between the usable fixes p..q, with the figures every kind has.
FlightPhase phaseOf(PhaseKind kind, const Track& tr, const std::vector<std::size_t>& fixes,
                    std::size_t p, std::size_t q, std::int64_t* flownSeconds, int* flownHeight) {
    FlightPhase ph;
    ph.kind = kind;
    ph.first = fixes[p];
    ph.last = fixes[q];
    ph.start = tr.t[p];
    ph.end = tr.t[q];
    ph.heightChange = tr.h[q] - tr.h[p];
    double metres = 0;
    *flownSeconds = 0;
    *flownHeight = 0;
    for (std::size_t k = p; k < q; ++k) {
        if (tr.gap[k]) continue;
        metres += tr.metres[k];
        *flownSeconds += tr.t[k + 1] - tr.t[k];
        *flownHeight += tr.h[k + 1] - tr.h[k];
    }
    ph.distanceKm = metres / 1000;
    return ph;
}

}  // namespace

std::string_view altitudeSourceName(AltitudeSource source) {
    return source == AltitudeSource::Pressure ? "pressure" : "gps";
}

std::string_view phaseKindName(PhaseKind kind) {
    switch (kind) {
        case PhaseKind::Launch:
            return "launch";
        case PhaseKind::Thermal:
            return "thermal";
        case PhaseKind::Glide:
            break;
    }
    return "glide";
}

std::string_view turnDirectionName(TurnDirection turn) {
    switch (turn) {
        case TurnDirection::Left:
            return "left";
        case TurnDirection::Right:
            return "right";
        case TurnDirection::Mixed:
            break;
    }
    return "mixed";
}

FlightAnalysis analyseFlight(const IgcFile& file, std::optional<LaunchMethod> launch) {
    FlightAnalysis out;
    out.fixes = usableFixes(file);
    out.altitude = chooseAltitude(file, out.fixes);
    out.heights = heightsOf(file, out.fixes, out.altitude);
    const Track tr = trackOf(file, out.fixes, out.heights);
    for (std::size_t k = 0; k + 1 < tr.size(); ++k) {
        if (tr.gap[k]) out.gaps.push_back({out.fixes[k], out.fixes[k + 1], tr.t[k], tr.t[k + 1]});
    }

    out.events = detectFlightEvents(file);
    if (launch) out.events.launch = *launch;
    if (out.events.flights.empty() || tr.size() < 2) return out;
    if (launch) out.events.flights.front().launch = *launch;
    // Where a fix of the file stands among the usable ones (each time once).
    const auto positionOf = [&](std::size_t fileIndex) {
        const std::int64_t time = file.fixes[fileIndex].time;
        return static_cast<std::size_t>(std::lower_bound(tr.t.begin(), tr.t.end(), time) -
                                        tr.t.begin());
    };

    FlightTotals& totals = out.totals;
    std::int64_t flownSeconds = 0;
    int flownHeight = 0;
    double glideMetres = 0;
    std::int64_t glideSeconds = 0;
    int glideHeight = 0;
    bool firstFlight = true;
    // Each flight of the log in turn; the ground time between two is no phase.
    for (const Flight& flight : out.events.flights) {
        const std::size_t takeoff = positionOf(flight.takeoff);
        const std::size_t end = flight.landing ? positionOf(*flight.landing) : tr.size() - 1;
        if (end <= takeoff || end >= tr.size()) continue;

        std::optional<std::size_t> release;
        switch (flight.launch) {
            case LaunchMethod::Winch:
            case LaunchMethod::Aerotow:
                release = launchTop(tr, takeoff, end);
                break;
            case LaunchMethod::SelfLaunch:
                release = engineStop(file, out.fixes, tr, takeoff, end);
                break;
            case LaunchMethod::Unknown:
                break;
        }
        // An engine stopped as the glider rolled out is no release.
        if (release && (*release <= takeoff || *release >= end)) release.reset();
        if (release && firstFlight) out.release = out.fixes[*release];
        firstFlight = false;
        const std::size_t freeFrom = release.value_or(takeoff);

        totals.flightSeconds += tr.t[end] - tr.t[takeoff];
        totals.freeSeconds += tr.t[end] - tr.t[freeFrom];
        if (release) {
            out.phases.push_back(phaseOf(PhaseKind::Launch, tr, out.fixes, takeoff, freeFrom,
                                         &flownSeconds, &flownHeight));
        }

        const std::vector<Circle> circles = fullCircles(tr, freeFrom, end);
        const auto addGlide = [&](std::size_t p, std::size_t q) {
            FlightPhase g =
                phaseOf(PhaseKind::Glide, tr, out.fixes, p, q, &flownSeconds, &flownHeight);
            if (flownSeconds > 0) {
                g.speedKmh = g.distanceKm * 3600 / static_cast<double>(flownSeconds);
            }
            g.glideRatio = glideRatioOf(g.distanceKm * 1000, flownHeight);
            glideMetres += g.distanceKm * 1000;
            glideSeconds += flownSeconds;
            glideHeight += flownHeight;
            out.phases.push_back(g);
        };
        std::size_t at = freeFrom;
        for (const Stretch& s : circlingStretches(tr, circles, freeFrom, end)) {
            const std::size_t p = s.first;
            const std::size_t q = s.last + 1;
            // Circling down fast is a spiral descent, part of the way down,
            // not a thermal.
            const double climb = static_cast<double>(tr.h[q] - tr.h[p]) /
                                 static_cast<double>(std::max<std::int64_t>(1, tr.t[q] - tr.t[p]));
            if (climb < kSpiralSink) continue;
            if (p > at) addGlide(at, p);
            FlightPhase th =
                phaseOf(PhaseKind::Thermal, tr, out.fixes, p, q, &flownSeconds, &flownHeight);
            th.averageClimb =
                static_cast<double>(th.heightChange) / static_cast<double>(th.duration());
            th.drift = driftOf(tr, circles, p, q);
            bool left = false;
            bool right = false;
            circlesOver(circles, p, q,
                        [&](const Circle& c) { (c.sign > 0 ? right : left) = true; });
            th.turn = left && right ? TurnDirection::Mixed
                      : left        ? TurnDirection::Left
                                    : TurnDirection::Right;
            totals.circlingSeconds += th.duration();
            if (th.heightChange > 0) totals.heightGainedCircling += th.heightChange;
            if (th.heightChange < 0) totals.heightLostCircling -= th.heightChange;
            out.phases.push_back(th);
            at = q;
        }
        if (at < end) addGlide(at, end);

        // The best half minute of free flight: a climb, so above nothing.
        std::size_t j = freeFrom;
        for (std::size_t i = freeFrom; i < end; ++i) {
            while (j < end && tr.t[j] - tr.t[i] < kBestClimbSeconds) ++j;
            const std::int64_t span = tr.t[j] - tr.t[i];
            if (span < kBestClimbSeconds || span > kBestClimbMaxSpan) continue;
            const double climb =
                static_cast<double>(tr.h[j] - tr.h[i]) / static_cast<double>(span);
            if (climb <= 0) continue;
            if (!totals.bestClimb || climb > totals.bestClimb->climb) {
                totals.bestClimb = BestClimb{climb, out.fixes[i], out.fixes[j], tr.t[i], tr.t[j]};
            }
        }
    }

    if (totals.freeSeconds > 0) {
        totals.circlingPercent = 100.0 * static_cast<double>(totals.circlingSeconds) /
                                 static_cast<double>(totals.freeSeconds);
    }
    if (totals.circlingSeconds > 0) {
        totals.averageClimb =
            static_cast<double>(totals.heightGainedCircling - totals.heightLostCircling) /
            static_cast<double>(totals.circlingSeconds);
    }
    if (glideSeconds > 0)
        totals.cruiseSpeedKmh = glideMetres * 3.6 / static_cast<double>(glideSeconds);
    totals.cruiseGlideRatio = glideRatioOf(glideMetres, glideHeight);
    return out;
}

}  // namespace vantor
