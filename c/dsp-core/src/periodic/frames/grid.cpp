/*
 * Looks up one periodic table in a grid of frames and passes range queries on to it; an index past
 * the end stops with a message instead of returning.
 */
#include "orrin/dsp/periodic/frames/grid.hpp"

#include <fmt/format.h>

#include "orrin/base/assert.hpp"

namespace orrin::dsp {

const PeriodicTable& FrameGrid::frame(std::size_t index) const noexcept {
    if (index >= frames_.size()) [[unlikely]] {
        orrin::stop(fmt::format("frame index {} out of range for a grid of {} frames", index, frames_.size()));
    }
    return frames_[index];
}

ValueRange FrameGrid::range_or(std::size_t index, double lo, double hi, double default_lower,
                               double default_upper) const noexcept {
    // The defaults stand in when range_over_phase has no answer, as for a span over more than one
    // cycle boundary.
    return frame(index).range_over_phase(lo, hi).value_or(ValueRange{default_lower, default_upper});
}

ValueRange FrameGrid::cycle_range(std::size_t index) const noexcept { return frame(index).cycle_range(); }

}  // namespace orrin::dsp
