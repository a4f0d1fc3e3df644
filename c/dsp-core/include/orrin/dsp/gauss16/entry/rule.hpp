// Rigorous 16-point Gauss-Legendre nodes and weights on a sub-interval of
// [0, 1], rigorous degree-7 Bernstein basis values on an interval of s, and
// the expansion of one basis polynomial about an uncertain point. Pure
// functions over constant tables: any thread, no allocation.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace orrin::dsp {

struct Gauss16Node {
    RoundedInterval node;
    RoundedInterval weight;
};

// Entry i (0 .. 15, ascending nodes) of the stored rule on [0, 1]: adjacent
// binary64 brackets of the exact node and weight. i above 15 stops the process.
Gauss16Node gauss16_stored(std::size_t i) noexcept;

// Node i mapped onto [a, b] (0 <= a < b <= 1) with its weight scaled by b - a;
// the node lies in [a, b] and the weight in [0, 1]. Absent outside that domain.
std::optional<Gauss16Node> gauss16_node(std::size_t i, double a, double b) noexcept;

// Entry i encloses B_i(s) = C(7, i) s^i (1 - s)^(7 - i) for every s in the
// interval, each within [0, 1].
using Bernstein7Values = std::array<RoundedInterval, 8>;

// Coefficients of x^0 .. x^8 of a polynomial in x (x^8 stays zero for degree 7).
using Bernstein7Expansion = std::array<RoundedInterval, 9>;

// Absent unless a and b are finite with a >= 0 and b <= 1.
std::optional<Bernstein7Values> bernstein7_basis(double a, double b) noexcept;

// Encloses the coefficients of B_i(tau + x) in powers of x for every tau in
// [a, b]; absent unless i <= 7, a and b finite, a >= 0 and b <= 1.
std::optional<Bernstein7Expansion> bernstein7_expansion(std::size_t i, double a, double b) noexcept;

// Product of two intervals of non-negative values: [0, 0] when either upper
// end is 0, else the product with both ends raised to at least 0.
RoundedInterval interval_mul_nonneg(RoundedInterval p, RoundedInterval q) noexcept;

// Product of two polynomials of 9 coefficients, truncated to degree 8; terms
// with an exactly zero factor are skipped, so vanishing coefficients stay
// exactly zero.
Bernstein7Expansion interval_poly_mul(const Bernstein7Expansion& p, const Bernstein7Expansion& f) noexcept;

}  // namespace orrin::dsp
