#pragma once

// Small tracks for the contest optimisers' tests: the worked tracks, and
// random and flight-shaped tracks from a seed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "score/ContestGeometry.h"

namespace vantor::score_test {

inline ScorePoint at(std::int64_t time, double latitude, double longitude, int altitude) {
    ScorePoint p;
    p.time = time;
    p.latitude = latitude;
    p.longitude = longitude;
    p.altitude = altitude;
    return p;
}

inline std::int64_t hms(int h, int m, int s) {
    return h * 3600 + m * 60 + s;
}

// The worked track's scoring window: F1, F2, F4, F5, F6, F7.
inline std::vector<ScorePoint> trackT1() {
    std::vector<ScorePoint> w = {
        at(hms(10, 5, 0), 50.0040, 10.0060, 950),   at(hms(10, 35, 0), 50.4000, 10.0100, 1800),
        at(hms(11, 20, 0), 50.2000, 10.7000, 1900), at(hms(12, 0, 0), 50.0060, 10.0020, 900),
        at(hms(12, 40, 0), 49.7000, 9.6000, 1700),  at(hms(13, 20, 0), 49.5000, 9.2000, 600),
    };
    for (std::size_t k = 0; k < w.size(); ++k) w[k].fix = k;
    return w;
}

// Along a meridian, where the height rule decides: G1..G4.
inline std::vector<ScorePoint> trackT2() {
    std::vector<ScorePoint> w = {
        at(hms(10, 0, 0), 50.00, 10.0, 1500),
        at(hms(10, 30, 0), 50.05, 10.0, 600),
        at(hms(11, 0, 0), 50.60, 10.0, 1200),
        at(hms(11, 30, 0), 50.70, 10.0, 400),
    };
    for (std::size_t k = 0; k < w.size(); ++k) w[k].fix = k;
    return w;
}

// Fixes scattered over a square of about 100 km, altitudes from 0 to 2500 m
// so that the height rule often bites; now and then a fix repeated in place.
inline std::vector<ScorePoint> randomTrack(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> lat(46.5, 47.5), lon(10.5, 12.0);
    std::uniform_int_distribution<int> alt(0, 2500), repeat(0, 9);
    std::vector<ScorePoint> w;
    for (std::size_t k = 0; k < n; ++k) {
        if (!w.empty() && repeat(rng) == 0) {
            ScorePoint p = w.back();
            p.time += 1;
            p.fix = k;
            w.push_back(p);
            continue;
        }
        ScorePoint p = at(static_cast<std::int64_t>(k) * 60, lat(rng), lon(rng), alt(rng));
        p.fix = k;
        w.push_back(p);
    }
    return w;
}

// A glider's way: legs of a few km in a slowly turning direction, sometimes
// circling back, climbing and sinking by hundreds of metres; it may come home.
inline std::vector<ScorePoint> flightTrack(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> turn(-0.6, 0.6), step(0.5, 6.0), unit(0, 1);
    std::normal_distribution<double> climb(0, 350);
    double lat = 48.0, lon = 8.0, heading = unit(rng) * 6.283, alt = 1200;
    std::vector<ScorePoint> w;
    for (std::size_t k = 0; k < n; ++k) {
        ScorePoint p = at(static_cast<std::int64_t>(k) * 120, lat, lon, static_cast<int>(alt));
        p.fix = k;
        w.push_back(p);
        heading += unit(rng) < 0.15 ? 2.2 : turn(rng);
        const double km = step(rng);
        lat += km * std::cos(heading) / 111.2;
        lon += km * std::sin(heading) / (111.2 * std::cos(lat * 3.14159265358979 / 180));
        alt = std::clamp(alt + climb(rng), 100.0, 3000.0);
    }
    return w;
}

// Round a rough triangle back home, the fixes scattered by a few km off the
// way and the last ones near the first: triangles that close, and some that
// do not within 1 km.
inline std::vector<ScorePoint> closedTrack(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> corner(-0.6, 0.6), jitter(-0.02, 0.02), unit(0, 1);
    std::uniform_int_distribution<int> alt(300, 2200);
    const double homeLat = 47.0, homeLon = 9.0;
    const double way[4][2] = {{homeLat, homeLon},
                              {homeLat + 0.3 + corner(rng), homeLon + corner(rng)},
                              {homeLat + corner(rng), homeLon + 0.4 + corner(rng)},
                              {homeLat, homeLon}};
    std::vector<ScorePoint> w;
    for (std::size_t k = 0; k < n; ++k) {
        const double along = 3.0 * static_cast<double>(k) / static_cast<double>(n - 1);
        const std::size_t leg = std::min<std::size_t>(2, static_cast<std::size_t>(along));
        const double f = along - static_cast<double>(leg);
        // Near home (the first and last fixes) only a few hundred metres off.
        const double spread = k < 2 || k + 2 >= n ? 0.15 : 1.0;
        const double lat = way[leg][0] + f * (way[leg + 1][0] - way[leg][0]) + spread * jitter(rng);
        const double lon = way[leg][1] + f * (way[leg + 1][1] - way[leg][1]) + spread * jitter(rng);
        ScorePoint p = at(static_cast<std::int64_t>(k) * 90, lat, lon, alt(rng));
        p.fix = k;
        w.push_back(p);
    }
    return w;
}

}  // namespace vantor::score_test
