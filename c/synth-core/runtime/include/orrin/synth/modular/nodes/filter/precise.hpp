// The binary64 forms of the `state_variable_filter` and `ladder_filter`
// nodes: binary64 controls, signals and key tracking throughout.
#pragma once

#include <span>

#include "orrin/filter/ladder/core.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"

namespace orrin::synth {

inline constexpr std::size_t kLadderNodeOutputs = 8;

// The ladder node's outputs in port order, each × gain: the slope tap, LP1..LP4,
// HP4, BP12 and BP24 of one response (binary32 or binary64).
template <class Response, class T>
void write_ladder_outputs(const Response& r, T tap, T gain, std::span<T> out) noexcept {
    const auto& lp = r.rows[filter::kLadderLowPassRow];
    const T values[kLadderNodeOutputs] = {
        tap,
        lp[0],
        lp[1],
        lp[2],
        lp[3],
        r.rows[filter::kLadderHighPassRow][3],
        r.rows[filter::kLadderBandPassRow][0],
        r.rows[filter::kLadderBandPassRow][1],
    };
    const std::size_t n = out.size() < kLadderNodeOutputs ? out.size() : kLadderNodeOutputs;
    for (std::size_t i = 0; i < n; ++i) out[i] = values[i] * gain;
}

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
