// The `state_variable_filter` node in its binary32-signal form: all seven
// responses of a binary64 state-variable filter with input and output gain.
#pragma once

#include "orrin/synth/modular/nodes/filter/svf.hpp"

namespace orrin::synth {

inline constexpr std::size_t kSvfNodeOutputs = 7;

struct SvfNodeState {
    KeyTracking tracking;
    filter::SvfDesign64 design;
    GainCache input_gain;
    GainCache output_gain;

    explicit SvfNodeState(float rate) noexcept : design(filter::SvfDesign64::create(rate)) {}
    void clear() noexcept { design.ic1eq = design.ic2eq = 0.0; }
};

}  // namespace orrin::synth
