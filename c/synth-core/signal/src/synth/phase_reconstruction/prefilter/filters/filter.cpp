/*
 * Applies the prefilter to a block of dense cell moments, once on midpoints and once on intervals.
 * Each output is a sum over delays and moments, where early outputs reach back into a ring of rows
 * from the previous block. delayed_sequence lays ring and block out as one run per moment, so a
 * delay is just a shifted window. prefilter_step computes the values, then calls prefilter_bounds
 * for the enclosures, and returns both updated histories in its result.
 */
#include "orrin/synth/phase_reconstruction/prefilter/filters/filter.hpp"

#include <cmath>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

// The history's position is its oldest slot. With 8 taps and position 3, index 0 at delay 1 reads
// slot (3 + 0 + 8 - 1) % 8 = 2, the newest row. The delay must not exceed the tap count, or the
// unsigned difference could wrap.
RoundedInterval bound_frame_read(const BoundHistory& history, DenseBlock block, std::size_t delay, std::size_t moment,
                                 std::size_t index) noexcept {
    if (index < delay)
        return history.slots[(history.position + index + kPrefilterTaps - delay) % kPrefilterTaps][moment];
    check(index - delay < block.size(), "dense interval inside the block");
    return block[index - delay].enclosures[moment];
}

namespace {

constexpr std::size_t kBefore = kPrefilterTaps - 1;

template <class T>
using DelayedSequence = std::array<std::array<T, kBefore + kBlockCells>, kCellMoments>;

// Moment j of each dense interval from seven before the block to its last, in
// order (bound_frame_read's values for the enclosures): the history's slots,
// then the block's rows. The column of delay c is the window that starts c
// places before the block.
template <class T>
DelayedSequence<T> delayed_sequence(const std::array<std::array<T, kCellMoments>, kPrefilterTaps>& slots,
                                    std::uint64_t position, DenseBlock block,
                                    std::array<T, kCellMoments> CellMoments::*row) noexcept {
    DelayedSequence<T> sequence;
    for (std::size_t j = 0; j < kCellMoments; ++j) {
        for (std::size_t i = 0; i < kBefore; ++i) {
            // The oldest slot is left out, as the longest delay reaches only kBefore rows back.
            // With 8 taps and position 3 this reads slots 4, 5, 6, 7, 0, 1, 2.
            sequence[j][i] = slots[(position + kPrefilterTaps - kBefore + i) % kPrefilterTaps][j];
        }
        for (std::size_t t = 0; t < kBlockCells; ++t) sequence[j][kBefore + t] = (block[t].*row)[j];
    }
    return sequence;
}

}  // namespace

std::expected<PrefilterBounds, std::uint64_t> prefilter_bounds(const BoundHistory& history, const PrefilterLaw& law,
                                                               DenseBlock block) noexcept {
    PrefilterBounds out;
    out.enclosures.fill(RoundedInterval::zero());
    const DelayedSequence<RoundedInterval> sequence =
        delayed_sequence(history.slots, history.position, block, &CellMoments::enclosures);
    for (std::size_t c = 0; c < kPrefilterTaps; ++c) {
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            // Exact zero weights would only widen the sums.
            if (law.bound[c][j].is_exactly_zero()) continue;
            // Delay 0 starts at the block's first row; the longest delay starts at the front of
            // the sequence.
            const std::span<const RoundedInterval> column(sequence[j].data() + (kBefore - c), kBlockCells);
            dsp::accumulate_scaled_intervals(law.wide, column, out.enclosures, law.bound[c][j]);
        }
    }
    // The inputs are tested as well as the sums, because a skipped zero weight would hide a
    // non-finite moment that then enters the history. The error is the first interval affected.
    for (std::size_t t = 0; t < kBlockCells; ++t) {
        bool finite = out.enclosures[t].has_finite_ends();
        for (const RoundedInterval& e : block[t].enclosures) finite = finite && e.has_finite_ends();
        if (!finite) return std::unexpected(t);
    }
    // The last rows are stored with the oldest at the unchanged position. prefilter_step instead
    // advances its position once per cell, so the two agree for the next block only if kBlockCells
    // is a multiple of kPrefilterTaps.
    out.history.position = history.position;
    for (std::size_t k = 0; k < kPrefilterTaps; ++k) {
        out.history.slots[(history.position + k) % kPrefilterTaps] = block[kBlockCells - kPrefilterTaps + k].enclosures;
    }
    return out;
}

std::expected<PrefilterOutput, PrefilterFailure> prefilter_step(const PrefilterLaw& law, const PointHistory& points,
                                                                DenseBlock block, const BoundHistory& bounds) noexcept {
    PrefilterOutput out;
    // The update works on a copy, so the caller's history is untouched when a later check fails.
    out.points = points;
    PointHistory& h = out.points;
    // Every interval's sum takes its terms in the order delay by delay, moment
    // by moment, the intervals side by side (each its own sum).
    const DelayedSequence<double> sequence = delayed_sequence(h.slots, h.position, block, &CellMoments::midpoints);
    out.values.fill(0.0);
    for (std::size_t c = 0; c < kPrefilterTaps; ++c) {
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            const double w = law.point[c][j];
            const double* x = sequence[j].data() + (kBefore - c);
            // Zero weights are not skipped here: zero times infinity is NaN, which the finiteness
            // test below catches.
            for (std::size_t t = 0; t < kBlockCells; ++t) out.values[t] += w * x[t];
        }
    }
    for (std::size_t t = 0; t < kBlockCells; ++t) {
        if (!std::isfinite(out.values[t])) {
            return std::unexpected(PrefilterFailure{PrefilterFailure::Kind::NonfiniteValue, t});
        }
        h.slots[h.position % kPrefilterTaps] = block[t].midpoints;
        h.position = (h.position + 1) % kPrefilterTaps;
    }
    // Compared with the incoming position, since the one in the copy has already advanced.
    // Differing positions would pair values with enclosures of other rows.
    if (bounds.position != points.position) {
        return std::unexpected(PrefilterFailure{PrefilterFailure::Kind::Bound, 0});
    }
    auto b = prefilter_bounds(bounds, law, block);
    if (!b) return std::unexpected(PrefilterFailure{PrefilterFailure::Kind::Bound, b.error()});
    out.enclosures = b->enclosures;
    out.bounds = b->history;
    return out;
}

// Any kind but NonfiniteValue prints as Prefilter, for example "Prefilter { interval_index: 5 }".
std::string PrefilterFailure::message() const {
    return fmt::format("{} {{ interval_index: {} }}", kind_ == Kind::NonfiniteValue ? "NonfiniteValue" : "Prefilter",
                       interval_index_);
}

}  // namespace orrin::synth
