/*
 * Runs a bank of detuned, panned oscillators as one node. The node step turns the flat parameter
 * array into control structs, gets a base frequency from the pitch inputs, and hands both to the
 * inner step, which sanitizes them, updates the oscillators and sums them to stereo. UnisonState
 * keeps the oscillators together with cached gains, ratios and pan factors, which are worked out
 * again only when their inputs change bits. Phases are set by a separate restart path, used at
 * creation and from the node events.
 */
#include "orrin/synth/modular/nodes/sources/unison.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

namespace {

// NaN and both infinities take the fallback, not the nearer bound. The finite test has to come
// first, since std::clamp would pass a NaN through.
float sanitized(float v, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(v) ? v : fallback, low, high);
}

float finite_or(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

// The node's layout: six inputs (frequency, transpose, linear_fm, pulse_width,
// detune_offset, spread_offset); eleven node parameters, then six per
// oscillator (ratio, fine, level, pan, restart phase, pulse width offset).
constexpr std::size_t kInputs = 6;
// With 11 node parameters and 6 per oscillator, the row of oscillator 2 starts at 11 + 6 * 2 = 23.
constexpr std::size_t kNodeParameters = 11;
constexpr std::size_t kPerOscillator = 6;

using VoiceTable = std::array<UnisonVoiceControls, UnisonState::kMaxOscillators>;

// Reads as far as p[10], so the caller must have checked for kNodeParameters entries. Values are
// taken raw and sanitized later, after the offsets are added.
UnisonControls controls_from(std::span<const float> p) noexcept {
    return UnisonControls{
        .detune = p[7],
        .spread = p[8],
        .normalization = p[10],
        .level = p[3],
        .pulse_width = p[4],
        .note_start_phase = p[5],
        .phase_span = p[9],
    };
}

// Oscillators whose rows the parameter array does not hold keep the defaults.
VoiceTable voices_from(std::span<const float> p, std::size_t count) noexcept {
    VoiceTable voices{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = kNodeParameters + kPerOscillator * i;
        // A row is used only when all six of its entries fit; a partial last row is ignored as a
        // whole.
        if (first + kPerOscillator > p.size()) break;
        voices[i] = UnisonVoiceControls{.ratio = p[first],
                                        .fine = p[first + 1],
                                        .level = p[first + 2],
                                        .pan = p[first + 3],
                                        .phase = p[first + 4],
                                        .pulse_width = p[first + 5]};
    }
    return voices;
}

}  // namespace

ReferenceOscillator reference_oscillator_new(std::size_t index, std::size_t count, std::uint8_t waveform,
                                             float rate) noexcept {
    // Rates at or below 8000, NaN and infinities all become 8000.
    const float r = std::isfinite(rate) && rate > 8000.0f ? rate : 8000.0f;
    ReferenceOscillator o{BlepOscillator(r)};
    o.oscillator.set_waveform(waveform);
    o.oscillator.set_frequency(440.0f);
    o.oscillator.set_pulse_width(0.5f);
    // Positions are spread evenly over -1 to 1: three oscillators get -1, 0 and 1. A single one
    // sits at 0, which also avoids dividing by count - 1 = 0.
    o.position = count <= 1 ? 0.0 : 2.0 * static_cast<double>(index) / static_cast<double>(count - 1) - 1.0;
    return o;
}

UnisonControls UnisonControls::sanitize(const UnisonControls& c) noexcept {
    float exponent = c.normalization;
    // Non-finite values of either sign become 1, while a finite negative becomes 0 below. The gain
    // is size to the power -exponent, so with four oscillators 1 gives 0.25 and 0 gives 1.
    if (!std::isfinite(exponent) || exponent > 1.0f) exponent = 1.0f;
    return UnisonControls{
        .detune = sanitized(c.detune, 15.0f, 0.0f, 2400.0f),
        .spread = sanitized(c.spread, 0.6f, 0.0f, 1.0f),
        .normalization = std::max(exponent, 0.0f),
        .level = sanitized(c.level, 1.0f, 0.0f, 4.0f),
        .pulse_width = sanitized(c.pulse_width, 0.5f, 0.05f, 0.95f),
        .note_start_phase = sanitized(c.note_start_phase, 0.0f, 0.0f, 1.0f),
        .phase_span = sanitized(c.phase_span, 0.0f, 0.0f, 1.0f),
    };
}

