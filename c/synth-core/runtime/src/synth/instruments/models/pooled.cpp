#include "orrin/synth/instruments/models/pooled.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::synth {

float sanitize_model_rate(float sample_rate) noexcept {
    return std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 48000.0f;
}

std::size_t clamp_model_voices(std::size_t voices) noexcept { return std::clamp<std::size_t>(voices, 1, 64); }

float fade_coefficient(float sample_rate) noexcept {
    return std::exp(-6.9077554f / (0.003f * std::max(sample_rate, 8000.0f)));
}

namespace {

// 15 ms one-pole smoothing.
float gain_coefficient_for(float rate) noexcept {
    const float c = std::max(rate, 1.0f) * 0.015f;
    return c <= 1.1920929e-7f ? 1.0f : 1.0f - std::exp(-1.0f / c);
}

float integer_power(float base, std::uint32_t exponent) noexcept {
    float result = 1.0f;
    while (exponent != 0) {
        if (exponent & 1u) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

}  // namespace

PooledModelInstrument::PooledModelInstrument(float rate, VoicePool::Voices voices, float gain)
    : rate_(rate),
      pool_(std::move(voices), false),
      gain_current_(gain),
      gain_target_(gain),
      gain_coef_(gain_coefficient_for(rate)) {}

void PooledModelInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    pool_.note_on(key, detune_cents, velocity);
}

void PooledModelInstrument::apply_update(const InstrumentUpdate& update) {
    if (const std::optional<float> gain = apply_settings(update)) gain_target_ = *gain;
}

void PooledModelInstrument::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    if (pool_.active_count() == 0) {
        const auto m = static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
        gain_current_ = gain_target_ + (gain_current_ - gain_target_) * integer_power(1.0f - gain_coef_, m);
        return;
    }
    for (std::size_t offset = 0; offset < n; offset += kChunk) {
        const std::size_t len = std::min(kChunk, n - offset);
        std::span<float> sl(scratch_left_.data(), len);
        std::span<float> sr(scratch_right_.data(), len);
        std::fill(sl.begin(), sl.end(), 0.0f);
        std::fill(sr.begin(), sr.end(), 0.0f);
        pool_.render_each(sl, sr);
        for (std::size_t i = 0; i < len; ++i) {
            gain_current_ += (gain_target_ - gain_current_) * gain_coef_;
            left[offset + i] += sl[i] * gain_current_;
            right[offset + i] += sr[i] * gain_current_;
        }
    }
}

void PooledModelInstrument::reset() {
    pool_.reset();
    reset_voices();
    gain_current_ = gain_target_ = stored_gain();
}

}  // namespace orrin::synth
