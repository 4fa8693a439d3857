#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "score/ContestTriangles.h"

namespace vantor {
namespace {

ScorePoint at(std::int64_t time, double latitude, double longitude, int altitude) {
    return ScorePoint{0, time, latitude, longitude, altitude};
}

// The usable fixes of a worked track (the fixes on tow, the invalid one and
// the retrieve are gone): F1, F2, F4, F5, F6, F7.
std::vector<ScorePoint> workedTrack() {
    return {at(36300, 50.0040, 10.0060, 950),  at(38100, 50.4000, 10.0100, 1800),
            at(40800, 50.2000, 10.7000, 1900), at(43200, 50.0060, 10.0020, 900),
            at(45600, 49.7000, 9.6000, 1700),  at(48000, 49.5000, 9.2000, 600)};
}

TEST(ContestTriangles, WorkedTrackFaiTriangles) {
    const struct {
        EarthModel earth;
        double distanceKm;
    } cases[] = {{EarthModel::Sphere, 151.936}, {EarthModel::Wgs84, 152.237}};
    for (const auto& c : cases) {
        FaiTriangleRules rules;
        rules.earth = c.earth;
        const auto t = bestFaiTriangle(workedTrack(), rules);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->start, 0u);
        EXPECT_EQ(t->vertices, (std::array<std::size_t, 3>{0, 1, 2}));
        EXPECT_EQ(t->finish, 3u);
        EXPECT_NEAR(t->distanceKm, c.distanceKm, 0.0005);
        EXPECT_NEAR(t->closingKm, c.earth == EarthModel::Sphere ? 0.362 : 0.363, 0.0005);
    }
}

// The closing distance and the height loss are limits that count: a start
// and finish exactly at them close the triangle, a hair inside does not.
TEST(ContestTriangles, ClosingLimitsInclusive) {
    const auto points = workedTrack();  // F1 (950 m) closes with F5 (900 m)
    for (const EarthModel earth : {EarthModel::Sphere, EarthModel::Wgs84}) {
        const double closing = distanceKm(earth, points[0], points[3]);
        const struct {
            double maxClosingKm;
            int maxHeightLoss;
            bool closes;
        } cases[] = {
            {closing, 50, true},
            {std::nextafter(closing, 0.0), 50, false},
            {closing, 49, false},
        };
        for (const auto& c : cases) {
            FaiTriangleRules rules;
            rules.earth = earth;
            rules.maxClosingKm = c.maxClosingKm;
            rules.maxHeightLoss = c.maxHeightLoss;
            const auto t = bestFaiTriangle(points, rules);
            EXPECT_EQ(t && t->vertices == (std::array<std::size_t, 3>{0, 1, 2}) && t->finish == 3,
                      c.closes)
                << c.maxClosingKm << " km, " << c.maxHeightLoss << " m";
        }
    }
}

// Fixes that never leave one place, or too few fixes, make no triangle: not
// one of nothing.
TEST(ContestTriangles, NoTriangleWithoutLength) {
    const std::vector<ScorePoint> tracks[] = {
        {},
        {at(0, 50, 10, 500), at(1, 50.3, 10, 500)},
        {at(0, 50, 10, 500), at(1, 50, 10, 500), at(2, 50, 10, 500), at(3, 50, 10, 500)},
    };
    for (const auto& points : tracks) {
        for (const EarthModel earth : {EarthModel::Sphere, EarthModel::Wgs84}) {
            FaiTriangleRules rules;
            rules.earth = earth;
            EXPECT_FALSE(bestFaiTriangle(points, rules)) << points.size() << " fixes";
        }
        for (const auto& t : bestXcontestTriangles(points)) {
            EXPECT_FALSE(t) << points.size() << " fixes";
        }
    }
}

TEST(ContestTriangles, WorkedTrackXcontestTypes) {
    const struct {
        XcontestTriangleType type;
        std::array<std::size_t, 3> vertices;
        std::size_t start, finish;
        double gapKm, points;
    } cases[] = {
        {XcontestTriangleType::Flat, {1, 2, 4}, 0, 4, 44.67, 226.88},
        {XcontestTriangleType::ClosedFlat, {0, 1, 2}, 0, 3, 0.36, 212.63},
        {XcontestTriangleType::Fai, {0, 1, 2}, 0, 3, 0.36, 212.63},
        {XcontestTriangleType::ClosedFai, {0, 1, 2}, 0, 3, 0.36, 243.01},
    };
    const auto best = bestXcontestTriangles(workedTrack());
    for (const auto& c : cases) {
        const auto& t = best[static_cast<std::size_t>(c.type)];
        ASSERT_TRUE(t);
        EXPECT_EQ(t->type, c.type);
        EXPECT_EQ(t->vertices, c.vertices);
        EXPECT_EQ(t->start, c.start);
        EXPECT_EQ(t->finish, c.finish);
        EXPECT_EQ(t->gapKm, c.gapKm);
        EXPECT_EQ(t->points, c.points);
    }
}

// ---------------------------------------------------------------------------
// The optimiser against every (start, vertices, finish) of small tracks.

// Every distance between the fixes, measured once.
class Distances {
public:
    Distances(const std::vector<ScorePoint>& p, EarthModel earth) : n_(p.size()), km_(n_ * n_) {
        for (std::size_t a = 0; a < n_; ++a)
            for (std::size_t b = 0; b < n_; ++b) km_[a * n_ + b] = distanceKm(earth, p[a], p[b]);
    }
    double operator()(std::size_t a, std::size_t b) const { return km_[a * n_ + b]; }

private:
    std::size_t n_;
    std::vector<double> km_;
};

// A small deterministic generator, the same on every platform.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double uniform(double low, double high) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return low + (high - low) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    int altitude() { return static_cast<int>(uniform(0, 2600)); }

private:
    std::uint64_t state_;
};