// A negative level is allowed and inverts the oscillator. Fine is in cents, and phase and pulse
// width are signed offsets added to the node's own values.
UnisonVoiceControls UnisonVoiceControls::sanitize(const UnisonVoiceControls& c) noexcept {
    return UnisonVoiceControls{
        .ratio = sanitized(c.ratio, 1.0f, 0.0f, 64.0f),
        .fine = sanitized(c.fine, 0.0f, -2400.0f, 2400.0f),
        .level = sanitized(c.level, 1.0f, -4.0f, 4.0f),
        .pan = sanitized(c.pan, 0.0f, -1.0f, 1.0f),
        .phase = sanitized(c.phase, 0.0f, -1.0f, 1.0f),
        .pulse_width = sanitized(c.pulse_width, 0.0f, -0.45f, 0.45f),
    };
}

UnisonState UnisonState::create(std::size_t count, std::uint8_t waveform, float rate) {
    // A count of 0 still builds one oscillator, which the front() call below relies on.
    const std::size_t n = std::clamp<std::size_t>(count, 1, kMaxOscillators);
    UnisonState s;
    s.oscillators.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s.oscillators.push_back(reference_oscillator_new(i, n, waveform, rate));
    // Taken from the oscillator, not from the rate argument, because the constructor function may
    // have replaced the rate. At 48000 the cap is 21600 Hz.
    s.cap_hz = 0.45f * s.oscillators.front().oscillator.sample_rate();
    return s;
}

UnisonState UnisonState::create(std::size_t count, std::uint8_t waveform, float rate,
                                std::span<const float> parameters) {
    UnisonState s = create(count, waveform, rate);
    // Needs kNodeParameters entries, which the callee checks.
    unison_restart_phases(s, parameters);
    return s;
}

// voices and oscillator_out must each hold at least one entry per oscillator. The sanitized copies
// are used for the sound, so raw controls may hold any value.
UnisonFrame unison_step(UnisonState& state, const UnisonControls& raw, std::span<const UnisonVoiceControls> voices,
                        float f0, float linear_fm, float pulse_width, std::span<float> oscillator_out) noexcept {
    const UnisonControls c = UnisonControls::sanitize(raw);
    const double f = std::isfinite(f0) ? f0 : 440.0f;
    const double fm = finite_or(linear_fm, 0.0f);
    const float width_input = finite_or(pulse_width, 0.0f);
    // Comparing bits limits powf to samples where the exponent has changed. The oscillator count
    // is part of the cached value too, so changing it would need the cache refreshed.
    if (orrin::bit_cast<std::uint32_t>(c.normalization) != orrin::bit_cast<std::uint32_t>(state.exponent)) {
        state.exponent = c.normalization;
        state.normalization = math::powf(static_cast<float>(state.oscillators.size()), -c.normalization);
    }
    const float gain = state.normalization * c.level;
    UnisonFrame out;
    for (std::size_t i = 0; i < state.oscillators.size(); ++i) {
        ReferenceOscillator& o = state.oscillators[i];
        const UnisonVoiceControls v = UnisonVoiceControls::sanitize(voices[i]);
        // Detune is the distance of the outermost oscillators from the centre: at 15, three of
        // them sit at -15, 0 and 15 cents around their fine values. A sum of 1200 cents gives a
        // factor of 2.
        const double cents = double(v.fine) + o.position * double(c.detune);
        if (!same_bits(cents, o.cents)) {
            o.cents = cents;
            o.ratio_factor = math::exp2(cents / 1200.0);
        }
        // The squares of the two factors always add up to 2, so power stays constant across the
        // field. Centre gives 1 and 1; a pan of 0.6 gives about 0.63 left and 1.26 right.
        const double pan = std::clamp(double(v.pan) + o.position * double(c.spread), -1.0, 1.0);
        if (!same_bits(pan, o.pan)) {
            o.pan = pan;
            o.pan_left = std::sqrt(1.0 - pan);
            o.pan_right = std::sqrt(1.0 + pan);
        }
        // FM is added in Hz after the ratio, so it shifts oscillators of different ratios by the
        // same amount. A negative sum is held at 0 and does not run the oscillator backwards.
        const double hz = std::min(double(state.cap_hz), std::max(0.0, double(v.ratio) * f * o.ratio_factor + fm));
        o.oscillator.set_frequency(static_cast<float>(hz));
        const float width = v.pulse_width + c.pulse_width + width_input;
        o.oscillator.set_pulse_width(std::isfinite(width) ? std::clamp(width, 0.05f, 0.95f) : 0.5f);
        const float sample = v.level * o.oscillator.tick() * gain;
        // The separate outputs carry level and gain but no panning.
        oscillator_out[i] = sample;
        out.left += static_cast<float>(double(sample) * o.pan_left);
        out.right += static_cast<float>(double(sample) * o.pan_right);
    }
    return out;
}

