/*
 * Multiplies up to three interval polynomials into an amplitude series of degree 24 at most, and
 * bounds the remainder beyond that order for a cell. solve_amplitude drives it: it builds the
 * factor set from the cell's expansions, forms the product, asks remainder_bound for one bound and
 * spreads it over the lanes. That bound comes from a Cauchy estimate, or from a majorant series
 * when the estimate gives no answer. Failures inside travel up as empty optionals or an ok flag
 * and become NoBound. The carry functions pass a Cauchy plan and its powers between caches with
 * equal phase coefficients.
 */
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

bool finite(std::span<const Enclosure> list) noexcept {
    for (const Enclosure& e : list) {
        if (!e.has_finite_ends()) return false;
    }
    return true;
}

// Largest magnitude of an interval; NaN when an end is NaN.
double mag(Enclosure a) noexcept {
    if (a.lower >= 0.0) return a.upper;
    if (a.upper <= 0.0) return -a.lower;
    if (std::isnan(a.lower) || std::isnan(a.upper)) return std::nan("");
    return std::max(-a.lower, a.upper);
}

Enclosure abs_interval(Enclosure a) noexcept {
    if (a.lower >= 0.0) return a;
    if (a.upper <= 0.0) return {-a.upper, -a.lower};
    // An interval across zero reaches down to 0: [-3, 2] becomes [0, 3].
    return {0.0, std::max(-a.lower, a.upper)};
}

Enclosure point_or_whole(double x) noexcept { return RoundedInterval::point(x); }

}  // namespace

// A NaN on one side is dropped in favour of the other side, so the result is NaN only when both
// are.
double piece_radius(const CellControls& cell) noexcept {
    const double a = mag(cell.lower_normalized);
    const double b = mag(cell.upper_normalized);
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// Reuses the plan and powers only if phase coefficients 1 and up agree. Coefficient 0 is left out,
// so two phases that differ just by a constant can share them. On a mismatch the cache stays as it
// was.
void take_cauchy_carry(const CauchyCarry& carry, PhaseCauchyCache& cache) noexcept {
    if (!carry.present || cache.length != kChannelCoefficients) return;
    for (std::size_t k = 1; k < kChannelCoefficients; ++k) {
        // Compares bit patterns, so 0.0 and -0.0 count as different while identical NaNs count as
        // equal.
        if (orrin::bit_cast<std::uint64_t>(carry.phase[k].lower) !=
                orrin::bit_cast<std::uint64_t>(cache.phase[k].lower) ||
            orrin::bit_cast<std::uint64_t>(carry.phase[k].upper) !=
                orrin::bit_cast<std::uint64_t>(cache.phase[k].upper)) {
            return;
        }
    }
    cache.plan.adopt(carry.plan);
    cache.powers = carry.powers;
}

void keep_cauchy_carry(const PhaseCauchyCache& cache, CauchyCarry& carry) noexcept {
    // A cache of another length leaves the carry untouched, including what it held before.
    if (cache.length != kChannelCoefficients) return;
    carry.present = true;
    std::copy_n(cache.phase, kChannelCoefficients, carry.phase.begin());
    carry.plan = cache.plan.memo();
    carry.powers = cache.powers;
}

std::optional<AmplitudeFactorSet> AmplitudeFactorSet::create(const std::array<ChannelCoefficients, 3>& lists,
                                                             std::uint64_t count) noexcept {
    // Counts the polynomials themselves, so 0 is refused here, whereas build_amplitude_factors
    // accepts 0 extra factors.
    if (count < 1 || count > 3) return std::nullopt;
    AmplitudeFactorSet set;
    set.count = count;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < count) {
            if (!finite(lists[i])) return std::nullopt;
            set.polynomials[i] = lists[i];
        } else {
            // Unused slots are filled with zero and their input is not checked, so degrees can be
            // computed for all three slots.
            set.polynomials[i].fill(RoundedInterval::zero());
        }
        set.degrees[i] = polynomial_degree(set.polynomials[i]);
    }
    return set;
}

