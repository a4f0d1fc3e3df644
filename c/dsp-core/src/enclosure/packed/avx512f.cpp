// AVX-512F forms of the packed interval kernels (compiled with -mavx512f, no
// FMA): blocks of eight lanes with the AVX2 kernels' lane rules, a last block of
// four to seven lanes loaded under a mask with its missing lanes exact zeros
// (which every rule carries through as finite, ordered values) and stored under
// the same mask. A block whose inputs or result are not finite and ordered
// takes the scalar form. Lanes never interact, so the bits are the scalar forms'.
#include "enclosure/packed/avx512f.hpp"
#include "enclosure/packed/kernels.hpp"

namespace orrin::dsp::packed_detail {
namespace {

// The doubles of a block's first and second eight, as load and store masks.
struct BlockMask {
    __mmask8 first;
    __mmask8 second;
};

[[gnu::always_inline]] inline BlockMask block_mask(std::size_t lanes) noexcept {
    const unsigned ends = 2 * static_cast<unsigned>(lanes);
    return {static_cast<__mmask8>(ends >= 8 ? 0xFFu : (1u << ends) - 1u),
            static_cast<__mmask8>(ends <= 8 ? 0u : (1u << (ends - 8)) - 1u)};
}

// Lanes held in the order 0, 4, 1, 5, 2, 6, 3, 7, which the unpack on store
// undoes.
[[gnu::always_inline]] inline Ends8 load8(const RoundedInterval* row, BlockMask m) noexcept {
    const auto* d = reinterpret_cast<const double*>(row);
    const __m512d a = _mm512_maskz_loadu_pd(m.first, d);
    const __m512d b = _mm512_maskz_loadu_pd(m.second, d + 8);
    return {_mm512_unpacklo_pd(a, b), _mm512_unpackhi_pd(a, b)};
}

[[gnu::always_inline]] inline void store8(RoundedInterval* row, Ends8 v, BlockMask m) noexcept {
    auto* d = reinterpret_cast<double*>(row);
    _mm512_mask_storeu_pd(d, m.first, _mm512_unpacklo_pd(v.lo, v.hi));
    _mm512_mask_storeu_pd(d + 8, m.second, _mm512_unpackhi_pd(v.lo, v.hi));
}

// Runs `block(i, mask)` on lanes i.. i + 7 (fewer in the last block); where it
// declines, `scalar(i, lanes)`. A last block of fewer than four lanes goes to
// the scalar form at once: for one to three lanes that is the shorter path.
template <class Block, class Scalar>
[[gnu::always_inline]] inline void each_block(std::size_t n, Block&& block, Scalar&& scalar) noexcept {
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t lanes = n - i < 8 ? n - i : 8;
        if (lanes < 4 || !block(i, block_mask(lanes))) scalar(i, lanes);
    }
}

// One Horner lane rule on eight lanes: P = 0 for a zero accumulator, else
// acc * x; then c for a zero P, P for a zero c, else P + c.
[[gnu::always_inline]] inline Ends8 horner8(Ends8 av, Ends8 xv, Ends8 cv) noexcept {
    const Ends8 product = select8(mul8(av, xv), zero8(), exact_zero8(av));
    const Ends8 r = select8(add8(product, cv), product, exact_zero8(cv));
    return select8(r, cv, exact_zero8(product));
}

// One pass of a lane rule against a broadcast point over acc: a block with
// an end not finite, or a result not finite and ordered, goes to `scalar`.
template <class Rule, class Scalar>
[[gnu::always_inline]] inline void point_pass(const RoundedInterval* c, RoundedInterval* acc, std::size_t n,
                                              double x_lower, double x_upper, Rule&& rule, Scalar&& scalar) noexcept {
    const Ends8 x = broadcast8(x_lower, x_upper);
    each_block(
        n,
        [&](std::size_t i, BlockMask m) {
            const Ends8 cv = load8(c + i, m);
            const Ends8 av = load8(acc + i, m);
            if (!all_finite8(cv) || !all_finite8(av)) return false;
            const Ends8 r = rule(av, x, cv);
            if (!all_finite_ordered8(r)) return false;
            store8(acc + i, r, m);
            return true;
        },
        [&](std::size_t i, std::size_t lanes) { scalar(c + i, acc + i, lanes, x_lower, x_upper); });
}

}  // namespace

void scaled_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept {
    point_pass(
        c, acc, n, x_lower, x_upper,
        [](Ends8 av, Ends8 x, Ends8 cv) {
            const Ends8 product = mul8(x, cv);
            return select8(select8(add8(av, product), product, exact_zero8(av)), av, exact_zero8(cv));
        },
        scaled_scalar);
}

