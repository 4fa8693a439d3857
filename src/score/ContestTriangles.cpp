#include "score/ContestTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>

// Branch and bound over ranges of fixes. The fixes live in a tree of aligned
// blocks (2^level fixes each) with the bounding box of their positions in
// space; a search node picks one block for each vertex. The straight line
// between two boxes bounds every leg between their fixes from both sides,
// on the sphere and on the ellipsoid alike, so a node's best possible
// triangle is known without measuring a single leg. Nodes are refined
// (largest block split first, the most promising child first) until each
// vertex has a handful of fixes; only there are legs measured exactly.

namespace vantor {
namespace {

using Tuple = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, std::size_t>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180;
constexpr double kWgs84A = 6378.137;  // km
constexpr double kWgs84F = 1 / 298.257223563;
constexpr double kWgs84E2 = kWgs84F * (2 - kWgs84F);
// The smallest radius of curvature of the ellipsoid (the meridian at the
// equator). A geodesic curves no tighter than a circle of this radius, so a
// geodesic is no longer than that circle's arc over the same chord.
constexpr double kWgs84MinRadius = kWgs84A * (1 - kWgs84E2);

// Rounding and the last bits of the exact distances: every bound is widened
// by this much.
constexpr double kSlackKm = 1e-5;
constexpr double kRelativeSlack = 1e-9;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

double squared(double v) {
    return v * v;
}

// Positions in space and the exact distances between fixes.
class Geometry {
public:
    Geometry(const std::vector<ScorePoint>& points, EarthModel earth)
        : points_(points), earth_(earth) {
        measured_.reserve(points.size());
        for (const ScorePoint& p : points)
            measured_.push_back(measuredPoint(p.latitude, p.longitude));
        position_.reserve(points.size());
        for (const ScorePoint& p : points) {
            const double phi = p.latitude * kRadians, lambda = p.longitude * kRadians;
            if (earth == EarthModel::Sphere) {
                const double r = kContestSphereRadiusKm;
                position_.push_back({r * std::cos(phi) * std::cos(lambda),
                                     r * std::cos(phi) * std::sin(lambda), r * std::sin(phi)});
            } else {
                const double n = kWgs84A / std::sqrt(1 - kWgs84E2 * squared(std::sin(phi)));
                position_.push_back({n * std::cos(phi) * std::cos(lambda),
                                     n * std::cos(phi) * std::sin(lambda),
                                     n * (1 - kWgs84E2) * std::sin(phi)});
            }
        }
    }

    std::size_t size() const { return points_.size(); }
    const ScorePoint& point(std::size_t i) const { return points_[i]; }
    const Vec3& position(std::size_t i) const { return position_[i]; }
    double exact(std::size_t i, std::size_t j) const {
        return distanceKm(earth_, measured_[i], measured_[j]);
    }
    double chord(std::size_t i, std::size_t j) const {
        const Vec3 &a = position_[i], &b = position_[j];
        return std::sqrt(squared(a.x - b.x) + squared(a.y - b.y) + squared(a.z - b.z));
    }
    // The longest distance over the surface that a chord can span.
    double upperFromChord(double chord) const {
        return chord * stretch(chord) * (1 + kRelativeSlack) + kSlackKm;
    }
    // How much longer than their chords legs with chords up to `chord` can
    // be: the arc of the tightest circle over the chord, 2r asin(x) with
    // x = chord / 2r, and asin(x) <= x + x^3 / (6 (1 - x^2)) as its series
    // shows (no term above x^3 has a coefficient over 1/6).
    double stretch(double chord) const {
        const double r = earth_ == EarthModel::Sphere ? kContestSphereRadiusKm : kWgs84MinRadius;
        const double x = std::min(1.0, chord / (2 * r));
        if (x > 0.5) return std::asin(x) / x;
        return 1 + x * x / (6 * (1 - x * x));
    }
    // The shortest: on the sphere the arc itself (asin(x) >= x + x^3 / 6),
    // on the ellipsoid the chord.
    double lowerFromChord(double chord) const {
        double arc = chord;
        if (earth_ == EarthModel::Sphere) {
            const double x = chord / (2 * kContestSphereRadiusKm);
            arc = chord * (1 + x * x / 6);
        }
        return std::max(0.0, arc * (1 - kRelativeSlack) - kSlackKm);
    }

private:
    const std::vector<ScorePoint>& points_;
    EarthModel earth_;
    std::vector<Vec3> position_;
    std::vector<MeasuredPoint> measured_;  // for the exact distances
};

struct Box {
    Vec3 min, max;
    int minAltitude = 0, maxAltitude = 0;
};

// The squared straight line between the nearest points of two boxes.
double squaredApart(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.min.x - b.max.x, b.min.x - a.max.x});
    const double dy = std::max({0.0, a.min.y - b.max.y, b.min.y - a.max.y});
    const double dz = std::max({0.0, a.min.z - b.max.z, b.min.z - a.max.z});
    return dx * dx + dy * dy + dz * dz;
}

