#pragma once

// The contest scores of a flight, as the contest servers compute them: OLC
// Classic, OLC FAI and OLC Plus; WeGlide Free with its three parts; XContest's
// best of free flight and four kinds of triangle. Exact optima over every fix
// of the scoring window (ContestWindow), with the points and the rounding in
// each contest's order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "score/ContestGeometry.h"
#include "score/ContestWindow.h"

namespace vantor {

enum class ContestRules { OlcClassic, OlcFai, OlcPlus, WeglideFree, Xcontest };

// "olc-classic", "olc-fai", "olc-plus", "weglide-free", "xcontest".
std::string_view contestRulesName(ContestRules rules);
std::optional<ContestRules> parseContestRules(std::string_view name);
// Every rule set, in the order above.
std::vector<ContestRules> allContestRules();

enum class CourseRole { Start, Turnpoint, Finish, Closing };
// "start", "turnpoint", "finish", "closing".
std::string_view courseRoleName(CourseRole role);

struct CoursePoint {
    CourseRole role = CourseRole::Start;
    std::size_t point = 0;  // index into the window's points
    ScorePoint fix;
};

// A part of a composite score (OLC Plus, WeGlide Free), or one XContest type.
struct ContestPart {
    // "classic", "fai"; "distance", "fai", "out-and-return"; XContest's types.
    std::string name;
    bool found = false;     // no triangle or no course of that kind: nothing counts
    double distanceKm = 0;  // rounded to the hundredth
    double points = 0;      // rounded to the hundredth
    std::vector<CoursePoint> course;
};

struct ContestResult {
    ContestRules rules = ContestRules::OlcClassic;
    // XContest: the type of the best, "free", "flat", "closed-flat", "fai" or
    // "closed-fai"; empty for the others.
    std::string type;
    double distanceKm = 0;     // rounded to the hundredth
    double points = 0;         // rounded to the hundredth
    std::optional<int> index;  // the glider index used; nothing for XContest
    // The fixes used, in time order, a fix once where legs of no length meet.
    std::vector<CoursePoint> course;
    // OLC Plus: "classic" and "fai"; WeGlide Free: "distance", "fai" and
    // "out-and-return"; XContest: each type that qualifies.
    std::vector<ContestPart> parts;
    // WeGlide Free: the area bonus (rounded) and the part that gave it.
    std::optional<double> bonus;
    std::string bonusFrom;
    bool belowMinimum = false;  // WeGlide Free under 50 points: shown, marked
    // For people: "release not detected", "below the 50-point minimum".
    std::vector<std::string> notes;
};

struct ContestScores {
    std::vector<ContestResult> results;  // in the order asked for
    std::string error;                   // for people, when nothing could be scored
};

inline constexpr int kDefaultGliderIndex = 100;

// WeGlide Free's points from its parts' distances, each already rounded to
// the hundredth: the distance's points plus the larger of 0.3 times the
// triangle's and 0.2 times the out-and-return's (the triangle's on a tie).
struct WeglideFreePoints {
    double points = 0;  // rounded to the hundredth
    double bonus = 0;   // not rounded
    bool bonusFromFai = true;
};
WeglideFreePoints weglideFreePoints(double distanceKm, double faiKm, double outAndReturnKm,
                                    int index);

// Scores the window under each rule set asked for; work shared between them
// (OLC Plus's parts, WeGlide's) is done once. The index must be positive.
ContestScores scoreContests(const ContestWindow& window, const std::vector<ContestRules>& rules,
                            int index = kDefaultGliderIndex);

}  // namespace vantor
