/*
 * Scores a contest window under each requested rule set. Optima runs each distance or triangle
 * search at most once and caches the outcome, so OLC Plus reuses the OLC Classic and OLC FAI
 * optima, and each of WeGlide Free's three parts is found once. prepare runs the needed searches
 * up front, on a second thread when the window is large. The per-rule functions then turn the
 * cached optima into ContestResults, rounding in each contest's order and building the course
 * lists. scoreContests checks the index, prepares the optima, builds one result per requested rule
 * in the order asked and adds the notes.
 */
#include "score/ContestScore.h"

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <system_error>
#include <utility>

#include "score/ContestDistance.h"
#include "score/ContestTriangles.h"

namespace vantor {
namespace {

// The contests' figures.
constexpr int kOpenTurnpoints = 5;        // OLC Classic, WeGlide distance
constexpr int kXcontestTurnpoints = 3;    // XContest free flight
constexpr int kMaxHeightLoss = 1000;      // m, start to finish
constexpr double kMaxClosingKm = 1.0;     // OLC and WeGlide triangles, out-and-return
constexpr double kLargeTriangleKm = 500;  // OLC and WeGlide: the 25/45 % rule from here
constexpr double kOlcFaiFactor = 0.3;     // OLC points per triangle km, against 1 per open km
constexpr double kWeglideFaiBonus = 0.3;  // of the triangle's points
constexpr double kWeglideOrBonus = 0.2;   // of the out-and-return's points
constexpr double kWeglideMinimum = 50;    // points

constexpr std::string_view kReleaseNotDetected = "release not detected";
constexpr std::string_view kBelowMinimum = "below the 50-point minimum";
constexpr std::string_view kNoFixes = "no fixes in the scoring window";

// Indexed by the ContestRules value, so this order must follow the enum's; contestRulesName and
// parseContestRules both rely on it.
const std::array<std::string_view, 5> kRulesNames = {"olc-classic", "olc-fai", "olc-plus",
                                                     "weglide-free", "xcontest"};

// Pairs a window index with a copy of that fix and a role.
CoursePoint coursePoint(const ContestWindow& w, std::size_t k, CourseRole role) {
    return {role, k, w.points[k]};
}

// An open course: start, turnpoints, finish; a fix once where legs of no
// length meet it again (the start or finish keeping its role).
std::vector<CoursePoint> openCourse(const ContestWindow& w, const std::vector<std::size_t>& at) {
    // Consecutive equal indices collapse into one entry. For at = {3, 7, 7, 9, 9, 12, 12}: 3 is
    // the start, 7 a turnpoint, the second 7 is skipped, 9 is a turnpoint, the second 9 is skipped
    // and 12 is a turnpoint. The last 12, a finish, relabels that entry as Finish, giving start 3,
    // 7, 9, finish 12. An entry still marked Start keeps its role, so a course of one fix shows
    // only the start.
    std::vector<CoursePoint> course;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const CourseRole role = k == 0               ? CourseRole::Start
                                : k + 1 == at.size() ? CourseRole::Finish
                                                     : CourseRole::Turnpoint;
        if (!course.empty() && course.back().point == at[k]) {
            if (role == CourseRole::Finish && course.back().role != CourseRole::Start) {
                course.back().role = role;
            }
            continue;
        }
        course.push_back(coursePoint(w, at[k], role));
    }
    return course;
}

// A triangle: start, its three vertices, the fix closing it; every one shown,
// also where the start is the first vertex, so that the triangle can be drawn.
std::vector<CoursePoint> triangleCourse(const ContestWindow& w, std::size_t start,
                                        const std::array<std::size_t, 3>& vertices,
                                        std::size_t finish) {
    // Always five entries, with the closing fix marked Closing rather than Finish.
    std::vector<CoursePoint> course{coursePoint(w, start, CourseRole::Start)};
    for (const std::size_t v : vertices) course.push_back(coursePoint(w, v, CourseRole::Turnpoint));
    course.push_back(coursePoint(w, finish, CourseRole::Closing));
    return course;
}

std::string_view xcontestTypeName(XcontestTriangleType type) {
    switch (type) {
        case XcontestTriangleType::Flat:
            return "flat";
        case XcontestTriangleType::ClosedFlat:
            return "closed-flat";
        case XcontestTriangleType::Fai:
            return "fai";
        case XcontestTriangleType::ClosedFai:
            break;
    }
    // ClosedFai breaks out of the switch to reach this return, so every path returns a name.
    return "closed-fai";
}

// The optima, each found once however many rule sets use it.
class Optima {
public:
    explicit Optima(const ContestWindow& w) : w_(w) {}

