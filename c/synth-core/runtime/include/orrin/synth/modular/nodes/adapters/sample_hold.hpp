// The SampleHoldBank node's frame adapter: per-lane parameters become the
// capture engine's lane settings, inputs become its request (an unconnected
// lane clock follows the common clock), and the lanes' results fill the
// outputs. Connection flags are read once, at construction.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

struct SampleHoldBankState {
    HoldBankLanes<float> engine;  // lane loop count max(n, 1)
    std::uint8_t lane_count = 0;  // n
    std::array<HoldLaneSettings, kHoldLanes> lane_settings{};
    std::array<bool, kHoldLanes> lane_clock_connected{};
    std::array<bool, kHoldLanes> lane_reset_connected{};
    bool reset_connected = false;
    std::array<HoldLaneInput<float>, kHoldLanes> lane_inputs{};  // per-frame request, kept to avoid a large stack frame

    // n lanes (at most 32); `connected` holds one flag per input port. n = 0
    // runs one lane with default settings and needs 2 input entries.
    static SampleHoldBankState create(std::size_t lanes, std::span<const bool> connected);
};

// Voice reset, and a note start whose "Reset hold bank on note" row is high:
// every lane reloads its reset value on the next frame.
void sample_hold_bank_clear(SampleHoldBankState& state) noexcept;
void sample_hold_bank_note_start(SampleHoldBankState& state, Parameters p) noexcept;

}  // namespace orrin::synth