double minChord(const Box& a, const Box& b) {
    return std::sqrt(squaredApart(a, b));
}

double maxChord(const Box& a, const Box& b) {
    const double dx = std::max(a.max.x - b.min.x, b.max.x - a.min.x);
    const double dy = std::max(a.max.y - b.min.y, b.max.y - a.min.y);
    const double dz = std::max(a.max.z - b.min.z, b.max.z - a.min.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A block of 2^level fixes from index << level.
struct Block {
    std::uint32_t level = 0;
    std::uint32_t index = 0;
};

class BlockTree {
public:
    explicit BlockTree(const Geometry& g) : n_(g.size()) {
        std::vector<Box> leaves(n_);
        for (std::size_t i = 0; i < n_; ++i) {
            const int alt = g.point(i).altitude;
            leaves[i] = Box{g.position(i), g.position(i), alt, alt};
        }
        levels_.push_back(std::move(leaves));
        while (levels_.back().size() > 1) {
            const std::vector<Box>& below = levels_.back();
            std::vector<Box> above((below.size() + 1) / 2);
            for (std::size_t i = 0; i < above.size(); ++i) {
                Box b = below[2 * i];
                if (2 * i + 1 < below.size()) {
                    const Box& c = below[2 * i + 1];
                    b.min = {std::min(b.min.x, c.min.x), std::min(b.min.y, c.min.y),
                             std::min(b.min.z, c.min.z)};
                    b.max = {std::max(b.max.x, c.max.x), std::max(b.max.y, c.max.y),
                             std::max(b.max.z, c.max.z)};
                    b.minAltitude = std::min(b.minAltitude, c.minAltitude);
                    b.maxAltitude = std::max(b.maxAltitude, c.maxAltitude);
                }
                above[i] = b;
            }
            levels_.push_back(std::move(above));
        }
    }

    std::uint32_t top() const { return static_cast<std::uint32_t>(levels_.size() - 1); }
    std::size_t count(std::uint32_t level) const { return levels_[level].size(); }
    const Box& box(Block b) const { return levels_[b.level][b.index]; }
    std::size_t first(Block b) const { return std::size_t{b.index} << b.level; }
    std::size_t last(Block b) const {
        return std::min(n_, (std::size_t{b.index} + 1) << b.level) - 1;
    }
    std::array<Block, 2> children(Block b) const {
        return {Block{b.level - 1, 2 * b.index}, Block{b.level - 1, 2 * b.index + 1}};
    }
    bool exists(Block b) const { return b.index < levels_[b.level].size(); }

private:
    std::size_t n_;
    std::vector<std::vector<Box>> levels_;
};

// Bounds of the three legs of a search node, from its boxes.
struct LegBounds {
    std::array<double, 3> lower{}, upper{};
    double perimeter = std::numeric_limits<double>::infinity();  // of the three together

    double sumUpper() const { return std::min(upper[0] + upper[1] + upper[2], perimeter); }
};

struct Node {
    std::array<Block, 3> blocks;
    double priority = 0;
};

// Whether first < second < third can be picked from the three blocks.
bool ordered(const BlockTree& tree, const std::array<Block, 3>& b) {
    const std::size_t t1 = tree.first(b[0]);
    const std::size_t t2 = std::max(tree.first(b[1]), t1 + 1);
    if (t2 > tree.last(b[1])) return false;
    const std::size_t t3 = std::max(tree.first(b[2]), t2 + 1);
    return t3 <= tree.last(b[2]);
}

// The search itself, the same for every rule set. `Rules` gives a node's
// priority (an upper bound of what it can score, or nothing when it cannot
// beat the best so far) and evaluates the fixes of a small node exactly.
constexpr std::uint32_t kLeafLevel = 1;  // blocks of 2 fixes are measured exactly
constexpr std::size_t kTopBlocks = 48;   // blocks per vertex at the start

template <typename Rules>
void branchAndBound(const BlockTree& tree, Rules& rules) {
    std::uint32_t level = 0;
    while (tree.count(level) > kTopBlocks) ++level;
    std::vector<Node> stack;
    const auto count = static_cast<std::uint32_t>(tree.count(level));
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t j = i; j < count; ++j) {
            for (std::uint32_t k = j; k < count; ++k) {
                Node node{{Block{level, i}, Block{level, j}, Block{level, k}}, 0};
                if (!ordered(tree, node.blocks)) continue;
                if (const auto p = rules.priority(node.blocks)) {
                    node.priority = *p;
                    stack.push_back(node);
                }
            }
        }
    }
    // The most promising last, where the stack is popped.
    auto byPriority = [](const Node& a, const Node& b) { return a.priority < b.priority; };
    std::sort(stack.begin(), stack.end(), byPriority);
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        if (!rules.worth(node.priority)) continue;  // the best has moved on
        std::size_t split = 0;
        for (std::size_t v = 1; v < 3; ++v) {
            if (node.blocks[v].level > node.blocks[split].level) split = v;
        }
        if (node.blocks[split].level <= kLeafLevel) {
            rules.evaluate(node.blocks);
            continue;
        }
        const std::size_t before = stack.size();
        for (const Block child : tree.children(node.blocks[split])) {
            if (!tree.exists(child)) continue;
            Node next = node;
            next.blocks[split] = child;
            if (!ordered(tree, next.blocks)) continue;
            if (const auto p = rules.priority(next.blocks)) {
                next.priority = *p;
                stack.push_back(next);
            }
        }
        std::sort(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end(), byPriority);
    }
}

