/*
 * Computes enclosures of the Taylor coefficients of one to four harmonic sources at a shared
 * midpoint. taylor_batch wraps records as sources, and taylor_entries walks the harmonics once
 * with a single rotating phasor, building each source's order-0 and order-1 terms. The kernels
 * extend those terms to the higher orders and add them to the sums of each pair of sources.
 * finish_taylor_entry then rejects sums that are not finite and clamps the rest to the a-priori
 * bounds. A failed source comes back empty, and a per-thread tally counts the runs that reach the
 * end.
 */
#include "orrin/dsp/periodic/taylor/batch.hpp"
#include "orrin/dsp/periodic/taylor/tally.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/spectral_proof/trig.hpp"
#include "periodic/taylor/kernels.hpp"

namespace orrin::dsp {

namespace taylor_detail {

void pair_step_scalar(const PairStep& step, const RoundedInterval* row, PairSums& sums) noexcept {
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if (!step.live[lane]) continue;
        RoundedInterval term{step.start_lower[lane], step.start_upper[lane]};
        for (std::size_t i = 0; i < kPairSteps; ++i) {
            // Lane parity picks the order: lane 1 at step 2 is order 5, reached from order 3
            // through row[4]. Each step multiplies by (i w)^2 / (m (m - 1)), and i^2 = -1 is why
            // the product is negated.
            const std::size_t m = 2 * i + lane % 2;
            if (m >= kTaylorTerms) break;
            if (i > 0) term = interval_neg(interval_mul_exact_zero(term, row[m - 1]));
            const RoundedInterval sum =
                interval_add_exact_zero(RoundedInterval{sums.lower[i][lane], sums.upper[i][lane]}, term);
            sums.lower[i][lane] = sum.lower;
            sums.upper[i][lane] = sum.upper;
        }
    }
}

}  // namespace taylor_detail

namespace {

constexpr TaylorCoefficients filled(RoundedInterval value) noexcept {
    TaylorCoefficients z{};
    for (RoundedInterval& e : z) e = value;
    return z;
}

bool is_zero(const HarmonicCoefficient& c) noexcept { return c.re == 0.0 && c.im == 0.0; }

// Harmonic j of a live source that contributes.
bool contributes(const TaylorSource& s, std::size_t j) noexcept {
    // The size test guards the index, so a source shorter than the widest one simply drops out of
    // the later harmonics.
    return !s.zero && j < s.coefficients.size() && !is_zero(s.coefficients[j]);
}

thread_local TaylorTally tally;

}  // namespace

TaylorTally& taylor_tally() noexcept { return tally; }

std::optional<TaylorCoefficients> constant_taylor_entry(const TaylorSource& source, RoundedInterval constant) noexcept {
    if (!source.zero) return std::nullopt;
    return filled(constant);
}

std::optional<TaylorCoefficients> finish_taylor_entry(std::span<const TaylorSource> sources, RoundedInterval constant,
                                                      std::span<const TaylorCoefficients> accumulators,
                                                      std::size_t i) noexcept {
    check(i < sources.size() && i < accumulators.size(), "taylor entry index");
    const TaylorSource& s = sources[i];
    // A zero source is answered before its bounds or accumulators are read.
    if (s.zero) return filled(constant);
    // This has to precede the clamp: fmax(-bound, NaN) returns -bound, so a failed sum would come
    // out as a finite end. One bad order rejects the whole entry.
    for (const RoundedInterval& e : accumulators[i]) {
        if (!std::isfinite(e.lower) || !std::isfinite(e.upper)) return std::nullopt;
    }
    TaylorCoefficients out;
    for (std::size_t m = 0; m < kTaylorTerms; ++m) {
        // With bound 3, [-5, 2] becomes [-3, 2], and [4, 5] collapses to [3, 3]. Both ends go
        // through the same monotone clamp, so their order is kept.
        const double bound = (*s.bounds)[m];
        const RoundedInterval& e = accumulators[i][m];
        // A bound that is not a magnitude says nothing: the whole line.
        out[m] = bound >= 0.0 ? RoundedInterval{std::fmin(bound, std::fmax(-bound, e.lower)),
                                                std::fmin(bound, std::fmax(-bound, e.upper))}
                              : RoundedInterval::whole();
    }
    return out;
}

