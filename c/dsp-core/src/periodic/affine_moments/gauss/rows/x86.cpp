// AVX2 form of one Bernstein row group (compiled with -mavx2, no FMA). Calls
// no inline function besides intrinsics and the packed lane helpers, so no
// AVX2 copy of a shared inline function can reach baseline callers.
#include "enclosure/packed/avx2.hpp"
#include "periodic/affine_moments/gauss/rows/kernel.hpp"

namespace orrin::dsp::affine_detail {
namespace {

using packed_detail::Ends4;

// Full lane reversal of the 0, 2, 1, 3 storage order is the physical reversal.
[[gnu::always_inline]] inline Ends4 reverse4(Ends4 v) noexcept {
    return {_mm256_permute4x64_pd(v.lo, 0x1B), _mm256_permute4x64_pd(v.hi, 0x1B)};
}

// Exact-zero product: [0, 0] where either operand is exactly zero.
[[gnu::always_inline]] inline Ends4 mul_exact_zero4(Ends4 a, Ends4 b) noexcept {
    using namespace packed_detail;
    const Ends4 zero{_mm256_setzero_pd(), _mm256_setzero_pd()};
    return select(mul4(a, b), zero, _mm256_or_pd(exact_zero(a), exact_zero(b)));
}

}  // namespace

bool bernstein_row_group_avx2(const RoundedInterval* tpow, const RoundedInterval* spow, const double* binomials,
                              RoundedInterval* acc, unsigned first, double wv_lower, double wv_upper) noexcept {
    using namespace packed_detail;
    const Ends4 wv = broadcast(wv_lower, wv_upper);
    const Ends4 t = load4(tpow + first);
    // spow_(7-k) for k = first .. first + 3 is spow[4 - first .. 7 - first] reversed.
    const Ends4 s = reverse4(load4(spow + 4 - first));
    const Ends4 a = load4(acc + first);
    if (!all_finite_ordered(wv) || !all_finite_ordered(t) || !all_finite_ordered(s) || !all_finite_ordered(a)) {
        return false;
    }
    // Binomials into the 0, 2, 1, 3 lane order, as point intervals.
    const __m256d b = _mm256_permute4x64_pd(_mm256_loadu_pd(binomials + first), 0xD8);
    const Ends4 p = mul_exact_zero4(t, s);
    const Ends4 q = mul_exact_zero4(Ends4{b, b}, p);
    const Ends4 r = mul_exact_zero4(wv, q);
    const Ends4 sum = add_exact_zero4(a, r);
    if (!all_finite_ordered(sum)) {
        return false;
    }
    store4(acc + first, sum);
    return true;
}

}  // namespace orrin::dsp::affine_detail