// The farthest point of a box from v.
double maxChord(const Vec3& v, const Box& b) {
    const double dx = std::max(std::fabs(v.x - b.min.x), std::fabs(v.x - b.max.x));
    const double dy = std::max(std::fabs(v.y - b.min.y), std::fabs(v.y - b.max.y));
    const double dz = std::max(std::fabs(v.z - b.min.z), std::fabs(v.z - b.max.z));
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The longest path from box `to` through `via` to box `back`, over the
// straight lines: convex in the point of `via`, so its largest value lies at
// a corner of `via`. Far tighter than the two legs bounded apart when `via`
// stretches along the way (a long glide out and back).
double longestThrough(const Box& to, const Box& via, const Box& back) {
    double longest = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 v{(corner & 1) ? via.max.x : via.min.x, (corner & 2) ? via.max.y : via.min.y,
                     (corner & 4) ? via.max.z : via.min.z};
        longest = std::max(longest, maxChord(v, to) + maxChord(v, back));
    }
    return longest;
}

LegBounds legBounds(const Geometry& g, const BlockTree& tree, const std::array<Block, 3>& b) {
    LegBounds legs;
    for (std::size_t k = 0; k < 3; ++k) {
        const Box& from = tree.box(b[k]);
        const Box& to = tree.box(b[(k + 1) % 3]);
        legs.lower[k] = g.lowerFromChord(minChord(from, to));
        legs.upper[k] = g.upperFromChord(maxChord(from, to));
    }
    return legs;
}

// The perimeter over the straight lines through the corners of the largest
// box, stretched as much as the longest leg can be (the stretch grows with
// the length). Dearer than legBounds, so only for nodes it did not rule out.
double perimeterBound(const Geometry& g, const BlockTree& tree, const std::array<Block, 3>& b) {
    std::array<double, 3> chord{}, size{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Box& box = tree.box(b[k]);
        chord[k] = maxChord(box, tree.box(b[(k + 1) % 3]));
        size[k] = maxChord(box, box);
    }
    const std::size_t via =
        static_cast<std::size_t>(std::max_element(size.begin(), size.end()) - size.begin());
    const double perimeter = std::min(
        chord[0] + chord[1] + chord[2],
        longestThrough(tree.box(b[(via + 2) % 3]), tree.box(b[via]), tree.box(b[(via + 1) % 3])) +
            chord[(via + 1) % 3]);
    const double longest = std::max({chord[0], chord[1], chord[2]});
    return perimeter * g.stretch(longest) * (1 + kRelativeSlack) + 3 * kSlackKm;
}

