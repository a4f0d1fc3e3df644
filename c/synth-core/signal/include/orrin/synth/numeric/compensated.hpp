// Error-free transformations of double-double arithmetic, shared by the
// compensated phases, the segment envelopes and the wide ramps. The fma here is
// the exact product's error term, never a contraction.
#pragma once

#include "orrin/base/fused_multiply_add.hpp"

namespace orrin::synth::dd {

struct Pair {
    double hi = 0.0;
    double lo = 0.0;
    friend bool operator==(const Pair&, const Pair&) = default;
};

inline Pair two_sum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline Pair exact_product(double a, double b) noexcept {
    const double p = a * b;
    return {p, orrin::math::product_rounding_error(a, b)};
}

inline Pair add(Pair a, Pair b) noexcept {
    const Pair s = two_sum(a.hi, b.hi);
    return two_sum(s.hi, s.lo + (a.lo + b.lo));
}

// Double-double plus double. With `shortcut`, an all-zero sum is formed as
// h + x so that its sign stays exact.
inline Pair add_double(Pair a, double x, bool shortcut = true) noexcept {
    if (shortcut && a.hi == 0.0 && a.lo == 0.0 && x == 0.0) return {a.hi + x, 0.0};
    const Pair s = two_sum(a.hi, x);
    const Pair t = two_sum(a.lo, s.lo);
    const Pair u = two_sum(s.hi, t.hi);
    return {u.hi, u.lo + t.lo};
}

// The exact product renormalised (its two parts never overlap); a zero (or
// NaN-free zero) factor gives the plain product.
inline Pair exact_product_normalized(double a, double b) noexcept {
    const double p = a * b;
    if (a == 0.0 || b == 0.0) return {p, 0.0};
    const double err = orrin::math::product_rounding_error(a, b);
    if (p == 0.0 && err == 0.0) return {p, 0.0};
    return two_sum(p, err);
}

// Accumulates a + b (b the low part of a pair, or 0) into the accumulator.
inline Pair double_double_add(Pair accumulator, double a, double b) noexcept {
    if (b != 0.0) {
        const Pair s = two_sum(a, b);
        a = s.hi;
        b = s.lo;
    }
    accumulator = add_double(accumulator, a);
    if (b != 0.0) accumulator = add_double(accumulator, b);
    return accumulator;
}

inline Pair exact_product_add(Pair accumulator, double a, double b) noexcept {
    const Pair p = exact_product_normalized(a, b);
    return double_double_add(accumulator, p.hi, p.lo);
}

// The pair as one binary64: high alone when low is 0.
inline double collapse(Pair a) noexcept { return a.lo == 0.0 ? a.hi : a.hi + a.lo; }

// (a.hi + a.lo) / d with the first quotient's remainder formed exactly.
inline double divide(Pair a, double d) noexcept {
    const double q = a.hi / d;
    const double r = orrin::math::fused_multiply_add(-q, d, a.hi);
    return q + (r + a.lo) / d;
}

}  // namespace orrin::synth::dd
