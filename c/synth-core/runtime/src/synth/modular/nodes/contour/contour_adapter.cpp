/*
 * Drives a contour's stage machine one frame at a time from a gate and a row of parameters. A
 * frame takes in changed controls, turns a gate edge into a restart or a release, then steps the
 * machine and reads its level. The node functions at the end use the same path without a
 * coefficient cache.
 */
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

namespace {

ContourControls controls_of(std::span<const float> p) noexcept {
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
}

// Any difference from the stored controls (a NaN always differs) sets them.
void update_controls(ContourState& state, ContourCoefficientCache* cache, std::span<const float> p) noexcept {
    const ContourControls raw = controls_of(p);
    const ContourControls& k = state.controls;
    const bool same = raw.delay == k.delay && raw.attack == k.attack && raw.hold == k.hold && raw.decay == k.decay &&
                      raw.sustain == k.sustain && raw.release == k.release &&
                      raw.attack_curvature == k.attack_curvature && raw.decay_curvature == k.decay_curvature &&
                      raw.release_curvature == k.release_curvature;
    if (!same) contour::set_controls(state, raw, cache);
}

void restart(ContourState& state, ContourCoefficientCache* cache, std::span<const float> p) noexcept {
    // Below 0.5 the new contour sets out from the level the old one had reached.
    if (p[9] >= 0.5f) state.level = 0.0;
    state.stage = ContourStage::delay;
    state.counter = 0;
    contour::enter_stage(state, cache);
}

}  // namespace

double contour_adapter_level(ContourState& state, ContourCoefficientCache* cache, std::span<const float> p,
                             bool settings_may_have_changed, float gate) noexcept {
    // Controls come before the gate, so a restart or release in this same frame already runs on
    // the new settings.
    if (settings_may_have_changed) update_controls(state, cache, p);
    const bool high = gate >= 0.5f;
    if (high && !state.gate_high)
        restart(state, cache, p);
    else if (!high && state.gate_high)
        contour::gate_off(state, cache);
    // Stored before the next frame compares against it, so each edge acts once.
    state.gate_high = high;
    contour::step_frame(state, cache);
    return state.level;
}

float contour_adapter_frame(ContourState& state, ContourCoefficientCache* cache, std::span<const float> p,
                            bool settings_may_have_changed, float gate) noexcept {
    // The level needs only p[0] to p[9]; the output scale in p[10] is read here alone.
    return static_cast<float>(contour_adapter_level(state, cache, p, settings_may_have_changed, gate)) * p[10];
}

void contour_note_start(ContourState& state, ContourCoefficientCache* cache, std::span<const float> p) noexcept {
    update_controls(state, cache, p);
    restart(state, cache, p);
    // Marks the gate as already high, so a high gate in the next frame is not taken for a second
    // restart, while a low one releases the note.
    state.gate_high = true;
}

ContourNodeState ContourNodeState::create(std::span<const float> p, float rate) noexcept {
    orrin::check(p.size() >= 10, "contour parameter slot");
    ContourNodeState s{contour::make_state(rate)};
    contour::set_controls(s.contour, controls_of(p), nullptr);
    return s;
}

void ContourNodeState::clear() noexcept {
    contour.level = 0.0;
    contour.counter = 0;
    contour.stage = ContourStage::idle;
    // With the gate remembered as low, one that is still high at the next step counts as a rising
    // edge and restarts the contour.
    contour.gate_high = false;
}

float contour_node_step(ContourNodeState& state, float gate, Parameters p, bool parameters_changed, float) noexcept {
    return contour_adapter_frame(state.contour, nullptr, p, parameters_changed, gate);
}

}  // namespace orrin::synth
