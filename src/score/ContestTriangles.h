#pragma once

// The best closed triangles of a scoring window, exactly: the optimum over
// every fix, never over a thinned track. A branch and bound over blocks of
// fixes; ten hours of one-second fixes take a fraction of a second and a
// few megabytes.
//
// Indices are into the points handed in (the scoring window's fixes, in time
// order). Vertices are three distinct fixes in time order (first < second <
// third); the start lies at or before the first vertex and the finish at or
// after the third, and they close the triangle.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "score/ContestGeometry.h"

namespace vantor {

// A triangle closed within a fixed distance and height, as OLC and WeGlide
// count them. Its distance is the three legs; the closing gap is not taken
// off.
struct ClosedTriangle {
    std::size_t start = 0;
    std::array<std::size_t, 3> vertices{};
    std::size_t finish = 0;
    std::array<double, 3> legsKm{};  // first-second, second-third, third-first
    double distanceKm = 0;           // the sum of the legs
    double closingKm = 0;            // start to finish
};

struct FaiTriangleRules {
    EarthModel earth = EarthModel::Sphere;
    double maxClosingKm = 1.0;  // start to finish, inclusive
    int maxHeightLoss = 1000;   // metres the finish may lie below the start, inclusive
    // The large-triangle rule from this distance on (faiTriangle); nothing
    // for the 28 % rule at every size.
    std::optional<double> largeThresholdKm = 500.0;
};

// The FAI triangle of the longest distance that closes under the rules
// (of some length: three fixes at one place make none); nothing when no
// three fixes make one. Of equal distances, the smallest
// (start, vertices, finish) in index order.
std::optional<ClosedTriangle> bestFaiTriangle(const std::vector<ScorePoint>& points,
                                              const FaiTriangleRules& rules);

// XContest's four triangle types. Every leg and the closing gap are rounded
// to the hundredth before use; the gap is the closest start-finish pair
// (start at or before the first vertex, finish at or after the third) and is
// taken off the distance.
enum class XcontestTriangleType { Flat, ClosedFlat, Fai, ClosedFai };

struct XcontestTriangle {
    XcontestTriangleType type = XcontestTriangleType::Flat;
    std::size_t start = 0;
    std::array<std::size_t, 3> vertices{};
    std::size_t finish = 0;
    std::array<double, 3> legsKm{};  // each rounded to the hundredth
    double gapKm = 0;                // rounded to the hundredth
    double distanceKm = 0;           // legs less the gap
    double multiplier = 1;           // 1.2, 1.4, 1.4, 1.6
    double points = 0;               // round2(distanceKm * multiplier)
};

// The best triangle of each type, in the order of XcontestTriangleType, on
// the WGS-84 ellipsoid; nothing for a type no triangle qualifies for. The
// start and finish are the triangle's closest pair (of equal distances the
// smallest start, then finish). Of equal points, the smallest (start,
// vertices, finish) in index order.
std::array<std::optional<XcontestTriangle>, 4> bestXcontestTriangles(
    const std::vector<ScorePoint>& points);

}  // namespace vantor