    // Each getter runs its search on its first call and returns the cached outcome after that. The
    // getters take no lock, so calls from two threads must go to different getters, as prepare's
    // jobs do.
    const std::optional<OpenDistance>& olcClassic() {
        if (!olcClassic_) {
            olcClassic_ = bestOpenDistance(
                w_.points, {EarthModel::Sphere, kOpenTurnpoints, kMaxHeightLoss, false});
        }
        return *olcClassic_;
    }
    const std::optional<ClosedTriangle>& olcFai() {
        if (!olcFai_) {
            olcFai_ = bestFaiTriangle(
                w_.points, {EarthModel::Sphere, kMaxClosingKm, kMaxHeightLoss, kLargeTriangleKm});
        }
        return *olcFai_;
    }
    const std::optional<OpenDistance>& weglideDistance() {
        if (!weglideDistance_) {
            weglideDistance_ = bestOpenDistance(
                w_.points, {EarthModel::Wgs84, kOpenTurnpoints, kMaxHeightLoss, false});
        }
        return *weglideDistance_;
    }
    const std::optional<ClosedTriangle>& weglideFai() {
        if (!weglideFai_) {
            weglideFai_ = bestFaiTriangle(
                w_.points, {EarthModel::Wgs84, kMaxClosingKm, kMaxHeightLoss, kLargeTriangleKm});
        }
        return *weglideFai_;
    }
    const std::optional<OutAndReturn>& weglideOutAndReturn() {
        if (!weglideOr_) {
            weglideOr_ =
                bestOutAndReturn(w_.points, {EarthModel::Wgs84, kMaxClosingKm, kMaxHeightLoss});
        }
        return *weglideOr_;
    }
    const std::optional<OpenDistance>& xcontestFree() {
        if (!xcontestFree_) {
            xcontestFree_ = bestOpenDistance(
                w_.points, {EarthModel::Wgs84, kXcontestTurnpoints, std::nullopt, true});
        }
        return *xcontestFree_;
    }
    const std::array<std::optional<XcontestTriangle>, 4>& xcontestTriangles() {
        if (!xcontestTriangles_) xcontestTriangles_ = bestXcontestTriangles(w_.points);
        return *xcontestTriangles_;
    }

