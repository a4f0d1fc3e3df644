// AVX2 form of the Taylor batch's pair step (compiled with -mavx2, no FMA).
#include "enclosure/packed/avx2.hpp"
#include "periodic/taylor/kernels.hpp"

namespace orrin::dsp::taylor_detail {

namespace {

using packed_detail::Ends4;

// interval_neg: finite ordered lanes swap and negate exactly, the others take
// the outward hull of the negated ends.
[[gnu::always_inline]] inline Ends4 neg4(Ends4 a) noexcept {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d ordered = _mm256_cmp_pd(a.lo, a.hi, _CMP_LE_OQ);
    const __m256d finite = _mm256_and_pd(packed_detail::finite_mask(a.lo), packed_detail::finite_mask(a.hi));
    const __m256d nl = _mm256_xor_pd(a.lo, sign);
    const __m256d nu = _mm256_xor_pd(a.hi, sign);
    return packed_detail::select(packed_detail::hull2(nl, nu), {nu, nl}, _mm256_and_pd(ordered, finite));
}

// interval_mul_exact_zero.
[[gnu::always_inline]] inline Ends4 mul_exact_zero4(Ends4 a, Ends4 b) noexcept {
    const __m256d zero = _mm256_or_pd(packed_detail::exact_zero(a), packed_detail::exact_zero(b));
    return packed_detail::select(packed_detail::mul4(a, b), {_mm256_setzero_pd(), _mm256_setzero_pd()}, zero);
}

[[gnu::always_inline]] inline void accumulate(PairSums& sums, std::size_t i, Ends4 term, __m256d live) noexcept {
    const Ends4 old{_mm256_load_pd(sums.lower[i]), _mm256_load_pd(sums.upper[i])};
    const Ends4 r = packed_detail::select(old, packed_detail::add_exact_zero4(old, term), live);
    _mm256_store_pd(sums.lower[i], r.lo);
    _mm256_store_pd(sums.upper[i], r.hi);
}

// Factors 2i - 1 (even chains) and 2i (odd chains) of step i: l u l u. The
// last step has only the even chains' factor; the odd lanes' term there is
// never read.
[[gnu::always_inline]] inline Ends4 factors_of(const double* f, std::size_t i) noexcept {
    if (i + 1 < kPairSteps) {
        const __m256d m = _mm256_loadu_pd(f + 2 * (2 * i - 1));
        return {_mm256_permute4x64_pd(m, 0x88), _mm256_permute4x64_pd(m, 0xDD)};
    }
    const double fl = f[2 * (2 * i - 1)];
    const double fu = f[2 * (2 * i - 1) + 1];
    return {_mm256_setr_pd(fl, 0.0, fl, 0.0), _mm256_setr_pd(fu, 0.0, fu, 0.0)};
}

// The terms of every step while they and the factors stay finite.
// interval_mul of finite ends meets no NaN, and interval_neg of a finite
// ordered interval swaps and negates, so those branches drop out; false when
// a live lane meets an end that is not finite, and then `terms` is not used.
[[gnu::always_inline]] inline bool finite_terms(Ends4 term, const double* f, __m256d live,
                                                Ends4 (&terms)[kPairSteps]) noexcept {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d sign = _mm256_set1_pd(-0.0);
    // (lower - upper) * 0 is NaN exactly when an end is not finite (or the
    // difference overflows, which only sends the harmonic the long way).
    __m256d probe = _mm256_mul_pd(_mm256_sub_pd(term.lo, term.hi), zero);
    terms[0] = term;
    for (std::size_t i = 1; i < kPairSteps; ++i) {
        const Ends4 factor = factors_of(f, i);
        probe = _mm256_add_pd(probe, _mm256_mul_pd(_mm256_sub_pd(factor.lo, factor.hi), zero));
        const __m256d p0 = _mm256_mul_pd(term.lo, factor.lo);
        const __m256d p1 = _mm256_mul_pd(term.lo, factor.hi);
        const __m256d p2 = _mm256_mul_pd(term.hi, factor.lo);
        const __m256d p3 = _mm256_mul_pd(term.hi, factor.hi);
        const __m256d lo = packed_detail::step_down4(_mm256_min_pd(_mm256_min_pd(p0, p1), _mm256_min_pd(p2, p3)));
        const __m256d hi = packed_detail::step_up4(_mm256_max_pd(_mm256_max_pd(p0, p1), _mm256_max_pd(p2, p3)));
        const __m256d exact = _mm256_or_pd(packed_detail::exact_zero(term), packed_detail::exact_zero(factor));
        const __m256d pl = _mm256_blendv_pd(lo, zero, exact);
        const __m256d pu = _mm256_blendv_pd(hi, zero, exact);
        term = {_mm256_xor_pd(pu, sign), _mm256_xor_pd(pl, sign)};
        probe = _mm256_add_pd(probe, _mm256_mul_pd(_mm256_sub_pd(term.lo, term.hi), zero));
        terms[i] = term;
    }
    const int bad = _mm256_movemask_pd(_mm256_cmp_pd(probe, probe, _CMP_UNORD_Q));
    return (bad & _mm256_movemask_pd(live)) == 0;
}

}  // namespace

void pair_step_avx2(const PairStep& step, const RoundedInterval* row, PairSums& sums) noexcept {
    const __m256d live = _mm256_castsi256_pd(
        _mm256_setr_epi64x(step.live[0] ? -1 : 0, step.live[1] ? -1 : 0, step.live[2] ? -1 : 0, step.live[3] ? -1 : 0));
    Ends4 term{_mm256_load_pd(step.start_lower), _mm256_load_pd(step.start_upper)};
    const auto* f = reinterpret_cast<const double*>(row);
    Ends4 terms[kPairSteps];
    if (finite_terms(term, f, live, terms)) {
        for (std::size_t i = 0; i < kPairSteps; ++i) accumulate(sums, i, terms[i], live);
        return;
    }
    accumulate(sums, 0, term, live);
    for (std::size_t i = 1; i < kPairSteps; ++i) {
        term = neg4(mul_exact_zero4(term, factors_of(f, i)));
        accumulate(sums, i, term, live);
    }
}

}  // namespace orrin::dsp::taylor_detail
