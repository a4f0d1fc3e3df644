/*
 * Wraps the slew law as a node with float and double port versions. Each step adds the rise and
 * fall offset inputs to their rows, updates the controls, advances the law by one sample and
 * writes the value with its movement flags. The step and note functions work on the same law
 * state, whose controls are float in both versions.
 */
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"

namespace orrin::synth {

namespace {

// Input ports: target, reset, bypass, hold, rise_offset, fall_offset.
constexpr std::size_t kTarget = 0, kReset = 1, kBypass = 2, kHold = 3, kRiseOffset = 4, kFallOffset = 5;
// Parameter rows.
constexpr std::size_t kRise = 0, kFall = 1, kResetValue = 2, kGain = 4, kOffset = 5;

template <class T>
void write_outputs(std::span<T> out, T value, T change, T gain, T offset) noexcept {
    // Gain and offset shape the first output alone. The flags come from the sign of the raw
    // change, so a negative gain does not swap rising and falling, and a jump caused by reset
    // raises them too.
    out[0] = gain * value + offset;
    out[1] = value;
    out[2] = change > T(0) ? T(1) : T(0);
    out[3] = change < T(0) ? T(1) : T(0);
    out[4] = change != T(0) ? T(1) : T(0);
}

}  // namespace

SlewNodeState slew_node_new(SlewLawMode mode, Parameters p, float rate) noexcept {
    return {SlewState::create(mode, {p[kRise], p[kFall], p[kResetValue]}, rate)};
}

SlewNodeState slew_node_new(SlewLawMode mode, WideParameters p, float rate) noexcept {
    return {SlewState::create(
        mode, {static_cast<float>(p[kRise]), static_cast<float>(p[kFall]), static_cast<float>(p[kResetValue])}, rate)};
}

void slew_note_reset(SlewNodeState& state, float rise, float fall, float reset_value) noexcept {
    slew_set_controls(state.law, {rise, fall, reset_value});
    // Takes the sanitised reset value, not the raw argument, so the controls must be set first.
    state.law.value = state.law.reset_control;
    state.law.residue = 0.0;
    // With the latch cleared, a reset input that is still high counts as a new edge on the next
    // step.
    state.law.reset_high = false;
}

void slew_note_start(SlewNodeState& state, float reset_value) noexcept {
    // Rise and fall keep their current controls, including offsets added by the last step.
    slew_note_reset(state, state.law.rise_control, state.law.fall_control, reset_value);
}

void slew_node_step(SlewNodeState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    // Offsets are added before sanitising, so in Rates mode a rise of 10 with an offset of -30
    // becomes 0.
    slew_set_controls(state.law, {p[kRise] + in[kRiseOffset], p[kFall] + in[kFallOffset], p[kResetValue]});
    const SlewStep32 s =
        slew_step_binary32(state.law, in[kTarget], in[kReset] >= 0.5f, in[kHold] >= 0.5f, in[kBypass] >= 0.5f);
    write_outputs<float>(out, s.value, s.change, p[kGain], p[kOffset]);
}

void slew_node_step(SlewNodeState& state, WideInputs in, WideParameters p, WideOutputs out, float) noexcept {
    slew_set_controls(state.law, {static_cast<float>(p[kRise] + in[kRiseOffset]),
                                  static_cast<float>(p[kFall] + in[kFallOffset]), static_cast<float>(p[kResetValue])});
    const SlewStep s = slew_step(state.law, in[kTarget], in[kReset] >= 0.5, in[kHold] >= 0.5, in[kBypass] >= 0.5);
    write_outputs<double>(out, s.value, s.change, p[kGain], p[kOffset]);
}

}  // namespace orrin::synth
