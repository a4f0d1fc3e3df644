// Kaiser-window FIR designs of the oversamplers: a 79-tap low-pass (beta 7,
// cut-off at 0.435 of Nyquist) and the 24 odd-offset taps of a 47-tap
// half-band filter (beta 8; centre 0.5, other even offsets 0). Both are
// computed in binary32 from binary64 Bessel values so every caller gets the
// same bits.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace orrin::filter {

inline constexpr std::size_t kKaiserLowpassTaps = 79;
inline constexpr std::size_t kHalfbandTaps = 24;

// Modified Bessel function of order 0 from its power series.
double bessel_i0(double x) noexcept;

// `count` taps of the beta 7 low-pass; the window centre stays at tap 39.
std::vector<float> kaiser_lowpass_taps(std::size_t count);
std::array<float, kKaiserLowpassTaps> kaiser_fir_beta7() noexcept;
// Symmetric: tap j equals tap 23 - j.
std::array<float, kHalfbandTaps> kaiser_fir_beta8() noexcept;

}  // namespace orrin::filter
