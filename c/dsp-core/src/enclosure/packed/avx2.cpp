// AVX2 form of accumulate_scaled_intervals (compiled with -mavx2, no FMA).
#include "enclosure/packed/avx2.hpp"

namespace orrin::dsp::packed_detail {

// Replaces each acc[i] by acc[i] + x * c[i], four lanes at a time. An exactly zero c[i] leaves
// acc[i] untouched, and an exactly zero acc[i] takes the product unwidened.
void scaled_avx2(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                 double x_upper) noexcept {
    const Ends4 x = broadcast(x_lower, x_upper);
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 cv = load4(c + i);
        const Ends4 av = load4(acc + i);
        // acc is still unwritten at both fallbacks, so the scalar form starts from the original
        // values.
        if (!all_finite(cv) || !all_finite(av)) {
            scaled_scalar(c + i, acc + i, 4, x_lower, x_upper);
            continue;
        }
        const Ends4 product = mul4(x, cv);
        // The zero c test comes last and so wins: with both zero, acc keeps its own bits.
        Ends4 r = select(add4(av, product), product, exact_zero(av));
        r = select(r, av, exact_zero(cv));
        if (!all_finite_ordered(r)) {
            scaled_scalar(c + i, acc + i, 4, x_lower, x_upper);
            continue;
        }
        store4(acc + i, r);
    }
    // With n = 10, blocks is 8 and two lanes run here; n below 4 runs here entirely.
    scaled_scalar(c + blocks, acc + blocks, n - blocks, x_lower, x_upper);
}

// False means some lane was not finite or had a radius above target; blocks before it are already
// written, so the outputs are then only partly filled.
bool widen_avx2(const RoundedInterval* m, std::size_t n, double tolerance, double target, RoundedInterval* e,
                double* mid, double* radius) noexcept {
    const Ends4 widening = broadcast(-tolerance, tolerance);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d limit = _mm256_set1_pd(target);
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 s = add_exact_zero4(load4(m + i), widening);
        // Halving before adding keeps large finite ends from overflowing. For s = [1, 3] the
        // centre is 2 and r is one step above 1.
        const __m256d centre = _mm256_add_pd(_mm256_mul_pd(half, s.hi), _mm256_mul_pd(half, s.lo));
        // The radius as interval_mid_rad takes it: the larger of the two
        // distances to the ends, each rounded up.
        const __m256d r = _mm256_max_pd(step_up4(_mm256_sub_pd(s.hi, centre)), step_up4(_mm256_sub_pd(centre, s.lo)));
        const __m256d ok = _mm256_and_pd(
            _mm256_and_pd(finite_mask(s.lo), finite_mask(s.hi)),
            _mm256_and_pd(_mm256_and_pd(finite_mask(centre), finite_mask(r)), _mm256_cmp_pd(r, limit, _CMP_LE_OQ)));
        if (_mm256_movemask_pd(ok) != 0xF) return false;
        store4(e + i, s);
        // Lanes 0, 2, 1, 3 back in order.
        _mm256_storeu_pd(mid + i, _mm256_permute4x64_pd(centre, 0xD8));
        _mm256_storeu_pd(radius + i, _mm256_permute4x64_pd(r, 0xD8));
    }
    return widen_scalar(m + blocks, n - blocks, tolerance, target, e + blocks, mid + blocks, radius + blocks);
}

}  // namespace orrin::dsp::packed_detail