    // Finds the optima the rule sets need, two at a time: the searches share
    // nothing but the window, and a machine has at least two cores.
    void prepare(const std::vector<ContestRules>& rules) {
        std::vector<std::function<void()>> work;
        const auto wants = [&](ContestRules r) {
            for (const ContestRules x : rules) {
                if (x == r) return true;
            }
            return false;
        };
        // OLC Plus needs both OLC optima, so it pulls in the classic search and the FAI search.
        const bool olc = wants(ContestRules::OlcClassic) || wants(ContestRules::OlcPlus);
        const bool fai = wants(ContestRules::OlcFai) || wants(ContestRules::OlcPlus);
        // The longest searches first, so that the two end together: the
        // XContest triangles (long on some flights, short on others), then
        // the open distances (long on every flight, the ellipsoid's the
        // longest), then the closed courses.
        const bool xcontest = wants(ContestRules::Xcontest);
        const bool weglide = wants(ContestRules::WeglideFree);
        if (xcontest) work.emplace_back([this] { xcontestTriangles(); });
        if (weglide) work.emplace_back([this] { weglideDistance(); });
        if (xcontest) work.emplace_back([this] { xcontestFree(); });
        if (olc) work.emplace_back([this] { olcClassic(); });
        if (weglide) work.emplace_back([this] { weglideFai(); });
        if (fai) work.emplace_back([this] { olcFai(); });
        if (weglide) work.emplace_back([this] { weglideOutAndReturn(); });
        // With fewer than two jobs, or under kParallelFixes fixes, everything runs on this thread
        // in list order.
        if (work.size() < 2 || w_.points.size() < kParallelFixes) {
            for (const auto& job : work) job();
            return;
        }
        std::atomic<std::size_t> nextJob{0};
        const auto worker = [&] {
            // nextJob++ is an atomic fetch-and-add, so each job index goes to one thread only.
            // With seven jobs, the two threads keep taking the next free index until each reads an
            // index past the end and stops.
            for (std::size_t k = nextJob++; k < work.size(); k = nextJob++) work[k]();
        };
        std::future<void> other;
        try {
            // std::async with launch::async either starts a new thread or throws
            // std::system_error, in which case other stays invalid.
            other = std::async(std::launch::async, worker);
        } catch (const std::system_error&) {
            // No thread to be had: this one does it all.
        }
        // This thread works through the same queue alongside the other one.
        worker();
        // get waits for the other thread's jobs and rethrows any exception one of them threw, so
        // prepare returns only after every job has ended.
        if (other.valid()) other.get();
    }

private:
    // Below this, a second thread costs more than it saves.
    static constexpr std::size_t kParallelFixes = 2000;