// Whether legs between `lower` and `upper` can make a triangle whose
// shortest leg is at least `shortest` % of the whole and whose longest at
// most `longest` %: each leg must be able to reach its share of the other
// two, and not exceed it.
bool shapePossible(const LegBounds& legs, double shortest, double longest) {
    for (std::size_t k = 0; k < 3; ++k) {
        const double othersLower = legs.lower[(k + 1) % 3] + legs.lower[(k + 2) % 3];
        const double othersUpper = legs.upper[(k + 1) % 3] + legs.upper[(k + 2) % 3];
        if ((100 - shortest) * legs.upper[k] * (1 + kRelativeSlack) < shortest * othersLower) {
            return false;
        }
        if ((100 - longest) * legs.lower[k] > longest * othersUpper * (1 + kRelativeSlack)) {
            return false;
        }
    }
    return true;
}

// The longest an FAI triangle can be with legs within `legs`, or nothing
// when no FAI triangle fits them: the shortest leg at least 28 % of the
// whole, from `large` km on at least 25 % with the longest at most 45 %.
std::optional<double> faiUpperBound(const LegBounds& legs, std::optional<double> large) {
    const auto& upper = legs.upper;
    const double sum = legs.sumUpper();
    const double shortest = std::min({upper[0], upper[1], upper[2]});
    std::optional<double> bound;
    const double lowerSum = legs.lower[0] + legs.lower[1] + legs.lower[2];
    if ((!large || lowerSum < *large) && shapePossible(legs, 28, 44)) {
        bound = std::min(sum, shortest * 100 / 28);
        if (large) bound = std::min(*bound, *large);
    }
    if (large && shapePossible(legs, 25, 45)) {
        const double big = std::min(sum, shortest * 4);
        if (big >= *large) bound = std::max(bound.value_or(big), big);
    }
    if (bound) *bound = *bound * (1 + kRelativeSlack) + kSlackKm;
    return bound;
}

// Pairwise distances of the fixes of a small node, measured on first use.
class LeafDistances {
public:
    explicit LeafDistances(const Geometry& g) : g_(g) {}
    void reset(const std::array<std::size_t, 3>& first) {
        first_ = first;
        km_.fill(-1);
    }
    // Leg k runs from vertex k to vertex k + 1 (the third leg back to the first).
    double leg(std::size_t k, std::size_t from, std::size_t to) {
        const std::size_t a = from - first_[k], b = to - first_[(k + 1) % 3];
        double& slot = km_[(k * kSize + a) * kSize + b];
        if (slot < 0) slot = g_.exact(from, to);
        return slot;
    }
    static constexpr std::size_t kSize = std::size_t{1} << kLeafLevel;

private:
    const Geometry& g_;
    std::array<std::size_t, 3> first_{};
    std::array<double, 3 * kSize * kSize> km_{};
};

// OLC and WeGlide: the start and finish close within a distance and a
// height loss. lastFinish_[t] is the latest finish any start at or before t
// closes with, so a triangle from t1 to t3 closes exactly when
// lastFinish_[t1] >= t3.
class ClosedFaiSearch {
public:
    ClosedFaiSearch(const Geometry& g, const BlockTree& tree, const FaiTriangleRules& rules)
        : g_(g), tree_(tree), rules_(rules), leaf_(g) {
        const std::size_t n = g.size();
        lastFinish_.assign(n, -1);
        std::int64_t reach = -1;
        for (std::size_t s = 0; s < n; ++s) {
            const std::size_t from = std::max<std::size_t>(s, static_cast<std::size_t>(reach + 1));
            if (from < n) {
                if (const auto f = finish(s, from, n - 1, true)) {
                    reach = static_cast<std::int64_t>(*f);
                }
            }
            lastFinish_[s] = reach;
        }
    }

    bool worth(double priority) const { return !best_ || priority >= best_->distanceKm; }

    std::optional<double> priority(const std::array<Block, 3>& b) const {
        if (lastFinish_[tree_.last(b[0])] < static_cast<std::int64_t>(tree_.first(b[2]))) {
            return std::nullopt;
        }
        LegBounds legs = legBounds(g_, tree_, b);
        auto bound = faiUpperBound(legs, rules_.largeThresholdKm);
        if (!bound || (best_ && *bound < best_->distanceKm)) return std::nullopt;
        legs.perimeter = perimeterBound(g_, tree_, b);
        bound = faiUpperBound(legs, rules_.largeThresholdKm);
        if (!bound || (best_ && *bound < best_->distanceKm)) return std::nullopt;
        return bound;
    }

