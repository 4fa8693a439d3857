#include "score/ContestDistance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace vantor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180;
constexpr double kNone = -std::numeric_limits<double>::infinity();

// WGS-84, for the ellipsoid's radii of curvature.
constexpr double kA = 6378.137;  // km
constexpr double kF = 1 / 298.257223563;
constexpr double kE2 = kF * (2 - kF);

// A leaf of the tree holds this many fixes; they are measured one by one.
constexpr std::uint32_t kLeafSize = 8;

// Distances computed two ways (a bound from unit vectors, the exact figure
// from the earth model's formula) differ in their last bits; a bound is
// widened by far more than that so that it stays a bound.
constexpr double kBoundSlack = 1e-9;  // relative
constexpr double kBoundSlackKm = 1e-9;

struct Node {
    std::array<double, 3> lo{};  // box of the fixes' unit vectors
    std::array<double, 3> hi{};
    std::uint32_t first = 0;  // fixes first..last-1
    std::uint32_t last = 0;
    std::int32_t left = -1;  // children, or -1 for a leaf
    std::int32_t right = -1;
    int minAlt = 0;
    int maxAlt = 0;
};

// The fixes in a binary tree over their index ranges, each range with the
// box of its positions: bounds on the distance from a fix to a whole range,
// on either earth model, let a search skip ranges that cannot matter.
class PointTree {
public:
    PointTree(const std::vector<ScorePoint>& points, EarthModel earth)
        : points_(points), earth_(earth) {
        measured_.reserve(points.size());
        for (const ScorePoint& p : points)
            measured_.push_back(measuredPoint(p.latitude, p.longitude));
        xyz_.reserve(points.size());
        for (const ScorePoint& p : points) {
            const double lat = p.latitude * kRadians;
            const double lon = p.longitude * kRadians;
            xyz_.push_back(
                {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)});
        }
        nodes_.reserve(points.size() / kLeafSize * 2 + 2);
        if (!points.empty()) build(0, static_cast<std::uint32_t>(points.size()));
        if (earth == EarthModel::Wgs84 && !points.empty()) {
            ellipsoidFactors();
            if (conformalSphere()) {
                nodes_.clear();
                build(0, static_cast<std::uint32_t>(points.size()));
            }
        }
    }

    std::size_t size() const { return points_.size(); }
    const std::vector<Node>& nodes() const { return nodes_; }
    const ScorePoint& point(std::size_t i) const { return points_[i]; }

    double exact(std::size_t i, std::size_t j) const {
        return distanceKm(earth_, measured_[i], measured_[j]);
    }

    // At least as far as any fix of the node from fix i, km.
    double upper(std::size_t i, const Node& n) const {
        const auto& p = xyz_[i];
        double sum = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = std::max(p[a] - n.lo[a], n.hi[a] - p[a]);
            sum += d * d;
        }
        return widenUp(chordKmUp(std::sqrt(sum)));
    }
    // At most as far as any fix of the node from fix i, km.
    double lower(std::size_t i, const Node& n) const {
        const auto& p = xyz_[i];
        double sum = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = std::max({n.lo[a] - p[a], p[a] - n.hi[a], 0.0});
            sum += d * d;
        }
        return widenDown(chordKmDown(std::sqrt(sum)));
    }
    double upper(std::size_t i, std::size_t j) const { return widenUp(chordKmUp(chord(i, j))); }
    double lower(std::size_t i, std::size_t j) const { return widenDown(chordKmDown(chord(i, j))); }

