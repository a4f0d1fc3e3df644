/*
 * Prepares an ADSR envelope's settings and its one-pole coefficients for attack, decay and
 * release. Both the constructor and configure() sanitise the settings before computing, since the
 * coefficients rely on finite, bounded times. configure_like() reaches the same result but borrows
 * another envelope's coefficients when their inputs match.
 */
#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrin::synth {

namespace {

float clamp_or_default(float v, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(v) ? v : fallback, low, high);
}

// One-pole coefficient reaching a stage's goal after `ms`: 1 - exp(-span / samples).
float coefficient(float span, float ms, float rate) noexcept {
    // The floor of one sample bounds the exponent. A 5 ms attack at 48000 Hz is 240 samples,
    // giving a coefficient of about 0.0061.
    const float samples = std::max(ms * rate / 1000.0f, 1.0f);
    return 1.0f - math::expf(-span / samples);
}

// Time constants needed for a rise from 0 towards 1.3 to cross 1.
constexpr float kAttackSpan = 1.466337f;   // ln(1 / (1 - 1 / 1.3))
constexpr float kReleaseSpan = 9.210441f;  // ln(10001)

bool same_bits(float a, float b) noexcept {
    return orrin::bit_cast<std::uint32_t>(a) == orrin::bit_cast<std::uint32_t>(b);
}

}  // namespace

AdsrConfig sanitize_adsr(const AdsrConfig& c) noexcept {
    return AdsrConfig{
        .attack_ms = clamp_or_default(c.attack_ms, 5.0f, 0.5f, 20000.0f),
        .decay_ms = clamp_or_default(c.decay_ms, 150.0f, 1.0f, 20000.0f),
        .sustain = clamp_or_default(c.sustain, 0.7f, 0.0f, 1.0f),
        .release_ms = clamp_or_default(c.release_ms, 250.0f, 2.0f, 30000.0f),
    };
}

AdsrEnvelope::AdsrEnvelope(const AdsrConfig& config, float sample_rate) noexcept
    : sample_rate_(std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 48000.0f),
      config_(sanitize_adsr(config)) {
    compute_coefficients();
}

void AdsrEnvelope::configure(const AdsrConfig& config) noexcept {
    config_ = sanitize_adsr(config);
    compute_coefficients();
}

bool same_adsr_bits(const AdsrConfig& a, const AdsrConfig& b) noexcept {
    return same_bits(a.attack_ms, b.attack_ms) && same_bits(a.decay_ms, b.decay_ms) &&
           same_bits(a.sustain, b.sustain) && same_bits(a.release_ms, b.release_ms);
}

void AdsrEnvelope::configure_like(const AdsrEnvelope& like, const AdsrConfig& config) noexcept {
    config_ = sanitize_adsr(config);
    // The comparison follows sanitising, so attacks of 0.1 and 0.5 ms, both clamped to 0.5, still
    // match. The sample rate must match too, because the coefficients count samples.
    if (!same_bits(like.sample_rate_, sample_rate_) || !same_adsr_bits(like.config_, config_)) {
        compute_coefficients();
        return;
    }
    attack_coef_ = like.attack_coef_;
    decay_coef_ = like.decay_coef_;
    release_coef_ = like.release_coef_;
}

void AdsrEnvelope::compute_coefficients() noexcept {
    attack_coef_ = coefficient(kAttackSpan, config_.attack_ms, sample_rate_);
    // A distance of 1 - sustain + kDecayMargin shrinks to kDecayMargin over decay_ms, so changing
    // sustain also changes the decay coefficient. At sustain 1 the logarithm is 0 and the small
    // floor replaces it.
    const float decay_span =
        std::max(math::logf((1.0f - config_.sustain + kDecayMargin) / kDecayMargin), 1.1920929e-7f);
    decay_coef_ = coefficient(decay_span, config_.decay_ms, sample_rate_);
    release_coef_ = coefficient(kReleaseSpan, config_.release_ms, sample_rate_);
}

}  // namespace orrin::synth
