// The stereo tremolo and auto-pan: per-frame gains from one shaped LFO.
#pragma once

#include <span>

#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {

// The tremolo gain at phase `y` in [0, 1): between 1 and 1 - depth.
float stereo_motion_gain(const StereoMotionState& state, double y) noexcept;
StereoFrame stereo_motion_process(StereoMotionState& state, StereoFrame in, double tempo_bpm) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

// The controls are stored as they arrive; the state is always at rest.
template <>
struct StudioOps<StudioKind::StereoMotion> {
    using State = StereoMotionState;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept;
    static StereoFrame process(State& state, StereoFrame in, double tempo_bpm) noexcept {
        return stereo_motion_process(state, in, tempo_bpm);
    }
    static void reset(State& state) noexcept { state.phase = 0.0; }
    static bool at_rest(const State&, std::span<const ControlSlot>) noexcept { return true; }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
