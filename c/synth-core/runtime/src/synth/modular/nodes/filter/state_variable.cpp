/*
 * Steps a state-variable filter node by one sample, in a binary32 and a binary64 overload. Both
 * set the cutoff and Q, apply the input gain, run svf_tick once and derive the outputs from that
 * single set of responses. The state carries the filter and the caches for tracking and gains from
 * one sample to the next.
 */
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"

#include <algorithm>

#include "orrin/synth/modular/nodes/filter/precise.hpp"

namespace orrin::synth {

namespace {

// Parameter rows.
constexpr std::size_t kCutoff = 0, kQuality = 1, kKeyTracking = 2, kLowpassGain = 3, kBandpassGain = 4,
                      kHighpassGain = 5, kInputGain = 6, kOutputGain = 7;
// Input ports.
constexpr std::size_t kAudio = 0, kCutoffOffset = 1, kQOffset = 2, kInputGainOffset = 3;

struct SvfResponses {
    double lp, bp, hp, unity_bp;
};

// The update in binary64 on the gained input; B = k * bp has unity peak gain.
SvfResponses svf_tick(filter::SvfDesign64& design, double w) noexcept {
    const filter::SvfOutputs64 y = design.tick(w);
    const double b = design.k * y.band;
    // High-pass is what remains of the input after the other two: w = 1, b = 0.25 and low = 0.5
    // give 0.25.
    return {y.low, y.band, w - b - y.low, b};
}

// Writes the responses in port order, as many as there are slots.
template <typename T>
void write_outputs(std::span<T> out, const T (&values)[kSvfNodeOutputs]) noexcept {
    // With fewer slots than outputs the trailing values are dropped; surplus slots stay untouched.
    const std::size_t n = std::min(out.size(), kSvfNodeOutputs);
    for (std::size_t i = 0; i < n; ++i) out[i] = values[i];
}

}  // namespace

void svf_node_step(SvfNodeState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out, float) noexcept {
    const float factor = state.tracking.factor(note.note, p[kKeyTracking], in[kCutoffOffset]);
    state.design.set_cutoff_q_binary32(p[kCutoff] * factor, p[kQuality] + in[kQOffset]);
    // The offset is added in decibels before the limit, so 20 dB plus 10 dB becomes 24 dB.
    const double gi = state.input_gain.factor(gain_db_sanitize(p[kInputGain] + in[kInputGainOffset], -96.0, 24.0));
    const auto o = static_cast<float>(state.output_gain.factor(gain_db_sanitize(p[kOutputGain], -96.0, 24.0)));
    // The filter runs in binary64 here too; its responses are narrowed afterwards for the mix.
    const SvfResponses r = svf_tick(state.design, gi * static_cast<double>(in[kAudio]));
    const auto lp = static_cast<float>(r.lp), bp = static_cast<float>(r.bp), hp = static_cast<float>(r.hp),
               b = static_cast<float>(r.unity_bp);
    // Since lp + hp equals w - b, the fifth entry is a notch and the sixth, w - 2b, an all-pass.
    // With w = 1 and b = 0.25 they are 0.75 and 0.5 before the output gain.
    const float values[kSvfNodeOutputs] = {
        (p[kHighpassGain] * hp + (p[kLowpassGain] * lp + p[kBandpassGain] * bp)) * o,
        lp * o,
        bp * o,
        hp * o,
        (lp + hp) * o,
        (lp + hp - b) * o,
        b * o,
    };
    write_outputs(out, values);
}

void svf_node_step(NativeSvfNodeState& state, WideInputs in, WideParameters p, const WideNoteContext& note,
                   WideOutputs out, float) noexcept {
    const double factor = state.tracking.factor(note.note, p[kKeyTracking], in[kCutoffOffset]);
    state.design.set_cutoff_q(p[kCutoff] * factor, p[kQuality] + in[kQOffset]);
    const double gi = state.input_gain.factor(gain_db_sanitize(p[kInputGain] + in[kInputGainOffset], -96.0, 24.0));
    const double o = state.output_gain.factor(gain_db_sanitize(p[kOutputGain], -96.0, 24.0));
    const SvfResponses r = svf_tick(state.design, gi * in[kAudio]);
    // Ports are filled by position, so the order here must stay the same as in the binary32
    // overload.
    const double values[kSvfNodeOutputs] = {
        (p[kHighpassGain] * r.hp + (p[kLowpassGain] * r.lp + p[kBandpassGain] * r.bp)) * o,
        r.lp * o,
        r.bp * o,
        r.hp * o,
        (r.lp + r.hp) * o,
        (r.lp + r.hp - r.unity_bp) * o,
        r.unity_bp * o,
    };
    write_outputs(out, values);
}

}  // namespace orrin::synth
