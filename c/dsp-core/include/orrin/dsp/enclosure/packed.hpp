// Lane-wise interval kernels over rows of RoundedInterval: one scaled
// accumulation or one symmetric filter tap applied to a whole row at once (the
// Horner steps are in enclosure/packed/horner/evaluate.hpp).
//
// Every kernel has a scalar form built from the RoundedInterval operations and
// an AVX2 form that processes four lanes per block and gives exactly the same
// bits: a block whose inputs or results are not all finite (and, where needed,
// ordered) is done by the scalar form. The packed flag chooses: 0 forces the
// scalar form, any other value allows the vector form and must come from
// packed_level(), which is non-zero only on processors of the AVX2 tier or wider.
//
// Slices of one call have equal lengths (a broken invariant otherwise, which
// stops the process). No allocation; safe on the audio thread.
#pragma once

#include "orrin/base/cpu/features.hpp"
#include "orrin/dsp/enclosure/interval.hpp"

#include <cstdint>
#include <span>

namespace orrin::dsp {

// The level of the processor tier these features give (cpu_tier): 2 on the
// AVX-512F tier, 1 on the AVX2 tier, 0 below. Levels 1 and 2 behave the same in
// these kernels.
std::uint8_t packed_level(CpuFeatures features) noexcept;

// The level of this machine.
std::uint8_t packed_level() noexcept;

// acc[i] <- acc[i] + x * c[i]. An exactly zero x changes nothing; lanes whose
// c[i] is exactly zero are untouched; an exactly zero acc[i] receives the
// product itself.
void accumulate_scaled_intervals(std::uint8_t packed, std::span<const RoundedInterval> c,
                                 std::span<RoundedInterval> acc, RoundedInterval x) noexcept;

// acc[i] <- acc[i] + h * (p[i] + q[i]), the sums and accumulation skipping
// exactly zero operands. h = 0 changes nothing; an infinite h times an exactly
// zero sum gives the whole line.
void accumulate_symmetric(std::uint8_t packed, std::span<const RoundedInterval> p, std::span<const RoundedInterval> q,
                          std::span<RoundedInterval> acc, double h) noexcept;

// e[i] <- m[i] + [-tolerance, tolerance] (interval_add_exact_zero) with its
// midpoint and radius (interval_mid_rad). True when every e[i] has finite
// ends and a finite midpoint and radius, the radius at most `target`;
// otherwise false, and what the outputs hold is unspecified.
bool widen_to_midpoints(std::uint8_t packed, std::span<const RoundedInterval> m, double tolerance, double target,
                        std::span<RoundedInterval> e, std::span<double> mid, std::span<double> radius) noexcept;

}  // namespace orrin::dsp
