// AVX2 form of accumulate_scaled_intervals (compiled with -mavx2, no FMA).
#include "enclosure/packed/avx2.hpp"

namespace orrin::dsp::packed_detail {

void scaled_avx2(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                 double x_upper) noexcept {
    const Ends4 x = broadcast(x_lower, x_upper);
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 cv = load4(c + i);
        const Ends4 av = load4(acc + i);
        if (!all_finite(cv) || !all_finite(av)) {
            scaled_scalar(c + i, acc + i, 4, x_lower, x_upper);
            continue;
        }
        const Ends4 product = mul4(x, cv);
        Ends4 r = select(add4(av, product), product, exact_zero(av));
        r = select(r, av, exact_zero(cv));
        if (!all_finite_ordered(r)) {
            scaled_scalar(c + i, acc + i, 4, x_lower, x_upper);
            continue;
        }
        store4(acc + i, r);
    }
    scaled_scalar(c + blocks, acc + blocks, n - blocks, x_lower, x_upper);
}

}  // namespace orrin::dsp::packed_detail