std::optional<ChannelCoefficients> apply_amplitude_factor(const AmplitudeFactor& factor,
                                                          const ChannelCoefficients& polynomial) noexcept {
    if (!factor.scale.has_finite_ends() || !factor.offset.has_finite_ends() || !finite(polynomial)) {
        return std::nullopt;
    }
    ChannelCoefficients q{};
    // Forms scale * P + offset, where the offset touches the constant term alone: 1 + 2x with
    // scale 3 and offset 4 gives 7 + 6x.
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) q[k] = enclosure_product(polynomial[k], factor.scale);
    q[0] = enclosure_sum(q[0], factor.offset);
    // Finite inputs can still overflow in the product or sum, so the result is tested again.
    if (!finite(q)) return std::nullopt;
    return q;
}

std::optional<AmplitudeFactorSet> build_amplitude_factors(const ChannelCoefficients& channel1,
                                                          const ChannelCoefficients& channel3,
                                                          const ChannelCoefficients& channel2,
                                                          std::span<const AmplitudeFactor> factors,
                                                          std::uint64_t count) noexcept {
    // Channel 1 always takes slot 0, which leaves room for two more factors in the three slots.
    if (count > 2 || factors.size() < count) return std::nullopt;
    std::array<ChannelCoefficients, 3> lists{};
    lists[0] = channel1;
    for (std::size_t j = 0; j < count; ++j) {
        const AmplitudeFactor& f = factors[j];
        // Selector 0 takes channel 1, 1 takes channel 3 and any other value takes channel 2. The
        // parameters come in the order 1, 3, 2 as well, so callers must pass expansions[3] before
        // expansions[2].
        const ChannelCoefficients& base = f.selector == 0 ? channel1 : f.selector == 1 ? channel3 : channel2;
        const auto q = apply_amplitude_factor(f, base);
        if (!q) return std::nullopt;
        lists[j + 1] = *q;
    }
    return AmplitudeFactorSet::create(lists, count + 1);
}

// Multiplies the factors into acc one after another by convolution. f is the highest degree acc
// can hold so far and limits the next round's outer loop.
std::optional<Series25> amplitude_product(const AmplitudeFactorSet& set) noexcept {
    check(set.count >= 1 && set.count <= 3, "amplitude factor count");
    Series25 acc{};
    acc.fill(RoundedInterval::zero());
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) acc[k] = set.polynomials[0][k];
    std::uint64_t f = std::min<std::uint64_t>(set.degrees[0], 24);
    for (std::size_t g = 1; g < set.count; ++g) {
        const ChannelCoefficients& list = set.polynomials[g];
        const std::uint64_t dg = set.degrees[g];
        const std::uint64_t h = std::min<std::uint64_t>(f + dg, 24);
        Series25 next{};
        next.fill(RoundedInterval::zero());
        for (std::uint64_t i = 0; i <= f; ++i) {
            // The test on i keeps the unsigned h - i below from wrapping.
            if (acc[i].is_exactly_zero() || i > h) continue;
            // Terms above degree h (at most 24) are not accumulated.
            const std::uint64_t last = std::min(dg, h - i);
            for (std::uint64_t j = 0; j <= last && j < kChannelCoefficients; ++j) {
                if (list[j].is_exactly_zero()) continue;
                const RoundedInterval p = dsp::interval_mul(acc[i], list[j]);
                check(i + j <= 24, "amplitude product index");
                if (next[i + j].is_exactly_zero()) {
                    // The first term is stored, not added to zero, so it takes no extra rounding.
                    next[i + j] = p;
                } else if (!p.is_exactly_zero()) {
                    next[i + j] = dsp::interval_add(next[i + j], p);
                }
            }
        }
        acc = next;
        f = h;
    }
    if (!finite(acc)) return std::nullopt;
    return acc;
}

