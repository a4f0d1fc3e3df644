// AVX2 forms of the Horner steps (compiled with -mavx2, no FMA).
#include "enclosure/packed/avx2.hpp"

namespace orrin::dsp::packed_detail {
namespace {

// One Horner lane rule on four lanes: P = 0 for a zero accumulator, else acc * x;
// then c for a zero P, P for a zero c, else P + c.
[[gnu::always_inline]] inline Ends4 horner4(Ends4 av, Ends4 xv, Ends4 cv) noexcept {
    const Ends4 zero{_mm256_setzero_pd(), _mm256_setzero_pd()};
    const Ends4 product = select(mul4(av, xv), zero, exact_zero(av));
    const Ends4 r = select(add4(product, cv), product, exact_zero(cv));
    return select(r, cv, exact_zero(product));
}

}  // namespace

void horner_avx2(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                 double x_upper) noexcept {
    const Ends4 x = broadcast(x_lower, x_upper);
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 cv = load4(c + i);
        const Ends4 av = load4(acc + i);
        if (all_finite(cv) && all_finite(av)) {
            const Ends4 r = horner4(av, x, cv);
            if (all_finite_ordered(r)) {
                store4(acc + i, r);
                continue;
            }
        }
        horner_scalar(c + i, acc + i, 4, x_lower, x_upper);
    }
    horner_scalar(c + blocks, acc + blocks, n - blocks, x_lower, x_upper);
}

void horner_lanes_avx2(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                       std::size_t n) noexcept {
    const std::size_t blocks = n - n % 4;
    for (std::size_t i = 0; i < blocks; i += 4) {
        const Ends4 xv = load4(x + i);
        const Ends4 cv = load4(c + i);
        const Ends4 av = load4(acc + i);
        if (all_finite(xv) && all_finite(cv) && all_finite(av)) {
            const Ends4 r = select(horner4(av, xv, cv), cv, exact_zero(xv));
            if (all_finite_ordered(r)) {
                store4(acc + i, r);
                continue;
            }
        }
        horner_lanes_scalar(x + i, c + i, acc + i, 4);
    }
    horner_lanes_scalar(x + blocks, c + blocks, acc + blocks, n - blocks);
}

}  // namespace orrin::dsp::packed_detail
