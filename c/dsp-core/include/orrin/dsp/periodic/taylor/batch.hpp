// Certified Taylor coefficients of one to four periodic sources over a phase
// interval: entry m of a result encloses f^(m)(t0) / m! (t in turns) for every
// expansion point t0 of [a, b], clamped to the source's a priori bound B_m.
// Pure, allocation-free, safe on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/taylor/derivatives.hpp"

namespace orrin::dsp {

using TaylorCoefficients = std::array<RoundedInterval, kTaylorTerms>;

// Results in the order of the records, which must all share one harmonic
// table. An absent result means no enclosure for that source on [a, b]:
// a non-finite phase end, a phasor that could not be formed, or an
// accumulator that left the finite range. Instances exist for N = 1 .. 4.
template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_batch(
    const std::array<const TaylorDerivatives*, N>& records, double a, double b) noexcept;

extern template std::array<std::optional<TaylorCoefficients>, 1> taylor_batch<1>(
    const std::array<const TaylorDerivatives*, 1>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 2> taylor_batch<2>(
    const std::array<const TaylorDerivatives*, 2>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 3> taylor_batch<3>(
    const std::array<const TaylorDerivatives*, 3>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 4> taylor_batch<4>(
    const std::array<const TaylorDerivatives*, 4>&, double, double) noexcept;

}  // namespace orrin::dsp
