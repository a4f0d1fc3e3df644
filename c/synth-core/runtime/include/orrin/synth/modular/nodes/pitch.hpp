// The oscillator pitch law shared by oscillator, sample and granular nodes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {

// The last semitone value (compared by bits) and its ratio 2^(s/12). Starts as
// an all-ones NaN pattern that no clamped value has, so the first use computes.
struct PitchCache {
    float semitones = orrin::bit_cast<float>(0xFFFF'FFFFu);
    float ratio = 1.0f;

    // 2^(s/12), computed again only when s's bits change. Inline: a source
    // asks every sample, and the bits rarely change.
    float ratio_for(float s) noexcept {
        if (orrin::bit_cast<std::uint32_t>(s) != orrin::bit_cast<std::uint32_t>(semitones)) recompute(s);
        return ratio;
    }

private:
    void recompute(float s) noexcept;
};

// inputs[0] (frequency) × parameters[0] (ratio) × 2^(s/12) + inputs[2] (linear
// FM), s = clamp(inputs[1] + parameters[1] + parameters[2] / 100, −192, 192),
// all in binary32. Needs at least 3 inputs and 3 parameters.
float node_pitch_frequency(PitchCache& cache, std::span<const float> inputs,
                           std::span<const float> parameters) noexcept;

// The same law with parameters[2] / 100 already divided (`fine`): a run
// divides once per change of the controls instead of once per sample.
inline float node_pitch_frequency(PitchCache& cache, std::span<const float> inputs, std::span<const float> parameters,
                                  float fine) noexcept {
    const float s = std::clamp(inputs[1] + parameters[1] + fine, -192.0f, 192.0f);
    return inputs[0] * parameters[0] * cache.ratio_for(s) + inputs[2];
}

}  // namespace orrin::synth
