/*
 * Turns key, pedal and settings events into calls on a pool of piano voices. The held-key table
 * and the pedal flag together decide when a note-off reaches the pool: with the pedal down it just
 * clears the key's flag, and the release follows when the pedal rises. Settings are sanitised
 * before the voices are built or updated, so the voices work from bounded values.
 */
#include "orrin/synth/instruments/piano/instrument.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"

#include <algorithm>
#include <cmath>

#include "../models/model_settings.hpp"

namespace orrin::synth {

PianoConfig default_piano_config() noexcept {
    return PianoConfig{.brightness = 0.62f,
                       .hammer_hardness = 0.52f,
                       .resonance = 0.68f,
                       .stereo_width = 0.72f,
                       .damper_release_ms = 650.0f,
                       .tune_cents = 0.0f,
                       .gain = 0.9f};
}

// The second argument of each call repeats the value in default_piano_config, so the two lists
// have to change together.
PianoConfig sanitize_piano(const PianoConfig& c) noexcept {
    return PianoConfig{.brightness = clamp_or_default(c.brightness, 0.62f, 0.0f, 1.0f),
                       .hammer_hardness = clamp_or_default(c.hammer_hardness, 0.52f, 0.0f, 1.0f),
                       .resonance = clamp_or_default(c.resonance, 0.68f, 0.0f, 1.0f),
                       .stereo_width = clamp_or_default(c.stereo_width, 0.72f, 0.0f, 1.0f),
                       .damper_release_ms = clamp_or_default(c.damper_release_ms, 650.0f, 20.0f, 5000.0f),
                       .tune_cents = clamp_or_default(c.tune_cents, 0.0f, -100.0f, 100.0f),
                       .gain = clamp_or_default(c.gain, 0.9f, 0.0f, 4.0f)};
}

namespace {

VoicePool::Voices build_piano_voices(const std::optional<PianoBankHandle>& bank, const PianoConfig& settings,
                                     std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) voices.push_back(std::make_unique<PianoVoice>(bank, settings, rate));
    return voices;
}

}  // namespace

// Delegates so that the voice count, settings and rate are already sanitised when the base class
// is initialised from them. The trailing 0 does nothing but select the other overload.
PianoInstrument::PianoInstrument(std::size_t voices, std::optional<PianoBankHandle> bank, const PianoConfig& settings,
                                 float sample_rate)
    : PianoInstrument(clamp_model_voices(voices), std::move(bank), sanitize_piano(settings),
                      sanitize_model_rate(sample_rate), 0) {}

// The base class is initialised before the members, so the voices are built and has_value is read
// while bank still holds its handle; bank_ moves from it afterwards.
PianoInstrument::PianoInstrument(std::size_t voices, std::optional<PianoBankHandle> bank, const PianoConfig& sanitised,
                                 float rate, int)
    : PooledModelInstrument(rate, build_piano_voices(bank, sanitised, voices, rate), sanitised.gain, bank.has_value()),
      bank_(std::move(bank)),
      settings_(sanitised) {}

std::unique_ptr<Instrument> PianoInstrument::create(std::size_t voices, std::optional<PianoBankHandle> bank,
                                                    const PianoConfig& settings, float sample_rate) {
    return std::make_unique<PianoInstrument>(voices, std::move(bank), settings, sample_rate);
}

void PianoInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    key = std::min<std::uint8_t>(key, 127);
    // A velocity that counts as a release goes through note_off, so it obeys the pedal too.
    if (is_release_velocity(velocity)) {
        note_off(key);
        return;
    }
    held_keys_[key] = true;
    // The pool takes the voice (same-key reuse only without a bank) and
    // starts it with the velocity unchanged; the layers clamp it.
    mutable_pool().note_on(key, detune_cents, velocity);
}

void PianoInstrument::note_off(std::uint8_t key) {
    key = std::min<std::uint8_t>(key, 127);
    // A second note-off for the same key stops here and does not release its voices again.
    if (!held_keys_[key]) return;
    held_keys_[key] = false;
    if (!pedal_down_) mutable_pool().release_key_all(key);
}

void PianoInstrument::sustain_pedal(bool down) {
    if (down == pedal_down_) return;
    pedal_down_ = down;
    if (down) return;
    // Keys let go while the pedal was down are released now, and held ones ring on. Press 60 and
    // 64, pedal down, let go of 60, pedal up: 60 is released and 64 keeps sounding.
    for (std::size_t k = 0; k < held_keys_.size(); ++k) {
        if (!held_keys_[k]) mutable_pool().release_key_all(static_cast<std::uint8_t>(k));
    }
}

void PianoInstrument::clear_keys() noexcept {
    held_keys_.fill(false);
    pedal_down_ = false;
}

void PianoInstrument::all_notes_off() {
    // Also drops the pedal state, so a pedal-up arriving later matches the flag and returns early.
    clear_keys();
    mutable_pool().all_notes_off();
}

void PianoInstrument::all_sound_off() {
    clear_keys();
    mutable_pool().all_sound_off();
}

bool PianoInstrument::is_key_sounding(std::uint8_t key) const {
    return pool().is_key_sounding(std::min<std::uint8_t>(key, 127));
}

// An update holding another instrument's settings changes nothing and yields nullopt. The gain is
// returned to the caller because neither kind of piano layer applies it.
std::optional<float> PianoInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<PianoConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_piano(*config);
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void PianoInstrument::reset_voices() {
    clear_keys();
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