    void evaluate(const std::array<Block, 3>& b) {
        leaf_.reset({tree_.first(b[0]), tree_.first(b[1]), tree_.first(b[2])});
        for (std::size_t t1 = tree_.first(b[0]); t1 <= tree_.last(b[0]); ++t1) {
            const std::int64_t reach = lastFinish_[t1];
            for (std::size_t t2 = std::max(t1 + 1, tree_.first(b[1])); t2 <= tree_.last(b[1]);
                 ++t2) {
                for (std::size_t t3 = std::max(t2 + 1, tree_.first(b[2]));
                     t3 <= tree_.last(b[2]) && static_cast<std::int64_t>(t3) <= reach; ++t3) {
                    consider(t1, t2, t3);
                }
            }
        }
    }

    const std::optional<ClosedTriangle>& best() const { return best_; }

private:
    bool closes(std::size_t s, std::size_t f) const {
        return g_.point(s).altitude - g_.point(f).altitude <= rules_.maxHeightLoss &&
               g_.exact(s, f) <= rules_.maxClosingKm;
    }

    // The latest (or earliest) finish in [from, to] that closes with start s.
    std::optional<std::size_t> finish(std::size_t s, std::size_t from, std::size_t to,
                                      bool latest) const {
        const Box at{g_.position(s), g_.position(s), 0, 0};
        const int lowest = g_.point(s).altitude - rules_.maxHeightLoss;
        std::vector<Block> pending{Block{tree_.top(), 0}};
        while (!pending.empty()) {
            const Block b = pending.back();
            pending.pop_back();
            if (tree_.last(b) < from || tree_.first(b) > to) continue;
            const Box& box = tree_.box(b);
            if (box.maxAltitude < lowest) continue;
            if (g_.lowerFromChord(minChord(at, box)) > rules_.maxClosingKm) continue;
            if (b.level == 0) {
                if (closes(s, tree_.first(b))) return tree_.first(b);
                continue;
            }
            auto c = tree_.children(b);
            if (latest) std::swap(c[0], c[1]);
            // Popped first: the later child when the latest is wanted.
            if (tree_.exists(c[1])) pending.push_back(c[1]);
            if (tree_.exists(c[0])) pending.push_back(c[0]);
        }
        return std::nullopt;
    }

    void consider(std::size_t t1, std::size_t t2, std::size_t t3) {
        const double l1 = leaf_.leg(0, t1, t2), l2 = leaf_.leg(1, t2, t3),
                     l3 = leaf_.leg(2, t3, t1);
        const double sum = l1 + l2 + l3;
        // Three fixes at one place make no triangle.
        if (sum <= 0 || (best_ && sum < best_->distanceKm)) return;
        if (!faiTriangle(l1, l2, l3, rules_.largeThresholdKm)) return;
        // The earliest start that closes at or after t3, and its earliest finish.
        const auto start =
            static_cast<std::size_t>(std::lower_bound(lastFinish_.begin(), lastFinish_.end(),
                                                      static_cast<std::int64_t>(t3)) -
                                     lastFinish_.begin());
        const std::size_t end = *finish(start, t3, g_.size() - 1, false);
        const Tuple tuple{start, t1, t2, t3, end};
        if (best_ && sum == best_->distanceKm && !(tuple < bestTuple_)) return;
        best_ = ClosedTriangle{start, {t1, t2, t3}, end, {l1, l2, l3}, sum, g_.exact(start, end)};
        bestTuple_ = tuple;
    }

    const Geometry& g_;
    const BlockTree& tree_;
    const FaiTriangleRules& rules_;
    LeafDistances leaf_;
    std::vector<std::int64_t> lastFinish_;
    std::optional<ClosedTriangle> best_;
    Tuple bestTuple_;
};

