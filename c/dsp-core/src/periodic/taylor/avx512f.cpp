// AVX-512F form of two consecutive harmonics' pair steps (compiled with
// -mavx512f, no FMA): the two harmonics' term chains side by side in eight
// lanes, then the terms added to the sums harmonic after harmonic, the first
// harmonic's before the second's, as the single steps would add them. When a
// live lane meets an end that is not finite, both harmonics go through the
// AVX2 steps instead, before any sum is touched.
#include "enclosure/packed/avx512f.hpp"
#include "enclosure/packed/avx2.hpp"
#include "periodic/taylor/kernels.hpp"

namespace orrin::dsp::taylor_detail {

namespace {

using packed_detail::Ends4;
using packed_detail::Ends8;

// Factors 2i - 1 (even chains) and 2i (odd chains) of step i for the first
// harmonic's row in lanes 0-3 and the second's in lanes 4-7: l u l u each. The
// last step has only the even chains' factor; the odd lanes' term there is
// never read.
[[gnu::always_inline]] inline Ends8 factors_of(const double* f0, const double* f1, std::size_t i) noexcept {
    if (i + 1 < kPairSteps) {
        const __m512d m = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(f0 + 2 * (2 * i - 1))),
                                             _mm256_loadu_pd(f1 + 2 * (2 * i - 1)), 1);
        return {_mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 0, 2, 4, 6, 4, 6), m),
                _mm512_permutexvar_pd(_mm512_setr_epi64(1, 3, 1, 3, 5, 7, 5, 7), m)};
    }
    const double l0 = f0[2 * (2 * i - 1)];
    const double u0 = f0[2 * (2 * i - 1) + 1];
    const double l1 = f1[2 * (2 * i - 1)];
    const double u1 = f1[2 * (2 * i - 1) + 1];
    return {_mm512_setr_pd(l0, 0.0, l0, 0.0, l1, 0.0, l1, 0.0), _mm512_setr_pd(u0, 0.0, u0, 0.0, u1, 0.0, u1, 0.0)};
}

// (lower - upper) * 0: NaN exactly when an end is not finite (or the
// difference overflows, which only sends the harmonics the long way).
[[gnu::always_inline]] inline __m512d probe_of(Ends8 v) noexcept {
    return _mm512_mul_pd(_mm512_sub_pd(v.lo, v.hi), _mm512_setzero_pd());
}

// The terms of every step while they and the factors stay finite, as the AVX2
// step's fast chain computes them; false when a live lane meets an end that is
// not finite, and then `terms` is not used.
[[gnu::always_inline]] inline bool finite_terms(Ends8 term, const double* f0, const double* f1, __mmask8 live,
                                                Ends8 (&terms)[kPairSteps]) noexcept {
    using namespace packed_detail;
    const __m512d zero = _mm512_setzero_pd();
    const __m512d sign = _mm512_set1_pd(-0.0);
    __m512d probe = probe_of(term);
    terms[0] = term;
    for (std::size_t i = 1; i < kPairSteps; ++i) {
        const Ends8 factor = factors_of(f0, f1, i);
        probe = _mm512_add_pd(probe, probe_of(factor));
        const __m512d p0 = _mm512_mul_pd(term.lo, factor.lo);
        const __m512d p1 = _mm512_mul_pd(term.lo, factor.hi);
        const __m512d p2 = _mm512_mul_pd(term.hi, factor.lo);
        const __m512d p3 = _mm512_mul_pd(term.hi, factor.hi);
        const __m512d lo = step_down8(_mm512_min_pd(_mm512_min_pd(p0, p1), _mm512_min_pd(p2, p3)));
        const __m512d hi = step_up8(_mm512_max_pd(_mm512_max_pd(p0, p1), _mm512_max_pd(p2, p3)));
        const __mmask8 exact = exact_zero8(term) | exact_zero8(factor);
        const __m512d pl = _mm512_mask_mov_pd(lo, exact, zero);
        const __m512d pu = _mm512_mask_mov_pd(hi, exact, zero);
        term = {xor8(pu, sign), xor8(pl, sign)};
        probe = _mm512_add_pd(probe, probe_of(term));
        terms[i] = term;
    }
    return (_mm512_cmp_pd_mask(probe, probe, _CMP_UNORD_Q) & live) == 0;
}

[[gnu::always_inline]] inline __m256d live_lanes(const PairStep& step) noexcept {
    return _mm256_castsi256_pd(
        _mm256_setr_epi64x(step.live[0] ? -1 : 0, step.live[1] ? -1 : 0, step.live[2] ? -1 : 0, step.live[3] ? -1 : 0));
}

[[gnu::always_inline]] inline __mmask8 live_mask(const PairStep& step, unsigned shift) noexcept {
    unsigned m = 0;
    for (unsigned lane = 0; lane < 4; ++lane) m |= step.live[lane] ? 1u << (lane + shift) : 0u;
    return static_cast<__mmask8>(m);
}

[[gnu::always_inline]] inline Ends8 starts(const PairStep& first, const PairStep& second) noexcept {
    return {_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(first.start_lower)),
                               _mm256_load_pd(second.start_lower), 1),
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(first.start_upper)),
                               _mm256_load_pd(second.start_upper), 1)};
}

}  // namespace

void pair_steps_avx512f(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                        PairSums& sums) noexcept {
    using namespace packed_detail;
    const auto* f0 = reinterpret_cast<const double*>(row0);
    const auto* f1 = reinterpret_cast<const double*>(row1);
    Ends8 terms[kPairSteps];
    if (!finite_terms(starts(steps[0], steps[1]), f0, f1, live_mask(steps[0], 0) | live_mask(steps[1], 4), terms)) {
        pair_step_avx2(steps[0], row0, sums);
        pair_step_avx2(steps[1], row1, sums);
        return;
    }
    const __m256d live0 = live_lanes(steps[0]);
    const __m256d live1 = live_lanes(steps[1]);
    for (std::size_t i = 0; i < kPairSteps; ++i) {
        const Ends4 t0{_mm512_castpd512_pd256(terms[i].lo), _mm512_castpd512_pd256(terms[i].hi)};
        const Ends4 t1{_mm512_extractf64x4_pd(terms[i].lo, 1), _mm512_extractf64x4_pd(terms[i].hi, 1)};
        Ends4 s{_mm256_load_pd(sums.lower[i]), _mm256_load_pd(sums.upper[i])};
        s = select(s, add_exact_zero4(s, t0), live0);
        s = select(s, add_exact_zero4(s, t1), live1);
        _mm256_store_pd(sums.lower[i], s.lo);
        _mm256_store_pd(sums.upper[i], s.hi);
    }
}

}  // namespace orrin::dsp::taylor_detail
