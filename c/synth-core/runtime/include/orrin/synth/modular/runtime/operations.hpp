// Small operations on a modular voice shared by the mono voice and the pooled
// voices: its sounding and gated states, starting it for a key or an
// independent note, releasing or silencing it, its settings and glide.
// Nothing here allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/modular/patch/voice.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"

namespace orrin::synth::modular_voice {

PerformanceSignals::Values expression_values(const Expression& e) noexcept;

// The voice sounds while its envelope runs or its output stage drains.
bool sounds(const ModularVoice& voice) noexcept;
// Gate closed and envelope into release (a closed gate does nothing).
void release(ModularVoice& voice) noexcept;
// Silent at once: the voice back to its just-built state.
void silence(ModularVoice& voice) noexcept;

// The full note start of a key (a key above 127 plays 127).
void start_key(ModularVoice& voice, std::uint8_t key, float cents, float velocity) noexcept;
// The same for an independent note, with its expression as initial expression.
void start_independent(ModularVoice& voice, const NoteStart& start) noexcept;
// A legato move of a sounding voice to another key: pitch, detune and the
// velocity (unless kept) change; the envelope and the nodes go on.
void move_to(ModularVoice& voice, std::uint8_t key, float cents, std::optional<float> velocity) noexcept;

// The envelope takes the settings; gain and velocity amount only when finite.
// `like`: a voice that has just taken the same settings (its envelope's
// coefficients are reused when they match).
void apply_voice_settings(ModularVoice& voice, const VoiceConfig& config, const ModularVoice* like = nullptr) noexcept;
// Invalid glide settings change nothing (false); valid ones reconfigure the
// glide law, `off` as linear rise 24 and fall 36 semitones per second.
bool apply_glide(ModularVoice& voice, const MonoConfig& config) noexcept;

// A parameter's new target, rounded to binary32 for a node whose smoothers
// keep binary32 values.
void set_parameter(ModularVoice& voice, std::size_t node, std::size_t slot, MappingValue value,
                   const ModularVoice* like = nullptr) noexcept;

// The tuning offset in semitones the voice moves its pitch by.
void set_pitch_offset(ModularVoice& voice, double semitones) noexcept;

// Adds the voice's output into both channels while it sounds.
void render(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept;

}  // namespace orrin::synth::modular_voice
