/*
 * Tests contest scoring, where scoreContests takes a window of score points, a list of rule sets
 * and a handicap index, and returns one result per rule set or an error. Worked tracks pin exact
 * distances, points, courses, parts and notes. A window built from a log checks which fixes
 * contestWindow keeps. The Brute struct recomputes every rule set by exhaustive search over small
 * generated tracks, and its answers must match the scorer to within 1e-9. The helpers windowOf and
 * scoreOf put points into a window whose two ends are Entered and score one rule set, expecting no
 * error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "ScoreFixtures.h"
#include "score/ContestScore.h"

namespace vantor {
namespace {

using score_test::hms;

// Both bounds are set to Entered, so these windows are never flagged with releaseNotDetected, as
// the log test's window is.
ContestWindow windowOf(std::vector<ScorePoint> points) {
    ContestWindow w;
    w.points = std::move(points);
    w.startFrom = w.endFrom = WindowBound::Entered;
    return w;
}

// Only one rule set is passed, so the result is element 0. at() throws if the results are empty,
// as they are for a bad index, and the failed error check has already reported that case.
ContestResult scoreOf(const ContestWindow& w, ContestRules rules, int index) {
    const ContestScores s = scoreContests(w, {rules}, index);
    EXPECT_EQ(s.error, "");
    return s.results.at(0);
}

// Points are distance times 100 over the index. For example, OLC Classic gives 233.11 at 100, and
// 233.11 × 100 / 110 = 211.918 rounds to 211.92 at 110.
TEST(ContestScore, WorkedTrackT1) {
    const ContestWindow w = windowOf(score_test::trackT1());
    const struct {
        ContestRules rules;
        double km;
        double at100;
        double at110;
        const char* type;
    } rows[] = {
        {ContestRules::OlcClassic, 233.11, 233.11, 211.92, ""},
        {ContestRules::OlcFai, 151.94, 45.58, 41.44, ""},
        // Rounded once: adding the rounded parts at 110 would give 253.36.
        {ContestRules::OlcPlus, 233.11, 278.69, 253.35, ""},
        {ContestRules::WeglideFree, 233.55, 279.22, 253.84, ""},
        // No index: the same at any.
        {ContestRules::Xcontest, 151.88, 243.01, 243.01, "closed-fai"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(contestRulesName(row.rules));
        const ContestResult r100 = scoreOf(w, row.rules, 100);
        const ContestResult r110 = scoreOf(w, row.rules, 110);
        EXPECT_DOUBLE_EQ(r100.distanceKm, row.km);
        EXPECT_DOUBLE_EQ(r100.points, row.at100);
        EXPECT_DOUBLE_EQ(r110.points, row.at110);
        EXPECT_EQ(r100.type, row.type);
        // Only XContest results carry no index. Every other rule set records the one it scored
        // with.
        EXPECT_EQ(r100.index.has_value(), row.rules != ContestRules::Xcontest);
        EXPECT_TRUE(r100.notes.empty());
    }

    // OLC Classic's course: F1 once, though it is also the first turnpoint.
    const ContestResult classic = scoreOf(w, ContestRules::OlcClassic, 100);
    // The six points 0 to 5 each appear once, and point 0 has the start role only, with no repeat
    // as a turnpoint.
    std::vector<std::size_t> at;
    for (const auto& c : classic.course) at.push_back(c.point);
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(classic.course.front().role, CourseRole::Start);
    EXPECT_EQ(classic.course[1].role, CourseRole::Turnpoint);
    EXPECT_EQ(classic.course.back().role, CourseRole::Finish);

    // WeGlide's parts and bonus.
    const ContestResult weglide = scoreOf(w, ContestRules::WeglideFree, 100);
    // The WeGlide bonus 45.67 is 0.3 × 152.24 (parts[1]) = 45.672, rounded. At index 110 it is
    // 45.672 / 1.1 = 41.52. The total 233.55 + 45.67 = 279.22 matches the table row.
    ASSERT_EQ(weglide.parts.size(), 3u);
    EXPECT_DOUBLE_EQ(weglide.parts[0].distanceKm, 233.55);
    EXPECT_DOUBLE_EQ(weglide.parts[1].distanceKm, 152.24);
    EXPECT_DOUBLE_EQ(weglide.parts[2].distanceKm, 108.80);
    EXPECT_DOUBLE_EQ(weglide.parts[2].points, 108.80);
    // The bonus is compared exactly, not with a tolerance, so it must already be rounded to two
    // places.
    EXPECT_EQ(*weglide.bonus, 45.67);
    EXPECT_EQ(weglide.bonusFrom, "fai");
    EXPECT_EQ(scoreOf(w, ContestRules::WeglideFree, 110).bonus, 41.52);

    // XContest's types: each that qualifies, with its points.
    const ContestResult xc = scoreOf(w, ContestRules::Xcontest, 100);
    const struct {
        const char* type;
        double points;
    } types[] = {{"free", 233.08},
                 {"flat", 226.88},
                 {"closed-flat", 212.63},
                 {"fai", 212.63},
                 {"closed-fai", 243.01}};
    // Parts come one per qualifying type, in a fixed order. Closed-fai is the best of them, and it
    // equals the result's points: (152.24 − 0.36) × 1.6 = 243.008, rounded to 243.01.
    ASSERT_EQ(xc.parts.size(), std::size(types));
    for (std::size_t k = 0; k < xc.parts.size(); ++k) {
        EXPECT_EQ(xc.parts[k].name, types[k].type);
        EXPECT_DOUBLE_EQ(xc.parts[k].points, types[k].points) << types[k].type;
    }
}

// The worked track read from its log: the fix on tow, the invalid one and the
// retrieve must all stay out (with them OLC Classic would be 386.760 or 256.371 km).
TEST(ContestScore, WorkedTrackFromItsLog) {
    // Nine fixes, of which the window keeps six. The 9:58 and 14:10 fixes fall outside
    // 10:05–13:20, and the 11:00 fix is invalid.
    IgcFile file;
    const struct {
        std::int64_t time;
        double lat, lon;
        bool valid;
        int alt;
    } fixes[] = {
        {hms(9, 58, 0), 49.9600, 9.9900, true, 700},
        {hms(10, 5, 0), 50.0040, 10.0060, true, 950},
        {hms(10, 35, 0), 50.4000, 10.0100, true, 1800},
        {hms(11, 0, 0), 51.2000, 10.5000, false, 1500},
        {hms(11, 20, 0), 50.2000, 10.7000, true, 1900},
        {hms(12, 0, 0), 50.0060, 10.0020, true, 900},
        {hms(12, 40, 0), 49.7000, 9.6000, true, 1700},
        {hms(13, 20, 0), 49.5000, 9.2000, true, 600},
        {hms(14, 10, 0), 49.4000, 9.0000, true, 250},
    };
    for (const auto& f : fixes) {
        IgcFix fix;
        fix.time = f.time;
        fix.latitude = f.lat;
        fix.longitude = f.lon;
        fix.valid = f.valid;
        fix.pressureAltitude = f.alt;
        fix.gpsAltitude = f.alt + 20;
        file.fixes.push_back(fix);
    }
    // The window bounds are given as times, and both end fixes, at 10:05 and 13:20, are kept.
    const ContestWindow w = contestWindow(file, {hms(10, 5, 0), hms(13, 20, 0)});
    ASSERT_EQ(w.points.size(), 6u);
    const ContestScores s =
        scoreContests(w, {ContestRules::OlcClassic, ContestRules::Xcontest}, 100);
    EXPECT_DOUBLE_EQ(s.results[0].distanceKm, 233.11);
    EXPECT_DOUBLE_EQ(s.results[1].points, 243.01);
    // The course's fixes are the file's.
    EXPECT_EQ(s.results[0].course.back().fix.fix, 7u);

    // Nothing entered and no release found: said with every result.
    ContestWindow undetected = w;
    // With this flag set, the note comes first in every rule set's result.
    undetected.releaseNotDetected = true;
    for (const auto& r : scoreContests(undetected, allContestRules(), 100).results) {
        ASSERT_FALSE(r.notes.empty());
        EXPECT_EQ(r.notes.front(), "release not detected");
    }
}

// On T2 the best OLC Classic course uses only points 1 and 3, a single leg of 72.28 km. WeGlide
// measures the same kind of distance on WGS84 and gets 72.30.
TEST(ContestScore, HeightRuleTrackT2) {
    const ContestWindow w = windowOf(score_test::trackT2());
    const ContestResult olc = scoreOf(w, ContestRules::OlcClassic, 100);
    EXPECT_DOUBLE_EQ(olc.distanceKm, 72.28);
    EXPECT_DOUBLE_EQ(olc.points, 72.28);
    ASSERT_EQ(olc.course.size(), 2u);
    EXPECT_EQ(olc.course[0].point, 1u);
    EXPECT_EQ(olc.course[1].point, 3u);
    EXPECT_DOUBLE_EQ(scoreOf(w, ContestRules::WeglideFree, 100).parts[0].distanceKm, 72.30);
    // No triangle: OLC FAI gives nothing, without a course.
    const ContestResult fai = scoreOf(w, ContestRules::OlcFai, 100);
    EXPECT_EQ(fai.points, 0);
    EXPECT_TRUE(fai.course.empty());
}

// The worked formula is base plus bonus. For example, 195.11 × 100 / 107 = 182.35, and 0.2 ×
// 160.09 × 100 / 107 = 29.92 beats 0.3 × 46.84 × 100 / 107 = 13.13, so the total is 212.27 and the
// bonus is not from FAI. With both bonus distances 0 the bonus is 0, still marked from FAI. In the
// last case 0.3 × 100 × 100 / 107 = 28.04 beats 16 × 100 / 107.
TEST(ContestScore, WeglideFreeFormula) {
    const struct {
        double dist, fai, outAndReturn;
        int index;
        double points, bonus;
        bool fromFai;
    } cases[] = {
        {195.11, 46.84, 160.09, 107, 212.27, 29.92, false},
        {287.54, 181.70, 124.95, 88, 388.69, 61.94, true},
        {149, 0, 0, 107, 139.25, 0, true},
        {149, 100, 80, 107, 167.29, 28.04, true},
    };
    for (const auto& c : cases) {
        const WeglideFreePoints p = weglideFreePoints(c.dist, c.fai, c.outAndReturn, c.index);
        EXPECT_DOUBLE_EQ(p.points, c.points) << c.dist;
        EXPECT_DOUBLE_EQ(round2(p.bonus), c.bonus) << c.dist;
        EXPECT_EQ(p.bonusFromFai, c.fromFai) << c.dist;
    }
    EXPECT_DOUBLE_EQ(round2(195.11 * 100 / 107), 182.35);
    EXPECT_DOUBLE_EQ(round2(287.54 * 100 / 88), 326.75);
    // Under 50 points: shown, and marked.
    const ContestWindow w = windowOf({score_test::trackT1()[0], score_test::trackT1()[1]});
    const ContestResult short_ = scoreOf(w, ContestRules::WeglideFree, 100);
    EXPECT_DOUBLE_EQ(short_.points, 44.05);
    EXPECT_TRUE(short_.belowMinimum);
    EXPECT_EQ(short_.notes, std::vector<std::string>{"below the 50-point minimum"});
}

// Every rule set's name parses back to itself, while an unknown name or an empty one gives
// nullopt.
TEST(ContestScore, NamesIndexAndEmptyWindow) {
    for (const ContestRules r : allContestRules()) {
        EXPECT_EQ(parseContestRules(contestRulesName(r)), r);
    }
    EXPECT_EQ(parseContestRules("olc"), std::nullopt);
    EXPECT_EQ(parseContestRules(""), std::nullopt);
    // An index of 0 would divide by nothing.
    const ContestWindow w = windowOf(score_test::trackT1());
    // A zero or negative index scores no rule set at all: the results are empty and the error is
    // set.
    for (const int bad : {0, -100}) {
        const ContestScores s = scoreContests(w, allContestRules(), bad);
        EXPECT_TRUE(s.results.empty());
        EXPECT_FALSE(s.error.empty());
    }
    // An empty window still gives one result for each of the five rule sets, each with zero
    // points, no course and a note.
    const ContestScores empty = scoreContests(windowOf({}), allContestRules(), 100);
    ASSERT_EQ(empty.results.size(), 5u);
    for (const auto& r : empty.results) {
        EXPECT_EQ(r.points, 0);
        EXPECT_TRUE(r.course.empty());
        EXPECT_FALSE(r.notes.empty());
    }
}

// ---- Every rule set against an exhaustive search ----

struct Brute {
    // A reference: the points vector must outlive the Brute built on it.
    const std::vector<ScorePoint>& w;
    EarthModel earth;
    // d[a][b] is the distance from point a to point b in the chosen earth model, filled once for
    // all ordered pairs.
    std::vector<std::vector<double>> d;

    Brute(const std::vector<ScorePoint>& points, EarthModel model) : w(points), earth(model) {
        d.assign(w.size(), std::vector<double>(w.size()));
        for (std::size_t a = 0; a < w.size(); ++a) {
            for (std::size_t b = 0; b < w.size(); ++b) d[a][b] = distanceKm(earth, w[a], w[b]);
        }
    }

    // Places turnpoints + 2 indices in non-decreasing order, and an index may repeat, which gives
    // a zero leg. The sum of legs is maximised. The height rule drops any choice whose start is
    // more than 1000 m above its finish. With roundLegs, each leg is rounded before summing.
    double open(std::size_t turnpoints, bool heightRule, bool roundLegs) const {
        std::vector<std::size_t> at(turnpoints + 2);
        double best = 0;
        std::function<void(std::size_t, std::size_t)> place = [&](std::size_t k, std::size_t from) {
            if (k == at.size()) {
                if (heightRule && w[at.front()].altitude - w[at.back()].altitude > 1000) return;
                double sum = 0;
                for (std::size_t m = 1; m < at.size(); ++m) {
                    sum += roundLegs ? round2(d[at[m - 1]][at[m]]) : d[at[m - 1]][at[m]];
                }
                best = std::max(best, sum);
                return;
            }
            for (std::size_t i = from; i < w.size(); ++i) {
                at[k] = i;
                place(k + 1, i);
            }
        };
        // With n points and 5 turnpoints this tries C(n + 6, 7) placements, for example 170,544 at
        // n = 16.
        place(0, 0);
        return best;
    }

    // Closed within 1 km and 1000 m, FAI shape with the 500 km rule.
    double closedFai() const {
        // The three vertices are strictly increasing, the FAI shape is tested with a 500 km
        // threshold, and a triangle counts only if some start at or before a closes with some
        // finish at or after c.
        double best = 0;
        for (std::size_t a = 0; a < w.size(); ++a) {
            for (std::size_t b = a + 1; b < w.size(); ++b) {
                for (std::size_t c = b + 1; c < w.size(); ++c) {
                    if (!faiTriangle(d[a][b], d[b][c], d[c][a], 500.0)) continue;
                    const double sum = d[a][b] + d[b][c] + d[c][a];
                    // The costlier closing check runs only for a sum that would beat the best so
                    // far.
                    if (sum <= best || !closes(a, c)) continue;
                    best = sum;
                }
            }
        }
        return best;
    }
    // True if any start up to first and any finish from last are within 1 km of each other and
    // lose at most 1000 m.
    bool closes(std::size_t first, std::size_t last) const {
        for (std::size_t s = 0; s <= first; ++s) {
            for (std::size_t f = last; f < w.size(); ++f) {
                if (d[s][f] <= 1.0 && w[s].altitude - w[f].altitude <= 1000) return true;
            }
        }
        return false;
    }

    // Tries every start s, turn t and finish f with s ≤ t ≤ f that close within 1 km and 1000 m.
    // The value is twice the longer of the two legs to t.
    double outAndReturn() const {
        double best = 0;
        for (std::size_t s = 0; s < w.size(); ++s) {
            for (std::size_t t = s; t < w.size(); ++t) {
                for (std::size_t f = t; f < w.size(); ++f) {
                    if (d[s][f] > 1.0 || w[s].altitude - w[f].altitude > 1000) continue;
                    best = std::max(best, 2 * std::max(d[s][t], d[t][f]));
                }
            }
        }
        return best;
    }

    // XContest: the best of free flight and the four triangles.
    double xcontest() const {
        double best = round2(open(3, false, true));
        for (std::size_t a = 0; a < w.size(); ++a) {
            for (std::size_t b = a + 1; b < w.size(); ++b) {
                for (std::size_t c = b + 1; c < w.size(); ++c) {
                    const double l1 = round2(d[a][b]), l2 = round2(d[b][c]), l3 = round2(d[c][a]);
                    const double sum = l1 + l2 + l3;
                    double gap = std::numeric_limits<double>::infinity();
                    for (std::size_t s = 0; s <= a; ++s) {
                        for (std::size_t f = c; f < w.size(); ++f) gap = std::min(gap, d[s][f]);
                    }
                    gap = round2(gap);
                    const bool fai = faiTriangle(l1, l2, l3, std::nullopt);
                    double multiplier = 0;
                    // A gap within 5 % of the sum takes the higher multiplier and one within 20 %
                    // the lower. Anything wider gets 0, which leaves the free-flight score
                    // standing.
                    if (gap <= round2(0.05 * sum)) {
                        multiplier = fai ? 1.6 : 1.4;
                    } else if (gap <= round2(0.20 * sum)) {
                        multiplier = fai ? 1.4 : 1.2;
                    }
                    best = std::max(best, round2((sum - gap) * multiplier));
                }
            }
        }
        return best;
    }
};

TEST(ContestScore, EveryRuleSetEqualsExhaustiveSearch) {
    // The point count n = 7 + seed % 4 × 3 cycles 7, 10, 13, 16, so seed 5 gives 10. The closed
    // shape gets 6 more points.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        for (const int shape : {0, 1, 2}) {
            const std::size_t n = 7 + seed % 4 * 3;
            const auto points = shape == 0   ? score_test::randomTrack(seed, n)
                                : shape == 1 ? score_test::flightTrack(seed, n)
                                             : score_test::closedTrack(seed, n + 6);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " shape " << shape);
            const Brute sphere(points, EarthModel::Sphere);
            const Brute wgs84(points, EarthModel::Wgs84);
            const int index = 90 + static_cast<int>(seed);
            // OLC Classic and OLC FAI use sphere distances unrounded. The WeGlide distance, FAI
            // triangle and out-and-return use WGS84 and are rounded to two places before scoring.
            const double classic = sphere.open(5, true, false);
            const double fai = sphere.closedFai();
            const double dist = round2(wgs84.open(5, true, false));
            const double wfai = round2(wgs84.closedFai());
            const double back = round2(wgs84.outAndReturn());
            const double expected[] = {
                round2(classic * 100 / index),
                round2(0.3 * fai * 100 / index),
                round2((classic + 0.3 * fai) * 100 / index),
                round2(dist * 100 / index +
                       std::max(0.3 * wfai * 100 / index, 0.2 * back * 100 / index)),
                wgs84.xcontest(),
            };
            // expected[k] is matched to results[k], so this list must follow the order of
            // allContestRules.
            const ContestScores s = scoreContests(windowOf(points), allContestRules(), index);
            ASSERT_EQ(s.results.size(), std::size(expected));
            for (std::size_t k = 0; k < s.results.size(); ++k) {
                EXPECT_NEAR(s.results[k].points, expected[k], 1e-9)
                    << contestRulesName(s.results[k].rules);
            }
        }
    }
}

}  // namespace
}  // namespace vantor