private:
    double chordKm(double chord) const { return 2 * radius_ * std::asin(std::min(1.0, chord / 2)); }
    // The arc of a chord, from above or below: asin's series, whose terms
    // are all positive, cut after x^3 from below, and its tail from x^5 on
    // held under 0.1 x^5 up to x = 0.5; the library's asin beyond.
    double chordKmUp(double chord) const {
        const double x = chord / 2;
        if (x > 0.5) return chordKm(chord);
        const double x2 = x * x;
        return 2 * radius_ * x * (1 + x2 * (1.0 / 6 + x2 * 0.1));
    }
    double chordKmDown(double chord) const {
        const double x = chord / 2;
        if (x > 0.5) return chordKm(chord);
        return 2 * radius_ * x * (1 + x * x / 6);
    }
    double chord(std::size_t i, std::size_t j) const {
        const auto& p = xyz_[i];
        const auto& q = xyz_[j];
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                         (p[2] - q[2]) * (p[2] - q[2]));
    }
    double widenUp(double km) const { return km * up_ * (1 + kBoundSlack) + kBoundSlackKm; }
    double widenDown(double km) const {
        return std::max(0.0, km * down_ * (1 - kBoundSlack) - kBoundSlackKm);
    }

    std::int32_t build(std::uint32_t first, std::uint32_t last) {
        const auto index = static_cast<std::int32_t>(nodes_.size());
        nodes_.emplace_back();
        Node n;
        n.first = first;
        n.last = last;
        n.lo = xyz_[first];
        n.hi = xyz_[first];
        n.minAlt = n.maxAlt = points_[first].altitude;
        for (std::uint32_t k = first; k < last; ++k) {
            for (int a = 0; a < 3; ++a) {
                n.lo[a] = std::min(n.lo[a], xyz_[k][a]);
                n.hi[a] = std::max(n.hi[a], xyz_[k][a]);
            }
            n.minAlt = std::min(n.minAlt, points_[k].altitude);
            n.maxAlt = std::max(n.maxAlt, points_[k].altitude);
        }
        if (last - first > kLeafSize) {
            const std::uint32_t mid = first + (last - first) / 2;
            n.left = build(first, mid);
            n.right = build(mid, last);
        }
        nodes_[static_cast<std::size_t>(index)] = n;
        return index;
    }

    // The geodesic against the great circle on the 6371 km sphere: along any
    // way, the ellipsoid's length is the sphere's scaled by the radius of
    // curvature over 6371 km, which lies between the meridian's radius M and
    // the prime vertical's N at the latitudes passed. A shortest way between
    // two fixes strays from them by at most half its length, so the fixes'
    // latitudes widened by half the track's extent hold every way measured.
    void ellipsoidFactors() {
        double south = 90, north = -90;
        for (const ScorePoint& p : points_) {
            south = std::min(south, p.latitude);
            north = std::max(north, p.latitude);
        }
        const Node& root = nodes_.front();
        double diagonal = 0;
        for (int a = 0; a < 3; ++a)
            diagonal += (root.hi[a] - root.lo[a]) * (root.hi[a] - root.lo[a]);
        const double extentKm = chordKm(std::sqrt(diagonal)) * 1.01;
        const double margin = extentKm / 2 / 6335.0 / kRadians + 0.01;  // degrees
        south = std::max(-90.0, south - margin);
        north = std::min(90.0, north + margin);
        south_ = south;
        north_ = north;
        const double farthest = std::max(std::fabs(south), std::fabs(north));
        const double nearest =
            south <= 0 && north >= 0 ? 0.0 : std::min(std::fabs(south), std::fabs(north));
        const auto w = [](double latitude) {
            const double s = std::sin(latitude * kRadians);
            return 1 - kE2 * s * s;
        };
        // N grows towards the poles and M with it; M <= N everywhere.
        const double largest = kA / std::sqrt(w(farthest));
        const double smallest = kA * (1 - kE2) / std::pow(w(nearest), 1.5);
        up_ = largest / kContestSphereRadiusKm;
        down_ = smallest / kContestSphereRadiusKm;
    }

    // Tighter: the fixes mapped conformally onto Gauss's sphere, which
    // touches the ellipsoid along the track's middle latitude. There the
    // ellipsoid's lengths are the sphere's divided by the map's scale, which
    // differs from 1 by far less than a millionth over a few degrees of
    // latitude. Not for tracks near a pole or around much of the world.
    bool conformalSphere() {
        if (south_ < -80 || north_ > 80) return false;
        double west = points_.front().longitude, east = west;
        const double origin = points_.front().longitude;
        const auto relative = [&](double lon) { return std::remainder(lon - origin, 360.0); };
        for (const ScorePoint& p : points_) {
            west = std::min(west, relative(p.longitude));
            east = std::max(east, relative(p.longitude));
        }
        if (east - west > 60) return false;
        const double e = std::sqrt(kE2);
        const double phi0 = (south_ + north_) / 2 * kRadians;
        const double s0 = std::sin(phi0);
        const double c = std::sqrt(1 + kE2 * std::pow(std::cos(phi0), 4) / (1 - kE2));
        const auto isometric = [&](double phi) {
            const double sp = std::sin(phi);
            return std::pow(std::tan(kPi / 4 + phi / 2), c) *
                   std::pow((1 - e * sp) / (1 + e * sp), c * e / 2);
        };
        const double chi0 = std::asin(s0 / c);
        const double k = std::tan(kPi / 4 + chi0 / 2) / isometric(phi0);
        const auto conformal = [&](double phi) {
            return 2 * std::atan(k * isometric(phi)) - kPi / 2;
        };
        const double radius = kA * std::sqrt(1 - kE2) / (1 - kE2 * s0 * s0);
        // The ellipsoid's length over the sphere's, at a latitude.
        const auto ratio = [&](double phi) {
            const double sp = std::sin(phi);
            const double n = kA / std::sqrt(1 - kE2 * sp * sp);
            return n * std::cos(phi) / (radius * c * std::cos(conformal(phi)));
        };
        double low = ratio(south_ * kRadians), high = low, step = 0;
        constexpr int kSamples = 256;
        double previous = low;
        for (int m = 1; m <= kSamples; ++m) {
            const double phi = (south_ + (north_ - south_) * m / kSamples) * kRadians;
            const double r = ratio(phi);
            low = std::min(low, r);
            high = std::max(high, r);
            step = std::max(step, std::fabs(r - previous));
            previous = r;
        }
        // Between samples the ratio moves no more than a step's change.
        up_ = high + step + 1e-9;
        down_ = low - step - 1e-9;
        radius_ = radius;
        xyz_.clear();
        for (const ScorePoint& p : points_) {
            const double chi = conformal(p.latitude * kRadians);
            const double lon = c * relative(p.longitude) * kRadians;
            xyz_.push_back(
                {std::cos(chi) * std::cos(lon), std::cos(chi) * std::sin(lon), std::sin(chi)});
        }
        return true;
    }

    const std::vector<ScorePoint>& points_;
    EarthModel earth_;
    double radius_ = kContestSphereRadiusKm;
    double south_ = -90;  // the latitudes the ways between fixes may pass
    double north_ = 90;
    std::vector<std::array<double, 3>> xyz_;
    std::vector<MeasuredPoint> measured_;  // for the exact distances
    std::vector<Node> nodes_;
    double up_ = 1;
    double down_ = 1;
};

