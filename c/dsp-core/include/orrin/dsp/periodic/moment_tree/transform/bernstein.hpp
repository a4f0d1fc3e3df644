// Bernstein moments of a cell polynomial and the exact linear maps between
// moment vectors of nested unit intervals.
//
// A moment vector holds, for a function W on a unit interval, enclosures of
// mu_k = integral over [0, 1] of W(s) B_k(s) ds against the degree-7 Bernstein
// basis B_k(s) = C(7, k) s^k (1 - s)^(7 - k). Every map here is an identity of
// polynomials evaluated with outward rounding, so results enclose the exact
// moments; the only widening comes from rounding and from input widths.
//
// Absent results mean "no certified value along this way" (a non-finite input,
// intermediate or result); callers fall back. Pure values on the stack, no
// allocation: safe on the audio thread.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace orrin::dsp {

// Coefficients c_0 .. c_7 (lowest power first) of P(s) on s in [0, 1].
using CellCoefficients = std::array<double, 8>;

namespace detail {
[[noreturn]] void stop_moment_index(std::size_t index) noexcept;
}  // namespace detail

struct BernsteinMoments {
    std::array<RoundedInterval, 8> entries{};

    // Eight exact zeros.
    static constexpr BernsteinMoments zero() noexcept { return {}; }

    // Index above 7 stops the process.
    RoundedInterval& operator[](std::size_t k) noexcept {
        if (k > 7) [[unlikely]] {
            detail::stop_moment_index(k);
        }
        return entries[k];
    }
    const RoundedInterval& operator[](std::size_t k) const noexcept {
        if (k > 7) [[unlikely]] {
            detail::stop_moment_index(k);
        }
        return entries[k];
    }

    // Entries 7 .. 0: the moments of W(1 - s).
    BernsteinMoments reversed() const noexcept;

    // All 16 ends finite.
    bool is_finite() const noexcept;

    friend bool operator==(const BernsteinMoments&, const BernsteinMoments&) = default;
};

// M[k][j] encloses the integral over [0, 1] of s^j B_k(s) ds =
// (k+1)(k+2)...(k+j) / (8 * 9 * ... * (8+j)), each entry the outward-rounded
// quotient of two exact integers.
class MomentMatrix {
public:
    static MomentMatrix build() noexcept;

    // Row k (basis index) formed from the exact rationals; k above 7 stops the process.
    static std::array<RoundedInterval, 8> form_row(std::size_t k) noexcept;

    const RoundedInterval& at(std::size_t k, std::size_t j) const noexcept;
    const std::array<RoundedInterval, 8>& row(std::size_t k) const noexcept;
    // Column j (power) as a row of eight intervals, k = 0 .. 7.
    std::array<RoundedInterval, 8> column(std::size_t j) const noexcept;

private:
    std::array<std::array<RoundedInterval, 8>, 8> rows_{};
};

// Moments of the cell polynomial on its own unit interval; absent for a
// non-finite coefficient or result.
std::optional<BernsteinMoments> cell_moments(const CellCoefficients& cell, const MomentMatrix& matrix) noexcept;

// Moments against the basis of an enclosing unit interval in which W occupies
// [0, tau] (tau within [0, 1]).
std::optional<BernsteinMoments> rebase_left(const BernsteinMoments& moments, RoundedInterval tau) noexcept;

// The same for W occupying [tau, 1].
std::optional<BernsteinMoments> rebase_right(const BernsteinMoments& moments, RoundedInterval tau) noexcept;

// Moments on [0, 1] of the function whose halves [0, 1/2] and [1/2, 1] have the
// given moment vectors, each in the half's own unit coordinate.
std::optional<BernsteinMoments> merge_halves(const BernsteinMoments& left, const BernsteinMoments& right) noexcept;

// Every entry multiplied by factor (exact-zero product).
BernsteinMoments scale_moments(const BernsteinMoments& moments, RoundedInterval factor) noexcept;

// The same vector when all 16 ends are finite, else absent.
std::optional<BernsteinMoments> finite_moments(const BernsteinMoments& moments) noexcept;

}  // namespace orrin::dsp
