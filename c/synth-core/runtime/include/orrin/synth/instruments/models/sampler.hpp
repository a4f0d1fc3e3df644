// The sampler model (instrument kind 6): one shared stereo sample played at
// the pitch of each key relative to a root key, with an optional forward loop
// and an amplitude envelope.
#pragma once

#include <cstdint>

#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {

// Non-finite fields take their defaults, then clamp; a loop that is shorter
// than 9 frames or runs past `frames` becomes the whole sample.
SamplerConfig sanitize_sampler(const SamplerConfig& config, std::uint64_t frames) noexcept;

class SamplerVoice final : public PoolVoice {
public:
    // `settings` sanitised, `sample_rate` finite and at least 8000.
    SamplerVoice(const SamplerConfig& settings, SampleDataHandle data, float sample_rate) noexcept;

    void apply_settings(const SamplerConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override { return !amp_envelope_.is_idle(); }
    bool is_held() const override { return amp_envelope_.is_held(); }
    bool is_releasing() const override { return amp_envelope_.stage() == AdsrStage::Release; }
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override { amp_envelope_.release(); }
    void fade() override { fade_.fading = true; }
    void render(std::span<float> left, std::span<float> right) override;

    double base_step() const noexcept { return base_step_; }
    double position() const noexcept { return position_; }
    double step() const noexcept { return step_; }
    float pitch() const noexcept { return pitch_; }
    float velocity_gain() const noexcept { return velocity_gain_; }
    bool ended() const noexcept { return ended_; }
    bool fading() const noexcept { return fade_.fading; }
    const AdsrEnvelope& amp_envelope() const noexcept { return amp_envelope_; }
    const SamplerConfig& settings() const noexcept { return settings_; }

private:
    void compute_step() noexcept;
    void clear() noexcept;

    double base_step_;
    double position_ = 0.0;
    double step_ = 1.0;
    SampleDataHandle data_;
    AdsrEnvelope amp_envelope_;
    float pitch_;
    float velocity_gain_ = 0.0f;
    VoiceFade fade_;
    SamplerConfig settings_;
    bool ended_ = false;
};

class SamplerInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    SamplerInstrument(const SamplerConfig& settings, SampleDataHandle data, std::size_t voices, float sample_rate);

    const SamplerConfig& settings() const noexcept { return settings_; }
    const SampleData& data() const noexcept { return *data_; }
    const SamplerVoice& voice(std::size_t i) const noexcept {
        return static_cast<const SamplerVoice&>(pool().voice(i));
    }

private:
    SamplerInstrument(const SamplerConfig& raw, SampleDataHandle data, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }

    SamplerVoice& mutable_voice(std::size_t i) noexcept { return static_cast<SamplerVoice&>(mutable_pool().voice(i)); }

    SampleDataHandle data_;
    SamplerConfig settings_;
};

}  // namespace orrin::synth