// ---- Open distance ----

// A leg's worth: km, or whole hundredths of a km when legs are rounded (so
// that sums of rounded legs are exact).
struct LegValue {
    bool rounded = false;
    double operator()(double km) const { return rounded ? std::floor(100 * km + 0.5) : km; }
    double scale() const { return rounded ? 100 : 1; }
    // At least the worth of a leg no longer than `km` plus `more`, already
    // in the leg's units.
    double bound(double km, double more) const {
        return rounded ? std::floor(100 * km + more + 0.5) : km + more;
    }
};

// Bounds of a leg this close (relative) are worth measuring only at the end.
constexpr double kTightBounds = 1e-6;

// The lowest goal, relative to the best course without the height rule,
// the first backward tables are made for.
constexpr double kBackGoal = 0.9;

// Ranges of up to this many fixes also get a bound through their first fix.
constexpr std::uint32_t kReachNodeSize = 4096;

// best[k][i]: the longest k legs from fix i to an allowed finish (kNone when
// there is none); next[k][i]: the fix the first of them goes to, the smallest
// of equals.
struct LegTables {
    std::vector<std::vector<double>> best;
    std::vector<std::vector<std::uint32_t>> next;
};

class LegSolver {
public:
    LegSolver(const PointTree& tree, int legs, LegValue value)
        : tree_(tree),
          legs_(legs),
          value_(value),
          nodeBest_(tree.nodes().size()),
          nodeReach_(tree.nodes().size()),
          reachFrom_(tree.nodes().size(), 0) {
        // The distances from each small range's first fix to its others, the
        // same for every leg.
        const auto& nodes = tree_.nodes();
        std::size_t size = 0;
        for (std::size_t m = 0; m < nodes.size(); ++m) {
            reachFrom_[m] = size;
            if (nodes[m].last - nodes[m].first <= kReachNodeSize) {
                size += nodes[m].last - nodes[m].first;
            }
        }
        reachKm_.resize(size);
        for (std::size_t m = 0; m < nodes.size(); ++m) {
            const Node& node = nodes[m];
            if (node.last - node.first > kReachNodeSize) continue;
            for (std::uint32_t j = node.first; j < node.last; ++j) {
                reachKm_[reachFrom_[m] + (j - node.first)] = tree_.upper(node.first, j);
            }
        }
    }