// Sets the phases only; the cached gains, ratios and pans stay as they are.
void unison_note_start(UnisonState& state, const UnisonControls& raw,
                       std::span<const UnisonVoiceControls> voices) noexcept {
    const UnisonControls c = UnisonControls::sanitize(raw);
    for (std::size_t i = 0; i < state.oscillators.size(); ++i) {
        ReferenceOscillator& o = state.oscillators[i];
        const UnisonVoiceControls v = UnisonVoiceControls::sanitize(voices[i]);
        // The factor 0.5 makes phase_span the full width from first to last oscillator. With a
        // span of 0.5, three oscillators get -0.25, 0 and 0.25, which wrap to 0.75, 0 and 0.25.
        double p =
            std::fmod(double(c.phase_span) * o.position * 0.5 + double(v.phase) + double(c.note_start_phase), 1.0);
        if (!std::isfinite(p)) p = 0.0;
        if (p < 0.0) p += 1.0;
        // A tiny negative remainder plus 1 can round to exactly 1. Narrowing to float can do the
        // same to a value just below 1, hence the second test after the cast.
        if (p == 1.0) p = 0.0;
        const auto phase = static_cast<float>(p);
        o.oscillator.set_phase(phase == 1.0f ? 0.0f : phase);
        // Starts the integrator on a triangle that agrees with the new phase: -1 at phase 0, 0 at
        // 0.25 and 1 at 0.5.
        o.oscillator.set_integrator(1.0f - 4.0f * std::fabs(phase - 0.5f));
    }
}

void unison_step(UnisonState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    const std::size_t n = state.oscillators.size();
    check(in.size() >= kInputs && p.size() >= kNodeParameters, "unison node inputs and parameters");
    // Two mix outputs come first, then one output per oscillator, so three oscillators need five.
    check(out.size() == n + 2, "unison node outputs");
    // The linear FM goes to the oscillators after the ratio, not into the pitch.
    const std::array<float, 3> pitch_inputs{in[0], in[1], 0.0f};
    const float f0 = node_pitch_frequency(state.pitch, pitch_inputs, p);
    UnisonControls controls = controls_from(p);
    // The offsets are added before sanitizing, so it is the sum that is clamped, and a non-finite
    // offset puts the control at its fallback.
    controls.detune += in[4];
    controls.spread += in[5];
    const VoiceTable voices = voices_from(p, n);
    const UnisonFrame frame =
        unison_step(state, controls, std::span(voices).first(n), f0, in[2], in[3], out.subspan(2));
    out[0] = frame.left;
    out[1] = frame.right;
}

void unison_restart_phases(UnisonState& state, std::span<const float> p) noexcept {
    check(p.size() >= kNodeParameters, "unison node parameters");
    const std::size_t n = state.oscillators.size();
    // Only the fields that unison_note_start reads are filled in; the others keep their defaults.
    UnisonControls controls;
    controls.note_start_phase = p[5];
    controls.phase_span = p[9];
    VoiceTable voices{};
    for (std::size_t i = 0; i < n; ++i) {
        // The phase is entry 4 of a row: oscillator 1 reads p[11 + 6 + 4] = p[21]. An oscillator
        // without that entry keeps the default phase.
        const std::size_t at = kNodeParameters + kPerOscillator * i + 4;
        if (at < p.size()) voices[i].phase = p[at];
    }
    unison_note_start(state, controls, std::span(voices).first(n));
}

}  // namespace orrin::synth
