// exp2f's bits by expf's short path: a voice's pitch and cutoff laws take
// 2^x every sample, and for |x ln 2| <= 80 the table-and-series exponential
// (about 2^-50 relative) rounds to exp2f's binary32 value unless it lies too
// near a rounding edge (binary32_rounds_alike), where exp2f itself is taken.
// Every binary32 argument of that range was checked against exp2f
// (TranscendentalKernels.ShortExp2GivesTheKernelBits).
#pragma once

#include <cmath>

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

}  // namespace
}  // namespace orrin::math