    // Finishes are the fixes at least `lowest` metres high.
    // With `alive`, fix i is looked at k legs before the finish only where
    // alive[k][i]: the others are left without a course.
    // With `floors`, fix i k legs before the finish matters only when its
    // legs are worth at least floors[k][i]: below that it may be left with
    // less than its best, or none.
    void solve(double lowest, LegTables& out,
               const std::vector<std::vector<char>>* alive = nullptr,
               const std::vector<std::vector<double>>* floors = nullptr) {
        const std::size_t n = tree_.size();
        out.best.assign(static_cast<std::size_t>(legs_) + 1, std::vector<double>(n, kNone));
        out.next.assign(static_cast<std::size_t>(legs_) + 1, std::vector<std::uint32_t>(n, 0));
        const auto looked = [&](int k, std::size_t i) {
            return !alive || (*alive)[static_cast<std::size_t>(k)][i];
        };
        for (std::size_t i = 0; i < n; ++i) {
            if (tree_.point(i).altitude >= lowest && looked(0, i)) {
                out.best[0][i] = 0;
                out.next[0][i] = static_cast<std::uint32_t>(i);
            }
        }
        const auto& nodes = tree_.nodes();
        for (int k = 1; k <= legs_; ++k) {
            const std::vector<double>& before = out.best[static_cast<std::size_t>(k) - 1];
            std::vector<double>& best = out.best[static_cast<std::size_t>(k)];
            std::vector<std::uint32_t>& next = out.next[static_cast<std::size_t>(k)];
            // Children come after their parent.
            for (std::size_t m = nodes.size(); m-- > 0;) {
                const Node& node = nodes[m];
                if (node.left < 0) {
                    double v = kNone;
                    for (std::uint32_t j = node.first; j < node.last; ++j)
                        v = std::max(v, before[j]);
                    nodeBest_[m] = v;
                } else {
                    nodeBest_[m] = std::max(nodeBest_[static_cast<std::size_t>(node.left)],
                                            nodeBest_[static_cast<std::size_t>(node.right)]);
                }
            }
            // The best of the range seen from its first fix: by the triangle
            // inequality, from fix i no fix of the range is worth more than
            // d(i, first) plus this. Tight where the track runs straight on,
            // where the box is not.
            for (std::size_t m = 0; m < nodes.size(); ++m) {
                const Node& node = nodes[m];
                double reach = kNone;
                if (node.last - node.first <= kReachNodeSize && nodeBest_[m] != kNone) {
                    const double* km = &reachKm_[reachFrom_[m]] - node.first;
                    for (std::uint32_t j = node.first; j < node.last; ++j) {
                        if (before[j] == kNone) continue;
                        reach = std::max(reach, before[j] + value_.scale() * km[j]);
                    }
                }
                nodeReach_[m] = reach;
            }
            for (std::size_t i = n; i-- > 0;) {
                if (!looked(k, i)) continue;
                candidates_.clear();
                Query q{i, before, floors ? (*floors)[static_cast<std::size_t>(k)][i] : kNone,
                        candidates_};
                offer(q, i);  // a leg of no length
                const std::size_t seed = i + 1 < n && best[i + 1] != kNone ? next[i + 1] : i;
                if (seed != i) offer(q, seed);
                search(q, 0, seed);
                settle(q, best[i], next[i]);
            }
        }
    }

private:
    // A fix that may end the best legs from fix i, with the most it can be
    // worth; measured already where its bounds lay far apart.
    struct Candidate {
        std::size_t j;
        double most;
        bool measured;
    };
    // The search from fix i proves the best legs among few candidates,
    // bounding each leg from above and below; only the candidates that can
    // still be the best are then measured exactly. Where the bounds are
    // loose (a track around much of the world), a candidate is measured at
    // once, so that the search is held to the exact figure.
    struct Query {
        std::size_t i;
        const std::vector<double>& before;
        double floor;  // the best is worth at least this
        std::vector<Candidate>& candidates;
    };

