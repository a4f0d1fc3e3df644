// Radix-2 FFT over complex intervals (positive exponent, unscaled): every
// output encloses sum_k X_k e^(+2 pi i jk/n) for every choice of inputs inside
// the input enclosures. Failure is reported by the result, never by
// non-finite bounds.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/enclosure/complex_interval.hpp"

namespace orrin::dsp {

// Largest size the interval transform accepts; keeps the twiddle list and the widening bounded.
inline constexpr std::size_t kIntervalFftMaxSize = 65536;

// Entry k encloses cos(2 pi k/n) + i sin(2 pi k/n) for k < n/2; absent when any entry is.
std::optional<std::vector<ComplexInterval>> interval_twiddles(std::size_t n);

// In place. False (values unchanged) unless n is a power of two in 1 ..= 65536
// with finite bounds; false (values partly transformed, to be discarded) when
// a stage overflows.
bool interval_fft(std::span<ComplexInterval> values);

}  // namespace orrin::dsp
