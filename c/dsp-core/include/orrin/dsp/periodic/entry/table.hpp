// One cycle of a periodic waveform as N degree-7 polynomial pieces: piece j
// interpolates the samples j-3 .. j+4 (wrapping) and covers samples j .. j+1 in
// the local coordinate u in [0, 1]. Each piece is one 64-byte cache line.
// Tables are immutable once built and read without locks by any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/enclosure/hull.hpp"

namespace orrin::dsp {

// P(u) = c[0] + c[1] u + ... + c[7] u^7 on u in [0, 1].
struct alignas(64) TablePiece {
    std::array<double, 8> c{};

    // Encloses P(u) for every u in [a, b] (0 <= a <= b <= 1), by interval Horner.
    RoundedInterval enclose(double a, double b) const noexcept;
};
static_assert(sizeof(TablePiece) == 64);

// The Lagrange basis polynomial of node s - 3 over the nodes -3 .. 4 as exact
// integers: coefficient k of u^k is numerators[k] / denominator.
struct StencilIntegers {
    std::array<std::int64_t, 8> numerators{};
    std::int64_t denominator = 1;
};
StencilIntegers stencil_basis_integers(std::size_t s);

// Coefficients of u^0 .. u^7 of that polynomial (s in 0 .. 7), one rounding each.
std::array<double, 8> stencil_basis_row(std::size_t s);

class PeriodicTable {
public:
    PeriodicTable() = default;

    // `samples` must hold exactly n values; n is zero or a power of two.
    static PeriodicTable from_samples(std::size_t n, std::span<const double> samples);

    std::size_t size() const noexcept { return pieces_.size(); }
    std::span<const TablePiece> pieces() const noexcept { return pieces_; }

    // Range over phases [lo, hi] relative to the cycle start `cycle`; absent
    // when the query would touch more than four pieces or is not well formed.
    std::optional<ValueRange> range_in_cycle(double lo, double hi, double cycle) const noexcept;
    // Range over phases in cycles (the integer part counts cycles); spans at
    // most one cycle boundary.
    std::optional<ValueRange> range_over_phase(double lo, double hi) const noexcept;
    // Range over the whole cycle.
    ValueRange cycle_range() const noexcept;

private:
    std::vector<TablePiece> pieces_;
};

}  // namespace orrin::dsp
