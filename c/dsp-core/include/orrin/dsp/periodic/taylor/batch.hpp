// Certified Taylor coefficients of one to four periodic sources over a phase
// interval: entry m of a result encloses f^(m)(t0) / m! (t in turns) for every
// expansion point t0 of [a, b], clamped to the source's a priori bound B_m.
// Pure, allocation-free, safe on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/taylor/derivatives.hpp"

namespace orrin::dsp {

using TaylorCoefficients = std::array<RoundedInterval, kTaylorTerms>;

// What the batch reads of one source: its harmonics (entry i is harmonic
// i + 1), the factor rows of its harmonics, its a priori bounds, the scale of
// its phase to radians, and the zero flag (a zero source has all-zero
// coefficients whatever its list holds).
struct TaylorSource {
    std::span<const HarmonicCoefficient> coefficients;
    const HarmonicTable* factors = nullptr;
    const std::array<double, kTaylorTerms>* bounds = nullptr;
    RoundedInterval phase_scale;
    bool zero = false;
};

// Results in source order. An absent result means no enclosure for that
// source on [a, b]: a non-finite phase end, a phasor that could not be formed,
// or an accumulator that left the finite range. The first non-zero source sets
// the phase reference; the last of the non-zero sources with the most
// harmonics supplies the factor rows. Instances exist for N = 1 .. 4.
template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_entries(const std::array<TaylorSource, N>& sources, double a,
                                                                double b) noexcept;

extern template std::array<std::optional<TaylorCoefficients>, 1> taylor_entries<1>(const std::array<TaylorSource, 1>&,
                                                                                   double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 2> taylor_entries<2>(const std::array<TaylorSource, 2>&,
                                                                                   double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 3> taylor_entries<3>(const std::array<TaylorSource, 3>&,
                                                                                   double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 4> taylor_entries<4>(const std::array<TaylorSource, 4>&,
                                                                                   double, double) noexcept;

// The entry of source i from its accumulated coefficients: `constant` for a
// zero source, absent for a non-finite accumulation, else each order clamped
// into [-B_m, B_m] (the whole line for a negative or NaN bound). i < sources.size().
std::optional<TaylorCoefficients> finish_taylor_entry(std::span<const TaylorSource> sources, RoundedInterval constant,
                                                      std::span<const TaylorCoefficients> accumulators,
                                                      std::size_t i) noexcept;

// 25 copies of `constant` for a zero source, else absent.
std::optional<TaylorCoefficients> constant_taylor_entry(const TaylorSource& source, RoundedInterval constant) noexcept;

// The same over records that share one harmonic table.
template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_batch(const std::array<const TaylorDerivatives*, N>& records,
                                                              double a, double b) noexcept;

extern template std::array<std::optional<TaylorCoefficients>, 1> taylor_batch<1>(
    const std::array<const TaylorDerivatives*, 1>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 2> taylor_batch<2>(
    const std::array<const TaylorDerivatives*, 2>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 3> taylor_batch<3>(
    const std::array<const TaylorDerivatives*, 3>&, double, double) noexcept;
extern template std::array<std::optional<TaylorCoefficients>, 4> taylor_batch<4>(
    const std::array<const TaylorDerivatives*, 4>&, double, double) noexcept;

}  // namespace orrin::dsp
