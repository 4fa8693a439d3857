#pragma once

// The longest open distances of a scoring window, exactly: the optimum over
// every fix, never over a thinned track.
//
// Indices are into the points handed in (the scoring window's fixes, in time
// order). Course points never go back in time; consecutive ones may be the
// same fix (a leg of no length), which is how "up to N turnpoints" is
// counted. Of equal results, the smallest index tuple.

#include <cstddef>
#include <optional>
#include <vector>

#include "score/ContestGeometry.h"

namespace vantor {

struct OpenDistanceRules {
    EarthModel earth = EarthModel::Sphere;
    int turnpoints = 5;  // at most; the course has turnpoints + 1 legs
    // Metres the finish may lie below the start, inclusive; nothing for no limit.
    std::optional<int> maxHeightLoss = 1000;
    // Each leg rounded to the hundredth before the legs are added (XContest).
    bool roundLegs = false;
};

struct OpenDistance {
    std::vector<std::size_t> points;  // start, the turnpoints, finish: turnpoints + 2 of them
    std::vector<double> legsKm;       // between consecutive points; rounded when the rules say so
    double distanceKm = 0;            // the sum of the legs
};

// Nothing only for a window without fixes: a single fix is a course of no length.
std::optional<OpenDistance> bestOpenDistance(const std::vector<ScorePoint>& points,
                                             const OpenDistanceRules& rules);

// Out and back: start at or before the turnpoint, finish at or after it,
// finish within a distance and height of the start; it counts twice the longer
// of the two legs.
struct OutAndReturnRules {
    EarthModel earth = EarthModel::Wgs84;
    double maxClosingKm = 1.0;  // start to finish, inclusive
    int maxHeightLoss = 1000;   // metres the finish may lie below the start, inclusive
};

struct OutAndReturn {
    std::size_t start = 0;
    std::size_t turnpoint = 0;
    std::size_t finish = 0;
    double outKm = 0;       // start to turnpoint
    double backKm = 0;      // turnpoint to finish
    double closingKm = 0;   // start to finish
    double distanceKm = 0;  // twice the longer leg
};

std::optional<OutAndReturn> bestOutAndReturn(const std::vector<ScorePoint>& points,
                                             const OutAndReturnRules& rules);

}  // namespace vantor
