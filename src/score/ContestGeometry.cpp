/*
 * Measures distances between fixes on the 6371 km sphere (haversine) or on the WGS-84 ellipsoid
 * (Vincenty's inverse), and tests the FAI triangle shape. The MeasuredPoint overloads do the work
 * from values that measuredPoint computes once per fix. The latitude/longitude overloads rebuild
 * those values on each call and delegate, so both forms give the same bits. distanceKm picks the
 * model, and faiTriangle only compares the leg lengths it is given.
 */
#include "score/ContestGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180;

// WGS-84.
constexpr double kA = 6378137.0;
// The ellipsoid's flattening; kB, the polar semi-axis, follows from it and kA.
constexpr double kF = 1 / 298.257223563;
constexpr double kB = kA * (1 - kF);

}  // namespace

double sphereDistanceKm(const MeasuredPoint& a, const MeasuredPoint& b) {
    const double p1 = a.latitude * kRadians;
    const double p2 = b.latitude * kRadians;
    const double sdp = std::sin((p2 - p1) / 2);
    const double sdl = std::sin((b.longitude - a.longitude) * kRadians / 2);
    const double h = sdp * sdp + a.cosLatitude * b.cosLatitude * sdl * sdl;
    // In haversine form, h is sin²(Δφ/2) + cosφ1·cosφ2·sin²(Δλ/2). The clamp keeps a rounding
    // excess over 1 near antipodal points from making asin return NaN.
    return 2 * kContestSphereRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

double sphereDistanceKm(double lat1, double lon1, double lat2, double lon2) {
    MeasuredPoint a, b;
    a.latitude = lat1;
    a.longitude = lon1;
    // Only cosLatitude is set, because the sphere needs nothing of the reduced latitude.
    a.cosLatitude = std::cos(lat1 * kRadians);
    b.latitude = lat2;
    b.longitude = lon2;
    b.cosLatitude = std::cos(lat2 * kRadians);
    return sphereDistanceKm(a, b);
}

MeasuredPoint measuredPoint(double latitude, double longitude) {
    MeasuredPoint p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.cosLatitude = std::cos(latitude * kRadians);
    // The reduced latitude u, with tan u = (1 − f) tan φ, which Vincenty's formulas use in place
    // of the geodetic latitude.
    const double u = std::atan((1 - kF) * std::tan(latitude * kRadians));
    p.sinReduced = std::sin(u);
    p.cosReduced = std::cos(u);
    return p;
}

double wgs84DistanceKm(const MeasuredPoint& from, const MeasuredPoint& to) {
    // Identical coordinates return 0 at once, without entering the iteration.
    if (from.latitude == to.latitude && from.longitude == to.longitude) return 0;
    // One order for the pair, so that a leg measures the same both ways to
    // the last bit and an optimiser's sums do not depend on the direction.
    const bool swap = from.latitude > to.latitude ||
                      (from.latitude == to.latitude && from.longitude > to.longitude);
    const MeasuredPoint& p1 = swap ? to : from;
    const MeasuredPoint& p2 = swap ? from : to;
    const double sinU1 = p1.sinReduced, cosU1 = p1.cosReduced;
    const double sinU2 = p2.sinReduced, cosU2 = p2.cosReduced;
    double l = (p2.longitude - p1.longitude) * kRadians;
    // Wraps the longitude difference into [−π, π], so a leg across the antimeridian goes the short
    // way: from 179° to −179°, the raw −358° becomes 2°.
    l = std::remainder(l, 2 * kPi);
    double lambda = l;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    bool settled = false;
    // Vincenty's iteration on lambda, the longitude on the auxiliary sphere, starts from the
    // ellipsoid's difference l. It runs at most 200 rounds and ends once lambda moves by less than
    // 1e-12 rad.
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double x = cosU2 * sinLambda;
        const double y = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(x * x + y * y);
        if (sinSigma == 0) return 0;  // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // cos2Alpha is zero for a line along the equator; there the division is skipped and the
        // term is set to 0.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double c = kF / 16 * cos2Alpha * (4 + kF * (4 - 3 * cos2Alpha));
        const double next =
            l + (1 - c) * kF * sinAlpha *
                    (sigma + c * sinSigma *
                                 (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        const double change = std::fabs(next - lambda);
        lambda = next;
        if (change < 1e-12) {
            settled = true;
            break;
        }
    }
    if (!settled) {
        // Nearly antipodal points, half the world apart: far beyond any
        // flight. The sphere of the same mean radius is within 0.5 % there.
        return sphereDistanceKm(p1, p2) * (kA * 2 + kB) / 3 / 1000 / kContestSphereRadiusKm;
    }
    // Once lambda has settled, Vincenty's series in uSq give the geodesic length in metres, which
    // the return divides by 1000.
    const double uSq = cos2Alpha * (kA * kA - kB * kB) / (kB * kB);
    const double a = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double b = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma =
        b * sinSigma *
        (cos2SigmaM + b / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           b / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                               (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return kB * a * (sigma - deltaSigma) / 1000;
}

double wgs84DistanceKm(double lat1, double lon1, double lat2, double lon2) {
    return wgs84DistanceKm(measuredPoint(lat1, lon1), measuredPoint(lat2, lon2));
}

double distanceKm(EarthModel model, const MeasuredPoint& a, const MeasuredPoint& b) {
    return model == EarthModel::Sphere ? sphereDistanceKm(a, b) : wgs84DistanceKm(a, b);
}

// Goes through the latitude/longitude overloads, which rebuild each point's measured values on
// every call. Searches over many pairs keep MeasuredPoints and use the overload above.
double distanceKm(EarthModel model, const ScorePoint& a, const ScorePoint& b) {
    return model == EarthModel::Sphere
               ? sphereDistanceKm(a.latitude, a.longitude, b.latitude, b.longitude)
               : wgs84DistanceKm(a.latitude, a.longitude, b.latitude, b.longitude);
}

bool faiTriangle(double a, double b, double c, std::optional<double> largeThresholdKm) {
    const double d = a + b + c;
    const double shortest = std::min({a, b, c});
    if (largeThresholdKm && d >= *largeThresholdKm) {
        // At or above the threshold, the shortest leg must be at least 25 % and the longest at
        // most 45 % of the total, and the 28 % rule no longer applies. Example with legs
        // 160/190/250 (600 km) and a 500 km threshold: 16000 ≥ 15000 and 25000 ≤ 27000, so it
        // passes, though 160 is under 28 % of 600.
        return 100 * shortest >= 25 * d && 100 * std::max({a, b, c}) <= 45 * d;
    }
    // With no threshold, or below it, only the shortest leg is checked: 27/36/37 (100 km) gives
    // 2700 < 2800 and fails.
    return 100 * shortest >= 28 * d;
}

}  // namespace vantor
