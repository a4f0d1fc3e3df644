/*
 * Acts on a ModularVoice from outside: starting, moving and releasing notes, changing settings and
 * rendering. The start functions ask whether the voice sounds, call note_on, then start the glide
 * from the pitch that note_on stored. The setting functions write targets and settings and leave
 * the current values to move there, so a sounding note does not jump.
 */
#include "orrin/synth/modular/runtime/operations.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"

namespace orrin::synth::modular_voice {

PerformanceSignals::Values expression_values(const Expression& e) noexcept {
    return {e.pitch_bend_semitones, e.pressure, e.mod_wheel, e.timbre};
}

bool sounds(const ModularVoice& voice) noexcept { return voice_sounds(voice); }

void release(ModularVoice& voice) noexcept {
    // A second release returns here, so an envelope already in its release is not released again.
    if (!voice.gate) return;
    voice.gate = false;
    voice.envelope.release();
}

void silence(ModularVoice& voice) noexcept { voice.reset(); }

void start_key(ModularVoice& voice, std::uint8_t key, float cents, float velocity) noexcept {
    // Must be read before note_on, which opens the gate and starts the envelope and so changes the
    // answer.
    const bool legato = sounds(voice);
    voice.note_on(key, std::nullopt, cents, velocity);
    if (voice.glide) (void)voice.glide->start(legato, voice.reference_hz, voice.detune);
}

void start_independent(ModularVoice& voice, const NoteStart& start) noexcept {
    const bool legato = sounds(voice);
    voice.note_on(start.pitch, expression_values(start.expression), start.detune_cents, start.velocity);
    // Runs after note_on because reference_hz and detune are the new note's only from then on.
    if (voice.glide) (void)voice.glide->start(legato, voice.reference_hz, voice.detune);
}

// Changes the pitch of the running note without note_on, so the envelope is not restarted and the
// nodes get no start event. The glide, if there is one, is started as legato.
void move_to(ModularVoice& voice, std::uint8_t key, float cents, std::optional<float> velocity) noexcept {
    const float d = std::isfinite(cents) ? std::clamp(cents, -9600.0f, 9600.0f) : 0.0f;
    const std::uint8_t k = std::min<std::uint8_t>(key, 127);
    const double hz = voice.program->tuning_table.key_hz[k];
    // Returns before the first write, so a key without a frequency leaves the voice wholly
    // unchanged.
    if (!(hz > 0.0)) return;
    voice.note = d / 100.0f + float(k);
    voice.detune = double(d) / 100.0;
    voice.reference_hz = hz;
    // Without a velocity the voice keeps the one it has; one that is not finite becomes 0.
    if (velocity) voice.velocity = std::isfinite(*velocity) ? std::clamp(*velocity, 0.0f, 1.0f) : 0.0f;
    voice.gate = true;
    if (voice.glide) (void)voice.glide->start(true, voice.reference_hz, voice.detune);
}

void apply_voice_settings(ModularVoice& voice, const VoiceConfig& config, const ModularVoice* like) noexcept {
    if (like != nullptr) {
        voice.envelope.configure_like(like->envelope, config.envelope);
    } else {
        voice.envelope.configure(config.envelope);
    }
    voice.envelope_settings = {config.envelope.attack_ms, config.envelope.decay_ms, config.envelope.sustain,
                               config.envelope.release_ms};
    // Only the setting and target change here. note_on copies the setting into the current gain
    // when the voice is idle, and reset does so too.
    if (std::isfinite(config.gain)) voice.gain_setting = voice.gain_target = config.gain;
    if (std::isfinite(config.velocity_amount)) {
        voice.velocity_amount_setting = voice.velocity_amount_target = config.velocity_amount;
    }
}

bool apply_glide(ModularVoice& voice, const MonoConfig& config) noexcept {
    // False means the config was rejected and nothing changed. A voice without glide still returns
    // true.
    if (!config.glide.is_valid()) return false;
    if (voice.glide) {
        const GlideLaw law = GlideLaw::create(config, double(voice.node_rate));
        // The new law brings its own state, so the running value and residue are put back. Without
        // that the pitch would jump in the middle of a slide.
        const SlewState running = voice.glide->law;
        voice.glide->law = law.law;
        voice.glide->law.value = running.value;
        voice.glide->law.residue = running.residue;
        voice.glide->settings = law.settings;
    }
    return true;
}

void set_parameter(ModularVoice& voice, std::size_t node, std::size_t slot, MappingValue value,
                   const ModularVoice* like) noexcept {
    check(node < voice.nodes.size(), "index out of bounds");
    // A binary64 value is narrowed when the slot's present target is not binary64, so the slot
    // keeps its number format.
    if (value.is_binary64() && !voice.nodes[node].controls.target(slot).is_binary64()) {
        value = MappingValue::binary32(static_cast<float>(value.widened()));
    }
    (void)voice.set_node_parameter(node, slot, value, like);
}

void set_pitch_offset(ModularVoice& voice, double semitones) noexcept {
    if (!std::isfinite(semitones)) return;
    voice.pitch_offset_setting = voice.pitch_offset_target = semitones;
    // Set even for 0 semitones, since the current offset may still be on its way there.
    // recompute_pitch_offset_active can clear it later.
    voice.pitch_offset_active = true;
}

void render(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept {
    (void)modular_voice::render_voice_add(voice, left, right);
}

}  // namespace orrin::synth::modular_voice