// XContest: the gap is the closest start-finish pair around the triangle,
// rounded and taken off. gapLower_ holds, for blocks A <= B of a coarse level,
// a lower bound of the closest pair with the start at or before the end of A
// and the finish at or after the start of B; exact closest pairs are found
// by a search over pairs of blocks and kept.
class XcontestSearch {
public:
    XcontestSearch(const Geometry& g, const BlockTree& tree) : g_(g), tree_(tree), leaf_(g) {
        gapLevel_ = 0;
        while (tree.count(gapLevel_) > kGapBlocks) ++gapLevel_;
        const std::size_t m = tree.count(gapLevel_);
        gapLower_.assign(m * m, 0);
        for (std::size_t a = 0; a < m; ++a) {
            for (std::size_t b = m; b-- > a;) {
                const Block ba{gapLevel_, static_cast<std::uint32_t>(a)};
                const Block bb{gapLevel_, static_cast<std::uint32_t>(b)};
                double v = g.lowerFromChord(minChord(tree.box(ba), tree.box(bb)));
                if (a > 0) v = std::min(v, gapLower_[(a - 1) * m + b]);
                if (b + 1 < m) v = std::min(v, gapLower_[a * m + b + 1]);
                gapLower_[a * m + b] = v;
            }
        }
    }

    bool worth(double priority) const {
        for (const auto& b : best_) {
            if (!b || priority >= b->points) return true;
        }
        return false;
    }

    std::optional<double> priority(const std::array<Block, 3>& b) {
        LegBounds legs = rounded(legBounds(g_, tree_, b));
        const std::size_t t1 = tree_.last(b[0]), t3 = tree_.first(b[2]);
        auto result = bound(legs, gapLower(t1, t3));
        if (!result) return result;
        legs.perimeter = perimeterBound(g_, tree_, b) + 0.015 + kSlackKm;
        result = bound(legs, gapLower(t1, t3));
        // The exact gap at the node's corner (the latest first vertex, the
        // earliest third) bounds every triangle of the node: worth finding
        // for small nodes, and where the coarse bound cannot tell the first
        // and third vertices apart (a few minutes of flight).
        const bool small = b[0].level <= kExactGapLevel && b[2].level <= kExactGapLevel;
        const bool near = t3 - t1 <= (std::size_t{8} << gapLevel_);
        if (!result || !(small || near)) return result;
        const auto fai = faiUpperBound(legs, std::nullopt);
        const double limit = gapLimit(legs.sumUpper() * (1 + kRelativeSlack), fai);
        const auto gap = limit < 0 ? std::nullopt : closest(t1, t3, limit + 0.005);
        if (!gap) return std::nullopt;
        return bound(legs, gap->km);
    }

    void evaluate(const std::array<Block, 3>& b) {
        leaf_.reset({tree_.first(b[0]), tree_.first(b[1]), tree_.first(b[2])});
        for (std::size_t t1 = tree_.first(b[0]); t1 <= tree_.last(b[0]); ++t1) {
            for (std::size_t t2 = std::max(t1 + 1, tree_.first(b[1])); t2 <= tree_.last(b[1]);
                 ++t2) {
                for (std::size_t t3 = std::max(t2 + 1, tree_.first(b[2])); t3 <= tree_.last(b[2]);
                     ++t3) {
                    consider(t1, t2, t3);
                }
            }
        }
    }

    const std::array<std::optional<XcontestTriangle>, 4>& best() const { return best_; }

private:
    static constexpr std::size_t kGapBlocks = 1024;
    static constexpr std::uint32_t kExactGapLevel = 2;
    static constexpr std::size_t kKnownGapsKept = 1 << 19;  // some 40 MB at most
    static constexpr std::array<double, 4> kMultiplier{1.2, 1.4, 1.4, 1.6};
    static constexpr std::array<double, 4> kClosing{0.20, 0.05, 0.20, 0.05};
    static constexpr std::array<bool, 4> kFai{false, false, true, true};

    struct Pair {
        double km = 0;
        std::size_t s = 0, f = 0;
        bool operator<(const Pair& o) const {
            return std::tie(km, s, f) < std::tie(o.km, o.s, o.f);
        }
    };
    struct KnownGap {
        Pair pair;
        bool found = false;  // otherwise no pair lies within pair.km
    };

    double gapLower(std::size_t t1, std::size_t t3) const {
        const std::size_t m = tree_.count(gapLevel_);
        return gapLower_[(t1 >> gapLevel_) * m + (t3 >> gapLevel_)];
    }

    // Bounds of the legs once rounded to the hundredth: rounding keeps the
    // order.
    static LegBounds rounded(LegBounds legs) {
        for (std::size_t k = 0; k < 3; ++k) {
            legs.lower[k] = round2(legs.lower[k]);
            legs.upper[k] = round2(legs.upper[k]);
        }
        legs.perimeter += 0.015 + kSlackKm;
        return legs;
    }