void horner_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept {
    point_pass(
        c, acc, n, x_lower, x_upper, [](Ends8 av, Ends8 x, Ends8 cv) { return horner8(av, x, cv); }, horner_scalar);
}

void horner_lanes_avx512f(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                          std::size_t n) noexcept {
    each_block(
        n,
        [&](std::size_t i, BlockMask m) {
            const Ends8 xv = load8(x + i, m);
            const Ends8 cv = load8(c + i, m);
            const Ends8 av = load8(acc + i, m);
            if (!all_finite8(xv) || !all_finite8(cv) || !all_finite8(av)) return false;
            const Ends8 r = select8(horner8(av, xv, cv), cv, exact_zero8(xv));
            if (!all_finite_ordered8(r)) return false;
            store8(acc + i, r, m);
            return true;
        },
        [&](std::size_t i, std::size_t lanes) { horner_lanes_scalar(x + i, c + i, acc + i, lanes); });
}

void symmetric_avx512f(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                       double h) noexcept {
    const __m512d hv = _mm512_set1_pd(h);
    each_block(
        n,
        [&](std::size_t i, BlockMask m) {
            const Ends8 pv = load8(p + i, m);
            const Ends8 qv = load8(q + i, m);
            const Ends8 av = load8(acc + i, m);
            if (!all_finite_ordered8(pv) || !all_finite_ordered8(qv) || !all_finite_ordered8(av)) return false;
            const Ends8 sum = add_exact_zero8(pv, qv);
            // h is finite here, so a zero sum gives an exactly zero product.
            const Ends8 product =
                select8(hull2_8(_mm512_mul_pd(sum.lo, hv), _mm512_mul_pd(sum.hi, hv)), zero8(), exact_zero8(sum));
            const Ends8 r = add_exact_zero8(av, product);
            if (!all_finite_ordered8(r)) return false;
            store8(acc + i, r, m);
            return true;
        },
        [&](std::size_t i, std::size_t lanes) { symmetric_scalar(p + i, q + i, acc + i, lanes, h); });
}

void magnitude_horners_avx512f(const double* c, std::size_t n, const double* rho, std::size_t count,
                               RoundedInterval* out) noexcept {
    // Lanes past `count` run at radius one and are not stored.
    alignas(64) double radii[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    for (std::size_t i = 0; i < count; ++i) radii[i] = rho[i];
    const __m512d r = _mm512_load_pd(radii);
    const __mmask8 zero_radius = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_EQ_OQ);
    // Zero top coefficients leave the sum exactly zero, whatever their sign.
    std::size_t top = n;
    while (top > 1 && c[top - 1] == 0.0) --top;
    Ends8 acc = zero8();
    for (std::size_t j = top; j-- > 0;) {
        // interval_scale where the sum is not exactly zero: zero for a zero radius.
        const __mmask8 zero = exact_zero8(acc);
        const Ends8 scaled = select8(hull2_8(_mm512_mul_pd(acc.lo, r), _mm512_mul_pd(acc.hi, r)), zero8(), zero_radius);
        acc = select8(scaled, acc, zero);
        acc = add_exact_zero8(acc, point8(c[j]));
    }
    alignas(64) double ends[16];
    store_pairs8(ends, acc);
    for (std::size_t i = 0; i < count; ++i) out[i] = {ends[2 * i], ends[2 * i + 1]};
}

void plain_horners_avx512f(const double* c, std::size_t n, const double* rho, std::size_t count, double* value,
                           double* scaled_derivative) noexcept {
    alignas(64) double radii[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    for (std::size_t i = 0; i < count; ++i) radii[i] = rho[i];
    const __m512d r = _mm512_load_pd(radii);
    // Zero top coefficients keep both sums at +0 for a finite positive rho and
    // are skipped only when every lane has one; other lanes need them.
    const __mmask8 plain = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_GT_OQ) & finite8(r);
    std::size_t top = n;
    if (plain == 0xFF) {
        while (top > 0 && c[top - 1] == 0.0) --top;
    }
    __m512d v = _mm512_setzero_pd();
    __m512d d = _mm512_setzero_pd();
    for (std::size_t j = top; j-- > 0;) {
        v = _mm512_add_pd(_mm512_mul_pd(v, r), _mm512_set1_pd(c[j]));
        d = _mm512_add_pd(_mm512_mul_pd(d, r), _mm512_set1_pd(static_cast<double>(j) * c[j]));
    }
    alignas(64) double vs[8];
    alignas(64) double ds[8];
    _mm512_store_pd(vs, v);
    _mm512_store_pd(ds, d);
    for (std::size_t i = 0; i < count; ++i) {
        value[i] = vs[i];
        scaled_derivative[i] = ds[i];
    }
}

}  // namespace orrin::dsp::packed_detail
