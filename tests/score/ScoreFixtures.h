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

}  // namespace vantor::score_test