    // Held by reference, so the window must outlive the Optima.
    const ContestWindow& w_;
    // The outer optional records whether the search has run, the inner one whether it found a
    // course, so a search that found nothing is not run again.
    std::optional<std::optional<OpenDistance>> olcClassic_;
    std::optional<std::optional<ClosedTriangle>> olcFai_;
    std::optional<std::optional<OpenDistance>> weglideDistance_;
    std::optional<std::optional<ClosedTriangle>> weglideFai_;
    std::optional<std::optional<OutAndReturn>> weglideOr_;
    std::optional<std::optional<OpenDistance>> xcontestFree_;
    std::optional<std::array<std::optional<XcontestTriangle>, 4>> xcontestTriangles_;
};

// Points for a distance with the index: km * 100 / I.
double indexed(double km, int index) {
    // For 300 km, index 100 gives 300 points and index 120 gives 250.
    return km * 100 / index;
}

ContestPart openPart(const ContestWindow& w, std::string name,
                     const std::optional<OpenDistance>& d) {
    ContestPart p;
    p.name = std::move(name);
    // Only the name, the rounded distance and the course are set here; callers fill in the points.
    // With no optimum, found stays false, the distance stays 0 and the course stays empty.
    if (d) {
        p.found = true;
        p.distanceKm = round2(d->distanceKm);
        p.course = openCourse(w, d->points);
    }
    return p;
}

ContestPart trianglePart(const ContestWindow& w, std::string name,
                         const std::optional<ClosedTriangle>& t) {
    ContestPart p;
    p.name = std::move(name);
    if (t) {
        p.found = true;
        p.distanceKm = round2(t->distanceKm);
        p.course = triangleCourse(w, t->start, t->vertices, t->finish);
    }
    return p;
}

ContestResult olcClassic(const ContestWindow& w, Optima& o, int index) {
    ContestResult r;
    r.rules = ContestRules::OlcClassic;
    r.index = index;
    const auto& d = o.olcClassic();
    if (d) {
        r.distanceKm = round2(d->distanceKm);
        // Points come from the unrounded distance and are rounded only once, at the end.
        r.points = round2(indexed(d->distanceKm, index));
        r.course = openCourse(w, d->points);
    }
    return r;
}

ContestResult olcFai(const ContestWindow& w, Optima& o, int index) {
    ContestResult r;
    r.rules = ContestRules::OlcFai;
    r.index = index;
    const auto& t = o.olcFai();
    if (t) {
        r.distanceKm = round2(t->distanceKm);
        // Triangle kilometres count 0.3 points each before the index: 200 km at index 100 gives 60
        // points.
        r.points = round2(kOlcFaiFactor * indexed(t->distanceKm, index));
        r.course = triangleCourse(w, t->start, t->vertices, t->finish);
    }
    return r;
}

ContestResult olcPlus(const ContestWindow& w, Optima& o, int index) {
    ContestResult r;
    r.rules = ContestRules::OlcPlus;
    r.index = index;
    const auto& d = o.olcClassic();
    const auto& t = o.olcFai();
    const double classicKm = d ? d->distanceKm : 0;
    const double faiKm = t ? t->distanceKm : 0;
    // Rounded once, not part by part.
    r.points = round2(indexed(classicKm + kOlcFaiFactor * faiKm, index));
    r.distanceKm = round2(classicKm);
    ContestPart classic = openPart(w, "classic", d);
    classic.points = round2(indexed(classicKm, index));
    ContestPart fai = trianglePart(w, "fai", t);
    fai.points = round2(kOlcFaiFactor * indexed(faiKm, index));
    // The result's course is the classic one; the triangle's course appears only in its part.
    r.course = classic.course;
    r.parts = {std::move(classic), std::move(fai)};
    return r;
}

ContestResult weglideFree(const ContestWindow& w, Optima& o, int index) {
    ContestResult r;
    r.rules = ContestRules::WeglideFree;
    r.index = index;
    const auto& d = o.weglideDistance();
    const auto& t = o.weglideFai();
    const auto& back = o.weglideOutAndReturn();
    // Each part's distance is rounded before its points are worked out.
    const double distKm = d ? round2(d->distanceKm) : 0;
    const double faiKm = t ? round2(t->distanceKm) : 0;
    const double orKm = back ? round2(back->distanceKm) : 0;
    // Example: 300 km, triangle 200 km, out-and-return 250 km at index 100 give bonuses of 60 and
    // 50. The triangle's bonus is taken and the points are 360.
    const WeglideFreePoints free = weglideFreePoints(distKm, faiKm, orKm, index);
    const double distPoints = indexed(distKm, index);
    const double faiPoints = indexed(faiKm, index);
    const double orPoints = indexed(orKm, index);
    r.points = free.points;
    r.distanceKm = distKm;
    r.bonus = round2(free.bonus);
    r.bonusFrom = free.bonusFromFai ? "fai" : "out-and-return";
    // Compared after rounding; a result under the minimum keeps its points and only gains a note.
    r.belowMinimum = r.points < kWeglideMinimum;
    if (r.belowMinimum) r.notes.emplace_back(kBelowMinimum);

    ContestPart distance = openPart(w, "distance", d);
    distance.points = round2(distPoints);
    ContestPart fai = trianglePart(w, "fai", t);
    fai.points = round2(faiPoints);
    ContestPart outAndReturn;
    outAndReturn.name = "out-and-return";
    if (back) {
        outAndReturn.found = true;
        outAndReturn.distanceKm = orKm;
        outAndReturn.points = round2(orPoints);
        // Built directly rather than through openCourse, so equal indices are not merged and all
        // three entries are shown.
        outAndReturn.course = {coursePoint(w, back->start, CourseRole::Start),
                               coursePoint(w, back->turnpoint, CourseRole::Turnpoint),
                               coursePoint(w, back->finish, CourseRole::Finish)};
    }
    r.course = distance.course;
    r.parts = {std::move(distance), std::move(fai), std::move(outAndReturn)};
    return r;
}

ContestResult xcontest(const ContestWindow& w, Optima& o) {
    ContestResult r;
    r.rules = ContestRules::Xcontest;
    // Free flight: legs already rounded, 1 point a km.
    const auto& free = o.xcontestFree();
    if (free) {
        ContestPart p = openPart(w, "free", free);
        // XContest uses no index: the free-flight points are the kilometre figure, already summed
        // from rounded legs, rounded again to the hundredth.
        p.points = round2(free->distanceKm);
        r.parts.push_back(std::move(p));
    }
    for (const auto& t : o.xcontestTriangles()) {
        if (!t) continue;
        ContestPart p;
        p.name = xcontestTypeName(t->type);
        p.found = true;
        p.distanceKm = round2(t->distanceKm);
        // The triangle points are taken as bestXcontestTriangles computed them.
        p.points = t->points;
        p.course = triangleCourse(w, t->start, t->vertices, t->finish);
        r.parts.push_back(std::move(p));
    }
    // The best; of equal points the first in the order free, flat, closed
    // flat, FAI, closed FAI.
    const ContestPart* best = nullptr;
    for (const ContestPart& p : r.parts) {
        // The strict comparison keeps the earlier part on a tie; parts run free first, then in the
        // triangle array's order.
        if (!best || p.points > best->points) best = &p;
    }
    if (best) {
        r.type = best->name;
        r.distanceKm = best->distanceKm;
        r.points = best->points;
        r.course = best->course;
    } else {
        // When no part is found, the type is still free and the distance and points stay 0.
        r.type = "free";
    }
    return r;
}

}  // namespace

