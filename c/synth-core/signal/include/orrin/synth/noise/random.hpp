// The random state behind every noise source: seeded with SplitMix64, stepped
// with xoshiro256++, each output turned into a white sample uniform on
// [-1, 1) in steps of 2^-23.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/noise/spectrum/law.hpp"

namespace orrin::synth {

struct RandomState {
    std::array<std::uint64_t, 4> words{};

    // The first four SplitMix64 outputs started at seed.
    static RandomState seed(std::uint64_t seed) noexcept;
    // One xoshiro256++ step: the output of the state before the step.
    std::uint64_t next() noexcept;

    friend bool operator==(const RandomState&, const RandomState&) = default;
};

// (r >> 40) x 2^-23 - 1: exactly -1 for a zero top 24 bits, 1 - 2^-23 for all
// ones.
float white_sample(std::uint64_t output) noexcept;

struct NoiseSample {
    float shaped = 0.0f;
    float white = 0.0f;
};

// One white sample from the state, and that sample through the shaper.
NoiseSample noise_white_sample(RandomState& state, NoiseShaper& shaper) noexcept;

// A random state feeding its colour filter.
struct NoiseSource {
    RandomState state;
    NoiseShaper shaper;

    float next() noexcept { return noise_white_sample(state, shaper).shaped; }
};

}  // namespace orrin::synth
