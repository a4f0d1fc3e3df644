// Scalar interval routines of the affine cell moments: the Bernstein row
// accumulation of one quadrature node.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <array>
#include <cstddef>

namespace orrin::dsp {

using IntervalRow8 = std::array<RoundedInterval, 8>;

// C(7, k), k = 0 .. 7.
inline constexpr std::array<double, 8> kBinomials7{1.0, 7.0, 21.0, 35.0, 35.0, 21.0, 7.0, 1.0};

// acc_k <- acc_k + wv * (C(7, k) * (tpow_k * spow_(7-k))) for k = 0 .. 7, every
// product and sum in its exact-zero form. `packed` selects the AVX2 form, which
// gives the same bits.
void accumulate_bernstein_row(bool packed, const IntervalRow8& tpow, const IntervalRow8& spow, IntervalRow8& acc,
                              RoundedInterval wv) noexcept;

// The scalar form of one group of four entries, first = 0 or 4 (anything else
// stops the process).
void accumulate_bernstein_row_group(const IntervalRow8& tpow, const IntervalRow8& spow,
                                    const std::array<double, 8>& binomials, IntervalRow8& acc, std::size_t first,
                                    RoundedInterval wv) noexcept;

// -x for a finite ordered x; anything else is a broken invariant and stops the process.
RoundedInterval negate_finite(RoundedInterval x) noexcept;

}  // namespace orrin::dsp