// Sums outer[i] * inner^i, with q holding the current power of inner and starting at 1. When inner
// has no constant term, as in remainder_bound, powers above 24 cannot reach degree 24, so stopping
// there loses nothing.
Series25 compose_majorant(std::span<const Enclosure> outer, const ChannelCoefficients& inner) noexcept {
    Series25 acc{};
    acc.fill(RoundedInterval::zero());
    Series25 q{};
    q.fill(RoundedInterval::zero());
    q[0] = {1.0, 1.0};
    for (std::size_t i = 0; i < outer.size() && i <= 24; ++i) {
        for (std::size_t k = 0; k < q.size(); ++k) acc[k] = enclosure_sum(acc[k], enclosure_product(outer[i], q[k]));
        q = truncated_series_product25(q, inner);
    }
    return acc;
}

// Bounds the remainder over the whole radius of the piece. With a cache, the phase is read from it
// and the plan and powers kept there are reused; without one, the phase comes from the cell and
// nothing is kept.
RemainderBound remainder_bound(const CellControls& cell, const HarmonicSource& source, const AmplitudeFactorSet& set,
                               std::span<const AmplitudeFactor> factors, std::uint64_t count,
                               PhaseCauchyCache* cache) noexcept {
    const double radius = piece_radius(cell);
    check(set.count <= 3, "amplitude factor count");
    std::array<std::span<const Enclosure>, 3> slices{};
    for (std::size_t i = 0; i < set.count; ++i) slices[i] = set.polynomials[i];
    const std::span<const std::span<const Enclosure>> weights(slices.data(), set.count);
    const double w0 = source.bounds[0];

    // Cauchy estimate first. The trivial cases bound the tail by zero.
    bool trivial = w0 == 0.0 || radius == 0.0;
    for (const auto& s : weights) {
        bool zero = true;
        // One factor that is zero in every coefficient is enough to make the whole product vanish.
        for (const Enclosure& e : s) zero = zero && e.is_exactly_zero();
        trivial = trivial || zero;
    }
    // The finiteness tests matter here: a zero factor next to an infinite source bound must not be
    // reported as a zero tail.
    if (trivial && std::isfinite(w0) && w0 >= 0.0 && std::isfinite(radius) && radius >= 0.0) {
        return {true, 0.0};
    }
    const std::span<const Enclosure> phase = cache != nullptr ? std::span<const Enclosure>(cache->phase, cache->length)
                                                              : std::span<const Enclosure>(cell.expansions[0]);
    dsp::CauchyBoundContext context;
    if (cache != nullptr) {
        context.plan = &cache->plan;
        context.plan_harmonic = source.count();
        context.power_cache = &cache->powers;
    }
    context.order = 24;
    if (std::isfinite(w0) && w0 >= 0.0 && std::isfinite(radius) && radius >= 0.0 &&
        source.count() <= dsp::kMaxHarmonicNumber) {
        const std::optional<double> b =
            dsp::harmonic_remainder_bound(w0, radius, phase, weights, source.count(), context);
        // An answer from the estimate is final, even if it is infinite or negative and so marked
        // not ok. Only an empty result goes on to the majorant.
        if (b) return {std::isfinite(*b) && *b >= 0.0, *b};
    }

    // Majorant series over the whole piece: the expansion about every centre in it.
    const ControlChannels whole{cell.views, cell.errors, cell.channel_identity, cell.whole_cell, cell.kernel_mode};
    const auto e = whole.expand_cell(cell.cell, cell.kernel_mode != 0, cell.lower, cell.upper, cell.half_width);
    if (!e) return {};
    // The factors are rebuilt from the expansion over the whole piece, since the set passed in
    // need not cover every centre in it.
    const auto set2 = build_amplitude_factors((*e)[1], (*e)[3], (*e)[2], factors, count);
    if (!set2) return {};
    const auto c = amplitude_product(*set2);
    if (!c) return {};
    ChannelCoefficients g{};
    g.fill(RoundedInterval::zero());
    // Coefficient 0 stays zero, because only the phase's change from its centre is composed. A NaN
    // magnitude widens to the whole line, so it cannot make the bound too small.
    for (std::size_t k = 1; k < kChannelCoefficients; ++k) {
        const double m = mag((*e)[0][k]);
        g[k] = std::isnan(m) ? RoundedInterval::whole() : RoundedInterval{m, m};
    }
    std::array<Enclosure, kTaylorOrders> outer{};
    for (std::size_t j = 0; j < kTaylorOrders; ++j) outer[j] = point_or_whole(source.bounds[j]);
    const Series25 h = compose_majorant(outer, g);
    Enclosure s = RoundedInterval::zero();
    // The indices i and 24 - i add up to 24, so s is the degree 24 coefficient of the product of
    // both series.
    for (std::size_t i = 0; i <= 24; ++i) s = enclosure_sum(s, enclosure_product(abs_interval((*c)[i]), h[24 - i]));
    Enclosure p{1.0, 1.0};
    const Enclosure r = point_or_whole(radius);
    // Raises the radius to the 24th power, to match the degree of that coefficient.
    for (int i = 0; i < 24; ++i) p = enclosure_product(p, r);
    const double b = enclosure_product(s, p).upper;
    return {std::isfinite(b) && b >= 0.0, b};
}

