// AVX2 form of accumulate_symmetric (compiled with -mavx2, no FMA).
#include "enclosure/packed/avx2.hpp"

namespace orrin::dsp::packed_detail {

void symmetric_avx2(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                    double h) noexcept {
    const __m256d hv = _mm256_set1_pd(h);
    const Ends4 zero{_mm256_setzero_pd(), _mm256_setzero_pd()};
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 pv = load4(p + i);
        const Ends4 qv = load4(q + i);
        const Ends4 av = load4(acc + i);
        if (all_finite_ordered(pv) && all_finite_ordered(qv) && all_finite_ordered(av)) {
            const Ends4 sum = add_exact_zero4(pv, qv);
            // h is finite here, so a zero sum gives an exactly zero product.
            const Ends4 product =
                select(hull2(_mm256_mul_pd(sum.lo, hv), _mm256_mul_pd(sum.hi, hv)), zero, exact_zero(sum));
            const Ends4 r = add_exact_zero4(av, product);
            if (all_finite_ordered(r)) {
                store4(acc + i, r);
                continue;
            }
        }
        symmetric_scalar(p + i, q + i, acc + i, 4, h);
    }
    symmetric_scalar(p + blocks, q + blocks, acc + blocks, n - blocks, h);
}

}  // namespace orrin::dsp::packed_detail
