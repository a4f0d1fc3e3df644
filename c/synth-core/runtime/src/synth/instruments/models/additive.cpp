/*
 * Builds a tone as a sum of up to 32 sine partials, with a common amplitude envelope and a
 * separate decay for the higher ones. compute_partials turns pitch and settings into amplitudes,
 * phase increments and decay factors, and it has to run again whenever either changes. render then
 * only reads those tables while advancing phases and envelopes. The instrument sanitises settings
 * before passing them to its voices.
 */
#include "orrin/synth/instruments/models/additive.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model_settings.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

}  // namespace

AdditiveConfig sanitize_additive(const AdditiveConfig& c) noexcept {
    return AdditiveConfig{
        .partial_count = std::clamp<std::uint8_t>(c.partial_count, 1, 32),
        .rolloff_db_per_oct = clamp_or_default(c.rolloff_db_per_oct, -9.0f, -24.0f, 0.0f),
        .odd_even_bias = clamp_or_default(c.odd_even_bias, 0.0f, -1.0f, 1.0f),
        .inharmonicity = clamp_or_default(c.inharmonicity, 0.0006f, 0.0f, 0.02f),
        .brightness_decay = clamp_or_default(c.brightness_decay, 0.5f, 0.0f, 1.0f),
        .amp_env = sanitize_adsr(c.amp_env),
        .gain = clamp_or_default(c.gain, 1.0f, 0.0f, 4.0f),
    };
}

// Voice.

AdditiveVoice::AdditiveVoice(const AdditiveConfig& settings, float sample_rate) noexcept
    : amp_envelope_(settings.amp_env, sample_rate),
      settings_(settings),
      sample_rate_(sample_rate),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false} {
    envelope_.fill(1.0f);
    decay_.fill(1.0f);
    compute_partials();
}

// Fills the tables from pitch_ and settings_, so callers set those first. Phases and partial
// envelopes are untouched, which lets a sounding note carry on through a settings change.
void AdditiveVoice::compute_partials() noexcept {
    const float pitch = std::isfinite(pitch_) ? std::clamp(pitch_, -150.0f, 150.0f) : 69.0f;
    const float f0 = 440.0f * math::exp2f((pitch - 69.0f) / 12.0f);
    const float limit = 0.45f * sample_rate_;
    const AdditiveConfig& s = settings_;
    partials_used_ = std::min<std::size_t>(s.partial_count, kPartials);
    float sum = 0.0f;
    for (std::size_t i = 0; i < kPartials; ++i) {
        amplitude_[i] = 0.0f;
        increment_[i] = 0.0f;
        if (i >= partials_used_) {
            decay_[i] = 1.0f;
            continue;
        }
        const float n = static_cast<float>(i + 1);
        // Decay factor per sample, faster for higher partials. The fundamental gets 1 and holds
        // its level; with brightness_decay 0.5 the second partial falls to e^-1.5, about 0.22,
        // after one second.
        decay_[i] = math::expf(-3.0f * (n - 1.0f) * s.brightness_decay / sample_rate_);
        // Stiff string tuning, which stretches the upper partials. With inharmonicity 0.0006 and
        // f0 440 Hz, partial 10 lies near 4530 Hz instead of 4400.
        const float fn = f0 * n * std::sqrt(s.inharmonicity * n * n + 1.0f);
        if (fn >= limit) continue;  // above the band: silent, its decay kept
        const bool even = (i + 1) % 2 == 0;
        // Bias +1 doubles the even partials and halves the odd ones; bias -1 removes the even ones
        // and leaves the odd at full weight.
        const float w = even ? 1.0f + s.odd_even_bias : 1.0f - 0.5f * std::max(s.odd_even_bias, 0.0f);
        // Rolloff counts octaves above the fundamental: at -9 dB per octave, partial 2 gets about
        // 0.355 and partial 4, two octaves up, about 0.126.
        amplitude_[i] = math::powf(10.0f, math::log2f(n) * s.rolloff_db_per_oct / 20.0f) * w;
        increment_[i] = fn / sample_rate_;
        sum += amplitude_[i];
    }
    // The audible partials add up to 1.
    if (sum > 1.1920929e-7f) {
        for (std::size_t i = 0; i < partials_used_; ++i) amplitude_[i] /= sum;
    }
}

void AdditiveVoice::apply_settings(const AdditiveConfig& settings) noexcept {
    settings_ = settings;
    amp_envelope_.configure(settings.amp_env);
    compute_partials();
}

// pitch_ returns to 60 before the tables are computed, so they match the stored pitch.
void AdditiveVoice::reset() noexcept {
    amp_envelope_.clear();
    fade_.clear();
    phase_.fill(0.0f);
    envelope_.fill(1.0f);
    pitch_ = 60.0f;
    velocity_gain_ = 0.0f;
    compute_partials();
}

// Phases run on from the previous note, while the partial envelopes return to 1 to restore the
// full brightness of the onset. A non-finite cents counts as 0 and a non-finite velocity as
// silence. Velocity is squared, so 0.5 plays at a quarter of the amplitude.
void AdditiveVoice::start(std::uint8_t key, float cents, float velocity) {
    // Without this the new note would inherit the fade and be silenced by it.
    if (fade_.fading) {
        amp_envelope_.clear();
        fade_.clear();
    }
    pitch_ = float(key) + (std::isfinite(cents) ? cents : 0.0f) / 100.0f;
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    velocity_gain_ = v * v;
    compute_partials();
    envelope_.fill(1.0f);
    amp_envelope_.start();
}

void AdditiveVoice::render(std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < left.size() && !amp_envelope_.is_idle(); ++i) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < partials_used_; ++k) {
            // Silent partials are skipped and keep their phase.
            if (amplitude_[k] == 0.0f) continue;
            const float s = math::sinf(kTwoPi * phase_[k]);
            phase_[k] += increment_[k];
            // One subtraction is enough, since audible partials stay below 0.45 cycles per sample.
            if (phase_[k] >= 1.0f) phase_[k] -= 1.0f;
            const float e = envelope_[k];
            const float next = e * decay_[k];
            // Tiny values snap to zero, so a long decay does not drift into slow subnormal
            // arithmetic.
            envelope_[k] = next < 1e-9f ? 0.0f : next;
            sum += s * (amplitude_[k] * e);
        }
        float y = sum * std::clamp(amp_envelope_.step(), 0.0f, 1.0f) * velocity_gain_;
        const bool faded = fade_.apply(y);
        left[i] += y;
        right[i] += y;
        // Clearing the envelope makes the voice idle, so later render calls add nothing.
        if (faded) {
            amp_envelope_.clear();
            fade_.clear();
            return;
        }
    }
}

// Instrument.

namespace {

VoicePool::Voices build_additive_voices(const AdditiveConfig& settings, std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) voices.push_back(std::make_unique<AdditiveVoice>(settings, rate));
    return voices;
}

}  // namespace

// Sanitises all three arguments, then picks the other overload by passing rate before voice count.
AdditiveInstrument::AdditiveInstrument(const AdditiveConfig& settings, std::size_t voices, float sample_rate)
    : AdditiveInstrument(sanitize_additive(settings), sanitize_model_rate(sample_rate), clamp_model_voices(voices)) {}

AdditiveInstrument::AdditiveInstrument(const AdditiveConfig& sanitised, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_additive_voices(sanitised, voices, rate), sanitised.gain),
      settings_(sanitised) {}

// Returns nullopt for another instrument's settings, leaving this one unchanged; otherwise
// sounding voices take the new values at once.
std::optional<float> AdditiveInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<AdditiveConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_additive(*config);
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void AdditiveInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