WeglideFreePoints weglideFreePoints(double distanceKm, double faiKm, double outAndReturnKm,
                                    int index) {
    WeglideFreePoints p;
    const double faiBonus = kWeglideFaiBonus * indexed(faiKm, index);
    const double orBonus = kWeglideOrBonus * indexed(outAndReturnKm, index);
    // On equal bonuses the triangle wins, because of the >=.
    p.bonusFromFai = faiBonus >= orBonus;
    p.bonus = p.bonusFromFai ? faiBonus : orBonus;
    p.points = round2(indexed(distanceKm, index) + p.bonus);
    return p;
}

std::string_view contestRulesName(ContestRules rules) {
    return kRulesNames[static_cast<std::size_t>(rules)];
}

std::optional<ContestRules> parseContestRules(std::string_view name) {
    for (std::size_t k = 0; k < kRulesNames.size(); ++k) {
        // Linear search over the five names with an exact comparison, so an unknown or differently
        // cased name gives nothing.
        if (kRulesNames[k] == name) return static_cast<ContestRules>(k);
    }
    return std::nullopt;
}

std::vector<ContestRules> allContestRules() {
    return {ContestRules::OlcClassic, ContestRules::OlcFai, ContestRules::OlcPlus,
            ContestRules::WeglideFree, ContestRules::Xcontest};
}

std::string_view courseRoleName(CourseRole role) {
    switch (role) {
        case CourseRole::Start:
            return "start";
        case CourseRole::Turnpoint:
            return "turnpoint";
        case CourseRole::Finish:
            return "finish";
        case CourseRole::Closing:
            break;
    }
    return "closing";
}

ContestScores scoreContests(const ContestWindow& window, const std::vector<ContestRules>& rules,
                            int index) {
    ContestScores scores;
    // A zero or negative index would divide by zero or flip signs in indexed, so only the error is
    // returned and no results are built.
    if (index <= 0) {
        scores.error = "The glider index must be a positive whole number.";
        return scores;
    }
    Optima optima(window);
    // Every search needed runs here, before any result is built, so the getters called below find
    // their outcomes cached.
    optima.prepare(rules);
    // A rule listed twice gives two results, both from the same cached optima.
    for (const ContestRules r : rules) {
        ContestResult result;
        switch (r) {
            case ContestRules::OlcClassic:
                result = olcClassic(window, optima, index);
                break;
            case ContestRules::OlcFai:
                result = olcFai(window, optima, index);
                break;
            case ContestRules::OlcPlus:
                result = olcPlus(window, optima, index);
                break;
            case ContestRules::WeglideFree:
                result = weglideFree(window, optima, index);
                break;
            case ContestRules::Xcontest:
                result = xcontest(window, optima);
                break;
        }
        // Each note is inserted at the front, so when both apply, release not detected comes
        // first, then no fixes, then any below-minimum note from WeGlide.
        if (window.points.empty()) result.notes.insert(result.notes.begin(), std::string(kNoFixes));
        if (window.releaseNotDetected) {
            result.notes.insert(result.notes.begin(), std::string(kReleaseNotDetected));
        }
        scores.results.push_back(std::move(result));
    }
    return scores;
}

}  // namespace vantor
