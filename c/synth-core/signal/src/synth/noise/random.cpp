/*
 * Draws repeatable white noise from a xoshiro256++ state and returns each draw both shaped by a
 * NoiseShaper and unshaped.
 */
#include "orrin/synth/noise/random.hpp"

#include <bit>

namespace orrin::synth {

// The four inputs differ and the mix is one-to-one, so at most one word is zero; from an all-zero
// state next() would return 0 forever.
RandomState RandomState::seed(std::uint64_t seed) noexcept {
    RandomState state;
    for (std::uint64_t i = 0; i < 4; ++i) {
        std::uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        state.words[i] = z ^ (z >> 31);
    }
    return state;
}

std::uint64_t RandomState::next() noexcept {
    auto& s = words;
    const std::uint64_t out = std::rotl(s[0] + s[3], 23) + s[0];
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return out;
}

// Runs from -1, when the top 24 bits are zero, up to 1 - 2^-23.
float white_sample(std::uint64_t output) noexcept {
    // 24 bits scaled by 2^-23 and shifted down by one: exact in binary32.
    return static_cast<float>(output >> 40) * 0x1p-23f - 1.0f;
}

NoiseSample noise_white_sample(RandomState& state, NoiseShaper& shaper) noexcept {
    const float white = white_sample(state.next());
    return {shaper.process(white), white};
}

}  // namespace orrin::synth