    // The highest score any type could reach with rounded legs within
    // `legs` and a gap no shorter than `gapKm`; nothing when no type can
    // beat its best.
    std::optional<double> bound(const LegBounds& legs, double gapKm) const {
        const double gap = round2(gapKm);
        const double sum = legs.sumUpper() * (1 + kRelativeSlack);
        const auto fai = faiUpperBound(legs, std::nullopt);
        std::optional<double> result;
        for (std::size_t k = 0; k < 4; ++k) {
            if (kFai[k] && !fai) continue;
            const double d = kFai[k] ? *fai : sum;
            if (gap > round2(kClosing[k] * d)) continue;
            const double score = round2((d - gap) * kMultiplier[k]);
            if (best_[k] && score < best_[k]->points) continue;
            result = std::max(result.value_or(score), score);
        }
        return result;
    }

    // The longest gap any type could use on triangles of at most `sum` (FAI
    // ones of at most `faiSum`) and still beat its best; below zero when
    // none can.
    double gapLimit(double sum, std::optional<double> faiSum) const {
        double limit = -1;
        for (std::size_t k = 0; k < 4; ++k) {
            if (kFai[k] && !faiSum) continue;
            const double d = kFai[k] ? *faiSum : sum;
            double allowed = round2(kClosing[k] * d);
            if (best_[k]) allowed = std::min(allowed, d - best_[k]->points / kMultiplier[k] + 0.01);
            limit = std::max(limit, allowed);
        }
        return limit;
    }

    void remember(std::uint64_t key, const KnownGap& gap) {
        if (known_.size() >= kKnownGapsKept) known_.clear();  // a cache, not a record
        known_[key] = gap;
    }

