/*
 * Plays notes on a pool of voices, where a plucked string is shaped by an attack ramp and sent
 * through a body resonator. Settings are sanitised by the instrument before any voice sees them,
 * so the voices use them without further range checks. start excites the string, release shortens
 * its decay, and render keeps the voice going until string and body have both died away or a fade
 * has ended. Voices write the same signal to both channels, and mix_chunk then places it in stereo
 * with smoothed gain and pan.
 */
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"

#include <algorithm>
#include <cmath>

#include "../models/model_settings.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"

namespace orrin::synth {

namespace {

float guitar_rate(float rate) noexcept { return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f; }

// The attack as a ramp increment per sample: 0.6 ms at 48000 Hz is 28.8 samples, so about 0.035.
// An attack shorter than one sample gives 1, which completes the ramp in a single step.
float ramp_step(float attack_ms, float rate) noexcept { return 1.0f / std::max(attack_ms * rate * 0.001f, 1.0f); }

}  // namespace

GuitarConfig default_guitar_config() noexcept {
    return GuitarConfig{.decay_s = 4.2f,
                        .damping = 0.3f,
                        .brightness = 0.72f,
                        .pick_position = 0.18f,
                        .attack_ms = 0.6f,
                        .release_ms = 110.0f,
                        .body = 0.65f,
                        .body_size = 1.0f,
                        .pan = 0.0f,
                        .gain = 0.75f,
                        .seed = kGuitarZeroSeed};
}

GuitarConfig sanitize_guitar(const GuitarConfig& c) noexcept {
    return GuitarConfig{.decay_s = clamp_or_default(c.decay_s, 4.2f, 0.05f, 20.0f),
                        .damping = clamp_or_default(c.damping, 0.3f, 0.0f, 1.0f),
                        .brightness = clamp_or_default(c.brightness, 0.72f, 0.0f, 1.0f),
                        .pick_position = clamp_or_default(c.pick_position, 0.18f, 0.02f, 0.48f),
                        .attack_ms = clamp_or_default(c.attack_ms, 0.6f, 0.1f, 8.0f),
                        .release_ms = clamp_or_default(c.release_ms, 110.0f, 20.0f, 500.0f),
                        .body = clamp_or_default(c.body, 0.65f, 0.0f, 1.0f),
                        .body_size = clamp_or_default(c.body_size, 1.0f, 0.7f, 1.4f),
                        .pan = clamp_or_default(c.pan, 0.0f, -1.0f, 1.0f),
                        .gain = clamp_or_default(c.gain, 0.75f, 0.0f, 4.0f),
                        .seed = c.seed == 0 ? kGuitarZeroSeed : c.seed};
}

// Gives each voice its own seed, so equal notes on two voices do not start from the same seed. The
// product wraps at 32 bits, and as the multiplier is odd, different indexes stay different. Adding
// 1 keeps voice 0 from using the bare seed.
std::uint32_t guitar_string_seed(std::uint32_t index, std::uint32_t seed) noexcept {
    return (index + 1u) * 2654435769u ^ seed;
}

// Converts the release time to the seconds that set_decay takes: 110 ms becomes 0.11. The floor is
// 0.05, so releases from 20 to 50 ms all sound alike.
float guitar_release_decay(float release_ms) noexcept {
    const float s = release_ms * 0.001f;
    return std::clamp(std::isfinite(s) ? s : 2.5f, 0.05f, 20.0f);
}

// Voice.

GuitarVoice::GuitarVoice(const GuitarConfig& settings, float sample_rate, std::uint32_t index)
    : string_(guitar_string_seed(index, settings.seed), sample_rate, 20.0f),
      body_(GuitarBody::design(sample_rate, settings.body_size)),
      settings_(settings),
      index_(index),
      sample_rate_(sample_rate),
      body_energy_coef_(1.0f - math::expf(-1.0f / (0.02f * sample_rate))),
      ramp_increment_(ramp_step(settings.attack_ms, sample_rate)),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false} {
    string_.set_damping(0.6f * settings.damping);
    string_.set_decay(settings.decay_s);
}

// Updates a voice that may be sounding. The seed is compared before settings_ is overwritten, and
// the string is reseeded only on a real change. A released string keeps its short release decay,
// since the new decay_s would let it ring on. Brightness and pick position take effect at the next
// strike.
void GuitarVoice::apply_settings(const GuitarConfig& settings) noexcept {
    if (settings.seed != settings_.seed) string_.reseed(guitar_string_seed(index_, settings.seed));
    settings_ = settings;
    string_.set_damping(0.6f * settings.damping);
    if (!released_) string_.set_decay(settings.decay_s);
    ramp_increment_ = ramp_step(settings.attack_ms, sample_rate_);
    body_.retune(settings.body_size);
}

// Leaves ramp_ alone; reset and start set it to zero themselves.
void GuitarVoice::clear() noexcept {
    string_.reset();
    body_.clear();
    has_note_ = false;
    body_energy_ = 0.0f;
    released_ = false;
    sounding_ = false;
    fade_.clear();
}

void GuitarVoice::reset() noexcept {
    clear();
    ramp_ = 0.0f;
}

