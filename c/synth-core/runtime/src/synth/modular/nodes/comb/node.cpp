/*
 * Runs a feedback comb filter over a ring of past samples, with a damped, fractionally delayed tap
 * fed back into the input. Each step handles the reset edge, resolves the controls, reads the
 * ring, and only then writes the new sample into it. The resonator design is kept between samples
 * and made again only when a setting it depends on changes.
 */
#include "orrin/synth/modular/nodes/comb/node.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

namespace {

// Parameter rows (row 3 is the feedback or the decay target by mode).
constexpr std::size_t kRatio = 0, kCoarse = 1, kFine = 2, kLoop = 3, kDamping = 4, kInputGain = 5, kOutputGain = 6,
                      kMix = 7;
// Input ports.
constexpr std::size_t kAudio = 0, kFrequency = 1, kTranspose = 2, kLinearFm = 3, kFeedbackOffset = 4,
                      kDampingOffset = 5, kDecayOffset = 6, kMixOffset = 7, kReset = 8;
constexpr std::size_t kInputs = 9;

double finite_or_zero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

}  // namespace

Result<CombState, CombLayoutError> comb_new(float rate, std::int32_t minimum_hz, CombMode mode, Parameters parameters) {
    ORRIN_ASSIGN_OR_RETURN(auto layout, CombMemoryLayout::create(rate, minimum_hz));
    CombState s;
    s.layout = layout;
    s.mode = mode;
    s.history.assign(layout.frames, 0.0);
    std::array<float, kInputs> defaults{};
    defaults[kFrequency] = 440.0f;
    // Designed once from the initial controls, so that the comparison in comb_set_controls has a
    // response to look at.
    s.response = resonator_response::design(s.layout, mode, s.controls);
    comb_set_controls(s, defaults, parameters);
    return s;
}

// Fine is in hundredths of a semitone: coarse 12, fine 0 and no transpose input give st = 12 and a
// factor of 2. The exponential is computed again only when the bits of st change.
void comb_set_controls(CombState& state, Inputs in, Parameters p) noexcept {
    const float st = std::clamp(p[kFine] / 100.0f + p[kCoarse] + in[kTranspose], -192.0f, 192.0f);
    if (orrin::bit_cast<std::uint32_t>(st) != state.transpose_bits) {
        state.transpose_bits = orrin::bit_cast<std::uint32_t>(st);
        state.transpose_factor = math::exp2f(st / 12.0f);
    }
    CombSettings raw;
    raw.frequency = in[kLinearFm] + p[kRatio] * in[kFrequency] * state.transpose_factor;
    if (state.mode == CombMode::Feedback) {
        raw.feedback = p[kLoop] + in[kFeedbackOffset];
        // The loop row belongs to one quantity per mode; the other gets a constant, so it cannot
        // trigger a redesign.
        raw.decay_ms = 1000.0;
    } else {
        raw.feedback = 0.8;
        raw.decay_ms = p[kLoop] + in[kDecayOffset];
    }
    raw.damping = p[kDamping] + in[kDampingOffset];
    raw.excitation = p[kInputGain];
    raw.output = p[kOutputGain];
    raw.mix = p[kMix] + in[kMixOffset];
    const CombSettings s = CombSettings::resolve(raw, state.layout);
    // The requested frequency is compared besides the resolved one, so a new request that resolves
    // to the held settings still redesigns the response. A non-finite request counts as 440.
    const double requested = std::isfinite(raw.frequency) ? raw.frequency : 440.0;
    // Only gains and mix changed: the resonator response stands.
    const bool same = s.frequency == state.controls.frequency && s.feedback == state.controls.feedback &&
                      s.damping == state.controls.damping && s.decay_ms == state.controls.decay_ms &&
                      requested == state.response.requested_frequency;
    if (!same) state.response = resonator_response::design(state.layout, state.mode, raw);
    state.controls = s;
}

void comb_step(CombState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    check(out.size() == kCombOutputs, "comb resonator needs exactly ten output slots");
    const bool high = in[kReset] > 0.0f;
    // Acts on the rising edge alone; a reset input held high does not invalidate the state again.
    if (high && !state.reset_high) state.invalidate();
    state.reset_high = high;

    comb_set_controls(state, in, p);
    const CombDesign& r = state.response;
    const CombSettings& c = state.controls;

    const std::uint64_t length = state.history.size();
    const std::uint64_t d = r.delay_frames, n = state.filled, pos = state.write_position;
    // Adding length before subtracting keeps the unsigned index from wrapping below zero: length
    // 100, pos 3 and d 10 read slot 93. A delay reaching past the samples written so far reads 0.
    const double a = (d >= 1 && d <= n) ? state.history[(pos + length - d) % length] : 0.0;
    const double b = d < n ? state.history[(pos + length - d - 1) % length] : 0.0;
    const double w = r.fraction_weight;
    // b is one sample older than a, so d = 10 with w = 0.25 stands for a delay of 10.25 samples,
    // the figure reported below as d + w.
    const double wet = finite_or_zero(b * w + (1.0 - w) * a);

    // The non-finite values are dropped at each stage because one of them in damped or the ring
    // would otherwise keep circulating.
    state.damped = finite_or_zero(c.damping * state.damped + (1.0 - c.damping) * wet);
    const double audio = finite_or_zero(in[kAudio]);
    const double dry = finite_or_zero(c.excitation * audio);
    const double fed = finite_or_zero(r.gain * state.damped);
    const double loop = finite_or_zero(dry + fed);
    // Written after both reads: when d equals length, a comes from this very slot.
    state.history[pos] = loop;
    state.write_position = pos + 1 == length ? 0 : pos + 1;
    state.filled = std::min(length, n + 1);

    const double mixed = finite_or_zero((c.mix * wet + (1.0 - c.mix) * dry) * c.output);
    const double values[kCombOutputs] = {
        mixed,       wet, dry, loop, state.damped, fed, r.gain, static_cast<double>(d) + w, r.gain_limited ? 1.0 : 0.0,
        r.frequency,
    };
    for (std::size_t i = 0; i < kCombOutputs; ++i) out[i] = static_cast<float>(values[i]);
}

}  // namespace orrin::synth
