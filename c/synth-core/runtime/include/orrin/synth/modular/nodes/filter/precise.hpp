// The binary64 forms of the `state_variable_filter` and `ladder_filter`
// nodes: binary64 controls, signals and key tracking throughout.
#pragma once

#include "orrin/filter/ladder/core.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"

namespace orrin::synth {

inline constexpr std::size_t kLadderNodeOutputs = 8;

struct NativeSvfNodeState {
    KeyTracking64 tracking;
    filter::SvfDesign64 design;
    GainCache input_gain;
    GainCache output_gain;

    explicit NativeSvfNodeState(float rate) noexcept : design(filter::SvfDesign64::create(rate)) {}
    void clear() noexcept { design.ic1eq = design.ic2eq = 0.0; }
};

struct NativeLadderNodeState {
    KeyTracking64 tracking;
    filter::LadderDesign ladder;
    LadderMode response = LadderMode::Lowpass;  // the row the slope tap blends
    GainCache output_gain;

    NativeLadderNodeState(float rate, LadderMode mode) noexcept : ladder(rate), response(mode) {}
};

}  // namespace orrin::synth
