// Moment trees: per waveform frame, the Bernstein moments of aligned
// power-of-two blocks of cells (8 cells up to the whole frame), computed in
// advance so that a run of whole cells swept within one output sample costs a
// few re-based blocks instead of one moment computation per cell.
//
// Built once at preparation time on the general heap; immutable afterwards
// and read without locks by the rendering threads. Queries allocate nothing.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orrin::dsp {

// The tree shape of one source, from the preparation's storage plan.
struct MomentTreePlan {
    std::uint64_t source_id = 0;
    std::uint64_t frame_count = 0;
    std::uint64_t frame_length = 0;     // cells in every frame of the source
    std::uint64_t nodes_per_frame = 0;  // must be 2 * (cells / 8) - 1
    std::uint64_t cells_per_frame = 0;  // equal to frame_length
};

// One frame: its cells, 8 coefficients each, cell after cell.
using MomentTreeFrame = std::span<const CellCoefficients>;

// A prepared source as the tree builder sees it.
struct MomentTreeSource {
    std::uint64_t id = 0;
    std::span<const MomentTreeFrame> frames;
};

struct MomentBlock {
    std::optional<std::size_t> node;  // heap index of the block, when one fits
    std::size_t cells = 0;            // block size f (meaningful with a node)
};

class MomentTree {
public:
    MomentTree(std::vector<BernsteinMoments> nodes, std::uint64_t cells, double value_bound,
               double slope_bound) noexcept;

    // Heap order: node 0 is the whole frame, node p has children 2p + 1 and
    // 2p + 2; the block of f cells starting at cell a is node N/f + a/f - 1.
    std::span<const BernsteinMoments> nodes() const noexcept { return nodes_; }
    const BernsteinMoments& node(std::size_t index) const noexcept;
    std::uint64_t node_count() const noexcept { return nodes_.size(); }
    std::uint64_t cells() const noexcept { return cells_; }
    // Upper bounds of |P| and |P'| over the frame's cells (+inf when unknown).
    double value_bound() const noexcept { return value_bound_; }
    double slope_bound() const noexcept { return slope_bound_; }

    // The largest aligned block starting at `start` that passes neither
    // `count` nor the end of the frame. Without a node, `cells` is `count`
    // (fewer than 8 wanted), `start mod 8` (unaligned start) or 0 (past the end).
    MomentBlock block(std::size_t start, std::size_t count) const noexcept;

    // Moments against the basis of the sample interval of a block swept from
    // sample time t0 to t1 (from its last cell to its first when reversed).
    static std::optional<BernsteinMoments> span_moments(const BernsteinMoments& node, bool reversed, RoundedInterval t0,
                                                        RoundedInterval t1) noexcept;

private:
    std::vector<BernsteinMoments> nodes_;
    std::uint64_t cells_ = 0;
    double value_bound_ = 0.0;
    double slope_bound_ = 0.0;
};

// Value and slope bounds of a frame's cells (both +inf for a non-finite
// coefficient or an empty frame).
struct FrameBounds {
    double value = 0.0;
    double slope = 0.0;
};
FrameBounds frame_bounds(MomentTreeFrame frame) noexcept;

// For each source in plan order, its frames' trees in frame order. Absent when
// the plans do not match the sources or a moment cannot be certified.
std::optional<std::vector<std::vector<MomentTree>>> build_moment_trees(std::span<const MomentTreePlan> plans,
                                                                       std::span<const MomentTreeSource> sources);

}  // namespace orrin::dsp
