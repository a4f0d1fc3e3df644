/*
 * Routes one of several signals to the output, with the chosen stage moved by a clock, a reset or
 * an address. The settings come from the parameters, step() updates SwitchState and packs its
 * result into a SwitchStep, and write_outputs turns that into the selected signal, status values
 * and one flag per stage. Settings must be refreshed before the step, as switch_node_step does,
 * for a parameter change to count in that step. The logic sits in templates, to which the float
 * and double overloads forward.
 */
#include "orrin/synth/modular/nodes/adapters/switch.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {

namespace {

template <class T>
SwitchControls read_settings(std::span<const T> p) noexcept {
    orrin::check(p.size() > kSwitchHysteresis, "sequential switch parameter slot");
    // Directions other than 1 and 2 fall back to 0, the forward order, so a stored 9 runs
    // forwards.
    const std::uint8_t d = saturating_byte(p[kSwitchDirection]);
    return SwitchControls::sanitize(static_cast<float>(p[kSwitchThreshold]), static_cast<float>(p[kSwitchHysteresis]),
                                    saturating_byte(p[kSwitchLength]), saturating_byte(p[kSwitchResetStage]),
                                    d == 1 || d == 2 ? d : 0);
}

// Limits the reset stage to the stages in use: reset stage 6 with 4 stages gives 3. count must be
// at least 1, since 0 would turn the limit into 255.
std::uint8_t reset_stage_of(const SwitchControls& s, std::uint8_t count) noexcept {
    return std::min<std::uint8_t>(static_cast<std::uint8_t>(count - 1), s.reset_stage);
}

// Connections are left alone, as they describe wiring and not note state. Clearing the latches
// means that a clock still held high counts as a rising edge on the next step.
template <class T>
void note_reset(SwitchState& state, std::span<const T> parameters) noexcept {
    state.settings = read_settings(parameters);
    state.count = std::max<std::uint8_t>(state.settings.active_stages, 1);
    state.direction = state.settings.direction;
    state.stage = reset_stage_of(state.settings, state.count);
    state.ascending = true;
    state.clock_high = state.reset_high = false;
}

// Schmitt trigger; answers a rising edge. An unconnected or non-finite input is low.
template <class T>
bool schmitt(bool& high, bool connected, T value, float lo, float hi) noexcept {
    // Dropping the latch here lets the next valid high value fire again.
    if (!connected || !std::isfinite(value)) {
        high = false;
        return false;
    }
    // Between lo and hi the latch keeps its state: with threshold 0.5 and hysteresis 0.2 it rises
    // at 0.6 and falls below 0.4, so small wobbles around 0.5 give no extra edges.
    if (high) {
        if (value < T(lo)) high = false;
        return false;
    }
    if (value >= T(hi)) {
        high = true;
        return true;
    }
    return false;
}

// The stage goes in bits 24 to 31, wrapped in bit 16, changed in bit 8 and active in bit 0. Stage
// 3, active and changed, packs to 0x03000101.
SwitchStep pack(std::uint8_t stage, bool active, bool changed, bool wrapped) noexcept {
    return {static_cast<std::uint32_t>(stage) << 24 | std::uint32_t(wrapped) << 16 | std::uint32_t(changed) << 8 |
            std::uint32_t(active)};
}

template <class T>
SwitchStep step(SwitchState& s, const SwitchInputs<T>& in) noexcept {
    const float half = s.settings.hysteresis / 2.0f;
    const float lo = s.settings.threshold - half;
    const float hi = s.settings.threshold + half;
    // At least 1, because the count is a divisor below.
    const std::uint8_t count = std::max<std::uint8_t>(s.settings.active_stages, 1);
    s.count = count;
    const std::uint8_t previous = s.stage;
    // If the count shrank, the stage folds back into range: stage 6 with 4 stages becomes 2.
    // previous keeps the unfolded value, so the fold is reported as a change.
    s.stage = static_cast<std::uint8_t>(previous % count);
    s.direction = s.settings.direction;

    // Both triggers run before any return, so their latches follow the inputs while the switch is
    // disabled or addressed. A clock edge that arrives then is used up and does not advance the
    // stage later.
    const bool clock_edge = schmitt(s.clock_high, s.connections.clock, in.clock, lo, hi);
    const bool reset_edge = schmitt(s.reset_high, s.connections.reset, in.reset, lo, hi);
    // Reset works even when disabled, and it overrides the address and a clock edge in the same
    // step.
    if (reset_edge) {
        s.stage = reset_stage_of(s.settings, count);
        s.ascending = true;
        return pack(s.stage, in.enable, previous != s.stage, false);
    }
    if (!in.enable) return pack(s.stage, false, previous != s.stage, false);
    // A connected address replaces clocked stepping. With 4 stages, 1.4 gives 1, 1.5 gives 2 and 9
    // stops at 3. The clamp to 0..255 must precede the cast, which is undefined for values that do
    // not fit.
    if (s.connections.address) {
        const T a = std::isfinite(in.address) ? in.address : T(0);
        const T rounded = std::clamp(std::round(a), T(0), T(255));
        s.stage = std::min<std::uint8_t>(static_cast<std::uint8_t>(count - 1), static_cast<std::uint8_t>(rounded));
        return pack(s.stage, true, previous != s.stage, false);
    }
    if (!clock_edge) return pack(s.stage, true, previous != s.stage, false);

    bool wrapped = false;
    switch (s.direction) {
        // Backwards: with 4 stages, 0 goes to 3 and reports a wrap.
        case 1:
            wrapped = s.stage == 0;
            s.stage = wrapped ? static_cast<std::uint8_t>(count - 1) : static_cast<std::uint8_t>(s.stage - 1);
            s.ascending = false;
            break;
        case 2:
            // Back and forth without repeating the ends: 4 stages run 0 1 2 3 2 1 0, and wrapped
            // stays false. A single stage is handled first, because it is both ends at once and
            // the decrement would take 0 to 255.
            if (count == 1) {
                s.stage = 0;
            } else if (s.stage == count - 1) {
                s.ascending = false;
                s.stage -= 1;
            } else if (s.stage == 0) {
                s.ascending = true;
                s.stage = 1;
            } else {
                s.stage = static_cast<std::uint8_t>(s.ascending ? s.stage + 1 : s.stage - 1);
            }
            break;
        default:
            wrapped = s.stage == count - 1;
            s.stage = wrapped ? 0 : static_cast<std::uint8_t>(s.stage + 1);
            // Kept up to date so that a later change to direction 2 carries on upwards.
            s.ascending = true;
            break;
    }
    return pack(s.stage, true, previous != s.stage, wrapped);
}

template <class T, class P>
void write_outputs(SwitchStep st, std::span<const T> signals, std::span<const P> p, std::span<T> out) noexcept {
    // Counts the signals supplied, which may differ from the number of active stages.
    const std::size_t stages = signals.size();
    orrin::check(out.size() >= kSwitchFirstStageOutput + stages && p.size() >= kSwitchChannelGains + stages,
                 "sequential switch port or parameter slot");
    const std::size_t stage = st.stage();
    out[1] = T(stage);
    out[2] = st.changed() ? T(1) : T(0);
    out[3] = st.wrapped() ? T(1) : T(0);
    for (std::size_t i = 0; i < stages; ++i) out[kSwitchFirstStageOutput + i] = T(0);
    out[0] = T(0);
    // The status outputs above are written even when inactive, while the signal output stays 0
    // without the offset. The range test covers a stage count larger than the number of signals.
    if (!st.active() || stage >= stages) return;
    out[0] = signals[stage] * T(p[kSwitchChannelGains + stage]) * T(p[kSwitchGain]) + T(p[kSwitchOffset]);
    out[kSwitchFirstStageOutput + stage] = T(1);
}

}  // namespace

