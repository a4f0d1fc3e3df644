/*
 * Builds a periodic table of degree-7 polynomial pieces from one cycle of samples. Piece j
 * interpolates the eight samples j - 3 to j + 4, wrapped around the cycle, and covers the gap
 * between samples j and j + 1 in the middle of its stencil. The Lagrange basis is formed in
 * integers and then divided, so each basis entry is rounded only once.
 */
#include "orrin/dsp/periodic/entry/table.hpp"

#include <bit>

#include "orrin/base/assert.hpp"

namespace orrin::dsp {

StencilIntegers stencil_basis_integers(std::size_t s) {
    check(s < 8, "stencil basis row out of range");
    StencilIntegers r;
    r.numerators[0] = 1;
    const auto node_s = static_cast<std::int64_t>(s) - 3;
    for (std::int64_t node = -3; node <= 4; ++node) {
        if (node == node_s) continue;
        // Multiply by (u - node).
        for (std::size_t k = 7; k >= 1; --k) r.numerators[k] = r.numerators[k - 1] - node * r.numerators[k];
        // Comes last, because the k = 1 step above still needs the old constant term.
        r.numerators[0] = -node * r.numerators[0];
        // For s = 3 the left-out node is 0 and the factors are 3, 2, 1, -1, -2, -3, -4, with
        // product 144.
        r.denominator *= node_s - node;
    }
    return r;
}

std::array<double, 8> stencil_basis_row(std::size_t s) {
    // Every integer here is far below 2^53, so the conversions are exact.
    const StencilIntegers ints = stencil_basis_integers(s);
    std::array<double, 8> row;
    for (std::size_t k = 0; k < 8; ++k) {
        row[k] = static_cast<double>(ints.numerators[k]) / static_cast<double>(ints.denominator);
    }
    return row;
}

PeriodicTable PeriodicTable::from_samples(std::size_t n, std::span<const double> samples) {
    check(samples.size() == n, "periodic table sample count must equal its size");
    // The stencil wraps by masking, which needs a power-of-two cycle.
    check(n == 0 || std::has_single_bit(n), "periodic table size must be a power of two");
    std::array<std::array<double, 8>, 8> basis;
    for (std::size_t s = 0; s < 8; ++s) basis[s] = stencil_basis_row(s);

    PeriodicTable table;
    table.pieces_.resize(n);
    const std::size_t mask = n - 1;
    for (std::size_t j = 0; j < n; ++j) {
        std::array<double, 8> v;
        // The unsigned index wraps below zero and the mask brings it back: with n = 16, j = 0 and
        // s = 0 give sample 13.
        for (std::size_t s = 0; s < 8; ++s) v[s] = samples[(j + s - 3) & mask];
        TablePiece& piece = table.pieces_[j];
        // At u = 0 the interpolant is the sample itself, so it is stored without rounding.
        piece.c[0] = samples[j];
        for (std::size_t k = 1; k < 8; ++k) {
            double sum = 0.0;
            for (std::size_t s = 0; s < 8; ++s) sum = sum + basis[s][k] * v[s];
            piece.c[k] = sum;
        }
    }
    return table;
}

}  // namespace orrin::dsp
