#pragma once

// The flight as the window draws it: one entry per usable fix, in time order,
// with the figures the cursor reads out. Built once when a window opens.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flight/FlightAnalysis.h"
#include "flight/IgcFile.h"

namespace vantor {

// Climb and ground speed are averaged over this many seconds around a fix:
// one-second steps of a barometer or a GPS are too noisy to read.
inline constexpr std::int64_t kSeriesAverageSeconds = 10;

struct FlightSeries {
    std::vector<std::size_t> fix;    // index into IgcFile::fixes
    std::vector<std::int64_t> time;  // as IgcFix::time
    std::vector<double> altitude;    // metres, the analysis's one altitude
    std::vector<double> pressure;    // metres; NaN without a value
    std::vector<double> gps;         // metres; NaN without a value or a 3D fix
    std::vector<double> climb;       // m/s, averaged
    std::vector<double> speedKmh;    // ground speed, averaged
    std::vector<double> x;           // degrees east times cosLatitude; NaN without a position
    std::vector<double> y;           // degrees north; NaN without a position
    std::vector<bool> breakBefore;   // a gap lies between this fix and the one before
    double cosLatitude = 1;          // of the mean latitude: keeps shapes true
    double referenceLongitude = 0;   // longitudes run on from here over the date line

    std::size_t size() const { return time.size(); }
    bool empty() const { return time.empty(); }
    bool hasPosition(std::size_t k) const { return x[k] == x[k]; }
    // The entry nearest in time to t (the earlier of two as near); 0 when empty.
    std::size_t nearest(std::int64_t t) const;
    // The first entry at or after t, and the last at or before it, clamped.
    std::size_t firstFrom(std::int64_t t) const;
    std::size_t lastUntil(std::int64_t t) const;
    // A position in the series' plane.
    double xOf(double latitude, double longitude) const;
};

FlightSeries buildSeries(const IgcFile& file, const FlightAnalysis& analysis);

// A step of 1, 2 or 5 times a power of ten that cuts span into about n parts:
// the spacing of an axis's ticks or a scale bar.
double roundStep(double span, int n);

}  // namespace vantor
