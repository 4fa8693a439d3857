#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "ScoreFixtures.h"
#include "score/ContestDistance.h"

namespace vantor {
namespace {

using score_test::flightTrack;
using score_test::randomTrack;
using score_test::trackT1;
using score_test::trackT2;

const OpenDistanceRules kOlcClassic{EarthModel::Sphere, 5, 1000, false};
const OpenDistanceRules kWeglideDistance{EarthModel::Wgs84, 5, 1000, false};
const OpenDistanceRules kXcontestFree{EarthModel::Wgs84, 3, std::nullopt, true};

std::vector<std::size_t> indices(std::initializer_list<std::size_t> list) {
    return list;
}

TEST(ContestDistance, WorkedTracks) {
    const struct {
        const char* name;
        std::vector<ScorePoint> track;
        OpenDistanceRules rules;
        std::vector<std::size_t> course;
        double km;
    } cases[] = {
        // The smallest tuple: the spare turnpoint sits on the start.
        {"T1 OLC Classic", trackT1(), kOlcClassic, indices({0, 0, 1, 2, 3, 4, 5}), 233.107},
        {"T1 WeGlide distance", trackT1(), kWeglideDistance, indices({0, 0, 1, 2, 3, 4, 5}),
         233.547},
        // Legs 44.05 + 53.96 + 54.40 + 80.67, each rounded first.
        {"T1 XContest free", trackT1(), kXcontestFree, indices({0, 1, 2, 3, 5}), 233.08},
        // G1 to G4 would lose 1100 m: G2 to G4 is the best that keeps the rule.
        {"T2 OLC Classic", trackT2(), kOlcClassic, indices({1, 1, 1, 1, 1, 1, 3}), 72.277},
        {"T2 WeGlide distance", trackT2(), kWeglideDistance, indices({1, 1, 1, 1, 1, 1, 3}),
         72.304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = bestOpenDistance(c.track, c.rules);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->points, c.course);
        EXPECT_NEAR(d->distanceKm, c.km, 0.001);
    }
    // Without the height rule, G1 to G4.
    OpenDistanceRules free = kOlcClassic;
    free.maxHeightLoss.reset();
    EXPECT_NEAR(bestOpenDistance(trackT2(), free)->distanceKm, 77.836, 0.001);
    // The rule is inclusive: a loss of exactly 1000 m is allowed.
    auto t2 = trackT2();
    t2[3].altitude = 500;
    EXPECT_NEAR(bestOpenDistance(t2, kOlcClassic)->distanceKm, 77.836, 0.001);
    EXPECT_FALSE(bestOpenDistance({}, kOlcClassic));
    const auto single = bestOpenDistance({trackT1()[0]}, kOlcClassic);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->distanceKm, 0);
}

TEST(ContestDistance, WorkedOutAndReturn) {
    const auto r = bestOutAndReturn(trackT1(), OutAndReturnRules{});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0u);
    EXPECT_EQ(r->turnpoint, 2u);
    EXPECT_EQ(r->finish, 3u);
    EXPECT_NEAR(r->distanceKm, 108.799, 0.001);
    EXPECT_NEAR(r->closingKm, 0.363, 0.001);
    // Nothing closes within 1 km on T2 but a fix with itself: no length.
    EXPECT_EQ(bestOutAndReturn(trackT2(), OutAndReturnRules{})->distanceKm, 0);
}

// ---- Exhaustive search, plainly ----

double leg(const std::vector<ScorePoint>& w, EarthModel earth, std::size_t a, std::size_t b) {
    return distanceKm(earth, w[a], w[b]);
}

double bruteOpenDistance(const std::vector<ScorePoint>& w, const OpenDistanceRules& rules) {
    const std::size_t points = static_cast<std::size_t>(rules.turnpoints) + 2;
    std::vector<std::vector<double>> legs(w.size(), std::vector<double>(w.size()));
    for (std::size_t a = 0; a < w.size(); ++a) {
        for (std::size_t b = 0; b < w.size(); ++b) legs[a][b] = leg(w, rules.earth, a, b);
    }
    std::vector<std::size_t> tuple(points);
    double best = -1;
    std::function<void(std::size_t, std::size_t)> place = [&](std::size_t k, std::size_t from) {
        if (k == points) {
            if (rules.maxHeightLoss &&
                w[tuple.front()].altitude - w[tuple.back()].altitude > *rules.maxHeightLoss) {
                return;
            }
            double sum = 0;
            for (std::size_t m = 1; m < points; ++m) {
                const double d = legs[tuple[m - 1]][tuple[m]];
                sum += rules.roundLegs ? round2(d) : d;
            }
            best = std::max(best, sum);
            return;
        }
        for (std::size_t i = from; i < w.size(); ++i) {
            tuple[k] = i;
            place(k + 1, i);
        }
    };
    place(0, 0);
    return best;
}

