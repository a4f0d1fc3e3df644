/*
 * Plays plucked strings: start injects a burst into the string, render reads it out sample by
 * sample, and release swaps the decay for a short one. The string's energy alone decides how long
 * a voice is rendered, so there is no separate amplitude envelope. The note to frequency
 * conversion here also serves the guitar.
 */
#include "orrin/synth/instruments/models/pluck.hpp"

#include <algorithm>
#include <cmath>

#include "model_settings.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

PluckConfig sanitize_pluck(const PluckConfig& c) noexcept {
    return PluckConfig{
        .decay_s = clamp_or_default(c.decay_s, 2.5f, 0.05f, 20.0f),
        .damping = clamp_or_default(c.damping, 0.35f, 0.0f, 1.0f),
        .brightness = clamp_or_default(c.brightness, 0.8f, 0.0f, 1.0f),
        .pick_position = clamp_or_default(c.pick_position, 0.2f, 0.0f, 1.0f),
        .gain = clamp_or_default(c.gain, 1.0f, 0.0f, 4.0f),
    };
}

// Key 69 gives 440 Hz and key 81 gives 880. If cents is not finite the whole pitch falls back to
// 69, not to the key. The clamp keeps the exponent in a range that cannot overflow.
float string_note_frequency(std::uint8_t key, float cents) noexcept {
    const float pitch = float(key) + cents / 100.0f;
    const float p = std::clamp(std::isfinite(pitch) ? pitch : 69.0f, -150.0f, 150.0f);
    return 440.0f * math::exp2f((p - 69.0f) / 12.0f);
}

// Voice.

PluckVoice::PluckVoice(const PluckConfig& settings, float sample_rate)
    : string_(kSeed, sample_rate, 20.0f),
      settings_(settings),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false} {
    string_.set_damping(0.6f * settings.damping);
    string_.set_decay(settings.decay_s);
}

// Damping changes at once on a ringing string, but a released one keeps its release decay.
// Brightness and pick position wait for the next strike.
void PluckVoice::apply_settings(const PluckConfig& settings) noexcept {
    settings_ = settings;
    string_.set_damping(0.6f * settings.damping);
    if (!released_) string_.set_decay(settings.decay_s);
}

void PluckVoice::clear() noexcept {
    string_.reset();
    released_ = false;
    fade_.clear();
}

// Unlike clear, this also restores the decay that a release may have shortened. start can use
// clear alone because it sets the decay itself.
void PluckVoice::reset() noexcept {
    clear();
    string_.set_damping(0.6f * settings_.damping);
    string_.set_decay(settings_.decay_s);
}

void PluckVoice::start(std::uint8_t key, float cents, float velocity) {
    if (fade_.fading) clear();
    // A ringing string is not cleared: the burst adds to it at the new length.
    string_.set_decay(settings_.decay_s);
    released_ = false;
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    // Squaring the velocity makes soft strikes much quieter: 0.5 excites with 0.25.
    string_.excite(string_note_frequency(key, cents), v * v, settings_.brightness, settings_.pick_position);
}

void PluckVoice::release() {
    // Ignores a silent voice and a repeated release.
    if (!is_active() || released_) return;
    released_ = true;
    string_.set_decay(kReleaseDecay);
}

void PluckVoice::render(std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < left.size() && string_.energy() > 1e-9f; ++i) {
        float y = string_.tick();
        // At the end of a fade, clear resets the string, whose energy the loop tests, while y
        // still holds the last faded sample to add.
        if (fade_.apply(y)) clear();
        left[i] += y;
        right[i] += y;
    }
}

// Instrument.

namespace {

VoicePool::Voices build_pluck_voices(const PluckConfig& settings, std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) voices.push_back(std::make_unique<PluckVoice>(settings, rate));
    return voices;
}

}  // namespace

// Rate comes before voice count in the inner call, which selects the overload for sanitised
// values.
PluckInstrument::PluckInstrument(const PluckConfig& settings, std::size_t voices, float sample_rate)
    : PluckInstrument(sanitize_pluck(settings), sanitize_model_rate(sample_rate), clamp_model_voices(voices)) {}

PluckInstrument::PluckInstrument(const PluckConfig& sanitised, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_pluck_voices(sanitised, voices, rate), sanitised.gain), settings_(sanitised) {}

// The gain is returned rather than applied, so the caller can glide to it. Settings of another
// type return nullopt.
std::optional<float> PluckInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<PluckConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_pluck(*config);
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void PluckInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