enum class Shape { Scatter, Walk, OutAndBack, Triangle, NearFai, Large, Grid, LeadIn };

// Fixes around 50 N 10 E shaped like a flight; `scale` stretches the course.
std::vector<ScorePoint> track(Shape shape, std::uint32_t seed, std::size_t n) {
    Random r(seed);
    std::vector<ScorePoint> points;
    auto add = [&](double lat, double lon) {
        points.push_back(at(static_cast<std::int64_t>(points.size()), lat, lon, r.altitude()));
    };
    // Corners visited in turn, the flight ending near where it began.
    auto course = [&](std::size_t count, const std::vector<std::array<double, 2>>& corners,
                      double noise, double closing) {
        for (std::size_t i = 0; i < count; ++i) {
            const double u = static_cast<double>(i) / static_cast<double>(count - 1) *
                             static_cast<double>(corners.size());
            const std::size_t k = std::min(static_cast<std::size_t>(u), corners.size() - 1);
            const auto& a = corners[k];
            const auto& b = corners[(k + 1) % corners.size()];
            const double w = u - static_cast<double>(k);
            const double wobble = i == 0 ? 0 : noise;  // the start exactly at the first corner
            double lat = a[0] + (b[0] - a[0]) * w + r.uniform(-wobble, wobble);
            double lon = a[1] + (b[1] - a[1]) * w + r.uniform(-wobble, wobble);
            if (i + 1 == count) {
                lat = corners[0][0] + closing;  // about `closing` * 111 km north of the start
                lon = corners[0][1];
            }
            add(lat, lon);
        }
    };
    switch (shape) {
        case Shape::Scatter:
            for (std::size_t i = 0; i < n; ++i) add(50 + r.uniform(0, 0.6), 10 + r.uniform(0, 0.9));
            break;
        case Shape::Walk: {
            double lat = 50, lon = 10;
            for (std::size_t i = 0; i < n; ++i) {
                add(lat, lon);
                lat += r.uniform(-0.05, 0.06);
                lon += r.uniform(-0.05, 0.08);
            }
            break;
        }
        case Shape::OutAndBack:
            course(n, {{50, 10}, {50.5 + r.uniform(0, 0.2), 10.6}}, 0.01, r.uniform(0.006, 0.012));
            break;
        case Shape::Triangle:
            course(n, {{50, 10}, {50.4, 10.1}, {50.2, 10.7}}, 0.02, r.uniform(0.007, 0.011));
            break;
        case Shape::NearFai:
            // Legs close to 28/36/36: the shape test decides.
            course(n, {{50, 10}, {50.252, 10}, {50.126, 10.51}}, 0.004, r.uniform(0.0, 0.01));
            break;
        case Shape::Large:
            // Legs of a few hundred kilometres, where the large-triangle rule applies.
            // The shortest about 26 % of the whole: only the large-triangle rule takes it.
            course(n, {{48, 8}, {49.8, 8}, {48.9, 11.6}}, 0.1, r.uniform(0.0, 0.01));
            break;
        case Shape::LeadIn: {
            // From 25 km out to the first corner, then round and back to it:
            // the start closest to the finish is the first vertex itself.
            const std::size_t lead = n / 4;
            for (std::size_t i = 0; i < lead; ++i) {
                const double w = static_cast<double>(i) / static_cast<double>(lead);
                add(49.8 + 0.2 * w + r.uniform(-0.01, 0.01),
                    9.8 + 0.2 * w + r.uniform(-0.01, 0.01));
            }
            course(n - lead, {{50, 10}, {50.4, 10.1}, {50.2, 10.7}}, 0.02, r.uniform(0.0, 0.011));
            break;
        }
        case Shape::Grid:
            // Few distinct places: equal distances everywhere, ties decide.
            for (std::size_t i = 0; i < n; ++i) {
                add(50 + 0.1 * std::floor(r.uniform(0, 3)),
                    10 + 0.15 * std::floor(r.uniform(0, 3)));
            }
            break;
    }
    return points;
}

