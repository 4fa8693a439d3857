#include "score/ContestTriangles.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace vantor {
namespace {

using Tuple = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, std::size_t>;

// Pairwise distances, computed once.
class DistanceTable {
public:
    DistanceTable(const std::vector<ScorePoint>& points, EarthModel earth)
        : n_(points.size()), km_(n_ * n_, 0.0) {
        for (std::size_t i = 0; i < n_; ++i) {
            for (std::size_t j = i + 1; j < n_; ++j) {
                km_[i * n_ + j] = km_[j * n_ + i] = distanceKm(earth, points[i], points[j]);
            }
        }
    }
    double operator()(std::size_t i, std::size_t j) const { return km_[i * n_ + j]; }

private:
    std::size_t n_;
    std::vector<double> km_;
};

}  // namespace

std::optional<ClosedTriangle> bestFaiTriangle(const std::vector<ScorePoint>& points,
                                              const FaiTriangleRules& rules) {
    const std::size_t n = points.size();
    if (n < 3) return std::nullopt;
    const DistanceTable d(points, rules.earth);
    auto closes = [&](std::size_t s, std::size_t f) {
        return d(s, f) <= rules.maxClosingKm &&
               points[s].altitude - points[f].altitude <= rules.maxHeightLoss;
    };
    // firstStart[t3]: the earliest start with a finish at or after t3.
    std::vector<std::size_t> firstStart(n, n);
    for (std::size_t s = 0, reach = 0; s < n; ++s) {
        std::size_t last = s;
        for (std::size_t f = s; f < n; ++f) {
            if (closes(s, f)) last = f;
        }
        for (; reach <= last; ++reach) firstStart[reach] = s;
    }
    std::optional<ClosedTriangle> best;
    Tuple bestTuple;
    for (std::size_t t1 = 0; t1 < n; ++t1) {
        for (std::size_t t2 = t1 + 1; t2 < n; ++t2) {
            for (std::size_t t3 = t2 + 1; t3 < n; ++t3) {
                const std::size_t s = firstStart[t3];
                if (s > t1) continue;
                const double l1 = d(t1, t2), l2 = d(t2, t3), l3 = d(t3, t1);
                const double sum = l1 + l2 + l3;
                if (best && sum < best->distanceKm) continue;
                if (!faiTriangle(l1, l2, l3, rules.largeThresholdKm)) continue;
                std::size_t f = t3;
                while (!closes(s, f)) ++f;
                const Tuple tuple{s, t1, t2, t3, f};
                if (best && sum == best->distanceKm && !(tuple < bestTuple)) continue;
                best = ClosedTriangle{s, {t1, t2, t3}, f, {l1, l2, l3}, sum, d(s, f)};
                bestTuple = tuple;
            }
        }
    }
    return best;
}

std::array<std::optional<XcontestTriangle>, 4> bestXcontestTriangles(
    const std::vector<ScorePoint>& points) {
    std::array<std::optional<XcontestTriangle>, 4> best;
    const std::size_t n = points.size();
    if (n < 3) return best;
    const DistanceTable d(points, EarthModel::Wgs84);
    // closest[i * n + j]: the closest pair with start <= i and finish >= j,
    // of equal distances the smallest (start, finish).
    struct Pair {
        double km;
        std::size_t s, f;
        bool operator<(const Pair& o) const {
            return std::tie(km, s, f) < std::tie(o.km, o.s, o.f);
        }
    };
    std::vector<Pair> closest(n * n, Pair{std::numeric_limits<double>::infinity(), 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = n; j-- > i;) {
            Pair p{d(i, j), i, j};
            if (i > 0 && closest[(i - 1) * n + j] < p) p = closest[(i - 1) * n + j];
            if (j + 1 < n && closest[i * n + j + 1] < p) p = closest[i * n + j + 1];
            closest[i * n + j] = p;
        }
    }
    constexpr double kMultiplier[4] = {1.2, 1.4, 1.4, 1.6};
    constexpr double kClosing[4] = {0.20, 0.05, 0.20, 0.05};
    constexpr bool kFai[4] = {false, false, true, true};
    std::array<Tuple, 4> bestTuple;
    for (std::size_t t1 = 0; t1 < n; ++t1) {
        for (std::size_t t2 = t1 + 1; t2 < n; ++t2) {
            for (std::size_t t3 = t2 + 1; t3 < n; ++t3) {
                const double l1 = round2(d(t1, t2)), l2 = round2(d(t2, t3)), l3 = round2(d(t3, t1));
                const double sum = l1 + l2 + l3;
                const Pair& gap = closest[t1 * n + t3];
                const double g = round2(gap.km);
                const Tuple tuple{gap.s, t1, t2, t3, gap.f};
                for (std::size_t k = 0; k < 4; ++k) {
                    if (kFai[k] && !faiTriangle(l1, l2, l3, std::nullopt)) continue;
                    if (g > round2(kClosing[k] * sum)) continue;
                    const double score = round2((sum - g) * kMultiplier[k]);
                    auto& b = best[k];
                    if (b &&
                        (score < b->points || (score == b->points && !(tuple < bestTuple[k])))) {
                        continue;
                    }
                    b = XcontestTriangle{static_cast<XcontestTriangleType>(k),
                                         gap.s,
                                         {t1, t2, t3},
                                         gap.f,
                                         {l1, l2, l3},
                                         g,
                                         sum - g,
                                         kMultiplier[k],
                                         score};
                    bestTuple[k] = tuple;
                }
            }
        }
    }
    return best;
}

}  // namespace vantor
