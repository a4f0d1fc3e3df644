/*
 * Builds a binary tree of Bernstein moments over each frame of polynomial cells, so that a long
 * run of cells can be served by a few nodes. Each leaf covers eight cells and each parent joins
 * its two children, with the root first in a flat array. block picks a node for a run of cells,
 * and span_moments places a node's moments on its part of a sample interval. Building fails as a
 * whole when a plan and its source disagree or moments are not finite.
 */
#include "orrin/dsp/periodic/moment_tree/tree.hpp"

#include "orrin/base/assert.hpp"
#include "periodic/upward.hpp"

#include <fmt/format.h>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace orrin::dsp {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

[[noreturn]] void stop_node_index(std::size_t index, std::size_t count) noexcept {
    stop(fmt::format("moment tree node index {} out of range (node count {})", index, count));
}

bool is_exactly(RoundedInterval x, double v) noexcept { return x.lower == v && x.upper == v; }

RoundedInterval clamp01(RoundedInterval x) noexcept { return interval_clamp(x, 0.0, 1.0); }

// Moments of eight consecutive cells on their block's unit interval.
std::optional<BernsteinMoments> leaf_moments(std::span<const CellCoefficients> cells,
                                             const MomentMatrix& matrix) noexcept {
    BernsteinMoments level[8];
    for (std::size_t i = 0; i < 8; ++i) {
        const auto m = cell_moments(cells[i], matrix);
        if (!m) {
            return std::nullopt;
        }
        level[i] = *m;
    }
    for (std::size_t width = 8; width > 1; width /= 2) {
        for (std::size_t i = 0; i < width / 2; ++i) {
            const auto merged = merge_halves(level[2 * i], level[2 * i + 1]);
            if (!merged) {
                return std::nullopt;
            }
            // Merging in place works because entry i is written after entries 2i and 2i + 1 are
            // read, and later pairs lie further on.
            level[i] = *merged;
        }
    }
    return level[0];
}

std::optional<MomentTree> build_tree(MomentTreeFrame frame, const MomentTreePlan& plan) {
    const FrameBounds bounds = frame_bounds(frame);
    const std::size_t n = frame.size();
    // A power of two of at least 8 gives a full tree: 64 cells make 8 leaves at nodes 7 to 14 and
    // 7 parents at 0 to 6.
    if (n != plan.cells_per_frame || n < 8 || !std::has_single_bit(n)) {
        return std::nullopt;
    }
    const MomentMatrix matrix = MomentMatrix::build();
    const std::size_t count = plan.nodes_per_frame;
    std::vector<BernsteinMoments> nodes(count);
    const auto at = [&nodes, count](std::size_t index) -> BernsteinMoments& {
        // The node count comes from the plan, not from n, so a plan with too few nodes stops here.
        if (index >= count) [[unlikely]] {
            stop_node_index(index, count);
        }
        return nodes[index];
    };
    const std::size_t leaves = n / 8;
    for (std::size_t g = 0; g < leaves; ++g) {
        const auto leaf = leaf_moments(frame.subspan(8 * g, 8), matrix);
        if (!leaf) {
            return std::nullopt;
        }
        at(leaves - 1 + g) = *leaf;
    }
    // Runs backwards so that both children are complete before their parent; with a single leaf
    // there is nothing to merge.
    for (std::size_t p = leaves - 1; p-- > 0;) {
        const auto merged = merge_halves(at(2 * p + 1), at(2 * p + 2));
        if (!merged) {
            return std::nullopt;
        }
        at(p) = *merged;
    }
    return MomentTree(std::move(nodes), n, bounds.value, bounds.slope);
}

}  // namespace

FrameBounds frame_bounds(MomentTreeFrame frame) noexcept {
    if (frame.empty()) {
        return {kInf, kInf};
    }
    FrameBounds bounds;
    for (const CellCoefficients& cell : frame) {
        // On [0, 1] the magnitude of a cell is at most the sum of |c[k]|, and that of its
        // derivative at most the sum of k|c[k]|: coefficients 1, -2, 3 give 6 and 8. Sums round
        // upward so that they stay bounds.
        double value = 0.0;
        double slope = 0.0;
        for (std::size_t k = 0; k < 8; ++k) {
            if (!std::isfinite(cell[k])) {
                return {kInf, kInf};
            }
            const double magnitude = std::fabs(cell[k]);
            // Terms add exactly into an empty sum, then with one step up each.
            value = upward::add(value, magnitude);
            if (k > 0) {
                slope = upward::add(slope, upward::mul(static_cast<double>(k), magnitude));
            }
        }
        bounds.value = std::max(bounds.value, value);
        bounds.slope = std::max(bounds.slope, slope);
    }
    return bounds;
}

MomentTree::MomentTree(std::vector<BernsteinMoments> nodes, std::uint64_t cells, double value_bound,
                       double slope_bound) noexcept
    : nodes_(std::move(nodes)), cells_(cells), value_bound_(value_bound), slope_bound_(slope_bound) {}

const BernsteinMoments& MomentTree::node(std::size_t index) const noexcept {
    if (index >= nodes_.size()) [[unlikely]] {
        stop_node_index(index, nodes_.size());
    }
    return nodes_[index];
}

