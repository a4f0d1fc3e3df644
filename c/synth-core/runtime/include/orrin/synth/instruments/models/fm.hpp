// The four-operator phase-modulation model (instrument kind 3): sine
// operators with their own ratio, detune, level, velocity sensitivity and
// envelope, connected by one of six fixed algorithms, with self-feedback on
// the fourth operator.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"

namespace orrin::synth {

FmConfig default_fm_config() noexcept;
// Non-finite fields take their defaults, then clamp. An algorithm byte
// outside 0..=5 falls back to Stack4.
FmConfig sanitize_fm(const FmConfig& config) noexcept;

// Everything per operator sits in arrays of four that share one index. The routing is held as
// data, a modulator mask and a carrier flag for each operator, rather than as a separate voice
// type per algorithm. Each operator has its own envelope, so no single envelope can answer for the
// voice's state.
class FmVoice final : public PoolVoice {
public:
    // `settings` sanitised, `sample_rate` finite and at least 8000.
    FmVoice(const FmConfig& settings, float sample_rate) noexcept;

    void apply_settings(const FmConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override;
    // Derived from the other two queries, so a voice is never held and releasing at once, and an
    // inactive voice is not held whatever is_releasing answers.
    bool is_held() const override { return is_active() && !is_releasing(); }
    bool is_releasing() const override;
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override;
    // Sets a flag and leaves the envelopes, phases and feedback as they are.
    void fade() override { fade_.fading = true; }
    void render(std::span<float> left, std::span<float> right) override;

    // The operator index is unchecked here and in the other per-operator accessors; valid values
    // are 0 to 3.
    const AdsrEnvelope& envelope(std::size_t op) const noexcept { return envelopes_[op]; }
    double phase(std::size_t op) const noexcept { return phase_[op]; }
    double increment(std::size_t op) const noexcept { return increment_[op]; }
    float op_level(std::size_t op) const noexcept { return op_level_[op]; }
    float feedback_last() const noexcept { return feedback_last_; }
    float carrier_norm() const noexcept { return carrier_norm_; }
    bool carrier(std::size_t op) const noexcept { return carrier_[op] != 0; }
    std::uint8_t modulator_mask(std::size_t op) const noexcept { return modulator_mask_[op]; }
    const FmConfig& settings() const noexcept { return settings_; }

private:
    bool carrier_envelope_active() const noexcept;
    void clear() noexcept;
    void compute_operators() noexcept;

    // Phases and increments are double, where the additive voice uses float, so repeated addition
    // gathers less rounding error.
    std::array<double, 4> phase_{};
    std::array<double, 4> increment_{};
    // Built before sample_rate_ and settings_, which are declared further down, so the constructor
    // has to initialise the envelopes from its parameters.
    std::array<AdsrEnvelope, 4> envelopes_;
    std::array<float, 4> op_level_{};
    // Feedback is kept in members, like the phases, so that it carries over from one render call
    // to the next instead of restarting at each block.
    float feedback_last_ = 0.0f;
    float feedback_prev_ = 0.0f;
    float sample_rate_;
    std::array<std::uint8_t, 4> modulator_mask_{};
    float carrier_norm_ = 1.0f;
    float feedback_scale_ = 0.0f;
    float pitch_ = 60.0f;
    float velocity_ = 0.0f;
    float velocity_gain_ = 0.0f;
    VoiceFade fade_;
    FmConfig settings_;
    std::array<std::uint8_t, 4> carrier_{};
};

class FmInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    FmInstrument(const FmConfig& settings, std::size_t voices, float sample_rate);

    const FmConfig& settings() const noexcept { return settings_; }
    // The downcast is unchecked and holds only while every voice in the pool is an FmVoice;
    // mutable_voice depends on this too.
    const FmVoice& voice(std::size_t i) const noexcept { return static_cast<const FmVoice&>(pool().voice(i)); }

private:
    // Takes rate before voices, the reverse of the public constructor. That order is all that
    // separates the two overloads, so keep the arguments typed exactly as float and std::size_t.
    FmInstrument(const FmConfig& sanitised, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }

    FmVoice& mutable_voice(std::size_t i) noexcept { return static_cast<FmVoice&>(mutable_pool().voice(i)); }

    // Not yet constructed while the base class is being initialised, so voices created at that
    // point must take their settings from the constructor's argument.
    FmConfig settings_;
};

}  // namespace orrin::synth
