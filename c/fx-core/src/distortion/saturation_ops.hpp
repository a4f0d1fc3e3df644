// The saturation as studio sub-kind 9: one state record (its oversamplers'
// taps live in it).
#pragma once

#include <span>

#include "orrin/fx/distortion/saturation.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx::detail {

// Left undefined, so using a kind without a specialisation fails to compile.
template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::Saturation> {
    using State = Saturation;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    // Recomputes only the coefficients whose controls changed; delay lines and filter states carry
    // on, so the sound is not restarted.
    static void update(State& state, std::span<const double> values) noexcept { saturation_update(state, values); }
    static StereoFrame process(State& state, StereoFrame frame, double) noexcept {
        return saturation_process(state, frame);
    }
    // Both spans must have equal length; frames advance the same state as process, in stretches of
    // at most kSaturationStretch.
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        saturation_process_run(state, in, out);
    }
    // Clears the signal history but keeps controls and coefficients, so no update is needed
    // afterwards.
    static void reset(State& state) noexcept { saturation_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept { return saturation_at_rest(state); }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return {sizeof(State), 1}; }
};

}  // namespace orrin::fx::detail