double bruteOutAndReturn(const std::vector<ScorePoint>& w, const OutAndReturnRules& rules) {
    double best = -1;
    for (std::size_t s = 0; s < w.size(); ++s) {
        for (std::size_t t = s; t < w.size(); ++t) {
            for (std::size_t f = t; f < w.size(); ++f) {
                if (w[s].altitude - w[f].altitude > rules.maxHeightLoss) continue;
                if (leg(w, rules.earth, s, f) > rules.maxClosingKm) continue;
                best = std::max(best,
                                2 * std::max(leg(w, rules.earth, s, t), leg(w, rules.earth, t, f)));
            }
        }
    }
    return best;
}

// What the optimiser reports must be a course the rules allow, measuring what it says.
void expectValid(const std::vector<ScorePoint>& w, const OpenDistanceRules& rules,
                 const OpenDistance& d) {
    ASSERT_EQ(d.points.size(), static_cast<std::size_t>(rules.turnpoints) + 2);
    EXPECT_TRUE(std::is_sorted(d.points.begin(), d.points.end()));
    if (rules.maxHeightLoss) {
        EXPECT_LE(w[d.points.front()].altitude - w[d.points.back()].altitude, *rules.maxHeightLoss);
    }
    double sum = 0;
    for (std::size_t m = 1; m < d.points.size(); ++m) {
        const double l = leg(w, rules.earth, d.points[m - 1], d.points[m]);
        sum += rules.roundLegs ? round2(l) : l;
    }
    EXPECT_NEAR(sum, d.distanceKm, 1e-9);
}

TEST(ContestDistance, EqualsExhaustiveSearch) {
    // Closing within a larger distance gives the random tracks courses to find.
    const OutAndReturnRules wideClosing{EarthModel::Wgs84, 30.0, 1000};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (const bool shaped : {false, true}) {
            const std::size_t n = 8 + seed % 5 * 3;
            const auto w = shaped ? flightTrack(seed, n) : randomTrack(seed, n);
            SCOPED_TRACE(testing::Message() << "seed " << seed << (shaped ? " flight" : " random")
                                            << ", " << n << " fixes");
            for (const auto& rules : {kOlcClassic, kWeglideDistance, kXcontestFree}) {
                const auto d = bestOpenDistance(w, rules);
                ASSERT_TRUE(d);
                expectValid(w, rules, *d);
                EXPECT_NEAR(d->distanceKm, bruteOpenDistance(w, rules), 1e-9);
            }
            for (const auto& rules : {OutAndReturnRules{}, wideClosing}) {
                const auto r = bestOutAndReturn(w, rules);
                ASSERT_TRUE(r);
                EXPECT_LE(r->start, r->turnpoint);
                EXPECT_LE(r->turnpoint, r->finish);
                EXPECT_LE(r->closingKm, rules.maxClosingKm);
                EXPECT_LE(w[r->start].altitude - w[r->finish].altitude, rules.maxHeightLoss);
                EXPECT_NEAR(r->distanceKm, bruteOutAndReturn(w, rules), 1e-9);
            }
        }
    }
}

