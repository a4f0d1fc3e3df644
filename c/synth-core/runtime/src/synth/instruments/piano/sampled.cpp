/*
 * Plays a recorded piano note from a shared bank. note_on picks a bank layer by key and velocity
 * and restarts playback; render then interpolates, low-passes, sets the stereo width and applies
 * the envelope, one frame per call. Pitch step and tone are cached, so changes to key, velocity,
 * layer or settings are followed by both compute calls.
 */
#include "orrin/synth/instruments/piano/sampled.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/interpolate/catmull_rom.hpp"

namespace orrin::synth {

namespace {

// Full sustain holds the level until release, leaving the recording's own decay to shape the note.
AdsrConfig piano_envelope(const PianoConfig& s) noexcept {
    return AdsrConfig{.attack_ms = 0.5f, .decay_ms = 1.0f, .sustain = 1.0f, .release_ms = s.damper_release_ms};
}

}  // namespace

PianoSampledLayer::PianoSampledLayer(PianoBankHandle bank, const PianoConfig& settings, float sample_rate)
    : bank_(std::move(bank)),
      sample_rate_(sample_rate),
      settings_(settings),
      envelope_(piano_envelope(settings), sample_rate) {
    compute_increment();
    compute_tone();
}

// Source frames to advance per output sample. Key 64 on a layer rooted at 60 is 400 cents up, a
// ratio of 1.26; a 44100 Hz sample played at 48000 then steps by about 1.1575.
void PianoSampledLayer::compute_increment() noexcept {
    const PianoBankLayer& l = bank_->layers[layer_];
    float cents = (float(key_) - float(l.root_key)) * 100.0f + detune_ + settings_.tune_cents + l.cents;
    cents = std::isfinite(cents) ? std::clamp(cents, -9600.0f, 9600.0f) : 0.0f;
    const float ratio = math::exp2f(cents / 1200.0f);
    increment_ = double(l.sample->sample_rate) / double(sample_rate_) * double(ratio);
}

void PianoSampledLayer::compute_tone() noexcept {
    // Soft notes sound darker: the cutoff runs from 1200 Hz at c = 0 to 19200 Hz at c = 1.
    const float c = std::clamp((velocity_squared_ * 0.28f + 0.72f) * settings_.brightness, 0.0f, 1.0f);
    lowpass_coef_ = 1.0f - math::expf(-2.0f * std::numbers::pi_v<float> * (c * 18000.0f + 1200.0f) / sample_rate_);
    const float p = (float(key_) - 64.0f) * 0.015625f * 0.28f * settings_.stereo_width;
    pan_left_ = std::sqrt(std::max(1.0f - p, 0.1f));
    pan_right_ = std::sqrt(std::max(1.0f + p, 0.1f));
}

void PianoSampledLayer::apply_settings(const PianoConfig& settings) noexcept {
    settings_ = settings;
    envelope_.configure(piano_envelope(settings));
    compute_increment();
    compute_tone();
}

void PianoSampledLayer::reset() noexcept {
    envelope_.clear();
    layer_ = 0;
    position_ = 0.0;
    key_ = 60;
    detune_ = 0.0f;
    velocity_squared_ = 0.0f;
    lowpass_left_ = lowpass_right_ = 0.0f;
    // Reads layer 0 immediately, so the bank needs at least one layer even when no note is played.
    compute_increment();
    compute_tone();
}

void PianoSampledLayer::note_on(std::uint8_t key, float detune_cents, float velocity) noexcept {
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    const float v2 = v * v;
    if (v2 == 0.0f) {
        envelope_.release();
        return;
    }
    key_ = std::min<std::uint8_t>(key, 127);
    detune_ = std::isfinite(detune_cents) ? std::clamp(detune_cents, -1200.0f, 1200.0f) : 0.0f;
    velocity_squared_ = v2;
    // The map has 128 velocity slots per key: key 60 at velocity 0.5 rounds to slot 64 and reads
    // entry 7744. It needs 16384 entries, each a valid index into layers.
    const auto index = static_cast<std::uint8_t>(std::round(v * 127.0f));
    layer_ = bank_->velocity_map[std::size_t(key_) * 128 + index];
    position_ = 0.0;
    lowpass_left_ = lowpass_right_ = 0.0f;
    // Both calls use the key, detune, velocity and layer stored above, so they have to follow
    // them.
    compute_increment();
    compute_tone();
    envelope_.start();
}

std::pair<float, float> PianoSampledLayer::render() noexcept {
    if (envelope_.is_idle()) return {0.0f, 0.0f};
    const PianoBankLayer& l = bank_->layers[layer_];
    const SampleData& data = *l.sample;
    // Samples do not loop; running off the end clears the envelope, which makes the layer idle.
    if (position_ >= double(data.frames())) {
        envelope_.clear();
        return {0.0f, 0.0f};
    }
    const float in_left = dsp::catmull_rom_sample(data.left, position_);
    const float in_right = dsp::catmull_rom_sample(data.right, position_);
    position_ += increment_;
    lowpass_left_ += lowpass_coef_ * (in_left - lowpass_left_);
    lowpass_right_ += lowpass_coef_ * (in_right - lowpass_right_);
    const float mid = (lowpass_left_ + lowpass_right_) * 0.5f;
    // Width 0 collapses the sample to mono, and width 1 restores its original left and right.
    const float side = (lowpass_left_ - lowpass_right_) * 0.5f * settings_.stereo_width;
    const float x = envelope_.step();
    // Squared velocity sets the loudness, so half velocity plays at a quarter of the amplitude.
    const float h = velocity_squared_ * std::clamp(x, 0.0f, 1.0f) * l.gain;
    return {pan_left_ * (mid + side) * h, pan_right_ * (mid - side) * h};
}

}  // namespace orrin::synth