void GuitarVoice::start(std::uint8_t key, float cents, float velocity) {
    // A voice caught in its fade is cleared first, which also makes the test below fail, so the
    // new note starts from an empty string and a zero ramp.
    if (fade_.fading) clear();
    // Striking the sounding key again adds to the ringing string and keeps the ramp.
    if (!(sounding_ && has_note_ && key_ == key)) {
        // Only the string is emptied for a new key; the body keeps ringing from the previous note.
        string_.reset();
        ramp_ = 0.0f;
    }
    // Undoes the short decay that an earlier release may have left on the string.
    string_.set_decay(settings_.decay_s);
    has_note_ = true;
    key_ = key;
    released_ = false;
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    // Harder strikes are brighter. With brightness 0.72, velocity 0 gives 0.468 and velocity 1
    // gives 0.792; at brightness 1 a full strike would reach 1.1 and is clamped to 1.
    const float b = std::clamp((0.45f * v + 0.65f) * settings_.brightness, 0.0f, 1.0f);
    string_.excite(string_note_frequency(key, cents), v * v, b, settings_.pick_position);
    // A strike too weak to pass the threshold leaves the voice silent, and render then skips it.
    sounding_ = string_.energy() > 1e-9f;
}

void GuitarVoice::release() {
    if (!sounding_ || released_) return;
    string_.set_decay(guitar_release_decay(settings_.release_ms));
    released_ = true;
}

void GuitarVoice::render(std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < left.size() && sounding_; ++i) {
        // Once the string is spent the body is fed zeros, so its resonance can ring out instead of
        // being cut.
        const float s = string_.energy() > 1e-9f ? string_.tick() : 0.0f;
        const float r = ramp_;
        ramp_ = std::min(r + ramp_increment_, 1.0f);
        float y = body_.process(s * smoothstep_rise(r), settings_.body);
        // Running mean of the squared output with a 20 ms time constant, so a zero crossing of the
        // wave is not taken for silence.
        body_energy_ += (y * y - body_energy_) * body_energy_coef_;
        // Outside a fade both conditions are needed: at the onset the body energy is still near
        // zero while the string is loud. During a fade, apply scales y and its result alone ends
        // the voice.
        const bool ended = fade_.fading ? fade_.apply(y) : body_energy_ < 1e-10f && string_.energy() <= 1e-9f;
        // reset clears sounding_, so the loop stops after this last sample has been added.
        if (ended) reset();
        left[i] += y;
        right[i] += y;
    }
}

// Instrument.

namespace {

VoicePool::Voices build_guitar_voices(const GuitarConfig& settings, std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        voices.push_back(std::make_unique<GuitarVoice>(settings, rate, static_cast<std::uint32_t>(i)));
    }
    return voices;
}

}  // namespace

// The argument order selects the overload: rate before voice count reaches the second constructor,
// which expects sanitised values.
GuitarInstrument::GuitarInstrument(const GuitarConfig& settings, std::size_t voices, float sample_rate)
    : GuitarInstrument(sanitize_guitar(settings), guitar_rate(sample_rate), clamp_model_voices(voices)) {}

GuitarInstrument::GuitarInstrument(const GuitarConfig& sanitised, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_guitar_voices(sanitised, voices, rate), sanitised.gain), settings_(sanitised) {
    const float coef = smoothing_coefficient(rate);
    // Equal power pan: the squares of both gains add up to 2. Centre gives 1 and 1, full right
    // gives 0 and about 1.414. The roots need pan within -1 to 1.
    pan_left_ = {.current = std::sqrt(1.0f - sanitised.pan), .target = 0.0f, .coefficient = coef};
    pan_right_ = {.current = std::sqrt(1.0f + sanitised.pan), .target = 0.0f, .coefficient = coef};
    pan_left_.target = pan_left_.current;
    pan_right_.target = pan_right_.current;
}

// An update for another instrument type returns nullopt and changes nothing. Pan only moves its
// targets here, so it glides, and the returned gain is left to the caller.
std::optional<float> GuitarInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<GuitarConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_guitar(*config);
    pan_left_.target = std::sqrt(1.0f - settings_.pan);
    pan_right_.target = std::sqrt(1.0f + settings_.pan);
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void GuitarInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
    pan_left_.jump(std::sqrt(1.0f - settings_.pan));
    pan_right_.jump(std::sqrt(1.0f + settings_.pan));
}

// The right scratch is ignored because the voices write the same samples to both sides.
void GuitarInstrument::mix_chunk(std::span<const float> scratch_left, std::span<const float>, std::span<float> left,
                                 std::span<float> right) {
    for (std::size_t i = 0; i < scratch_left.size(); ++i) {
        const float g = gain().step();
        const float pl = pan_left_.step();
        const float pr = pan_right_.step();
        const float x = scratch_left[i];
        left[i] += pl * (x * g);
        right[i] += x * g * pr;
    }
}

// Moves the smoothers on while nothing is mixed, so a glide begun in silence has progressed by the
// next note.
void GuitarInstrument::skip_frames(std::size_t n) {
    gain().skip(n);
    pan_left_.skip(n);
    pan_right_.skip(n);
}

}  // namespace orrin::synth