    double measure(const Query& q, std::size_t j) const {
        return value_(j == q.i ? 0.0 : tree_.exact(q.i, j)) + q.before[j];
    }

    void offer(Query& q, std::size_t j) const {
        if (q.before[j] == kNone) return;
        if (j == q.i) {
            const double v = measure(q, j);
            q.floor = std::max(q.floor, v);
            q.candidates.push_back({j, v, true});
            return;
        }
        double most = value_(tree_.upper(q.i, j)) + q.before[j];
        if (most < q.floor) return;
        double least = value_(tree_.lower(q.i, j)) + q.before[j];
        const bool tight =
            most - least <= (value_.rounded ? 1.0 : kTightBounds * (1 + std::fabs(most)));
        if (!tight) most = least = measure(q, j);
        q.floor = std::max(q.floor, least);
        q.candidates.push_back({j, most, !tight});
    }

    // The best of the candidates, measured: the most worth, of equals the
    // smallest fix. The most promising are measured first; the others only
    // while they can still win.
    void settle(const Query& q, double& best, std::uint32_t& next) const {
        auto& list = q.candidates;
        if (list.size() > 1) {
            std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
                return a.most > b.most || (a.most == b.most && a.j < b.j);
            });
        }
        double top = kNone;
        std::size_t at = 0;
        for (const Candidate& c : list) {
            if (c.most < q.floor || c.most < top) break;  // nor can any after it
            if (c.most == top && c.j > at) continue;
            const double v = c.measured ? c.most : measure(q, c.j);
            if (v > top || (v == top && c.j < at)) {
                top = v;
                at = c.j;
            }
        }
        best = top;
        next = static_cast<std::uint32_t>(at);
    }

    double bound(const Query& q, std::size_t m) const {
        const Node& node = tree_.nodes()[m];
        if (node.last <= q.i || nodeBest_[m] == kNone) return kNone;
        double reach = kNone;
        if (nodeReach_[m] != kNone) {
            reach = value_.bound(tree_.upper(q.i, node.first), nodeReach_[m]);
            if (reach < q.floor) return reach;  // cheaper, and enough to skip the range
        }
        const double box = value_(tree_.upper(q.i, node)) + nodeBest_[m];
        return reach == kNone ? box : std::min(box, reach);
    }

    // Whether fixes worth at most `b` can still be the best: on a tie with
    // the floor, a fix may be worth exactly as much and come earlier.
    static bool promising(const Query& q, double b) { return b != kNone && b >= q.floor; }

    void search(Query& q, std::size_t m, std::size_t seed) const {
        if (promising(q, bound(q, m))) descend(q, m, seed);
    }

    void descend(Query& q, std::size_t m, std::size_t seed) const {
        const Node& node = tree_.nodes()[m];
        if (node.left < 0) {
            for (std::size_t j = std::max<std::size_t>(node.first, q.i + 1); j < node.last; ++j) {
                if (j != seed) offer(q, j);
            }
            return;
        }
        const auto l = static_cast<std::size_t>(node.left);
        const auto r = static_cast<std::size_t>(node.right);
        const double bl = bound(q, l);
        const double br = bound(q, r);
        // The more promising half first, so that the other is more often skipped.
        const auto visit = [&](std::size_t c, double b) {
            if (promising(q, b)) descend(q, c, seed);
        };
        if (bl >= br) {
            visit(l, bl);
            visit(r, br);
        } else {
            visit(r, br);
            visit(l, bl);
        }
    }

    const PointTree& tree_;
    int legs_;
    LegValue value_;
    std::vector<double> nodeBest_;
    std::vector<double> nodeReach_;
    std::vector<std::size_t> reachFrom_;  // where each small range's distances begin
    std::vector<double> reachKm_;
    std::vector<Candidate> candidates_;  // the current query's
};

OpenDistance courseFrom(const PointTree& tree, const LegTables& tables, std::size_t start, int legs,
                        LegValue value) {
    OpenDistance d;
    d.points.push_back(start);
    std::size_t at = start;
    for (int k = legs; k >= 1; --k) {
        at = tables.next[static_cast<std::size_t>(k)][at];
        d.points.push_back(at);
    }
    double sum = 0;
    for (std::size_t k = 1; k < d.points.size(); ++k) {
        const std::size_t a = d.points[k - 1], b = d.points[k];
        const double leg = value(a == b ? 0.0 : tree.exact(a, b));
        sum += leg;
        d.legsKm.push_back(value.rounded ? leg / 100 : leg);
    }
    d.distanceKm = value.rounded ? sum / 100 : sum;
    return d;
}

}  // namespace

