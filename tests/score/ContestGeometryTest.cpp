#include <gtest/gtest.h>

#include "score/ContestGeometry.h"

namespace vantor {
namespace {

struct Place {
    double latitude, longitude;
};

// Fixes of a worked track: the legs between them on both earth models, as
// the contests' reference figures give them.
TEST(ContestGeometry, ReferenceLegsOnBothEarthModels) {
    const Place f1{50.0040, 10.0060}, f2{50.4000, 10.0100}, f4{50.2000, 10.7000},
        f5{50.0060, 10.0020}, f6{49.7000, 9.6000}, f7{49.5000, 9.2000};
    const struct {
        Place a, b;
        double sphere, wgs84;
    } legs[] = {
        {f1, f2, 44.034111, 44.049176}, {f2, f4, 53.818567, 53.960682},
        {f4, f5, 54.254946, 54.399290}, {f1, f5, 0.362186, 0.362926},
        {f6, f7, 36.408316, 36.481630},
    };
    for (const auto& leg : legs) {
        EXPECT_NEAR(
            sphereDistanceKm(leg.a.latitude, leg.a.longitude, leg.b.latitude, leg.b.longitude),
            leg.sphere, 0.001);
        EXPECT_NEAR(
            wgs84DistanceKm(leg.a.latitude, leg.a.longitude, leg.b.latitude, leg.b.longitude),
            leg.wgs84, 0.001);
        // Either way round.
        EXPECT_DOUBLE_EQ(
            wgs84DistanceKm(leg.a.latitude, leg.a.longitude, leg.b.latitude, leg.b.longitude),
            wgs84DistanceKm(leg.b.latitude, leg.b.longitude, leg.a.latitude, leg.a.longitude));
    }
    // A degree of latitude on the sphere; the same point; across the date line.
    EXPECT_NEAR(sphereDistanceKm(50, 10, 51, 10), 111.19493, 0.00001);
    EXPECT_EQ(wgs84DistanceKm(50, 10, 50, 10), 0);
    EXPECT_NEAR(wgs84DistanceKm(0, 179.9, 0, -179.9), wgs84DistanceKm(0, 0, 0, 0.2), 1e-9);
    // Nearly antipodal: a finite figure of half the world.
    const double far = wgs84DistanceKm(0, 0, 0.5, 179.7);
    EXPECT_GT(far, 19900);
    EXPECT_LT(far, 20040);
}

// The searches measure fixes prepared once; their legs must be the figures
// the plain functions give, to the last bit, or a course re-measured would
// not add up to the distance found.
TEST(ContestGeometry, PreparedFixesMeasureAsThePlainFunctions) {
    const Place places[] = {{50.0040, 10.0060}, {50.4000, 10.0100}, {-33.9, 151.2}, {0, 179.9},
                            {0, -179.9},        {0.5, 179.7},       {0, 0},         {89.99, 45},
                            {50.0040, 10.0060}};
    for (const Place& a : places) {
        for (const Place& b : places) {
            const MeasuredPoint pa = measuredPoint(a.latitude, a.longitude);
            const MeasuredPoint pb = measuredPoint(b.latitude, b.longitude);
            EXPECT_EQ(sphereDistanceKm(pa, pb),
                      sphereDistanceKm(a.latitude, a.longitude, b.latitude, b.longitude));
            EXPECT_EQ(wgs84DistanceKm(pa, pb),
                      wgs84DistanceKm(a.latitude, a.longitude, b.latitude, b.longitude));
            EXPECT_EQ(wgs84DistanceKm(pa, pb), wgs84DistanceKm(pb, pa));
            const ScorePoint sa{0, 0, a.latitude, a.longitude, 0};
            const ScorePoint sb{0, 0, b.latitude, b.longitude, 0};
            for (const EarthModel earth : {EarthModel::Sphere, EarthModel::Wgs84}) {
                EXPECT_EQ(distanceKm(earth, pa, pb), distanceKm(earth, sa, sb));
            }
        }
    }
}

TEST(ContestGeometry, RoundingAndFaiShape) {
    EXPECT_EQ(round2(233.105), 233.11);
    EXPECT_EQ(round2(0.004999), 0);
    EXPECT_EQ(round2(44.045), 44.05);
    const struct {
        double a, b, c;
        std::optional<double> threshold;
        bool fai;
    } cases[] = {
        {28, 36, 36, 500, true},
        {27.9, 36.05, 36.05, 500, false},
        {150, 180, 270, 500, true},
        {150, 180, 270, 750, false},
        {150, 180, 270, std::nullopt, false},
        {149, 181, 270, 500, false},
        {130, 185, 185, 500, true},
        {130, 185, 184.99, 500, false},
        {28, 36, 36, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(faiTriangle(c.a, c.b, c.c, c.threshold), c.fai)
            << c.a << '/' << c.b << '/' << c.c;
    }
}

}  // namespace
}  // namespace vantor