template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_entries(const std::array<TaylorSource, N>& sources, double a,
                                                                double b) noexcept {
    static_assert(N >= 1 && N <= 4);
    std::array<std::optional<TaylorCoefficients>, N> out{};
    // Here even zero sources get no entry, unlike the phasor failure below.
    if (!std::isfinite(a) || !std::isfinite(b)) return out;

    // The phasor comes from the first live source and the factor rows from the widest, so all live
    // sources must agree on the phase scale and on the rows they have in common.
    const TaylorSource* first = nullptr;
    const TaylorSource* widest = nullptr;
    for (const TaylorSource& s : sources) {
        if (s.zero) continue;
        if (first == nullptr) first = &s;
        // Equal counts: the later source's rows.
        if (widest == nullptr || s.coefficients.size() >= widest->coefficients.size()) widest = &s;
    }
    if (first == nullptr) {
        for (auto& o : out) o = filled(RoundedInterval::zero());
        return out;
    }
    // Without a phasor only the zero sources can still be answered; the live ones stay empty.
    const std::optional<Phasor> p0 = midpoint_phasor(first->phase_scale, a, b);
    if (!p0) {
        for (std::size_t k = 0; k < N; ++k) out[k] = constant_taylor_entry(sources[k], RoundedInterval::zero());
        return out;
    }

    check(widest->factors != nullptr, "taylor source without factor rows");
    const std::span<const HarmonicTable::Row> rows = widest->factors->rows();
    const std::size_t n = widest->coefficients.size();
    // Sources 2q and 2q + 1 share pair q's lanes.
    constexpr std::size_t kPairs = (N + 1) / 2;
    // The sums start at zero and the kernels add to them in place. Three sources make two pairs;
    // lanes 2 and 3 of the second are never live, so they stay zero.
    std::array<taylor_detail::PairSums, kPairs> sums{};
    const taylor_detail::TaylorKernels& kernels = taylor_detail::taylor_kernels();
    // Each pair's steps go to the kernels two harmonics at a time, in harmonic
    // order; a last odd one alone.
    std::array<std::array<taylor_detail::PairStep, 2>, kPairs> held{};
    std::array<std::array<const RoundedInterval*, 2>, kPairs> held_rows{};
    // Index of the slot being filled, 0 or 1 at the start of every harmonic.
    std::array<std::size_t, kPairs> held_count{};

    Phasor p = *p0;
    for (std::size_t j = 0; j < n; ++j) {
        // The phasor advances for every harmonic so that it always stands for j + 1.
        if (j >= 1) p = Phasor::rotate(p, *p0);
        bool any = false;
        for (const TaylorSource& s : sources) any = any || contributes(s, j);
        if (!any) continue;

        check(j < rows.size(), "harmonic table row out of range");
        const HarmonicTable::Row& row = rows[j];
        const RoundedInterval w = row[0];
        const IntervalPair e = enclose_radius(p);
        // A slot is reused after a flush and would still carry an older harmonic's live flags and
        // terms, which would then be added a second time.
        for (std::size_t q = 0; q < kPairs; ++q) held[q][held_count[q]] = {};
        for (std::size_t k = 0; k < N; ++k) {
            if (!contributes(sources[k], j)) continue;
            const HarmonicCoefficient& c = sources[k].coefficients[j];
            // c e^(i theta); term m is 2 Re(c e^(i theta) (i w)^m) / m!.
            const IntervalPair z = phasor_mul_interval(c.re, c.im, e.re, e.im);
            // Since 2 Re(z i w) = -2 w Im z, z = 3 + 4i with w = 0.5 gives t0 = 6 and t1 = -4,
            // before outward rounding.
            const RoundedInterval t0 = interval_scale(z.re, 2.0);
            const RoundedInterval t1 = interval_neg(interval_mul_exact_zero(interval_scale(z.im, 2.0), w));
            // Source 3 lands in pair 1, lanes 2 and 3.
            taylor_detail::PairStep& step = held[k / 2][held_count[k / 2]];
            const std::size_t lane = 2 * (k % 2);
            step.start_lower[lane] = t0.lower;
            step.start_upper[lane] = t0.upper;
            step.start_lower[lane + 1] = t1.lower;
            step.start_upper[lane + 1] = t1.upper;
            step.live[lane] = step.live[lane + 1] = true;
        }
        for (std::size_t q = 0; q < kPairs; ++q) {
            const taylor_detail::PairStep& step = held[q][held_count[q]];
            // A source sets both of its lanes together, so testing the even lanes is enough. A
            // pair with nothing live keeps its count, and the slot is cleared and filled again at
            // the next harmonic.
            if (!step.live[0] && !step.live[2]) continue;
            held_rows[q][held_count[q]] = row.data();
            // Slot 0 always holds the earlier harmonic. Rounded additions depend on their order,
            // so the two must not be swapped.
            if (++held_count[q] == 2) {
                kernels.pair_steps(held[q].data(), held_rows[q][0], held_rows[q][1], sums[q]);
                held_count[q] = 0;
            }
        }
    }
    // Pairs may skip different harmonics, so each has its own possible leftover, which would
    // otherwise be missing from the sums.
    for (std::size_t q = 0; q < kPairs; ++q) {
        if (held_count[q] == 1) kernels.pair_step(held[q][0], held_rows[q][0], sums[q]);
    }

    std::array<TaylorCoefficients, N> acc;
    for (std::size_t k = 0; k < N; ++k) {
        const taylor_detail::PairSums& from = sums[k / 2];
        for (std::size_t m = 0; m < kTaylorTerms; ++m) {
            // Undoes the lane layout: order 5 of source 3 is read from pair 1, step 2, lane 3.
            const std::size_t lane = 2 * (k % 2) + m % 2;
            acc[k][m] = {from.lower[m / 2][lane], from.upper[m / 2][lane]};
        }
    }

    for (std::size_t k = 0; k < N; ++k) out[k] = finish_taylor_entry(sources, RoundedInterval::zero(), acc, k);
    // Early returns above count nothing. Visits are N times the widest count, including harmonics
    // that were skipped and sources that are zero.
    tally.entries += N;
    tally.harmonic_visits += N * n;
    return out;
}

