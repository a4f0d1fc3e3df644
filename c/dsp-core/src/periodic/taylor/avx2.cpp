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

}  // namespace

void pair_step_avx2(const PairStep& step, const RoundedInterval* row, PairSums& sums) noexcept {
    const __m256d live = _mm256_castsi256_pd(
        _mm256_setr_epi64x(step.live[0] ? -1 : 0, step.live[1] ? -1 : 0, step.live[2] ? -1 : 0, step.live[3] ? -1 : 0));
    Ends4 term{_mm256_load_pd(step.start_lower), _mm256_load_pd(step.start_upper)};
    accumulate(sums, 0, term, live);
    const auto* f = reinterpret_cast<const double*>(row);
    for (std::size_t i = 1; i + 1 < kPairSteps; ++i) {
        // Factors 2i - 1 (even chains) and 2i (odd chains): l u l u.
        const __m256d m = _mm256_loadu_pd(f + 2 * (2 * i - 1));
        const Ends4 factor{_mm256_permute4x64_pd(m, 0x88), _mm256_permute4x64_pd(m, 0xDD)};
        term = neg4(mul_exact_zero4(term, factor));
        accumulate(sums, i, term, live);
    }
    // The last step has only the even chains' factor; the odd lanes' term is never read.
    const std::size_t last = kPairSteps - 1;
    const double fl = f[2 * (2 * last - 1)];
    const double fu = f[2 * (2 * last - 1) + 1];
    const Ends4 factor{_mm256_setr_pd(fl, 0.0, fl, 0.0), _mm256_setr_pd(fu, 0.0, fu, 0.0)};
    term = neg4(mul_exact_zero4(term, factor));
    accumulate(sums, last, term, live);
}

}  // namespace orrin::dsp::taylor_detail
