#include <gtest/gtest.h>

#include <filesystem>

#include "flight/IgcFile.h"
#include "score/ContestScore.h"
#include "score/ContestWindow.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The sample flights of the igc-xc-score package, scored as a whole log
// (first and last fix as release and landing) under XContest's rules. The
// expected scores were generated once with tools/xc-score-oracle.mjs, which
// runs igc-xc-score 1.8.0 with Vincenty distances (hp=true) and no trimming.
TEST(ContestSampleFlights, XcontestScoresOfIgcXcScore) {
#ifndef VANTOR_IGC_ORACLE_MODULES
    GTEST_SKIP() << "no igc-xc-score package on this platform";
#else
    const fs::path samples = fs::path(VANTOR_IGC_ORACLE_MODULES) / "igc-xc-score" / "test";
    if (!fs::is_directory(samples)) GTEST_SKIP() << "igc-xc-score is not installed";
    const struct {
        const char* file;
        double points;
    } flights[] = {
        {"AshleyS-2022-07-16.igc", 95.58},
        {"ChuS-2022-08-13.igc", 89.97},
        {"MurphyJ-2022-03-26.igc", 22.92},
        {"SwansonlowD-2022-07-16.igc", 173.63},
        {"bigflat.igc", 261.44},
        {"curvature-of-earth-triangle.igc", 101.84},
        {"d3p-anti-cache.igc", 63.49},
        {"d3p.igc", 60.77},
        {"discontinuity.igc", 53.01},
        {"dup-fixes.igc", 103.95},
        {"fai.igc", 261.36},
        {"flat-ffvl-26.37.igc", 30.80},
        {"flat-xcontest-100.59.igc", 100.77},
        {"flat-xcontest-106.82.igc", 107.11},
        {"flat-xcontest-8.01.igc", 8.02},
        {"freeflight-xcontest-465.33.igc", 465.58},
        {"freeflight-xcontest-66.46.igc", 66.51},
        {"hiking-up-2.igc", 146.69},
        {"hiking-up.igc", 49.33},
        {"line.igc", 53.35},
        {"lunch-break.igc", 75.37},
        // igc-xc-score: 0.83. It finds the longest course on unrounded legs
        // (0.1437 + 0.4693 + 0.1369 + 0.0802) and rounds after; with each
        // leg rounded first, fixes 0, 34, 86, 103, 219 make 0.137625,
        // 0.475605, 0.135169, 0.075109: 0.14 + 0.48 + 0.14 + 0.08 = 0.84.
        {"marcourt.igc", 0.84},
        {"opentri-xcontest-428.31.igc", 428.60},
        {"out-and-return-record.igc", 426.69},
        {"record_de_france.igc", 421.99},
        {"tri.igc", 15.60},
        // igc-xc-score: 189.95, on the same triangle. This log carries a
        // fourth decimal of the minutes (LAD, LOD), which igc-xc-score's
        // reader leaves out: with it the third leg is 45.895015 km, 45.90
        // rounded (45.89 without); (41.89 + 34.15 + 45.90 - 3.21) * 1.6.
        {"trifai-xcontest-189.65.igc", 189.97},
        {"trifai-xcontest-307.57.igc", 308.24},
        {"trifai-xcontest-362.70.igc", 363.44},
        {"trifai-xcontest-452.21.igc", 453.04},
        {"vincentys.igc", 197.18},
        {"work.igc", 307.27},
        {"zigzag.igc", 90.64},
    };
    for (const auto& f : flights) {
        SCOPED_TRACE(f.file);
        const auto read = readIgcFile(samples / f.file);
        ASSERT_TRUE(read.file) << read.error;
        const IgcFile& file = *read.file;
        const ContestWindow window =
            contestWindow(file, {file.fixes.front().time, file.fixes.back().time});
        const ContestScores scores = scoreContests(window, {ContestRules::Xcontest});
        ASSERT_EQ(scores.results.size(), 1u);
        EXPECT_NEAR(scores.results[0].points, f.points, 0.005);
    }
#endif
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// A record flight that lands at the end of the day, and a paraglider:
// their windows run to the landing, and the OLC points with them.
TEST(ContestSampleFlights, WindowsRunToTheLanding) {
#ifndef VANTOR_IGC_ORACLE_MODULES
    GTEST_SKIP() << "no igc-xc-score package on this platform";
#else
    const fs::path samples = fs::path(VANTOR_IGC_ORACLE_MODULES) / "igc-xc-score" / "test";
    if (!fs::is_directory(samples)) GTEST_SKIP() << "igc-xc-score is not installed";
    const struct {
        const char* file;
        double olcPlus;
    } flights[] = {{"record_de_france.igc", 424}, {"ChuS-2022-08-13.igc", 92}};
    for (const auto& c : flights) {
        SCOPED_TRACE(c.file);
        const IgcReadResult r = readIgcFile(samples / c.file);
        ASSERT_TRUE(r.file);
        const ContestWindow w = contestWindow(*r.file);
        EXPECT_EQ(w.endFrom, WindowBound::Landing);
        const ContestScores s = scoreContests(w, {ContestRules::OlcPlus}, 100);
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_NEAR(s.results[0].points, c.olcPlus, 0.02 * c.olcPlus);
    }
#endif
}

}  // namespace
}  // namespace vantor
