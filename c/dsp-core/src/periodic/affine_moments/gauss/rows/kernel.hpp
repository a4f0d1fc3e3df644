// Raw-pointer entry of the AVX2 row kernel (compiled for AVX2 in x86.cpp; only
// reached through row_group_kernel()).
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp::affine_detail {

// One group of four entries starting at `first` (0 or 4). Returns false, with
// acc untouched, when the group must be done in scalar form.
bool bernstein_row_group_avx2(const RoundedInterval* tpow, const RoundedInterval* spow, const double* binomials,
                              RoundedInterval* acc, unsigned first, double wv_lower, double wv_upper) noexcept;

using RowGroupKernel = decltype(&bernstein_row_group_avx2);

// The row kernel of this processor's tier, chosen once per process; below the
// AVX2 tier it declines every group, which then takes the scalar form.
RowGroupKernel row_group_kernel() noexcept;

}  // namespace orrin::dsp::affine_detail
