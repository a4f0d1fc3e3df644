// exp2f's bits by expf's short path: a voice's pitch and cutoff laws take
// 2^x every sample, and for |x ln 2| <= 80 the table-and-series exponential
// (about 2^-50 relative) rounds to exp2f's binary32 value unless it lies too
// near a rounding edge (binary32_rounds_alike), where exp2f itself is taken.
// Every binary32 argument of that range was checked against exp2f
// (TranscendentalKernels.ShortExp2GivesTheKernelBits).
//
// exp2_near_zero gives exp2's binary64 bits for a slow pitch drift's 2^x,
// |x| <= 2^-6, by a short series where its value proves exp2's rounding
// (TranscendentalKernels.Exp2NearZeroGivesTheKernelBits).
#pragma once

#include <cmath>
#include <cstdint>

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::math {
namespace {

inline float exp2f_short(float x) noexcept {
    const double p = double(x) * lanes::transcendental_detail::kLn2Full;
    if (std::fabs(p) <= binary32_detail::kSmallExpLimit) {
        const double r = binary32_detail::small_exponential(p);
        if (binary32_detail::binary32_rounds_alike(r)) return float(r);
    }
    return exp2f(x);
}

namespace binary64_detail {

constexpr double kNearZeroLimit = 0x1p-6;

// 2^x - 1 for |x| <= 2^-6 by its Taylor series to x^7 (coefficients ln2^n/n!
// rounded once), within 2^-52 |x| + 2^-1074: the coefficients' roundings add
// 0.7 2^-53 |x|, the outer Horner sum's and product's 2^-54 |x| and
// 0.7 2^-53 |x| (2^-1074 where the product is subnormal), the inner steps
// and the cut-off terms (below 2^-61 |x|) the rest.
template <class V>
inline V exp2_minus_one_near_zero(V x) noexcept {
    return x * (0x1.62e42fefa39efp-1 +
                x * (0x1.ebfbdff82c58fp-3 +
                     x * (0x1.c6b08d704a0c0p-5 +
                          x * (0x1.3b2ab6fba4e77p-7 + x * (0x1.5d87fe78a6731p-10 +
                                                           x * (0x1.430912f86c787p-13 + x * 0x1.ffcbfc588b0c7p-17))))));
}

}  // namespace binary64_detail

// exp2's bits for |x| <= 2^-6. For such x exp2 rounds 1 - W once, where W is
// its exponential's last subtraction: its reduction takes k = 0 and is exact
// to 2^-104, W is below 0.7 |x| (so rounds within 2^-53.5 |x|), and the
// series and every other rounding of that exponential stay below 2^-57 |x|;
// so |1 - W - 2^x| <= 2^-53.3 |x|. With the short series t, 1 - W lies
// within 2^-51 |x| + 2^-100 (1.4 times the sum, and more than either
// side's subnormal roundings) of 1 + t = y + d, d exact. Where
// y's rounding cell holds every value that near, exp2 returns y; elsewhere
// (at most one argument in 8 at |x| = 2^-6, fewer in proportion nearer 0)
// exp2 runs.
inline double exp2_near_zero(double x) noexcept {
    if (!(std::fabs(x) <= binary64_detail::kNearZeroLimit)) return exp2(x);
    const double t = binary64_detail::exp2_minus_one_near_zero(x);
    const double y = 1.0 + t;
    const double d = t - (y - 1.0);  // exact: y lies in [1/2, 2]
    // Half the gap to y's neighbours: 2^-53 above 1, 2^-54 at and below it.
    const double half_cell = y > 1.0 ? 0x1p-53 : 0x1p-54;
    if (std::fabs(d) + (std::fabs(x) * 0x1p-51 + 0x1p-100) < half_cell) return y;
    return exp2(x);
}

// exp2_near_zero in two binary64 lanes, each lane its operations in their
// order; a lane that would take exp2 takes the scalar.
using Exp2Pair = double __attribute__((vector_size(16)));
inline Exp2Pair exp2_near_zero(Exp2Pair x) noexcept {
    using Mask = std::int64_t __attribute__((vector_size(16)));
    const Exp2Pair t = binary64_detail::exp2_minus_one_near_zero(x);
    const Exp2Pair y = 1.0 + t;
    const Exp2Pair d = t - (y - 1.0);
    const Exp2Pair half_cell = y > 1.0 ? Exp2Pair{} + 0x1p-53 : Exp2Pair{} + 0x1p-54;
    const Exp2Pair magnitude = x < 0.0 ? -x : x;
    const Exp2Pair gap = d < 0.0 ? -d : d;
    const Mask proved =
        (magnitude <= binary64_detail::kNearZeroLimit) & ((gap + (magnitude * 0x1p-51 + 0x1p-100)) < half_cell);
    if (proved[0] & proved[1]) [[likely]]
        return y;
    return Exp2Pair{proved[0] ? y[0] : exp2_near_zero(x[0]), proved[1] ? y[1] : exp2_near_zero(x[1])};
}
}  // namespace
}  // namespace orrin::math