// Every triangle with every start and finish, plainly; the starts and
// finishes through tables so that tracks long enough for the optimiser to
// split its blocks stay quick.
std::optional<ClosedTriangle> exhaustiveFai(const std::vector<ScorePoint>& p,
                                            const FaiTriangleRules& rules) {
    const std::size_t n = p.size();
    const Distances d(p, rules.earth);
    auto closes = [&](std::size_t s, std::size_t f) {
        return d(s, f) <= rules.maxClosingKm &&
               p[s].altitude - p[f].altitude <= rules.maxHeightLoss;
    };
    // earliestStart[t]: the earliest start that closes with a finish at or
    // after t, from the latest finish each start closes with.
    std::vector<std::size_t> earliestStart(n, n);
    for (std::size_t s = 0; s < n; ++s) {
        std::optional<std::size_t> latest;
        for (std::size_t f = s; f < n; ++f)
            if (closes(s, f)) latest = f;
        if (latest)
            for (std::size_t t = 0; t <= *latest; ++t)
                earliestStart[t] = std::min(earliestStart[t], s);
    }
    std::optional<ClosedTriangle> best;
    for (std::size_t t1 = 0; t1 < n; ++t1)
        for (std::size_t t2 = t1 + 1; t2 < n; ++t2)
            for (std::size_t t3 = t2 + 1; t3 < n; ++t3) {
                const std::size_t s = earliestStart[t3];
                if (s > t1) continue;
                std::size_t f = t3;
                while (!closes(s, f)) ++f;
                const double l1 = d(t1, t2), l2 = d(t2, t3), l3 = d(t3, t1);
                const double sum = l1 + l2 + l3;
                if (sum <= 0 || !faiTriangle(l1, l2, l3, rules.largeThresholdKm)) continue;
                // Of equal distances, the smallest (start, vertices, finish).
                if (best && (sum < best->distanceKm ||
                             (sum == best->distanceKm &&
                              std::make_tuple(best->start, best->vertices, best->finish) <
                                  std::make_tuple(s, std::array<std::size_t, 3>{t1, t2, t3}, f)))) {
                    continue;
                }
                best = ClosedTriangle{s, {t1, t2, t3}, f, {l1, l2, l3}, sum, d(s, f)};
            }
    return best;
}

