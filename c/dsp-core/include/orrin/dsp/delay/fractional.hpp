// 64-tap fractional-delay FIR: a Kaiser-windowed (beta 8.6) sinc with unit DC
// gain that delays by 31 + fraction samples. Designed once when a delay line is
// prepared, never per sample.
#pragma once

#include <array>
#include <cstddef>

namespace orrin::dsp {

inline constexpr std::size_t kFractionalDelayTaps = 64;
// Whole samples of delay besides the fraction.
inline constexpr std::size_t kFractionalDelayLatency = 31;

// Stops the process unless 0 < fraction < 1.
std::array<float, kFractionalDelayTaps> design_fractional_delay(float fraction) noexcept;

}  // namespace orrin::dsp
