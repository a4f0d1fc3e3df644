// Four-lane AVX2 form of the Bernstein row accumulation.
#pragma once

#include "orrin/dsp/periodic/affine_moments/interval/arithmetic.hpp"

namespace orrin::dsp {

// The row accumulation in two groups of four lanes (k = 0..3, 4..7). A group
// whose inputs or sums are not all finite and ordered is done by
// accumulate_bernstein_row_group, so the accumulators equal the scalar form's
// bit for bit. Below the AVX2 tier both groups run in scalar form.
void accumulate_bernstein_row_avx2(const IntervalRow8& tpow, const IntervalRow8& spow,
                                   const std::array<double, 8>& binomials, IntervalRow8& acc,
                                   RoundedInterval wv) noexcept;

}  // namespace orrin::dsp