// Of courses worth the same, the earliest: the smallest index tuple. With
// the legs rounded to the hundredth, sums of equal legs are equal to the
// last bit, and a track that visits its places twice or three times has many
// courses of the same worth.
TEST(ContestDistance, EqualCoursesGiveTheEarliest) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::vector<ScorePoint> w;
        for (const ScorePoint& p : flightTrack(seed, 6)) {
            for (unsigned k = 0; k <= seed % 3; ++k) w.push_back(p);
        }
        for (std::size_t i = 0; i < w.size(); ++i) w[i].time = static_cast<std::int64_t>(i);
        w.push_back(w[1]);  // back at the second place
        w.back().time = static_cast<std::int64_t>(w.size());
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << w.size() << " fixes");
        const auto hundredths = [&](std::size_t a, std::size_t b) {
            return std::floor(100 * leg(w, EarthModel::Wgs84, a, b) + 0.5);
        };
        std::vector<std::size_t> tuple(static_cast<std::size_t>(kXcontestFree.turnpoints) + 2);
        std::vector<std::size_t> earliest;
        double best = -1;
        std::function<void(std::size_t, std::size_t)> place = [&](std::size_t k, std::size_t from) {
            if (k == tuple.size()) {
                double sum = 0;
                for (std::size_t m = 1; m < tuple.size(); ++m)
                    sum += hundredths(tuple[m - 1], tuple[m]);
                if (sum > best) {
                    best = sum;
                    earliest = tuple;
                }
                return;
            }
            for (std::size_t i = from; i < w.size(); ++i) {
                tuple[k] = i;
                place(k + 1, i);
            }
        };
        place(0, 0);
        const auto d = bestOpenDistance(w, kXcontestFree);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->points, earliest);
        EXPECT_EQ(d->distanceKm, best / 100);
    }
}

// Climbing for a long while over the launch at many heights, then gliding
// far away and down: every start needs another finish height, the best
// course without the rule finishes too low, and the searches under the rule
// go up through the heights one after another.
TEST(ContestDistance, HeightRuleOverManyStartHeights) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> jitter(-0.01, 0.01);
        std::uniform_int_distribution<int> height(1800, 2400);
        std::vector<ScorePoint> w;
        for (std::size_t k = 0; k < 100; ++k) {
            const bool gliding = k >= 40;
            const double away = gliding ? static_cast<double>(k - 40) * 0.012 : 0.0;
            const int alt =
                gliding ? 2300 - static_cast<int>(k - 40) * 35 + height(rng) % 200 : height(rng);
            ScorePoint p = score_test::at(static_cast<std::int64_t>(k) * 60, 47.0 + away + jitter(rng),
                                          11.0 + away / 2 + jitter(rng), alt);
            p.fix = k;
            w.push_back(p);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        for (const int turnpoints : {1, 2}) {
            for (const EarthModel earth : {EarthModel::Sphere, EarthModel::Wgs84}) {
                const OpenDistanceRules rules{earth, turnpoints, 1000, false};
                OpenDistanceRules free = rules;
                free.maxHeightLoss.reset();
                const auto d = bestOpenDistance(w, rules);
                ASSERT_TRUE(d);
                expectValid(w, rules, *d);
                EXPECT_LT(d->distanceKm, bestOpenDistance(w, free)->distanceKm - 1);
                EXPECT_NEAR(d->distanceKm, bruteOpenDistance(w, rules), 1e-9);
            }
        }
    }
}

// The bounds that let the searches skip fixes hold wherever the flight is:
// far north and south, and across the date line, where longitudes jump.
TEST(ContestDistance, EqualsExhaustiveSearchAnywhere) {
    const struct {
        double latitude, longitude;  // where the track's middle goes
    } places[] = {{68.5, 20.0}, {-38.0, 146.0}, {0.2, -78.0}, {-12.0, 179.9}, {78.0, 15.0}};
    for (const auto& place : places) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            auto w = flightTrack(seed, 16);
            for (ScorePoint& p : w) {
                p.latitude += place.latitude - 48.0;
                p.longitude = std::remainder(p.longitude + place.longitude - 8.0, 360.0);
            }
            SCOPED_TRACE(testing::Message()
                         << place.latitude << ", " << place.longitude << " seed " << seed);
            for (const auto& rules : {kOlcClassic, kWeglideDistance, kXcontestFree}) {
                const auto d = bestOpenDistance(w, rules);
                ASSERT_TRUE(d);
                EXPECT_NEAR(d->distanceKm, bruteOpenDistance(w, rules), 1e-9);
            }
            const OutAndReturnRules wide{EarthModel::Wgs84, 8.0, 1000};
            EXPECT_NEAR(bestOutAndReturn(w, wide)->distanceKm, bruteOutAndReturn(w, wide), 1e-9);
        }
    }
}

}  // namespace
}  // namespace vantor
