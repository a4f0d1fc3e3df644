// The level crossfade weight of a prepared sample read: how far a lane's
// playback step has moved from the previous level's step limit towards its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orrin::synth {

// Level k's weight for a step s: 0 when k is at or past the level count
// (step_limits.size()); otherwise (s - lower) / (upper - lower) clamped to
// [0, 1], upper being level k's limit and lower level k - 1's (1.0 for level
// 0). A NaN ratio counts as 0. The lane must be below 8 (or 4).
double sample_level_weight(std::span<const double> step_limits, const std::array<std::uint32_t, 8>& levels,
                           const std::array<double, 8>& steps, std::size_t lane) noexcept;
double sample_level_weight(std::span<const double> step_limits, const std::array<std::uint32_t, 4>& levels,
                           const std::array<double, 4>& steps, std::size_t lane) noexcept;

}  // namespace orrin::synth