std::array<std::optional<XcontestTriangle>, 4> exhaustiveXcontest(
    const std::vector<ScorePoint>& p) {
    std::array<std::optional<XcontestTriangle>, 4> best;
    const std::size_t n = p.size();
    const Distances d(p, EarthModel::Wgs84);
    // closest[t1 * n + t3]: the closest (start <= t1, finish >= t3), of equal
    // distances the smallest (start, finish): from the pair (t1, t3) itself
    // and the tables one start fewer and one finish fewer.
    struct Pair {
        double km;
        std::size_t s, f;
    };
    auto before = [](const Pair& a, const Pair& b) {
        return std::tie(a.km, a.s, a.f) < std::tie(b.km, b.s, b.f);
    };
    std::vector<Pair> closest(n * n);
    for (std::size_t t1 = 0; t1 < n; ++t1)
        for (std::size_t t3 = n; t3-- > t1;) {
            Pair c{d(t1, t3), t1, t3};
            if (t1 > 0 && before(closest[(t1 - 1) * n + t3], c)) c = closest[(t1 - 1) * n + t3];
            if (t3 + 1 < n && before(closest[t1 * n + t3 + 1], c)) c = closest[t1 * n + t3 + 1];
            closest[t1 * n + t3] = c;
        }
    const double multiplier[4] = {1.2, 1.4, 1.4, 1.6};
    const double closing[4] = {0.2, 0.05, 0.2, 0.05};
    const bool fai[4] = {false, false, true, true};
    for (std::size_t t1 = 0; t1 < n; ++t1)
        for (std::size_t t2 = t1 + 1; t2 < n; ++t2)
            for (std::size_t t3 = t2 + 1; t3 < n; ++t3) {
                const Pair& c = closest[t1 * n + t3];
                const std::size_t s = c.s, f = c.f;
                const double l1 = round2(d(t1, t2)), l2 = round2(d(t2, t3)), l3 = round2(d(t3, t1));
                const double sum = l1 + l2 + l3, g = round2(c.km);
                if (sum <= 0) continue;
                for (std::size_t k = 0; k < 4; ++k) {
                    if (fai[k] && !faiTriangle(l1, l2, l3, std::nullopt)) continue;
                    if (g > round2(closing[k] * sum)) continue;
                    const double points = round2((sum - g) * multiplier[k]);
                    // Of equal points, the smallest (start, vertices, finish).
                    auto& b = best[k];
                    if (b &&
                        (points < b->points ||
                         (points == b->points &&
                          std::make_tuple(b->start, b->vertices, b->finish) <
                              std::make_tuple(s, std::array<std::size_t, 3>{t1, t2, t3}, f)))) {
                        continue;
                    }
                    b = XcontestTriangle{static_cast<XcontestTriangleType>(k),
                                         s,
                                         {t1, t2, t3},
                                         f,
                                         {l1, l2, l3},
                                         g,
                                         sum - g,
                                         multiplier[k],
                                         points};
                }
            }
    return best;
}

TEST(ContestTriangles, EqualsExhaustiveSearch) {
    const Shape shapes[] = {Shape::Scatter, Shape::Walk,  Shape::OutAndBack, Shape::Triangle,
                            Shape::NearFai, Shape::Large, Shape::Grid,       Shape::LeadIn};
    FaiTriangleRules olc, weglide, anySize;
    weglide.earth = EarthModel::Wgs84;
    anySize.largeThresholdKm.reset();
    anySize.maxClosingKm = 5;
    for (const Shape shape : shapes) {
        // A few dozen fixes, then enough for the optimiser to split its
        // blocks of fixes several times over.
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            const auto points = track(shape, seed, seed <= 6 ? 18 + 3 * seed : 100 * (seed - 6));
            SCOPED_TRACE(testing::Message()
                         << "shape " << static_cast<int>(shape) << " seed " << seed);
            for (const FaiTriangleRules* rules : {&olc, &weglide, &anySize}) {
                const auto fast = bestFaiTriangle(points, *rules);
                const auto slow = exhaustiveFai(points, *rules);
                ASSERT_EQ(fast.has_value(), slow.has_value());
                if (!slow) continue;
                EXPECT_EQ(std::tie(fast->start, fast->vertices, fast->finish),
                          std::tie(slow->start, slow->vertices, slow->finish));
                EXPECT_EQ(fast->distanceKm, slow->distanceKm);
                EXPECT_EQ(fast->legsKm, slow->legsKm);
                EXPECT_EQ(fast->closingKm, slow->closingKm);
            }
            const auto fast = bestXcontestTriangles(points);
            const auto slow = exhaustiveXcontest(points);
            for (std::size_t k = 0; k < 4; ++k) {
                ASSERT_EQ(fast[k].has_value(), slow[k].has_value()) << "type " << k;
                if (!slow[k]) continue;
                EXPECT_EQ(std::tie(fast[k]->start, fast[k]->vertices, fast[k]->finish),
                          std::tie(slow[k]->start, slow[k]->vertices, slow[k]->finish))
                    << "type " << k;
                EXPECT_EQ(fast[k]->points, slow[k]->points) << "type " << k;
                EXPECT_EQ(fast[k]->gapKm, slow[k]->gapKm) << "type " << k;
                EXPECT_EQ(fast[k]->legsKm, slow[k]->legsKm) << "type " << k;
            }
        }
    }
}

}  // namespace
}  // namespace vantor