template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_batch(const std::array<const TaylorDerivatives*, N>& records,
                                                              double a, double b) noexcept {
    std::array<TaylorSource, N> sources;
    for (std::size_t k = 0; k < N; ++k) {
        const TaylorDerivatives* r = records[k];
        check(r != nullptr, "taylor batch record missing");
        // The table and bounds are borrowed by pointer, so the records must outlive the call.
        sources[k] = {r->harmonics(), &r->table(), &r->bounds(), r->two_pi(), r->all_zero()};
    }
    return taylor_entries<N>(sources, a, b);
}

#define ORRIN_TAYLOR_INSTANCES(N)                                                                                   \
    template std::array<std::optional<TaylorCoefficients>, N> taylor_entries<N>(const std::array<TaylorSource, N>&, \
                                                                                double, double) noexcept;           \
    template std::array<std::optional<TaylorCoefficients>, N> taylor_batch<N>(                                      \
        const std::array<const TaylorDerivatives*, N>&, double, double) noexcept;
// The templates are defined in this source file, so other units can link only against these sizes,
// the same range the static_assert admits.
ORRIN_TAYLOR_INSTANCES(1)
ORRIN_TAYLOR_INSTANCES(2)
ORRIN_TAYLOR_INSTANCES(3)
ORRIN_TAYLOR_INSTANCES(4)
#undef ORRIN_TAYLOR_INSTANCES

}  // namespace orrin::dsp
