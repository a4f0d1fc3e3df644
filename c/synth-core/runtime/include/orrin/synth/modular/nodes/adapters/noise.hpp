// The coloured and physical noise nodes: reproducible white noise from a
// seeded generator, shaped to a spectral slope over a frequency range.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/noise/random.hpp"

namespace orrin::synth {

struct ColoredNoiseState {
    RandomState random;
    NoiseShaper shaper;
    std::uint32_t stream = 0;
    bool reset_high = false;
};

// Parameters in catalog order: level, slope, range start, range end,
// reference, seed, restart on note, offset. Inputs: reset, slope offset,
// range start, range end and reference shifts (half steps, held to ±192), amplitude.
NoiseSpectrum noise_controls(Parameters p, float slope_offset, float start_shift, float end_shift,
                             float reference_shift) noexcept;
// The seed row as a u32: saturating, fractions truncated, NaN and negatives 0.
std::uint32_t noise_seed_word(double seed) noexcept;

// `sections` 1..=32; physical selects the physical-Hz flavour.
ColoredNoiseState noise_node_new(bool physical, std::uint8_t sections, std::uint32_t stream, Parameters p,
                                 float rate) noexcept;
// The restart of a reset edge without the edge (note start, voice reset).
void noise_node_restart(ColoredNoiseState& state, Parameters p) noexcept;

}  // namespace orrin::synth
