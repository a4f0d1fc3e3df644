// The guitar (instrument kind 5): pooled waveguide strings with a smoothstep
// attack, a resonant body per voice, per-voice noise seeds and a smoothed
// instrument pan.
#pragma once

#include <cstdint>

#include "orrin/synth/generation/excitation.hpp"
#include "orrin/synth/generation/guitar_body.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"

namespace orrin::synth {

// Replaces a zero guitar seed.
inline constexpr std::uint32_t kGuitarZeroSeed = 1730458497u;

GuitarConfig default_guitar_config() noexcept;
// Non-finite fields take their defaults, then clamp (pick position
// 0.02..=0.48, body size 0.7..=1.4, ...); a seed of 0 becomes 1730458497.
GuitarConfig sanitize_guitar(const GuitarConfig& config) noexcept;
// ((index + 1) × 2654435769 mod 2^32) XOR seed: the string seed of one voice
// or of one string of a guitar.
std::uint32_t guitar_string_seed(std::uint32_t index, std::uint32_t seed) noexcept;
// The decay after a note off: release_ms / 1000 s (2.5 when not finite),
// clamped to 0.05..=20.
float guitar_release_decay(float release_ms) noexcept;
// The smoothstep attack: (3 - 2r) × r².
inline float smoothstep_rise(float r) noexcept { return (3.0f - 2.0f * r) * r * r; }

class GuitarVoice final : public PoolVoice {
public:
    // `settings` sanitised, `sample_rate` clean.
    GuitarVoice(const GuitarConfig& settings, float sample_rate, std::uint32_t index);

    void apply_settings(const GuitarConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override { return sounding_; }
    bool is_held() const override { return sounding_ && !released_; }
    bool is_releasing() const override { return released_; }
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override;
    void fade() override {
        if (sounding_) fade_.fading = true;
    }
    void render(std::span<float> left, std::span<float> right) override;

    const PluckedString& string() const noexcept { return string_; }
    const GuitarBody& body() const noexcept { return body_; }
    float ramp() const noexcept { return ramp_; }
    float ramp_increment() const noexcept { return ramp_increment_; }
    bool released() const noexcept { return released_; }

private:
    void clear() noexcept;

    PluckedString string_;
    GuitarBody body_;
    GuitarConfig settings_;
    std::uint32_t index_;
    float sample_rate_;
    float body_energy_ = 0.0f;
    float body_energy_coef_;
    float ramp_ = 0.0f;
    float ramp_increment_ = 1.0f;
    VoiceFade fade_;
    bool has_note_ = false;
    std::uint8_t key_ = 0;
    bool released_ = false;
    bool sounding_ = false;
};

class GuitarInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    GuitarInstrument(const GuitarConfig& settings, std::size_t voices, float sample_rate);

    const GuitarConfig& settings() const noexcept { return settings_; }
    const GuitarVoice& voice(std::size_t i) const noexcept { return static_cast<const GuitarVoice&>(pool().voice(i)); }
    const SmoothedValue& pan_left() const noexcept { return pan_left_; }
    const SmoothedValue& pan_right() const noexcept { return pan_right_; }

private:
    GuitarInstrument(const GuitarConfig& sanitised, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }
    // Voices write the same sample to both scratch channels; the pan reads
    // the left one.
    void mix_chunk(std::span<const float> scratch_left, std::span<const float> scratch_right, std::span<float> left,
                   std::span<float> right) override;
    void skip_frames(std::size_t n) override;

    GuitarVoice& mutable_voice(std::size_t i) noexcept { return static_cast<GuitarVoice&>(mutable_pool().voice(i)); }

    GuitarConfig settings_;
    SmoothedValue pan_left_;
    SmoothedValue pan_right_;
};

}  // namespace orrin::synth
