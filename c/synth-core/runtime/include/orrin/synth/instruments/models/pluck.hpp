// The bare plucked string (instrument kind 4): every pooled voice is one
// waveguide string. No envelopes: the string's decay shapes the note and a
// note off shortens the decay to 80 ms.
#pragma once

#include <cstdint>

#include "orrin/synth/generation/excitation.hpp"
#include "orrin/synth/instruments/models/pluck_config.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"

namespace orrin::synth {

// Non-finite fields take their defaults, then clamp: decay 0.05..=20 s,
// damping, brightness and pick position 0..=1, gain 0..=4.
PluckConfig sanitize_pluck(const PluckConfig& config) noexcept;

// 440 × 2^((pitch - 69) / 12) with pitch = key + cents / 100 (69 when not
// finite) clamped to -150..=150.
float string_note_frequency(std::uint8_t key, float cents) noexcept;

class PluckVoice final : public PoolVoice {
public:
    static constexpr float kReleaseDecay = 0.08f;
    // Every pluck voice starts from this noise seed.
    static constexpr std::uint32_t kSeed = 795749149u;

    // `settings` sanitised, `sample_rate` finite and at least 8000.
    PluckVoice(const PluckConfig& settings, float sample_rate);

    // A released voice keeps its release decay.
    void apply_settings(const PluckConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override { return string_.energy() > 1e-9f; }
    bool is_held() const override { return is_active() && !released_; }
    bool is_releasing() const override { return released_; }
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override;
    void fade() override { fade_.fading = true; }
    void render(std::span<float> left, std::span<float> right) override;

    const PluckedString& string() const noexcept { return string_; }
    bool released() const noexcept { return released_; }
    bool fading() const noexcept { return fade_.fading; }

private:
    void clear() noexcept;

    PluckedString string_;
    PluckConfig settings_;
    VoiceFade fade_;
    bool released_ = false;
};

class PluckInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    PluckInstrument(const PluckConfig& settings, std::size_t voices, float sample_rate);

    const PluckConfig& settings() const noexcept { return settings_; }
    const PluckVoice& voice(std::size_t i) const noexcept { return static_cast<const PluckVoice&>(pool().voice(i)); }

private:
    PluckInstrument(const PluckConfig& sanitised, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }

    PluckVoice& mutable_voice(std::size_t i) noexcept { return static_cast<PluckVoice&>(mutable_pool().voice(i)); }

    PluckConfig settings_;
};

}  // namespace orrin::synth