std::optional<OpenDistance> bestOpenDistance(const std::vector<ScorePoint>& points,
                                             const OpenDistanceRules& rules) {
    if (points.empty()) return std::nullopt;
    const std::size_t n = points.size();
    const int legs = std::max(0, rules.turnpoints) + 1;
    const LegValue value{rules.roundLegs};
    const PointTree tree(points, rules.earth);
    LegSolver solver(tree, legs, value);
    const auto topLeg = static_cast<std::size_t>(legs);

    // Without the height rule, and as the bound on every start with it.
    LegTables open;
    solver.solve(kNone, open);
    std::size_t first = 0;
    for (std::size_t s = 1; s < n; ++s) {
        if (open.best[topLeg][s] > open.best[topLeg][first]) first = s;
    }
    const auto lowestFinish = [&](std::size_t s) {
        return static_cast<double>(points[s].altitude) - *rules.maxHeightLoss;
    };
    OpenDistance unlimited = courseFrom(tree, open, first, legs, value);
    if (!rules.maxHeightLoss || points[unlimited.points.back()].altitude >= lowestFinish(first)) {
        return unlimited;
    }

    // With the height rule. A search under the finish height a start needs
    // gives that start's exact best, a valid course for every lower start,
    // and a bound for every higher one; searches go on until no start's
    // bound reaches the best course found.
    //
    // Each search is narrowed to the fixes that can lie on a course worth a
    // goal: a fix is looked at k legs before the finish only when the best k
    // legs from it and the best legs to it from any start (both without the
    // rule) reach the goal. Under the goal the search proves nothing, so
    // the goal starts just under the best without the rule and is lowered
    // until a course reaches it; once one does, it rises to that course.
    const std::size_t reversedFrom = n - 1;
    std::vector<ScorePoint> reversed(points.rbegin(), points.rend());
    const PointTree backTree(reversed, rules.earth);
    LegSolver backSolver(backTree, legs, value);
    const double top = open.best[topLeg][first];
    // Sums in another order may differ in their last bits.
    const double slack = std::fabs(top) * 1e-12 + 1e-9;
    // The legs before a fix matter only where, with the best legs after it,
    // they can reach the lowest goal searched for; the backward tables are
    // made for goals down to `backGoal`, and again for all when a lower goal
    // is needed.
    LegTables back;  // back.best[k][n-1-i]: the best k legs ending at fix i
    double backGoal = kNone;
    const auto solveBack = [&](double goal) {
        backGoal = goal;
        if (goal == kNone) {
            backSolver.solve(kNone, back);
            return;
        }
        std::vector<std::vector<double>> floors(topLeg + 1, std::vector<double>(n));
        for (std::size_t k = 0; k <= topLeg; ++k) {
            for (std::size_t r = 0; r < n; ++r) {
                const double after = open.best[topLeg - k][reversedFrom - r];
                floors[k][r] = after == kNone ? std::numeric_limits<double>::infinity()
                                              : goal - 4 * slack - after;
            }
        }
        backSolver.solve(kNone, back, nullptr, &floors);
    };
    solveBack(top * kBackGoal);
    std::vector<std::vector<char>> alive(topLeg + 1, std::vector<char>(n, 0));
    const auto narrow = [&](double goal, const LegTables* bounds) {
        const LegTables& by = bounds ? *bounds : open;
        for (std::size_t k = 0; k <= topLeg; ++k) {
            for (std::size_t i = 0; i < n; ++i) {
                const double before = back.best[topLeg - k][reversedFrom - i];
                const double after = by.best[k][i];
                alive[k][i] = before != kNone && after != kNone && before + after >= goal - slack;
            }
        }
    };
    const auto finishOf = [&](const LegTables& t, std::size_t s) {
        for (std::size_t k = topLeg; k >= 1; --k) s = t.next[k][s];
        return s;
    };
    double best = kNone;
    std::size_t bestStart = 0;
    LegTables tables;
    LegTables bestTables;
    for (const double fraction : {0.99, 0.97, 0.94, 0.9, 0.8, 0.6, 0.0}) {
        double goal = top * fraction;
        if (best != kNone) goal = std::min(goal, best);
        if (goal < backGoal) solveBack(kNone);
        narrow(goal, nullptr);
        std::vector<double> bound = open.best[topLeg];
        std::vector<bool> done(n, false);
        while (true) {
            // The starts whose bound still reaches the goal and the best.
            std::vector<int> needs;
            for (std::size_t s = 0; s < n; ++s) {
                if (done[s] || bound[s] == kNone || bound[s] < goal - slack) continue;
                if (best != kNone && (bound[s] < best || (bound[s] == best && s > bestStart))) {
                    continue;
                }
                needs.push_back(points[s].altitude);
            }
            if (needs.empty()) break;
            // The lowest finish height any open start needs: the search
            // settles that start, bounds all the others at once and settles
            // those whose course happens to finish high enough for them.
            // Heights only rise from search to search under a goal, so each
            // search's figures bound the next one's and narrow it further.
            const double lowest =
                static_cast<double>(*std::min_element(needs.begin(), needs.end())) -
                *rules.maxHeightLoss;
            solver.solve(lowest, tables, &alive);
            bool improved = false;
            for (std::size_t s = 0; s < n; ++s) {
                const double v = tables.best[topLeg][s];
                const double need = lowestFinish(s);
                // Under the goal a start's figure may be short of its best:
                // it is done with for this goal.
                const bool reached = v != kNone && v >= goal - slack;
                if (need == lowest) {
                    done[s] = true;
                } else if (need > lowest) {
                    if (!reached) {
                        done[s] = true;
                        continue;
                    }
                    bound[s] = std::min(bound[s], v);
                    // A course that happens to finish high enough for this
                    // start is its best: no course under its own finish
                    // height is worth more.
                    if (points[finishOf(tables, s)].altitude < need) continue;
                }
                // A course as good as the bound: that start is settled.
                if (v != kNone && v >= bound[s]) done[s] = true;
                if (v != kNone && (best == kNone || v > best || (v == best && s < bestStart))) {
                    best = v;
                    bestStart = s;
                    improved = true;
                }
            }
            // Only courses worth the best found still matter, and no later
            // search finds more after a fix than this one did.
            if (improved && best > goal) goal = best;
            narrow(goal, &tables);
            if (improved) std::swap(bestTables, tables);
        }
        if (best != kNone && best >= goal - slack) break;
    }
    // A single fix is always a course: start and finish at the same height.
    return courseFrom(tree, bestTables, bestStart, legs, value);
}

