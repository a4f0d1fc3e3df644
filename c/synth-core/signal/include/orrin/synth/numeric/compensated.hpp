// Error-free transformations of double-double arithmetic, shared by the
// compensated phases, the segment envelopes and the wide ramps. The fma here is
// the exact product's error term, never a contraction.
#pragma once

#include <cmath>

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
    return {p, std::fma(a, b, -p)};
}

inline Pair add(Pair a, Pair b) noexcept {
    const Pair s = two_sum(a.hi, b.hi);
    return two_sum(s.hi, s.lo + (a.lo + b.lo));
}

// (a.hi + a.lo) / d with the first quotient's remainder formed exactly.
inline double divide(Pair a, double d) noexcept {
    const double q = a.hi / d;
    const double r = std::fma(-q, d, a.hi);
    return q + (r + a.lo) / d;
}

}  // namespace orrin::synth::dd
