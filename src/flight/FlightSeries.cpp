/*
 * Builds the per-fix series a flight window draws from an analysis, and answers time lookups on
 * it. buildSeries works in passes: it first copies the raw figures and finds a reference longitude
 * and the mean-latitude cosine. It then places each fix in the plane, unwrapped across the date
 * line, and marks breaks at the analysis's gaps. Last come the distance flown and the climb and
 * speed, averaged in windows that never cross a break. The lookups bisect the time vector, so they
 * need it in time order.
 */
#include "flight/FlightSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Brings an angle into -180..180 by whole turns: 190 gives -170, and -200 gives 160.
double wrapped(double degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

}  // namespace

// Example: times 10 and 20 with t = 15: firstFrom gives 1, and 15 - 10 <= 20 - 15 picks 0, the
// earlier. Past the end, firstFrom clamps to the last entry, whose time is below t, so that entry
// is returned.
std::size_t FlightSeries::nearest(std::int64_t t) const {
    if (time.empty()) return 0;
    const std::size_t after = firstFrom(t);
    if (after == 0 || time[after] < t) return after;
    return t - time[after - 1] <= time[after] - t ? after - 1 : after;
}

std::size_t FlightSeries::firstFrom(std::int64_t t) const {
    const auto it = std::lower_bound(time.begin(), time.end(), t);
    if (it == time.end()) return time.empty() ? 0 : time.size() - 1;
    return static_cast<std::size_t>(it - time.begin());
}

// Before the first entry this clamps to 0, an entry that then lies after t.
std::size_t FlightSeries::lastUntil(std::int64_t t) const {
    const auto it = std::upper_bound(time.begin(), time.end(), t);
    return it == time.begin() ? 0 : static_cast<std::size_t>(it - time.begin()) - 1;
}

// The latitude plays no part. The longitude is taken within half a turn of the reference, so a
// point across the date line lands beside the track.
double FlightSeries::xOf(double latitude, double longitude) const {
    static_cast<void>(latitude);
    return (referenceLongitude + wrapped(longitude - referenceLongitude)) * cosLatitude;
}

// Example: span 100 and n 4 give raw 25 and power 10; 10 and 20 fall short, so the step is 50.
// When even 5 falls short, 10 times the power is used: span 37 and n 4 give raw 9.25 and a step of
// 10.
double roundStep(double span, int n) {
    const double raw = std::max(span, 1e-9) / std::max(1, n);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

FlightSeries buildSeries(const IgcFile& file, const FlightAnalysis& analysis) {
    FlightSeries s;
    const std::size_t n = analysis.fixes.size();
    s.fix = analysis.fixes;
    s.time.reserve(n);
    s.altitude.reserve(n);
    s.pressure.reserve(n);
    s.gps.reserve(n);
    s.x.assign(n, kNaN);
    s.y.assign(n, kNaN);
    s.breakBefore.assign(n, false);

    double latSum = 0;
    std::size_t positions = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const IgcFix& f = file.fixes[s.fix[k]];
        s.time.push_back(f.time);
        s.altitude.push_back(k < analysis.heights.size() ? analysis.heights[k] : 0.0);
        s.pressure.push_back(f.pressureAltitude ? *f.pressureAltitude : kNaN);
        s.gps.push_back(f.valid && f.gpsAltitude ? *f.gpsAltitude : kNaN);
        if (f.valid) {
            if (positions == 0) s.referenceLongitude = f.longitude;
            latSum += f.latitude;
            ++positions;
        }
    }
    // Without a valid fix the cosine keeps its default of 1.
    if (positions > 0)
        s.cosLatitude = std::cos(latSum / static_cast<double>(positions) * kPi / 180);
    // Longitudes run on from the first position, so a flight over the date line stays whole.
    double lonBefore = s.referenceLongitude;
    double lon = lonBefore;
    for (std::size_t k = 0; k < n; ++k) {
        const IgcFix& f = file.fixes[s.fix[k]];
        if (!f.valid) continue;
        // Example: 179.9 followed by -179.9 steps by wrapped(-359.8) = 0.2, so lon runs on to
        // 180.1 instead of jumping back a whole turn.
        lon += wrapped(f.longitude - lonBefore);
        lonBefore = f.longitude;
        s.x[k] = lon * s.cosLatitude;
        s.y[k] = f.latitude;
    }

    // The gaps the analysis found, as breaks before the fix after each.
    std::size_t g = 0;
    // Gaps and entries move forward together: gaps that ended before this entry's time are passed
    // over, and a gap whose after names this entry's fix marks a break. The first entry never
    // carries one.
    for (std::size_t k = 1; k < n && g < analysis.gaps.size(); ++k) {
        while (g < analysis.gaps.size() && analysis.gaps[g].end < s.time[k]) ++g;
        if (g < analysis.gaps.size() && analysis.gaps[g].after == s.fix[k]) {
            s.breakBefore[k] = true;
            ++g;
        }
    }

    // Distance flown so far, for the ground speed; nothing is flown across a
    // gap. Steps of seconds are measured in the plane: at their length it
    // differs from the great circle by far less than a fix's rounding.
    constexpr double kKmPerDegree = 6371.0 * kPi / 180;
    std::vector<double> along(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        along[k] = along[k - 1];
        if (s.breakBefore[k] || !s.hasPosition(k - 1) || !s.hasPosition(k)) continue;
        along[k] += std::hypot(s.x[k] - s.x[k - 1], s.y[k] - s.y[k - 1]) * kKmPerDegree;
    }
    // Each fix's window: kSeriesAverageSeconds around it, within its piece of track.
    s.climb.assign(n, 0.0);
    s.speedKmh.assign(n, 0.0);
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::size_t pieceStart = 0;
    const std::int64_t half = kSeriesAverageSeconds / 2;
    // Both ends of the window only move forward as k rises. lo drops entries more than 5 s before
    // k and never goes behind the piece's start; hi takes entries up to 5 s after k but stops
    // before a break. At one fix a second, k at 100 s averages 95 s to 105 s. A lone fix has span
    // 0, so its climb and speed stay 0.
    for (std::size_t k = 0; k < n; ++k) {
        if (s.breakBefore[k]) pieceStart = k;
        lo = std::max(lo, pieceStart);
        while (s.time[k] - s.time[lo] > half) ++lo;
        hi = std::max(hi, k);
        while (hi + 1 < n && !s.breakBefore[hi + 1] && s.time[hi + 1] - s.time[k] <= half) ++hi;
        const auto span = static_cast<double>(s.time[hi] - s.time[lo]);
        if (span > 0) {
            s.climb[k] = (s.altitude[hi] - s.altitude[lo]) / span;
            s.speedKmh[k] = (along[hi] - along[lo]) / span * 3600;
        }
    }
    return s;
}

}  // namespace vantor
