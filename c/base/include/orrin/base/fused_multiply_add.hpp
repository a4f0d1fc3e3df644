// a·b + c rounded once, without the processor's fused instruction and without
// the floating-point environment. std::fma is exact everywhere too, but on a
// processor without FMA glibc's fallback saves, clears and restores the
// environment on every call: the render's exact products then took a third of
// its time there. Here the product and the sum are split exactly
// (Veltkamp-Dekker, Knuth), their low parts added with rounding to odd, and the
// last addition rounds to nearest, which gives the fused result wherever no
// step can overflow or leave the normal numbers (Boldo and Melquiond's
// emulation). Outside that range, and for non-finite operands, std::fma answers.
// Every step is a plain product or sum: the build never contracts them. File
// local, as the lanes are: a vector tier's copy must never serve a baseline
// caller.
#pragma once

#include <cmath>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"

namespace orrin::math {
namespace {

struct FmaParts {
    double hi;
    double lo;
};

inline unsigned fma_biased_exponent(double x) noexcept {
    return static_cast<unsigned>(orrin::bit_cast<std::uint64_t>(x) >> 52) & 0x7ffu;
}

inline FmaParts fma_exact_sum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline FmaParts fma_split(double a) noexcept {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

inline FmaParts fma_exact_product(double a, double b) noexcept {
    const double p = a * b;
    const FmaParts x = fma_split(a);
    const FmaParts y = fma_split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// a + b rounded to odd: the nearest sum, moved one step to the odd neighbour
// on the exact sum's side when it is inexact and even. An inexact sum is never
// zero, and inside the fast range never leaves the normal numbers.
inline double fma_sum_rounded_to_odd(double a, double b) noexcept {
    const FmaParts s = fma_exact_sum(a, b);
    std::uint64_t bits = orrin::bit_cast<std::uint64_t>(s.hi);
    if (s.lo != 0.0 && (bits & 1u) == 0) bits = std::signbit(s.lo) == std::signbit(s.hi) ? bits + 1 : bits - 1;
    return orrin::bit_cast<double>(bits);
}

// Unbiased exponents: each factor normal and at most 2^990 (its split cannot
// overflow), their product between 2^-918 and 2^1000: every partial product is
// then a multiple of 2^-1022, so none is subnormal, and none overflows.
inline bool fma_factors_fit(unsigned ea, unsigned eb) noexcept {
    const unsigned product = ea + eb;
    return ea != 0 && eb != 0 && ea <= 2013 && eb <= 2013 && product >= 1128 && product <= 3046;
}

inline double fused_multiply_add(double a, double b, double c) noexcept {
    const unsigned ea = fma_biased_exponent(a);
    const unsigned eb = fma_biased_exponent(b);
    const unsigned ec = fma_biased_exponent(c);
    if (ea != 0x7ffu && eb != 0x7ffu && ec != 0x7ffu) {
        // A zero factor makes the product exact: one rounding, as fused.
        if (a == 0.0 || b == 0.0) return a * b + c;
        // c zero or between 2^-970 and 2^1000: the sums' partials are multiples
        // of 2^-1022 too.
        if (fma_factors_fit(ea, eb) && (c == 0.0 || (ec >= 53 && ec <= 2023))) {
            const FmaParts u = fma_exact_product(a, b);
            const FmaParts t = fma_exact_sum(c, u.hi);
            return t.hi + fma_sum_rounded_to_odd(t.lo, u.lo);
        }
    }
    return std::fma(a, b, c);
}

// a·b less its rounded product, exactly: fused_multiply_add(a, b, -(a * b)) in
// fewer steps, for the compensated sums' products.
inline double product_rounding_error(double a, double b) noexcept {
    if (fma_factors_fit(fma_biased_exponent(a), fma_biased_exponent(b))) return fma_exact_product(a, b).lo;
    return fused_multiply_add(a, b, -(a * b));
}

}  // namespace
}  // namespace orrin::math