    // The closest pair with the start at or before t1 and the finish at or
    // after t3, of equal distances the smallest (start, finish); nothing
    // when none lies within limitKm.
    std::optional<Pair> closest(std::size_t t1, std::size_t t3, double limitKm) {
        const std::uint64_t key = static_cast<std::uint64_t>(t1) * g_.size() + t3;
        if (const auto it = known_.find(key); it != known_.end()) {
            const KnownGap& k = it->second;
            if (k.found) return k.pair.km <= limitKm ? std::optional<Pair>(k.pair) : std::nullopt;
            if (limitKm <= k.pair.km) return std::nullopt;
        }
        // A wider corner (first vertex later, third earlier) has no farther
        // closest pair; when its pair also fits this corner, it is this
        // corner's too.
        for (std::size_t bits = 1; bits <= 6; ++bits) {
            const std::size_t mask = (std::size_t{1} << bits) - 1;
            const std::size_t w1 = std::min(t1 | mask, g_.size() - 1), w3 = t3 & ~mask;
            if (w1 >= w3) break;
            const auto it = known_.find(static_cast<std::uint64_t>(w1) * g_.size() + w3);
            if (it == known_.end() || !it->second.found) continue;
            const Pair p = it->second.pair;
            if (p.s > t1 || p.f < t3) continue;
            remember(key, KnownGap{p, true});
            return p.km <= limitKm ? std::optional<Pair>(p) : std::nullopt;
        }
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        // The first and third vertices themselves are a pair: no closer one
        // lies beyond their distance.
        Pair best{std::min(limitKm, g_.upperFromChord(g_.chord(t1, t3))), kNone, kNone};
        // Pairs of blocks whose boxes lie farther apart (squared straight
        // line) than a pair can and still be the closest are passed over.
        auto farthest = [&] { return squared((best.km + kSlackKm) / (1 - kRelativeSlack)); };
        double reach = farthest();
        struct Pending {
            Block a, b;
            double apart;  // squared straight line between the boxes
        };
        const Block root{tree_.top(), 0};
        std::vector<Pending> pending{{root, root, 0}};
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            if (next.apart > reach) continue;
            const Block a = next.a, b = next.b;
            if (a.level == 0 && b.level == 0) {
                const Pair p{g_.exact(tree_.first(a), tree_.first(b)), tree_.first(a),
                             tree_.first(b)};
                if (p < best || (p.km == best.km && best.s == kNone)) {
                    best = p;
                    reach = farthest();
                }
                continue;
            }
            // Split the larger block; the nearer pair of boxes is searched first.
            std::array<Pending, 2> split;
            if (a.level >= b.level) {
                const auto c = tree_.children(a);
                split = {Pending{c[0], b, 0}, Pending{c[1], b, 0}};
            } else {
                const auto c = tree_.children(b);
                split = {Pending{a, c[0], 0}, Pending{a, c[1], 0}};
            }
            std::size_t count = 0;
            for (Pending& q : split) {
                if (!tree_.exists(q.a) || !tree_.exists(q.b)) continue;
                if (tree_.first(q.a) > t1 || tree_.last(q.b) < t3) continue;
                q.apart = squaredApart(tree_.box(q.a), tree_.box(q.b));
                if (q.apart <= reach) split[count++] = q;
            }
            if (count == 2 && split[0].apart < split[1].apart) std::swap(split[0], split[1]);
            for (std::size_t i = 0; i < count; ++i) pending.push_back(split[i]);
        }
        const bool found = best.s != kNone;
        remember(key, KnownGap{best, found});
        return found ? std::optional<Pair>(best) : std::nullopt;
    }

    void consider(std::size_t t1, std::size_t t2, std::size_t t3) {
        const double gapFloor = gapLower(t1, t3);
        // The legs bounded by the straight lines between the fixes: most
        // round to the same hundredth at both ends, and need no geodesic.
        LegBounds reach;
        const std::array<std::size_t, 3> t{t1, t2, t3};
        for (std::size_t k = 0; k < 3; ++k) {
            const double chord = g_.chord(t[k], t[(k + 1) % 3]);
            reach.lower[k] = g_.lowerFromChord(chord);
            reach.upper[k] = g_.upperFromChord(chord);
        }
        const LegBounds bounds = rounded(reach);
        if (!bound(bounds, gapFloor)) return;
        std::array<double, 3> legs{};
        for (std::size_t k = 0; k < 3; ++k) {
            legs[k] = bounds.lower[k] == bounds.upper[k]
                          ? bounds.upper[k]
                          : round2(leaf_.leg(k, t[k], t[(k + 1) % 3]));
        }
        const double sum = legs[0] + legs[1] + legs[2];
        if (sum <= 0) return;  // three fixes at one place make no triangle
        const bool fai = faiTriangle(legs[0], legs[1], legs[2], std::nullopt);
        const double limit = gapLimit(sum, fai ? std::optional<double>(sum) : std::nullopt);
        if (limit < 0 || limit + 0.005 < gapFloor) return;
        const auto gap = closest(t1, t3, limit + 0.005);
        if (!gap) return;
        const double g = round2(gap->km);
        const Tuple tuple{gap->s, t1, t2, t3, gap->f};
        for (std::size_t k = 0; k < 4; ++k) {
            if (kFai[k] && !fai) continue;
            if (g > round2(kClosing[k] * sum)) continue;
            const double score = round2((sum - g) * kMultiplier[k]);
            auto& b = best_[k];
            if (b && (score < b->points || (score == b->points && !(tuple < bestTuple_[k])))) {
                continue;
            }
            b = XcontestTriangle{static_cast<XcontestTriangleType>(k),
                                 gap->s,
                                 {t1, t2, t3},
                                 gap->f,
                                 legs,
                                 g,
                                 sum - g,
                                 kMultiplier[k],
                                 score};
            bestTuple_[k] = tuple;
        }
    }

    const Geometry& g_;
    const BlockTree& tree_;
    LeafDistances leaf_;
    std::uint32_t gapLevel_ = 0;
    std::vector<double> gapLower_;
    std::unordered_map<std::uint64_t, KnownGap> known_;
    std::array<std::optional<XcontestTriangle>, 4> best_;
    std::array<Tuple, 4> bestTuple_;
};

}  // namespace

std::optional<ClosedTriangle> bestFaiTriangle(const std::vector<ScorePoint>& points,
                                              const FaiTriangleRules& rules) {
    if (points.size() < 3) return std::nullopt;
    const Geometry g(points, rules.earth);
    const BlockTree tree(g);
    ClosedFaiSearch search(g, tree, rules);
    branchAndBound(tree, search);
    return search.best();
}

}  // namespace vantor

namespace vantor {

std::array<std::optional<XcontestTriangle>, 4> bestXcontestTriangles(
    const std::vector<ScorePoint>& points) {
    if (points.size() < 3) return {};
    const Geometry g(points, EarthModel::Wgs84);
    const BlockTree tree(g);
    XcontestSearch search(g, tree);
    branchAndBound(tree, search);
    return search.best();
}

}  // namespace vantor
