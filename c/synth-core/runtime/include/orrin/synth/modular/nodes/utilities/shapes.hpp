// Four waveform shapes of one phase at once, named by the four bytes of a
// selector (lowest first), as the synchronised oscillators read them.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/sync/laws/phase.hpp"

namespace orrin::synth {

// The periodic control shapes at phase p (reduced to [0, 1), non-finite → 0):
// 1 saw 2p − 1, 2 pulse (+1 below one half, else −1), 3 triangle
// 1 − 4|p − 0.5|, any other a sine.
float lfo_shape_value(std::uint8_t shape, float phase) noexcept;

// The LFO shapes of the selector's bytes at one binary32 phase.
std::array<float, 4> four_shapes(std::uint32_t selector, float phase) noexcept;
// The oscillator shapes (0 sine, 1 saw, 2 pulse, 3 triangle, others 0) of the
// selector's bytes at a precise phase, read once for all four.
std::array<double, 4> four_shapes(std::uint32_t selector, const PrecisePhase& phase, double pulse_width) noexcept;

}  // namespace orrin::synth
