/*
 * Shared frame for instruments with a voice pool: it renders the voices in chunks to scratch
 * buffers and mixes them into the output with a smoothed gain. A derived instrument supplies
 * apply_settings and reset_voices, and may replace mix_chunk and skip_frames if it smooths more
 * than the gain.
 */
#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::synth {

float sanitize_model_rate(float sample_rate) noexcept {
    return std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 48000.0f;
}

std::size_t clamp_model_voices(std::size_t voices) noexcept { return std::clamp<std::size_t>(voices, 1, 64); }

// Factor per sample that falls to 0.001, or -60 dB, in 3 ms: at 48000 Hz, after 144
// multiplications.
float fade_coefficient(float sample_rate) noexcept {
    return math::expf(-6.9077554f / (0.003f * std::max(sample_rate, 8000.0f)));
}

// One-pole coefficient with a 15 ms time constant: 720 samples at 48000 Hz, so about 0.0014 per
// step.
float smoothing_coefficient(float sample_rate) noexcept {
    const float c = std::max(sample_rate, 1.0f) * 0.015f;
    return c <= 1.1920929e-7f ? 1.0f : 1.0f - math::expf(-1.0f / c);
}

namespace {

// Square and multiply, at most 32 rounds. Exponent 5 is binary 101, so base and base^4 are
// multiplied; exponent 0 gives 1.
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

// Jumps n steps at once: the distance to the target shrinks by (1 - coefficient) per step, hence
// by its nth power.
void SmoothedValue::skip(std::size_t n) noexcept {
    const auto m = static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
    current = target + (current - target) * integer_power(1.0f - coefficient, m);
}

PooledModelInstrument::PooledModelInstrument(float rate, VoicePool::Voices voices, float gain, bool no_same_key_reuse)
    : rate_(rate),
      pool_(std::move(voices), no_same_key_reuse),
      gain_{.current = gain, .target = gain, .coefficient = smoothing_coefficient(rate)} {}

void PooledModelInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    pool_.note_on(key, detune_cents, velocity);
}

void PooledModelInstrument::apply_update(const InstrumentUpdate& update) {
    // Only the target moves, so the gain glides. With nullopt it stays as it was.
    if (const std::optional<float> gain = apply_settings(update)) gain_.target = *gain;
}

void PooledModelInstrument::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    // With no active voice the mixing is skipped, but the smoothers still advance by n frames.
    if (pool_.active_count() == 0) {
        skip_frames(n);
        return;
    }
    for (std::size_t offset = 0; offset < n; offset += kChunk) {
        const std::size_t len = std::min(kChunk, n - offset);
        std::span<float> sl(scratch_left_.data(), len);
        std::span<float> sr(scratch_right_.data(), len);
        // Voices add to the buffers, so leftovers of the previous chunk have to be zeroed.
        std::fill(sl.begin(), sl.end(), 0.0f);
        std::fill(sr.begin(), sr.end(), 0.0f);
        render_voices(sl, sr);
        mix_chunk(sl, sr, left.subspan(offset, len), right.subspan(offset, len));
    }
}

void PooledModelInstrument::mix_chunk(std::span<const float> sl, std::span<const float> sr, std::span<float> left,
                                      std::span<float> right) {
    // A gain that one step keeps as it is: every step of the chunk returns it.
    SmoothedValue next = gain_;
    // The test steps a copy, so gain_ itself does not advance twice when the slow path follows.
    if (same_bits(next.step(), gain_.current)) {
        const float g = gain_.current;
        for (std::size_t i = 0; i < sl.size(); ++i) {
            left[i] += sl[i] * g;
            right[i] += sr[i] * g;
        }
        return;
    }
    for (std::size_t i = 0; i < sl.size(); ++i) {
        const float g = gain_.step();
        left[i] += sl[i] * g;
        right[i] += sr[i] * g;
    }
}

// Unlike an update, a reset puts the gain at its stored value without a glide.
void PooledModelInstrument::reset() {
    pool_.reset();
    reset_voices();
    gain_.jump(stored_gain());
}

}  // namespace orrin::synth
