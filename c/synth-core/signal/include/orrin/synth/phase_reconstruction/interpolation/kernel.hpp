// The oversampling front end of the modular oscillators: a window of 20
// control frames becomes 32 sub-samples per channel by 20-point Lagrange
// interpolation. Every kernel mode (portable, AVX, AVX-512F) adds the same
// separate products in the same order, so all modes give the same bits.
#pragma once

#include "orrin/synth/phase_reconstruction/kernel/mode.hpp"

#include <array>
#include <cstdint>

namespace orrin::synth {

inline constexpr std::size_t kWindowFrames = 20;
inline constexpr std::size_t kWindowChannels = 3;
inline constexpr std::size_t kSubsamples = 32;

// Frame-major: frame f holds channels 0, 1, 2; frame 9 is the current sample's
// start and frame 10 its end. Channel 0 is the phase in cycles, 1 a phase
// offset in radians, 2 the amplitude.
using ControlWindow = std::array<double, kWindowFrames * kWindowChannels>;

// Channel-major: 32 sub-samples of channel 0, then 1, then 2; sub-sample s lies
// at (s + 1) / 32 of the current sample.
using SubsampleBlock = std::array<double, kSubsamples * kWindowChannels>;

struct InterpolationWeights {
    // Row r (frame r), column s (sub-sample s), row after row.
    std::array<double, kWindowFrames * kSubsamples> weights{};
    std::uint8_t mode = kPortableMode;
};

// The Lagrange basis of frame `frame` (0..19) at the 32 sub-sample positions.
std::array<double, kSubsamples> lagrange_weight_row(std::size_t frame) noexcept;

// All 20 rows; the mode is this machine's point_kernel_mode().
InterpolationWeights build_interpolation_weights() noexcept;

// Fills `out` from `window`. With `linear` set, channel 0 is the exact ramp from
// frame 9's phase in steps of step / 32; a channel whose 20 frames are equal
// (and not NaN) is copied without weighting.
void integrate_block_panels(const InterpolationWeights& weights, const ControlWindow& window, bool linear,
                            SubsampleBlock& out, double step) noexcept;

}  // namespace orrin::synth
