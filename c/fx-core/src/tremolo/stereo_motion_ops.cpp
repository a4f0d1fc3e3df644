/*
 * Turns one running phase into a left and a right gain for each frame: in mode 0 a tremolo whose
 * right side reads the wave at an offset, otherwise a pan that trades level between the sides.
 * Construction fixes the rate and mode and fills the controls through the same update that later
 * changes them. Processing reads those controls directly and moves only the phase.
 */
#include "tremolo/stereo_motion_ops.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "orrin/base/assert.hpp"
#include "spatial/modulation_shared.hpp"
#include "tremolo/tremolo_wave.hpp"

namespace orrin::fx {
namespace {

// Positions in the control array; update copies by position, so this order must match the incoming
// values.
enum Control : std::size_t { Rate, Depth, Shape, Symmetry, PhaseOrPan, Mix, CycleBeats };

double shaped(const StereoMotionState& state, double y) noexcept {
    return tremolo::warped_cosine(y, state.controls[Symmetry], state.controls[Shape]);
}

}  // namespace

float stereo_motion_gain(const StereoMotionState& state, double y) noexcept {
    return static_cast<float>(1.0 + (shaped(state, y) - 1.0) * state.controls[Depth] * 0.5);
}

StereoFrame stereo_motion_process(StereoMotionState& state, StereoFrame in, double tempo_bpm) noexcept {
    const std::array<double, 7>& c = state.controls;
    // A non-zero beat count overrides Rate: 120 bpm over 2 beats gives 1 Hz, held within 0.02 to
    // 30 Hz.
    const double hz = c[CycleBeats] != 0.0 ? std::min(30.0, std::max(0.02, tempo_bpm / 60.0 / c[CycleBeats])) : c[Rate];
    const double phase = state.phase;
    state.phase = studio::advance_phase(phase, hz / state.sample_rate);
    float left_gain = 1.0f;
    float right_gain = 1.0f;
    if (state.mode == 0) {
        left_gain = stereo_motion_gain(state, phase);
        // The offset is in degrees: 90 at phase 0.9 gives 1.15, and taking off the floor brings it
        // back to 0.15, as the wave expects a phase below 1.
        const double right = phase + c[PhaseOrPan] / 360.0;
        right_gain = stereo_motion_gain(state, right - std::floor(right));
    } else {
        // The clamp keeps both square roots real. The squared gains sum to 2: the centre leaves
        // both sides at 1, and u = 1 gives 0 and about 1.414.
        const double u = std::clamp(c[PhaseOrPan] + c[Depth] * shaped(state, phase), -1.0, 1.0);
        left_gain = static_cast<float>(std::sqrt(1.0 - u));
        right_gain = static_cast<float>(std::sqrt(1.0 + u));
    }
    const auto m = static_cast<float>(c[Mix]);
    // Returned only after the phase has moved, so the LFO keeps running while the mix is 0.
    if (m == 0.0f) return in;
    return {in.left * (1.0f - m) + left_gain * in.left * m, right_gain * in.right * m + (1.0f - m) * in.right};
}

namespace detail {

StereoMotionState* StudioOps<StudioKind::StereoMotion>::construct(const StorageShape& shape,
                                                                  std::span<const double> values) {
    const auto* rate = std::get_if<RateShape>(&shape);
    check(rate != nullptr, kPlannedLayoutMessage);
    auto* state = new StereoMotionState{0.0, {}, rate->sample_rate, rate->mode};
    update(*state, values);
    return state;
}

// Reads as many values as there are controls without a length check, so the span must hold at
// least seven. The phase is left alone.
void StudioOps<StudioKind::StereoMotion>::update(State& state, std::span<const double> values) noexcept {
    std::copy_n(values.begin(), state.controls.size(), state.controls.begin());
}

bool StudioOps<StudioKind::StereoMotion>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::StereoMotion, state.mode, state.sample_rate);
}

}  // namespace detail
}  // namespace orrin::fx
