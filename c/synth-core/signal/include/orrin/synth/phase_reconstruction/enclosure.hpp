// The enclosure primitives of the phase reconstruction: sums and products
// that pass structurally absent terms (exact zeros) through untouched, the
// centred block-time window of a piece of one of the 32 cells, and interval
// integrals of the monomials. Pure, allocation-free, audio-thread safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth {

using Enclosure = dsp::RoundedInterval;

// a + b; an exactly zero operand returns the other one unchanged (no widening,
// and an undefined partner stays undefined rather than being rounded).
constexpr Enclosure enclosure_sum(Enclosure a, Enclosure b) noexcept { return dsp::interval_add_exact_zero(a, b); }

// a x b; exactly [0, 0] when either operand is exactly zero, even against the
// whole line.
constexpr Enclosure enclosure_product(Enclosure a, Enclosure b) noexcept { return dsp::interval_mul_exact_zero(a, b); }

// Centred block time (-1/2 .. +1/2) of the points lower..upper of cell
// `index`; absent unless index < 32 and 0 <= lower <= upper <= 1.
std::optional<Enclosure> cell_window(std::uint64_t index, double lower, double upper) noexcept;

// m_i = scale (B^i - A^i) / i for i = 1..31 (entry i - 1): the integrals of
// u^(i-1) over [A, B], scaled.
std::array<Enclosure, 31> monomial_moments(Enclosure a, Enclosure b, Enclosure scale) noexcept;

}  // namespace orrin::synth
