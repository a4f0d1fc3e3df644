// Long-double reference integrals for the panel tests: Gauss-Legendre
// quadrature of B_j,7(t) g(t) over a panel, with nodes found by Newton's
// method on the Legendre polynomial.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace orrin::synth::reference {

// Builds the N nodes and weights for [-1, 1] at construction. Nodes come out in descending order,
// since the starting cosine falls as i grows.
template <std::size_t N>
struct GaussLegendre {
    std::array<long double, N> nodes{};
    std::array<long double, N> weights{};

    GaussLegendre() {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (std::size_t i = 0; i < N; ++i) {
            // This is the usual cosine estimate of the i-th root. For N = 24 and i = 0 it gives
            // about 0.9954, close enough for Newton's method to settle on the largest root.
            long double x = std::cos(pi * (static_cast<long double>(i) + 0.75L) / (static_cast<long double>(N) + 0.5L));
            long double dp = 0;
            for (int it = 0; it < 100; ++it) {
                long double p0 = 1, p1 = x;
                // The three-term recurrence leaves P_N(x) in p1 and P_(N-1)(x) in p0, and the
                // derivative below needs both.
                for (std::size_t k = 2; k <= N; ++k) {
                    const long double p2 =
                        ((2.0L * static_cast<long double>(k) - 1) * x * p1 - (static_cast<long double>(k) - 1) * p0) /
                        static_cast<long double>(k);
                    p0 = p1;
                    p1 = p2;
                }
                // The divisor is nonzero because the roots of P_N lie strictly inside (-1, 1).
                dp = static_cast<long double>(N) * (x * p1 - p0) / (x * x - 1);
                const long double dx = p1 / dp;
                x -= dx;
                if (std::fabs(dx) < 1e-19L) break;
            }
            nodes[i] = x;
            weights[i] = 2.0L / ((1 - x * x) * dp * dp);
        }
    }
};

// j must be at most 7. For example, j = 2 at t = 0.5 gives 21 / 128.
inline long double bernstein7(std::size_t j, long double t) {
    static constexpr std::array<long double, 8> binomial{1, 7, 21, 35, 35, 21, 7, 1};
    long double v = binomial[j];
    for (std::size_t k = 0; k < j; ++k) v *= t;
    for (std::size_t k = j; k < 7; ++k) v *= 1 - t;
    return v;
}

// The eight integrals over [b, e] of B_j,7(t) g(t), by `pieces` equal
// sub-panels of a 24-point rule.
template <typename G>
std::array<long double, 8> lane_integrals(G&& g, long double b, long double e, int pieces = 4) {
    // A 24-point rule is exact up to degree 47 apart from rounding.
    static const GaussLegendre<24> rule;
    std::array<long double, 8> out{};
    const long double h = (e - b) / pieces;
    for (int p = 0; p < pieces; ++p) {
        const long double lo = b + h * p;
        for (std::size_t i = 0; i < 24; ++i) {
            // Maps the node from [-1, 1] into the sub-panel; the factor h / 2 in the next line is
            // the matching change of length.
            const long double t = lo + h * (rule.nodes[i] + 1) / 2;
            const long double v = g(t) * rule.weights[i] * h / 2;
            for (std::size_t j = 0; j < 8; ++j) out[j] += bernstein7(j, t) * v;
        }
    }
    return out;
}

}  // namespace orrin::synth::reference
