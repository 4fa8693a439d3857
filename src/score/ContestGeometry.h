#pragma once

// What every contest rule set shares: the fixes it counts, its earth model,
// the rounding the contests use and the FAI triangle shape test. Pure
// functions, no Qt, used by the optimisers and the front ends alike.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantor {

// One fix a contest counts: a position of the scoring window, in time order.
struct ScorePoint {
    std::size_t fix = 0;    // index into IgcFile::fixes
    std::int64_t time = 0;  // seconds as IgcFix::time, counting on past midnight
    double latitude = 0;    // degrees, north positive
    double longitude = 0;   // degrees, east positive
    int altitude = 0;       // metres: pressure for the whole flight, or GPS for the whole flight
};

enum class EarthModel {
    Sphere,  // radius 6371.0 km, great circle in haversine form (OLC)
    Wgs84,   // the WGS-84 ellipsoid's geodesic (WeGlide, XContest)
};

inline constexpr double kContestSphereRadiusKm = 6371.0;

// Great-circle distance on the 6371.0 km sphere, km.
double sphereDistanceKm(double lat1, double lon1, double lat2, double lon2);
// Geodesic distance on the WGS-84 ellipsoid, km, the same both ways round: Vincenty's inverse,
// iterated until the longitude changes by less than 1e-12 rad, far under a millimetre at any
// contest range. Nearly antipodal points, where the iteration may not settle, get the sphere of the
// ellipsoid's mean radius.
double wgs84DistanceKm(double lat1, double lon1, double lat2, double lon2);
double distanceKm(EarthModel model, const ScorePoint& a, const ScorePoint& b);

// A fix with what its distances need of it worked out once: searches that
// measure a fix against thousands of others keep one of these a fix. The
// distances are the functions' above to the last bit.
struct MeasuredPoint {
    double latitude = 0;     // degrees
    double longitude = 0;    // degrees
    double cosLatitude = 0;  // for the sphere
    double sinReduced = 0;   // the ellipsoid's reduced latitude
    double cosReduced = 0;
};
MeasuredPoint measuredPoint(double latitude, double longitude);
double sphereDistanceKm(const MeasuredPoint& a, const MeasuredPoint& b);
double wgs84DistanceKm(const MeasuredPoint& a, const MeasuredPoint& b);
double distanceKm(EarthModel model, const MeasuredPoint& a, const MeasuredPoint& b);

// Rounding to the hundredth with halves going up, as the contests publish
// their figures: floor(100 x + 0.5) / 100.
inline double round2(double x) {
    return std::floor(100 * x + 0.5) / 100;
}

// The FAI triangle test in its multiplied form, so that legs of 28/36/36
// pass: the shortest leg at least 28 % of the whole; from
// `largeThresholdKm` on (when given) instead at least 25 % with the longest
// at most 45 %.
bool faiTriangle(double a, double b, double c, std::optional<double> largeThresholdKm);

}  // namespace vantor
