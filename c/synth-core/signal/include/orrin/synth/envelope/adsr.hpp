// The four-stage exponential envelope of the instrument models, the modular
// voice and the piano layers. Each stage is a one-pole glide toward a target
// placed beyond its goal, so the goal is crossed after the stage's time:
// attack aims at 1.3 and stops at 1, decay aims just below the sustain level,
// release aims just below 0 and ends at 0.0001.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

enum class AdsrStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// Non-finite fields take their defaults (5, 150, 0.7, 250), then clamp to
// 0.5..=20000 ms, 1..=20000 ms, 0..=1 and 2..=30000 ms.
AdsrConfig sanitize_adsr(const AdsrConfig& config) noexcept;
// Equal in every bit (a sustain of -0 is not one of +0: the level takes it).
bool same_adsr_bits(const AdsrConfig& a, const AdsrConfig& b) noexcept;

class AdsrEnvelope {
public:
    // A non-finite rate means 48000; rates below 8000 become 8000.
    AdsrEnvelope(const AdsrConfig& config, float sample_rate) noexcept;

    // New settings at the stored rate; level and stage are kept, so a
    // sounding envelope continues from where it is.
    void configure(const AdsrConfig& config) noexcept;
    // configure(config), taking the coefficients of `like` when it runs at
    // the same rate with the same settings (the voices of one sound share
    // them) instead of computing them again.
    void configure_like(const AdsrEnvelope& like, const AdsrConfig& config) noexcept;
    // Gate on: Attack from the current level.
    void start() noexcept { stage_ = AdsrStage::Attack; }
    // Gate off: any stage but Idle enters Release.
    void release() noexcept {
        if (stage_ != AdsrStage::Idle) stage_ = AdsrStage::Release;
    }
    void clear() noexcept {
        level_ = 0.0f;
        stage_ = AdsrStage::Idle;
    }
    // Advances one sample and returns the level (not clamped). Inline: the
    // voices step it at every frame and the envelope node at every sample.
    float step() noexcept {
        switch (stage_) {
            case AdsrStage::Idle: break;
            case AdsrStage::Attack:
                level_ += (kAttackTarget - level_) * attack_coef_;
                if (level_ >= 1.0f) {
                    level_ = 1.0f;
                    stage_ = AdsrStage::Decay;
                }
                break;
            case AdsrStage::Decay:
                level_ += ((config_.sustain - kDecayMargin) - level_) * decay_coef_;
                if (level_ <= config_.sustain) stage_ = AdsrStage::Sustain;
                break;
            case AdsrStage::Sustain: level_ += (config_.sustain - level_) * decay_coef_; break;
            case AdsrStage::Release:
                level_ += (-kReleaseFloor - level_) * release_coef_;
                if (level_ <= kReleaseFloor) {
                    level_ = 0.0f;
                    stage_ = AdsrStage::Idle;
                }
                break;
        }
        return level_;
    }

    AdsrStage stage() const noexcept { return stage_; }
    bool is_idle() const noexcept { return stage_ == AdsrStage::Idle; }
    // Attack, Decay or Sustain.
    bool is_held() const noexcept {
        return stage_ == AdsrStage::Attack || stage_ == AdsrStage::Decay || stage_ == AdsrStage::Sustain;
    }
    float level() const noexcept { return level_; }
    const AdsrConfig& config() const noexcept { return config_; }
    float sample_rate() const noexcept { return sample_rate_; }
    float attack_coefficient() const noexcept { return attack_coef_; }
    float decay_coefficient() const noexcept { return decay_coef_; }
    float release_coefficient() const noexcept { return release_coef_; }

private:
    static constexpr float kAttackTarget = 1.3f;
    static constexpr float kDecayMargin = 0.001f;
    static constexpr float kReleaseFloor = 0.0001f;

    void compute_coefficients() noexcept;

    float sample_rate_;
    AdsrConfig config_;
    float level_ = 0.0f;
    float attack_coef_ = 0.0f;
    float decay_coef_ = 0.0f;
    float release_coef_ = 0.0f;
    AdsrStage stage_ = AdsrStage::Idle;
};

}  // namespace orrin::synth