// ---- Out and return ----

namespace {

class OutAndReturnSearch {
public:
    OutAndReturnSearch(const PointTree& tree, const OutAndReturnRules& rules)
        : tree_(tree), rules_(rules) {}

    std::optional<OutAndReturn> run() {
        const std::size_t n = tree_.size();
        for (std::size_t a = 0; a < n; ++a) {
            // a the start: the turnpoint lies before the last finish that closes.
            const int low = tree_.point(a).altitude - rules_.maxHeightLoss;
            const auto last = closing(a, a, n - 1, low, std::numeric_limits<int>::max(), false);
            if (last) {
                const auto t = farthest(a, a, *last);
                if (t) {
                    const auto f =
                        closing(a, *t, n - 1, low, std::numeric_limits<int>::max(), true);
                    offer(a, *t, *f);
                }
            }
            // a the finish: the turnpoint lies after the first start that closes.
            const int high = tree_.point(a).altitude + rules_.maxHeightLoss;
            const auto firstStart = closing(a, 0, a, std::numeric_limits<int>::min(), high, true);
            if (firstStart) {
                const auto t = farthest(a, *firstStart, a);
                if (t) offer(*firstStart, *t, a);
            }
        }
        return best_;
    }

private:
    double leg(std::size_t a, std::size_t b) const { return a == b ? 0.0 : tree_.exact(a, b); }

