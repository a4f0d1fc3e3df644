// The additive model (instrument kind 2): up to 32 sine partials with a
// spectral tilt, an odd/even balance, stretched (inharmonic) tuning and a
// per-partial decay that lets higher partials die away faster.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"

namespace orrin::synth {

// Non-finite fields take their defaults, then clamp; partial counts become 1..=32.
AdditiveConfig sanitize_additive(const AdditiveConfig& config) noexcept;

// The five float arrays run in parallel: one index names the same partial in each of them. The
// voice's life is tied to amp_envelope_ alone, so the per-partial envelopes shape the timbre but
// do not decide whether the voice counts as active, held or releasing.
class AdditiveVoice final : public PoolVoice {
public:
    static constexpr std::size_t kPartials = 32;

    // `settings` sanitised, `sample_rate` finite and at least 8000.
    AdditiveVoice(const AdditiveConfig& settings, float sample_rate) noexcept;

    void apply_settings(const AdditiveConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override { return !amp_envelope_.is_idle(); }
    bool is_held() const override { return amp_envelope_.is_held(); }
    bool is_releasing() const override { return amp_envelope_.stage() == AdsrStage::Release; }
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override { amp_envelope_.release(); }
    // Only raises the flag; the envelope keeps its stage, so a fading voice can still answer true
    // to is_held and is_active.
    void fade() override { fade_.fading = true; }
    void render(std::span<float> left, std::span<float> right) override;

    // The index is not checked here or in the four accessors below, so it must be under kPartials.
    float partial_amplitude(std::size_t i) const noexcept { return amplitude_[i]; }
    float partial_increment(std::size_t i) const noexcept { return increment_[i]; }
    float partial_decay(std::size_t i) const noexcept { return decay_[i]; }
    float partial_envelope(std::size_t i) const noexcept { return envelope_[i]; }
    float partial_phase(std::size_t i) const noexcept { return phase_[i]; }
    std::size_t partials_used() const noexcept { return partials_used_; }
    float pitch() const noexcept { return pitch_; }
    bool fading() const noexcept { return fade_.fading; }
    const AdsrEnvelope& amp_envelope() const noexcept { return amp_envelope_; }
    const AdditiveConfig& settings() const noexcept { return settings_; }

private:
    void compute_partials() noexcept;

    // Members are initialised in declaration order, so this envelope is built before settings_ and
    // sample_rate_; its initialiser must use the constructor's parameters, not those members.
    AdsrEnvelope amp_envelope_;
    AdditiveConfig settings_;
    std::array<float, kPartials> phase_{};
    std::array<float, kPartials> increment_{};
    std::array<float, kPartials> amplitude_{};
    std::array<float, kPartials> envelope_{};
    std::array<float, kPartials> decay_{};
    // Starts at 1, the smallest count sanitize_additive yields, and must not exceed kPartials, the
    // length of the arrays.
    std::size_t partials_used_ = 1;
    float sample_rate_;
    float pitch_ = 60.0f;
    float velocity_gain_ = 0.0f;
    VoiceFade fade_;
};

class AdditiveInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    AdditiveInstrument(const AdditiveConfig& settings, std::size_t voices, float sample_rate);

    const AdditiveConfig& settings() const noexcept { return settings_; }
    // The cast is unchecked: the pool must hold AdditiveVoice objects and nothing else, and
    // mutable_voice relies on the same rule.
    const AdditiveVoice& voice(std::size_t i) const noexcept {
        return static_cast<const AdditiveVoice&>(pool().voice(i));
    }

private:
    // Differs from the public constructor only in the order of rate and voices, so the argument
    // types choose the overload: (config, float, std::size_t) lands here, while an int followed by
    // a double would be ambiguous.
    AdditiveInstrument(const AdditiveConfig& sanitised, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }

    AdditiveVoice& mutable_voice(std::size_t i) noexcept {
        return static_cast<AdditiveVoice&>(mutable_pool().voice(i));
    }

    // Initialised after the base class, so whatever the base needs while being constructed must
    // come from the constructor's argument, not from this member.
    AdditiveConfig settings_;
};

}  // namespace orrin::synth
