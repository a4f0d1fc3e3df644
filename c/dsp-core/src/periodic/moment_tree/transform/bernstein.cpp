/*
 * Computes moments against the eight Bernstein polynomials of degree 7 and moves them between
 * intervals. A fixed matrix turns a cell polynomial into moments. Rebasing re-expresses a block's
 * moments on a longer interval that has the block at its left or right end, and merging uses both
 * kinds to join two adjacent halves. Entries are intervals, and the steps that return an optional
 * give nothing once an end is not finite.
 */
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include "orrin/base/assert.hpp"

#include <fmt/format.h>
#include <cmath>
#include <cstdint>

namespace orrin::dsp {

namespace detail {
void stop_moment_index(std::size_t index) noexcept { stop(fmt::format("moment index {} out of range 0..=7", index)); }
}  // namespace detail

namespace {

constexpr std::uint32_t kDenominators[8] = {8, 72, 720, 7920, 95040, 1235520, 17297280, 259459200};

RoundedInterval clamp01(RoundedInterval x) noexcept { return interval_clamp(x, 0.0, 1.0); }

bool is_exactly(RoundedInterval x, double v) noexcept { return x.lower == v && x.upper == v; }

}  // namespace

// Swapping entry k with 7 - k mirrors the unit interval, t to 1 - t, because the Bernstein
// polynomials swap in the same way.
BernsteinMoments BernsteinMoments::reversed() const noexcept {
    BernsteinMoments r;
    for (std::size_t k = 0; k < 8; ++k) {
        r.entries[k] = entries[7 - k];
    }
    return r;
}

bool BernsteinMoments::is_finite() const noexcept {
    for (const RoundedInterval& e : entries) {
        if (!e.has_finite_ends()) {
            return false;
        }
    }
    return true;
}

std::array<RoundedInterval, 8> MomentMatrix::form_row(std::size_t k) noexcept {
    if (k > 7) [[unlikely]] {
        detail::stop_moment_index(k);
    }
    std::array<RoundedInterval, 8> row{};
    std::uint32_t numerator = 1;
    for (std::size_t j = 0; j < 8; ++j) {
        if (j > 0) {
            // The entry is the integral over [0, 1] of t^j times Bernstein polynomial k, which is
            // (k + 1)...(k + j) / (8 * 9 * ... * (8 + j)). For k = 2 and j = 2 it is 12 / 720 =
            // 1/60. The largest numerator, 17297280 at k = 7 and j = 7, fits in 32 bits.
            numerator *= static_cast<std::uint32_t>(k + j);
        }
        row[j] = interval_div(RoundedInterval::point(numerator), RoundedInterval::point(kDenominators[j]));
    }
    return row;
}

MomentMatrix MomentMatrix::build() noexcept {
    MomentMatrix m;
    for (std::size_t k = 0; k < 8; ++k) {
        m.rows_[k] = form_row(k);
    }
    return m;
}

const RoundedInterval& MomentMatrix::at(std::size_t k, std::size_t j) const noexcept {
    if (k > 7 || j > 7) [[unlikely]] {
        detail::stop_moment_index(k > 7 ? k : j);
    }
    return rows_[k][j];
}

const std::array<RoundedInterval, 8>& MomentMatrix::row(std::size_t k) const noexcept {
    if (k > 7) [[unlikely]] {
        detail::stop_moment_index(k);
    }
    return rows_[k];
}

std::array<RoundedInterval, 8> MomentMatrix::column(std::size_t j) const noexcept {
    if (j > 7) [[unlikely]] {
        detail::stop_moment_index(j);
    }
    std::array<RoundedInterval, 8> c{};
    for (std::size_t k = 0; k < 8; ++k) {
        c[k] = rows_[k][j];
    }
    return c;
}

std::optional<BernsteinMoments> cell_moments(const CellCoefficients& cell, const MomentMatrix& matrix) noexcept {
    for (double c : cell) {
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
    }
    BernsteinMoments mu;
    for (std::size_t k = 0; k < 8; ++k) {
        // Entry k sums cell[j] times the integral for t^j; a constant cell of 1 gives 1/8 in every
        // entry.
        RoundedInterval sum = RoundedInterval::zero();
        for (std::size_t j = 0; j < 8; ++j) {
            sum =
                interval_add_exact_zero(sum, interval_mul_exact_zero(RoundedInterval::point(cell[j]), matrix.at(k, j)));
        }
        mu.entries[k] = sum;
    }
    return finite_moments(mu);
}

std::optional<BernsteinMoments> rebase_left(const BernsteinMoments& moments, RoundedInterval tau) noexcept {
    if (is_exactly(tau, 1.0)) {
        return finite_moments(moments);
    }
    const RoundedInterval one = RoundedInterval::point(1.0);
    const RoundedInterval sigma = tau.is_exactly_zero() ? one : clamp01(interval_sub(one, tau));
    // Horner in y from mu_7 down to mu_0 of sum_i mu_i (sigma + tau y)^i.
    std::array<RoundedInterval, 8> w{};
    // With the block on [0, tau], the moment for Bernstein polynomial k is the coefficient of y^k
    // in that sum. It stays an average over the block; callers apply the block's width.
    w[0] = moments.entries[7];
    for (std::size_t e = 7; e >= 1; --e) {
        const std::size_t c = 7 - e;
        w[c + 1] = interval_mul_exact_zero(tau, w[c]);
        // j runs down so that w[j - 1] still holds the old value. The first pass gives w[1] = tau
        // * mu_7 and w[0] = mu_6 + sigma * mu_7.
        for (std::size_t j = c; j >= 1; --j) {
            w[j] =
                interval_add_exact_zero(interval_mul_exact_zero(sigma, w[j]), interval_mul_exact_zero(tau, w[j - 1]));
        }
        w[0] = interval_add_exact_zero(moments.entries[e - 1], interval_mul_exact_zero(sigma, w[0]));
    }
    BernsteinMoments out;
    out.entries = w;
    return finite_moments(out);
}

std::optional<BernsteinMoments> rebase_right(const BernsteinMoments& moments, RoundedInterval tau) noexcept {
    RoundedInterval flipped;
    if (tau.is_exactly_zero()) {
        flipped = RoundedInterval::point(1.0);
    } else if (is_exactly(tau, 1.0)) {
        flipped = RoundedInterval::zero();
    } else {
        flipped = clamp01(interval_sub(RoundedInterval::point(1.0), tau));
    }
    // tau is where the block starts. Seen from the far end, a block on [0.25, 1] is one on [0,
    // 0.75], so mirroring before and after reduces this case to rebase_left.
    const auto w = rebase_left(moments.reversed(), flipped);
    if (!w) {
        return std::nullopt;
    }
    return w->reversed();
}

std::optional<BernsteinMoments> merge_halves(const BernsteinMoments& left, const BernsteinMoments& right) noexcept {
    const RoundedInterval half = RoundedInterval::point(0.5);
    const auto l = rebase_left(left, half);
    if (!l) {
        return std::nullopt;
    }
    const auto r = rebase_right(right, half);
    if (!r) {
        return std::nullopt;
    }
    BernsteinMoments out;
    for (std::size_t k = 0; k < 8; ++k) {
        const RoundedInterval s = interval_add_exact_zero(l->entries[k], r->entries[k]);
        // Each half covers half of the whole, hence the factor; an exact zero skips the multiply
        // and stays exact.
        out.entries[k] = s.is_exactly_zero() ? RoundedInterval::zero() : interval_mul(half, s);
    }
    return finite_moments(out);
}

BernsteinMoments scale_moments(const BernsteinMoments& moments, RoundedInterval factor) noexcept {
    BernsteinMoments out;
    for (std::size_t k = 0; k < 8; ++k) {
        out.entries[k] = interval_mul_exact_zero(factor, moments.entries[k]);
    }
    return out;
}

std::optional<BernsteinMoments> finite_moments(const BernsteinMoments& moments) noexcept {
    if (!moments.is_finite()) {
        return std::nullopt;
    }
    return moments;
}

}  // namespace orrin::dsp
