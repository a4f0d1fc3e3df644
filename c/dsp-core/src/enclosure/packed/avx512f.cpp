// AVX-512F forms of the packed interval kernels (compiled with -mavx512f, no
// FMA): eight lanes per block with the AVX2 kernels' lane rules; a block whose
// inputs or result are not finite and ordered takes the scalar form, and the
// last n % 8 lanes the AVX2 one. Lanes never interact, so the bits are the
// scalar forms'.
#include "enclosure/packed/avx512f.hpp"
#include "enclosure/packed/kernels.hpp"

namespace orrin::dsp::packed_detail {
namespace {

[[gnu::always_inline]] inline Ends8 load8(const RoundedInterval* row) noexcept {
    return load_pairs8(reinterpret_cast<const double*>(row));
}

[[gnu::always_inline]] inline void store8(RoundedInterval* row, Ends8 v) noexcept {
    store_pairs8(reinterpret_cast<double*>(row), v);
}

// One Horner lane rule on eight lanes: P = 0 for a zero accumulator, else
// acc * x; then c for a zero P, P for a zero c, else P + c.
[[gnu::always_inline]] inline Ends8 horner8(Ends8 av, Ends8 xv, Ends8 cv) noexcept {
    const Ends8 product = select8(mul8(av, xv), zero8(), exact_zero8(av));
    const Ends8 r = select8(add8(product, cv), product, exact_zero8(cv));
    return select8(r, cv, exact_zero8(product));
}

}  // namespace

void scaled_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept {
    const Ends8 x = broadcast8(x_lower, x_upper);
    const std::size_t blocks = n - n % 8;
    for (std::size_t i = 0; i < blocks; i += 8) {
        const Ends8 cv = load8(c + i);
        const Ends8 av = load8(acc + i);
        if (all_finite8(cv) && all_finite8(av)) {
            const Ends8 product = mul8(x, cv);
            const Ends8 r = select8(select8(add8(av, product), product, exact_zero8(av)), av, exact_zero8(cv));
            if (all_finite_ordered8(r)) {
                store8(acc + i, r);
                continue;
            }
        }
        scaled_scalar(c + i, acc + i, 8, x_lower, x_upper);
    }
    scaled_avx2(c + blocks, acc + blocks, n - blocks, x_lower, x_upper);
}

void horner_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept {
    const Ends8 x = broadcast8(x_lower, x_upper);
    const std::size_t blocks = n - n % 8;
    for (std::size_t i = 0; i < blocks; i += 8) {
        const Ends8 cv = load8(c + i);
        const Ends8 av = load8(acc + i);
        if (all_finite8(cv) && all_finite8(av)) {
            const Ends8 r = horner8(av, x, cv);
            if (all_finite_ordered8(r)) {
                store8(acc + i, r);
                continue;
            }
        }
        horner_scalar(c + i, acc + i, 8, x_lower, x_upper);
    }
    horner_avx2(c + blocks, acc + blocks, n - blocks, x_lower, x_upper);
}

void horner_lanes_avx512f(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                          std::size_t n) noexcept {
    const std::size_t blocks = n - n % 8;
    for (std::size_t i = 0; i < blocks; i += 8) {
        const Ends8 xv = load8(x + i);
        const Ends8 cv = load8(c + i);
        const Ends8 av = load8(acc + i);
        if (all_finite8(xv) && all_finite8(cv) && all_finite8(av)) {
            const Ends8 r = select8(horner8(av, xv, cv), cv, exact_zero8(xv));
            if (all_finite_ordered8(r)) {
                store8(acc + i, r);
                continue;
            }
        }
        horner_lanes_scalar(x + i, c + i, acc + i, 8);
    }
    horner_lanes_avx2(x + blocks, c + blocks, acc + blocks, n - blocks);
}

void symmetric_avx512f(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                       double h) noexcept {
    const __m512d hv = _mm512_set1_pd(h);
    const std::size_t blocks = n - n % 8;
    for (std::size_t i = 0; i < blocks; i += 8) {
        const Ends8 pv = load8(p + i);
        const Ends8 qv = load8(q + i);
        const Ends8 av = load8(acc + i);
        if (all_finite_ordered8(pv) && all_finite_ordered8(qv) && all_finite_ordered8(av)) {
            const Ends8 sum = add_exact_zero8(pv, qv);
            // h is finite here, so a zero sum gives an exactly zero product.
            const Ends8 product =
                select8(hull2_8(_mm512_mul_pd(sum.lo, hv), _mm512_mul_pd(sum.hi, hv)), zero8(), exact_zero8(sum));
            const Ends8 r = add_exact_zero8(av, product);
            if (all_finite_ordered8(r)) {
                store8(acc + i, r);
                continue;
            }
        }
        symmetric_scalar(p + i, q + i, acc + i, 8, h);
    }
    symmetric_avx2(p + blocks, q + blocks, acc + blocks, n - blocks, h);
}

}  // namespace orrin::dsp::packed_detail
