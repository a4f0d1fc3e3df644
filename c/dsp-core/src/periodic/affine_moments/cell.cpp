/*
 * Encloses eight moments of a degree 7 polynomial along a path running linearly from u0 to u1. If
 * t spans exactly [0, 1], the polynomial is rewritten in t and multiplied by a stored moment
 * matrix; otherwise a Gauss rule does the work in scalar, packed or framed form. The framed form
 * takes its GaussFrame from a small cache, so cells with the same crossing can share one. That
 * cache takes no lock and must not be used by two threads at once.
 */
#include "orrin/dsp/periodic/affine_moments/cell.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/dsp/enclosure/packed.hpp"

#include <bit>
#include <cmath>

namespace orrin::dsp {

namespace {

bool finite_cell(const CellCoefficients& cell) noexcept {
    for (double c : cell) {
        if (!std::isfinite(c)) {
            return false;
        }
    }
    return true;
}

// A NaN end fails its comparison, so it counts as outside.
bool within01(RoundedInterval x) noexcept { return x.lower >= 0.0 && x.upper <= 1.0; }

bool is_exactly(RoundedInterval x, double v) noexcept { return x.lower == v && x.upper == v; }

// Coefficients of Q(t) = P(u0 + du t) in powers of t, Horner fashion.
IntervalRow8 compose_affine(const CellCoefficients& cell, RoundedInterval u0, RoundedInterval du) noexcept {
    IntervalRow8 q{};
    q[0] = RoundedInterval::point(cell[7]);
    std::size_t degree = 0;
    // Each pass turns q into q (u0 + du t) + cell[k] and raises the degree by one. For P(u) = 3 +
    // 2u the last pass gives q[0] = 2 u0 + 3 and q[1] = 2 du.
    for (std::size_t k = 7; k-- > 0;) {
        IntervalRow8 next{};
        for (std::size_t i = 0; i <= degree; ++i) {
            check(i + 1 < 8, "compose_affine: coefficient index out of range 0..=7");
            next[i] = interval_add_exact_zero(next[i], interval_mul_exact_zero(q[i], u0));
            next[i + 1] = interval_add_exact_zero(next[i + 1], interval_mul_exact_zero(q[i], du));
        }
        q = next;
        q[0] = interval_add_exact_zero(q[0], RoundedInterval::point(cell[k]));
        ++degree;
    }
    return q;
}

std::optional<BernsteinMoments> whole_sample_moments(const AffineMomentTable& table, const CellCoefficients& cell,
                                                     bool packed, RoundedInterval u0, RoundedInterval u1) noexcept {
    if (!finite_cell(cell) || !u0.has_finite_ends() || !u1.has_finite_ends() || !within01(u0) || !within01(u1)) {
        return std::nullopt;
    }
    // Both ends lie in [0, 1], so the true difference is within [-1, 1] and the clamp removes only
    // excess width.
    const RoundedInterval du = interval_clamp(interval_sub(u1, u0), -1.0, 1.0);
    const IntervalRow8 q = compose_affine(cell, u0, du);
    BernsteinMoments m;
    // The packed branch works by columns, so one multiplier q[j] serves all eight entries; the
    // other works by rows. Both add the terms of an entry in rising j.
    if (packed) {
        for (std::size_t j = 0; j < 8; ++j) {
            if (q[j].is_exactly_zero()) {
                continue;
            }
            const IntervalRow8 column = table.moment_matrix.column(j);
            accumulate_scaled_intervals(1, column, m.entries, q[j]);
        }
    } else {
        for (std::size_t k = 0; k < 8; ++k) {
            RoundedInterval sum = RoundedInterval::zero();
            for (std::size_t j = 0; j < 8; ++j) {
                sum = interval_add_exact_zero(sum, interval_mul_exact_zero(q[j], table.moment_matrix.at(k, j)));
            }
            m.entries[k] = sum;
        }
    }
    return finite_moments(m);
}

}  // namespace

AffineMomentTable AffineMomentTable::build() noexcept { return {MomentMatrix::build(), GaussRule8::stored()}; }

std::optional<BernsteinMoments> cell_affine_moments(const AffineMomentTable& table, const CellCoefficients& cell,
                                                    bool packed, RoundedInterval u0, RoundedInterval u1,
                                                    RoundedInterval t0, RoundedInterval t1,
                                                    AffineFrameCache* frames) noexcept {
    // A mistaken vector choice on a processor without AVX2 runs the scalar form.
    const bool vector = packed && packed_level() != 0;
    // Tested before the general checks because whole_sample_moments makes its own.
    if (t0.is_exactly_zero() && is_exactly(t1, 1.0)) {
        return whole_sample_moments(table, cell, vector, u0, u1);
    }
    // Only a range that is certainly reversed is refused. Overlapping ends such as t0 = [0.4, 0.6]
    // and t1 = [0.5, 0.5] pass, and dt is then cut to about [0, 0.1].
    if (!finite_cell(cell) || !u0.has_finite_ends() || !u1.has_finite_ends() || !t0.has_finite_ends() ||
        !t1.has_finite_ends() || !within01(u0) || !within01(u1) || !within01(t0) || !within01(t1) ||
        t0.lower > t1.upper) {
        return std::nullopt;
    }
    const RoundedInterval dt = interval_clamp(interval_sub(t1, t0), 0.0, 1.0);
    const RoundedInterval du = interval_clamp(interval_sub(u1, u0), -1.0, 1.0);
    const GaussRule8& rule = table.rule;
    if (!vector) {
        return quadrature_moments_scalar(rule, cell, u0, du, t0, dt);
    }
    // The key holds the bits of the intervals that gauss_frame receives, so a hit needs exact
    // equality. The rule is not in the key, so one cache must serve only one rule.
    const std::array<std::uint64_t, 8> key{
        orrin::bit_cast<std::uint64_t>(u0.lower), orrin::bit_cast<std::uint64_t>(u0.upper),
        orrin::bit_cast<std::uint64_t>(du.lower), orrin::bit_cast<std::uint64_t>(du.upper),
        orrin::bit_cast<std::uint64_t>(t0.lower), orrin::bit_cast<std::uint64_t>(t0.upper),
        orrin::bit_cast<std::uint64_t>(dt.lower), orrin::bit_cast<std::uint64_t>(dt.upper)};
    // Used when no cache is given; it is declared out here because frame may point to it until the
    // return.
    GaussFrame local;
    const GaussFrame* frame = frames ? frames->find(key) : nullptr;
    if (!frame) {
        GaussFrame& slot = frames ? frames->claim(key) : local;
        if (!gauss_frame(rule, u0, du, t0, dt, slot)) {
            // claim has already stored the key, so a failed build must give the slot up or a later
            // find would return an unfinished frame.
            if (frames) {
                frames->release_last();
            }
            return quadrature_moments_packed(rule, cell, u0, du, t0, dt);
        }
        frame = &slot;
    }
    return quadrature_moments_framed(rule, *frame, cell, u0, du, t0, dt);
}

const GaussFrame* AffineFrameCache::find(const std::array<std::uint64_t, 8>& key) const noexcept {
    for (std::size_t i = 0; i < filled_; ++i) {
        if (keys_[i] == key) {
            return &frames_[i];
        }
    }
    return nullptr;
}

// Slots are reused in turn, so once all are filled the oldest claim is overwritten. The caller
// must fill the returned frame, and a pointer from find holds its contents only until that slot is
// claimed again.
GaussFrame& AffineFrameCache::claim(const std::array<std::uint64_t, 8>& key) noexcept {
    const std::size_t i = next_;
    next_ = (next_ + 1) % kSlots;
    if (filled_ < kSlots) {
        ++filled_;
    }
    keys_[i] = key;
    return frames_[i];
}

void AffineFrameCache::release_last() noexcept {
    // Steps back to the slot claimed last; adding kSlots first keeps the unsigned index from
    // wrapping when next_ is 0. No other claim may come in between.
    const std::size_t i = (next_ + kSlots - 1) % kSlots;
    // The slot keeps its place but can no longer match: no crossing has NaN ends.
    keys_[i].fill(~std::uint64_t{0});
}

}  // namespace orrin::dsp
