// Reference values for the certified moment code, in __float128 (113-bit
// significand): Gauss-Legendre rules found by Newton's method on the Legendre
// polynomial, and the exact integrals they give for polynomial integrands.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace orrin::dsp::reference {

using Quad = __float128;

struct QuadRule {
    std::vector<Quad> nodes;    // ascending, on [0, 1]
    std::vector<Quad> weights;  // sum to 1
};

// P_n(x) and P_(n-1)(x).
inline std::pair<Quad, Quad> legendre(int n, Quad x) {
    Quad p0 = 1;
    Quad p1 = x;
    for (int k = 2; k <= n; ++k) {
        const Quad p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    return {p1, p0};
}

// The n-point rule moved to [0, 1]: node (1 + x_i) / 2, weight w_i / 2.
inline QuadRule gauss_legendre(int n) {
    QuadRule rule;
    for (int i = 0; i < n; ++i) {
        Quad x = -std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
        for (int it = 0; it < 8; ++it) {
            const auto [p, q] = legendre(n, x);
            const Quad dp = n * (x * p - q) / (x * x - 1);
            x -= p / dp;
        }
        const auto [p, q] = legendre(n, x);
        const Quad dp = n * (x * p - q) / (x * x - 1);
        rule.nodes.push_back((1 + x) / 2);
        rule.weights.push_back(1 / ((1 - x * x) * dp * dp));
    }
    return rule;
}

inline const QuadRule& rule16() {
    static const QuadRule rule = gauss_legendre(16);
    return rule;
}

inline Quad power(Quad x, int k) {
    Quad r = 1;
    for (int i = 0; i < k; ++i) {
        r *= x;
    }
    return r;
}

inline Quad bernstein(int k, Quad s) {
    constexpr int c[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    return c[k] * power(s, k) * power(1 - s, 7 - k);
}

inline Quad poly(const std::array<double, 8>& c, Quad u) {
    Quad p = c[7];
    for (int k = 6; k >= 0; --k) {
        p = p * u + c[k];
    }
    return p;
}

// Integral over [a, b] of f, exact for polynomials up to degree 31.
template <class F>
Quad integrate(Quad a, Quad b, F f) {
    const QuadRule& r = rule16();
    Quad sum = 0;
    for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        sum += r.weights[i] * f(a + (b - a) * r.nodes[i]);
    }
    return (b - a) * sum;
}

// m_k = integral from t0 to t1 of P(u(t)) B_k(t) dt for the affine u with
// u(t0) = u0, u(t1) = u1.
inline Quad affine_moment(const std::array<double, 8>& c, int k, Quad u0, Quad u1, Quad t0, Quad t1) {
    if (t1 == t0) {
        return 0;
    }
    return integrate(t0, t1, [&](Quad t) { return poly(c, u0 + (u1 - u0) * (t - t0) / (t1 - t0)) * bernstein(k, t); });
}

inline bool encloses(RoundedInterval x, Quad v) { return Quad(x.lower) <= v && v <= Quad(x.upper); }

inline double to_double(Quad v) { return static_cast<double>(v); }

}  // namespace orrin::dsp::reference