    void offer(std::size_t s, std::size_t t, std::size_t f) {
        OutAndReturn c;
        c.start = s;
        c.turnpoint = t;
        c.finish = f;
        c.outKm = leg(s, t);
        c.backKm = leg(t, f);
        c.closingKm = leg(s, f);
        c.distanceKm = 2 * std::max(c.outKm, c.backKm);
        if (!best_ || c.distanceKm > best_->distanceKm ||
            (c.distanceKm == best_->distanceKm &&
             std::tie(s, t, f) < std::tie(best_->start, best_->turnpoint, best_->finish))) {
            best_ = c;
        }
    }

    // The first (or last) fix of from..to within the closing distance of
    // `centre` and with an altitude in [low, high].
    std::optional<std::size_t> closing(std::size_t centre, std::size_t from, std::size_t to,
                                       int low, int high, bool first) const {
        return closingIn(0, centre, from, to, low, high, first);
    }

    std::optional<std::size_t> closingIn(std::size_t m, std::size_t centre, std::size_t from,
                                         std::size_t to, int low, int high, bool first) const {
        const Node& node = tree_.nodes()[m];
        if (node.last <= from || node.first > to) return std::nullopt;
        if (node.maxAlt < low || node.minAlt > high) return std::nullopt;
        if (tree_.lower(centre, node) > rules_.maxClosingKm) return std::nullopt;
        if (node.left < 0) {
            const std::size_t a = std::max<std::size_t>(node.first, from);
            const std::size_t b = std::min<std::size_t>(node.last - 1, to);
            for (std::size_t k = 0; k <= b - a; ++k) {
                const std::size_t j = first ? a + k : b - k;
                const int alt = tree_.point(j).altitude;
                if (alt < low || alt > high) continue;
                if (tree_.lower(centre, j) > rules_.maxClosingKm) continue;
                if (leg(centre, j) <= rules_.maxClosingKm) return j;
            }
            return std::nullopt;
        }
        const auto l = static_cast<std::size_t>(node.left);
        const auto r = static_cast<std::size_t>(node.right);
        auto found = closingIn(first ? l : r, centre, from, to, low, high, first);
        if (!found) found = closingIn(first ? r : l, centre, from, to, low, high, first);
        return found;
    }

    // The fix of from..to farthest from `centre` (the first of equals), when
    // twice its distance can reach the best course found so far.
    std::optional<std::size_t> farthest(std::size_t centre, std::size_t from, std::size_t to) {
        Far q{centre, from, to, best_ ? best_->distanceKm / 2 : kNone, kNone, 0};
        farIn(q, 0);
        if (q.found == kNone) return std::nullopt;
        return q.at;
    }

    struct Far {
        std::size_t centre, from, to;
        double floor;  // half the best course's distance
        double found;
        std::size_t at;
    };

    void farIn(Far& q, std::size_t m) const {
        const Node& node = tree_.nodes()[m];
        if (node.last <= q.from || node.first > q.to) return;
        const double need = std::max(q.floor, q.found);
        if (tree_.upper(q.centre, node) < need) return;
        if (node.left < 0) {
            const std::size_t a = std::max<std::size_t>(node.first, q.from);
            const std::size_t b = std::min<std::size_t>(node.last - 1, q.to);
            for (std::size_t j = a; j <= b; ++j) {
                if (tree_.upper(q.centre, j) < std::max(q.floor, q.found)) continue;
                const double d = leg(q.centre, j);
                if (d < q.floor) continue;
                if (d > q.found || (d == q.found && j < q.at)) {
                    q.found = d;
                    q.at = j;
                }
            }
            return;
        }
        const auto l = static_cast<std::size_t>(node.left);
        const auto r = static_cast<std::size_t>(node.right);
        const double bl = tree_.upper(q.centre, tree_.nodes()[l]);
        const double br = tree_.upper(q.centre, tree_.nodes()[r]);
        if (bl >= br) {
            farIn(q, l);
            farIn(q, r);
        } else {
            farIn(q, r);
            farIn(q, l);
        }
    }

    const PointTree& tree_;
    const OutAndReturnRules& rules_;
    std::optional<OutAndReturn> best_;
};

}  // namespace

std::optional<OutAndReturn> bestOutAndReturn(const std::vector<ScorePoint>& points,
                                             const OutAndReturnRules& rules) {
    if (points.empty()) return std::nullopt;
    const PointTree tree(points, rules.earth);
    return OutAndReturnSearch(tree, rules).run();
}

}  // namespace vantor