SwitchControls switch_read_settings(std::span<const float> parameters) noexcept { return read_settings(parameters); }
SwitchControls switch_read_settings(std::span<const double> parameters) noexcept { return read_settings(parameters); }

SwitchState switch_new(const SwitchControls& settings, SwitchConnections connections) noexcept {
    SwitchState s;
    s.settings = settings;
    // Raised to 1 to meet the precondition of reset_stage_of.
    s.count = std::max<std::uint8_t>(settings.active_stages, 1);
    s.direction = settings.direction;
    s.stage = reset_stage_of(settings, s.count);
    s.connections = connections;
    return s;
}

void switch_note_reset(SwitchState& state, std::span<const float> parameters) noexcept {
    note_reset(state, parameters);
}
void switch_note_reset(SwitchState& state, std::span<const double> parameters) noexcept {
    note_reset(state, parameters);
}

SwitchStep switch_step(SwitchState& state, const SwitchInputs<float>& inputs) noexcept { return step(state, inputs); }
SwitchStep switch_step(SwitchState& state, const SwitchInputs<double>& inputs) noexcept { return step(state, inputs); }

void switch_write_outputs(SwitchStep step, std::span<const float> signals, std::span<const float> parameters,
                          std::span<float> outputs) noexcept {
    write_outputs(step, signals, parameters, outputs);
}
// Mixed version: float gains and offset are widened to double before they meet the signal.
void switch_write_outputs(SwitchStep step, std::span<const double> signals, std::span<const float> parameters,
                          std::span<double> outputs) noexcept {
    write_outputs(step, signals, parameters, outputs);
}
void switch_write_outputs(SwitchStep step, std::span<const double> signals, std::span<const double> parameters,
                          std::span<double> outputs) noexcept {
    write_outputs(step, signals, parameters, outputs);
}

void switch_node_step(SwitchState& state, std::span<const float> in, std::span<const float> parameters,
                      std::span<float> outputs, float) noexcept {
    orrin::check(in.size() >= kSwitchFirstSignal, "sequential switch port slot");
    state.settings = switch_read_settings(parameters);
    // The comparison makes a NaN enable count as off, much as schmitt treats a NaN clock or reset
    // as low.
    const SwitchStep st = switch_step(
        state, SwitchInputs<float>{.clock = in[0], .reset = in[1], .address = in[3], .enable = in[2] >= 0.5f});
    switch_write_outputs(st, in.subspan(kSwitchFirstSignal), parameters, outputs);
}

}  // namespace orrin::synth
