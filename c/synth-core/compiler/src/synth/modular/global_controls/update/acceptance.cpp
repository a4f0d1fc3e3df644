/*
 * Turns caller-supplied voice and tuning values into bounded ones, returning new structs. Envelope
 * fields go through the catalog rows for the envelope node kind, while the other numbers are
 * clamped here. A NaN or infinity in those is replaced rather than clamped: velocity and gain take
 * a fixed default, and tuning fields keep their current value.
 */
#include "orrin/synth/modular/global_controls/update/acceptance.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

float clamp_or(float value, float fallback, float low, float high) noexcept {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

}  // namespace

VoiceConfig accept_global_control_update(const VoiceConfig& voice, float sample_rate) noexcept {
    const auto rows = parameter_catalog::descriptors({NodeKindCode::Envelope});
    // Rows are read by position below, so the catalog order must stay attack, decay, sustain,
    // release.
    check(rows.size() >= 4, "envelope catalog rows");
    VoiceConfig out;
    out.envelope.attack_ms = rows[0].resolve_binary32(voice.envelope.attack_ms, sample_rate);
    out.envelope.decay_ms = rows[1].resolve_binary32(voice.envelope.decay_ms, sample_rate);
    out.envelope.sustain = rows[2].resolve_binary32(voice.envelope.sustain, sample_rate);
    out.envelope.release_ms = rows[3].resolve_binary32(voice.envelope.release_ms, sample_rate);
    out.velocity_amount = clamp_or(voice.velocity_amount, 1.0f, 0.0f, 1.0f);
    // A gain of 9 becomes 4, while NaN becomes 0.5.
    out.gain = clamp_or(voice.gain, 0.5f, 0.0f, 4.0f);
    return out;
}

TuningControls merge_tuning_controls(const TuningControls& current, const TuningControls& update) noexcept {
    TuningControls out;
    out.transpose_semitones = clamp_or(update.transpose_semitones, current.transpose_semitones, -96.0f, 96.0f);
    out.fine_cents = clamp_or(update.fine_cents, current.fine_cents, -1200.0f, 1200.0f);
    if (update.reference_hz) {
        out.reference_hz = std::isfinite(*update.reference_hz)
                               ? std::optional(std::clamp(*update.reference_hz, 0.000001, 1000000.0))
                               : current.reference_hz;
    }
    return out;
}

}  // namespace orrin::synth
