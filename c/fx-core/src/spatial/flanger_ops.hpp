// The flanger: a short modulated delay per channel with low-passed feedback.
#pragma once

#include <array>
#include <span>

#include "orrin/fx/graph/studio.hpp"
#include "spatial/modulation_shared.hpp"

namespace orrin::fx {

struct FlangerState {
    spatial::HistoryPair lines;  // 20 ms each
    double sample_rate = 0.0;
    std::array<float, 2> feedback_states{};
    double lfo_phase = 0.0;  // cycles
    double phase_sin = 0.0;  // of the right channel's modulation phase
    double phase_cos = 1.0;
    // lfo_rate_hz, base_delay_ms, mod_depth_ms, feedback, damping_hz, stereo_phase, invert_wet, mix
    std::array<double, 8> controls{};
    float damping_coefficient = 1.0f;
};

// Allocates its lines; `values` are the eight controls.
FlangerState* flanger_new(const StorageShape& shape, std::span<const double> values);
StereoFrame flanger_process(FlangerState& state, StereoFrame in) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::Flanger> {
    using State = FlangerState;

    static State* construct(const StorageShape& shape, std::span<const double> values) {
        return flanger_new(shape, values);
    }
    // Coefficients are recomputed only for the controls that changed.
    static void update(State& state, std::span<const double> values) noexcept;
    static StereoFrame process(State& state, StereoFrame in, double) noexcept { return flanger_process(state, in); }
    static void reset(State& state) noexcept;
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept;
    static bool matches(const State& state, const StorageShape& shape) noexcept {
        return state.lines.matches(shape, StudioKind::Flanger, state.sample_rate);
    }
    static dsp::StorageSize allocation(const State& state) noexcept { return state.lines.allocation(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
