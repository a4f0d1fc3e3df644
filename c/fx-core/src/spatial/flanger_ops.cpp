/*
 * Runs a stereo flanger one frame at a time: a sine swings each channel's read point around a base
 * delay, and a damped tap is fed back into that channel's line. Construction stores the controls
 * and the values derived from them, update refreshes the derived ones that changed, and process
 * reads both. The channels share one oscillator phase, the right one offset through a stored sine
 * and cosine. Reset clears the signal and the phase but keeps controls and derived values.
 */
#include "spatial/flanger_ops.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::fx {
namespace {

using studio::advance_phase;
using studio::one_pole_damping;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

enum Control : std::size_t { Rate, BaseDelay, Depth, Feedback, Damping, StereoPhase, InvertWet, Mix };

void set_stereo_phase(FlangerState& state, double degrees) noexcept {
    const double radians = degrees * (std::numbers::pi / 180.0);
    state.phase_sin = math::sin(radians);
    state.phase_cos = math::cos(radians);
}

// One channel's wet sample; the line takes the input plus the damped feedback.
float flanger_channel(HistoryBuffer& line, float& feedback_state, const FlangerState& state, double delay,
                      float input) noexcept {
    // Both reads precede the push, so they measure the delay from the same write position. The
    // output takes the interpolated read, the feedback the linear one.
    const float wet = history_read_interpolated(line, delay);
    const float tap = history_read_linear(line, delay);
    feedback_state = flush_subnormal(feedback_state + (tap - feedback_state) * state.damping_coefficient);
    line.push(flush_subnormal(static_cast<float>(feedback_state * state.controls[Feedback] + input)));
    // 0 gives a factor of 1 and 1 gives -1. The sign is applied after the push, so it never enters
    // the feedback.
    return static_cast<float>(wet * (1.0 - 2.0 * state.controls[InvertWet]));
}

}  // namespace

FlangerState* flanger_new(const StorageShape& shape, std::span<const double> values) {
    auto* state = new FlangerState{spatial::HistoryPair::planned(shape, StudioKind::Flanger)};
    state->sample_rate = spatial::planned_line_rate(shape);
    std::copy_n(values.begin(), state->controls.size(), state->controls.begin());
    set_stereo_phase(*state, state->controls[StereoPhase]);
    state->damping_coefficient = one_pole_damping(state->controls[Damping], state->sample_rate);
    return state;
}

StereoFrame flanger_process(FlangerState& state, StereoFrame in) noexcept {
    const double rate = state.sample_rate;
    // Milliseconds to samples: 5 ms at 48000 Hz is 240, which limits the depth to 238.
    const double base = state.controls[BaseDelay] * rate * 0.001;
    // fmin takes a NaN depth to the bound: the shortest delay stays at 2 samples.
    const double depth = std::fmin(state.controls[Depth] * rate * 0.001, base - 2.0);
    const double phase = state.lfo_phase;
    state.lfo_phase = advance_phase(phase, state.controls[Rate] / rate);
    double s = 0.0, c = 0.0;
    math::sincos(kTwoPi * phase, s, c);
    // sin(a + b) from the stored offset, sparing a second sine call; at 90 degrees it reduces to
    // c.
    const double lfo_right = c * state.phase_sin + s * state.phase_cos;
    const float wet_left =
        flanger_channel(state.lines.left, state.feedback_states[0], state, base + depth * s, in.left);
    const float wet_right =
        flanger_channel(state.lines.right, state.feedback_states[1], state, base + depth * lfo_right, in.right);
    const double mix = state.controls[Mix];
    // Tested only after both channels have run, so the lines stay current for when the mix rises
    // again.
    if (mix == 0.0) return in;
    return {static_cast<float>(in.left * (1.0 - mix) + wet_left * mix),
            static_cast<float>(in.right * (1.0 - mix) + wet_right * mix)};
}

namespace detail {

void StudioOps<StudioKind::Flanger>::update(State& state, std::span<const double> values) noexcept {
    if (values[Damping] != state.controls[Damping]) {
        state.damping_coefficient = one_pole_damping(values[Damping], state.sample_rate);
    }
    if (values[StereoPhase] != state.controls[StereoPhase]) set_stereo_phase(state, values[StereoPhase]);
    // The copy comes last because the tests above compare against the old controls.
    std::copy_n(values.begin(), state.controls.size(), state.controls.begin());
}

void StudioOps<StudioKind::Flanger>::reset(State& state) noexcept {
    state.lines.clear();
    state.feedback_states = {0.0f, 0.0f};
    state.lfo_phase = 0.0;
}

bool StudioOps<StudioKind::Flanger>::at_rest(const State& state, std::span<const ControlSlot>) noexcept {
    return state.lines.silent() && states_silent({state.feedback_states});
}

}  // namespace detail
}  // namespace orrin::fx
