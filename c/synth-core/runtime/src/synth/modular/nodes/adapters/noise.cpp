/*
 * Runs a coloured-noise node: parameters and shift inputs become a NoiseSpectrum, the shaper is
 * retuned with it, and one white sample is drawn and shaped per step. ColoredNoiseState carries
 * the random generator, the shaper, the stream number and the last reset level between steps.
 * Creation, restart and a rising reset input seed the generator in the same way, so a given stream
 * and seed repeat the same sequence.
 */
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

constexpr std::size_t kLevel = 0, kSlope = 1, kStart = 2, kEnd = 3, kReference = 4, kSeed = 5, kOffset = 7;

// 2^(s/12) with s held to ±192 half steps; a non-finite shift counts as 0.
float shift_factor(float s) noexcept {
    return math::exp2f(std::clamp(std::isfinite(s) ? s : 0.0f, -192.0f, 192.0f) / 12.0f);
}

RandomState seeded(std::uint32_t stream, float seed) noexcept {
    // The stream fills the high 32 bits and the seed word the low ones, so two streams with equal
    // seeds still start from different 64-bit values.
    return RandomState::seed((std::uint64_t{stream} << 32) | noise_seed_word(seed));
}

}  // namespace

NoiseSpectrum noise_controls(Parameters p, float slope_offset, float start_shift, float end_shift,
                             float reference_shift) noexcept {
    return NoiseSpectrum{p[kSlope] + slope_offset, p[kStart] * shift_factor(start_shift),
                         p[kEnd] * shift_factor(end_shift), p[kReference] * shift_factor(reference_shift)};
}

std::uint32_t noise_seed_word(double seed) noexcept {
    // The negated test also catches NaN. Fractions truncate, so 0.9 gives 0 and 7.8 gives 7, and
    // the upper limit keeps the cast from overflowing.
    if (!(seed > 0.0)) return 0;
    if (seed >= 4294967296.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(seed);
}

ColoredNoiseState noise_node_new(bool physical, std::uint8_t sections, std::uint32_t stream, Parameters p,
                                 float rate) noexcept {
    const auto count = static_cast<std::uint8_t>(std::clamp<int>(sections, 1, 32));
    return ColoredNoiseState{seeded(stream, p[kSeed]),
                             NoiseShaper(count, noise_controls(p, 0, 0, 0, 0), physical, rate), stream, false};
}

void noise_node_restart(ColoredNoiseState& state, Parameters p) noexcept {
    state.shaper.retune(noise_controls(p, 0, 0, 0, 0));
    state.random = seeded(state.stream, p[kSeed]);
    state.shaper.reset();
    state.reset_high = false;
}

void noise_node_step(ColoredNoiseState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    state.shaper.retune(noise_controls(p, in[1], in[2], in[3], in[4]));
    const bool reset = in[0] >= 0.5f;
    // Only the step where reset rises reseeds; a held reset lets the noise run on.
    if (reset && !state.reset_high) {
        state.random = seeded(state.stream, p[kSeed]);
        state.shaper.reset();
    }
    state.reset_high = reset;
    const NoiseSample s = noise_white_sample(state.random, state.shaper);
    out[0] = p[kLevel] * s.shaped * in[5] + p[kOffset];
    out[1] = s.shaped;
    out[2] = s.white;
}

}  // namespace orrin::synth
