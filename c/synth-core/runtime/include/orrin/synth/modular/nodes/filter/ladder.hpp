// The binary32 `ladder_filter` node: key-tracked cutoff, the four-stage
// ladder of the filter core and its eight response taps, scaled by the
// output gain. 2^(st/12) and 10^(dB/20) are redone only when their input
// changes bit for bit.
#pragma once

#include <cstdint>

#include "orrin/filter/ladder/core.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"

namespace orrin::synth {

struct LadderNodeState {
    KeyTracking tracking;  // last pitch offset and its ratio
    filter::LadderDesign ladder;
    LadderMode response = LadderMode::Lowpass;  // the row the slope tap blends
    std::uint32_t gain_db_bits = 0x7fc00000u;   // a NaN: the first frame computes
    float gain_factor = 1.0f;

    LadderNodeState(float rate, LadderMode mode) noexcept : ladder(rate), response(mode) {}
};

}  // namespace orrin::synth