MomentBlock MomentTree::block(std::size_t start, std::size_t count) const noexcept {
    if (count < 8) {
        return {std::nullopt, count};
    }
    if (start % 8 != 0) {
        return {std::nullopt, start % 8};
    }
    if (start >= cells_) {
        return {std::nullopt, 0};
    }
    // Halved, so f <= lim means that a node of 2f cells still fits in both the run and the frame.
    const std::size_t lim = std::min<std::uint64_t>(count, cells_ - start) / 2;
    std::size_t f = 8;
    while (f <= lim && start % (2 * f) == 0) {
        f *= 2;
    }
    // The level whose nodes span f cells starts at cells_ / f - 1. With 64 cells, start 16 and
    // count 40, f grows to 16 and the index is 4 + 1 - 1 = 4, the node over cells 16 to 31.
    const std::size_t index = cells_ / f + start / f - 1;
    if (index >= nodes_.size()) [[unlikely]] {
        stop_node_index(index, nodes_.size());
    }
    return {index, f};
}

std::optional<BernsteinMoments> MomentTree::span_moments(const BernsteinMoments& node, bool reversed,
                                                         RoundedInterval t0, RoundedInterval t1) noexcept {
    const BernsteinMoments mu = reversed ? node.reversed() : node;
    // t0 and t1 are the block's ends within the sample interval, each known only to within an
    // interval. Ends that overlap pass; the order is refused only when t0 surely lies after t1.
    if (!t0.has_finite_ends() || !t1.has_finite_ends() || t0.lower < 0.0 || t0.upper > 1.0 || t1.lower < 0.0 ||
        t1.upper > 1.0 || t0.lower > t1.upper) {
        return std::nullopt;
    }
    if (t0.lower == t0.upper && t0.upper == t1.lower && t1.lower == t1.upper) {
        return BernsteinMoments::zero();
    }
    if (t0.is_exactly_zero() && is_exactly(t1, 1.0)) {
        return finite_moments(mu);
    }

    const RoundedInterval one = RoundedInterval::point(1.0);
    RoundedInterval delta;
    RoundedInterval omega = one;
    bool form_a_only = false;
    if (t0.is_exactly_zero()) {
        delta = t1;
    } else {
        delta = clamp01(is_exactly(t1, 1.0) ? interval_sub(one, t0) : interval_sub(t1, t0));
        if (is_exactly(t0, 1.0)) {
            form_a_only = true;
        } else {
            omega = clamp01(interval_sub(one, t0));
            // Once omega may reach zero, dividing by it is ruled out and only the form that
            // divides by t1 is left.
            form_a_only = omega.lower <= 0.0;
        }
    }

    // Unless the form is already forced, divide by whichever of t1 and 1 - t0 has the larger lower
    // end. A block on [0.25, 0.5] has 0.5 against 0.75 and takes the second form with tau = 1/3;
    // one on [0.5, 0.75] takes the first with tau = 2/3.
    bool form_a;
    if (form_a_only) {
        if (!(t1.lower > 0.0)) {
            return std::nullopt;
        }
        form_a = true;
    } else if (omega.lower >= t1.lower) {
        form_a = false;
    } else {
        form_a = t1.lower > 0.0;
    }

    std::optional<BernsteinMoments> y;
    if (form_a) {
        // The block fills [t0/t1, 1] of [0, t1], which fills [0, t1] of the sample.
        const RoundedInterval tau = clamp01(interval_div(t0, t1));
        const auto x = rebase_right(mu, tau);
        if (!x) {
            return std::nullopt;
        }
        y = rebase_left(*x, t1);
    } else {
        // The block fills [0, delta/(1 - t0)] of [t0, 1], which fills [t0, 1] of the sample.
        const RoundedInterval tau = clamp01(interval_div(delta, omega));
        const auto x = rebase_left(mu, tau);
        if (!x) {
            return std::nullopt;
        }
        y = rebase_right(*x, t0);
    }
    if (!y) {
        return std::nullopt;
    }
    // Both rebasings keep averages over the block; its width delta turns them into integrals over
    // its share of the sample interval.
    return finite_moments(scale_moments(*y, delta));
}

std::optional<std::vector<std::vector<MomentTree>>> build_moment_trees(std::span<const MomentTreePlan> plans,
                                                                       std::span<const MomentTreeSource> sources) {
    if (plans.size() != sources.size()) {
        return std::nullopt;
    }
    // All pairs are checked before any tree is built, so a mismatch in the last source costs no
    // work on the first.
    for (std::size_t s = 0; s < plans.size(); ++s) {
        const MomentTreePlan& plan = plans[s];
        const MomentTreeSource& source = sources[s];
        if (plan.source_id != source.id || plan.frame_count != source.frames.size()) {
            return std::nullopt;
        }
        for (const MomentTreeFrame& frame : source.frames) {
            if (frame.size() != plan.frame_length) {
                return std::nullopt;
            }
        }
    }
    std::vector<std::vector<MomentTree>> out;
    out.reserve(plans.size());
    for (std::size_t s = 0; s < plans.size(); ++s) {
        std::vector<MomentTree> trees;
        trees.reserve(sources[s].frames.size());
        for (const MomentTreeFrame& frame : sources[s].frames) {
            auto tree = build_tree(frame, plans[s]);
            if (!tree) {
                return std::nullopt;
            }
            trees.push_back(std::move(*tree));
        }
        out.push_back(std::move(trees));
    }
    return out;
}

}  // namespace orrin::dsp