// Checks that cell, channels and factors belong together before computing anything, and reports
// Mismatch for that and NoBound for numeric failure. On success each lane carries its own error
// bound next to the shared series.
std::expected<AmplitudeSolution, AmplitudeSolveError> solve_amplitude(
    const ControlChannels& channels, const CellControls& cell, const HarmonicSource& source,
    std::span<const AmplitudeFactor> factors, std::uint64_t count, PhaseCauchyCache& cache) noexcept {
    if (!channels_match(cell, channels) || count > 2 || cell.channel_identity != channels.identity ||
        factors.size() < count) {
        return std::unexpected(AmplitudeSolveError::Mismatch);
    }
    for (std::size_t j = 0; j < count; ++j) {
        if (!factors[j].scale.has_finite_ends() || !factors[j].offset.has_finite_ends()) {
            return std::unexpected(AmplitudeSolveError::NoBound);
        }
    }
    const auto set =
        build_amplitude_factors(cell.expansions[1], cell.expansions[3], cell.expansions[2], factors, count);
    if (!set) return std::unexpected(AmplitudeSolveError::NoBound);
    const auto a = amplitude_product(*set);
    if (!a) return std::unexpected(AmplitudeSolveError::NoBound);
    // The majorant uses these as magnitudes, so each must be finite and not negative.
    for (const double w : source.bounds) {
        if (!std::isfinite(w) || w < 0.0) return std::unexpected(AmplitudeSolveError::NoBound);
    }
    // Compares addresses, not values: the cache must point into this very cell's expansion, and a
    // copy of the cell with equal numbers is refused.
    if (cache.phase != cell.expansions[0].data() || cache.length != kChannelCoefficients) {
        return std::unexpected(AmplitudeSolveError::Mismatch);
    }
    const RemainderBound rb = remainder_bound(cell, source, *set, factors, count, &cache);
    if (!rb.ok) return std::unexpected(AmplitudeSolveError::NoBound);
    // Stores the addresses of cell and source, so both must outlive the solution.
    AmplitudeSolution out{&cell, &source, *a, {}, rb.bound};
    const Enclosure bound = point_or_whole(rb.bound);
    for (std::size_t k = 0; k < kLanes; ++k) {
        // The upper end of the product is taken, so rounding can only enlarge the lane's bound.
        const double e = enclosure_product(cell.lane_weights[k], bound).upper;
        if (!std::isfinite(e) || e < 0.0) return std::unexpected(AmplitudeSolveError::NoBound);
        out.lane_bounds[k] = e;
    }
    return out;
}

std::string message(AmplitudeSolveError error) {
    if (error == AmplitudeSolveError::Mismatch)
        return "the cell, factor count or cache does not belong to the control set";
    return "no finite amplitude bound";
}

}  // namespace orrin::synth
