#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vantor
