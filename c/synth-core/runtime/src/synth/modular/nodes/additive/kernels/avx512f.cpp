// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "lanes.hpp"

namespace orrin::synth::partial_kernel_detail {
namespace {

// Pairs within 128-bit chunks, then chunks of rows 0-3 and 4-7 apart, then
// the two halves together.
template <>
struct Transpose<lanes::Avx512> {
    static void apply(__m512d (&r)[8]) noexcept {
        __m512d t[8], u[8];
        for (std::size_t k = 0; k < 8; k += 2) {
            t[k] = _mm512_unpacklo_pd(r[k], r[k + 1]);
            t[k + 1] = _mm512_unpackhi_pd(r[k], r[k + 1]);
        }
        for (std::size_t k = 0; k < 8; k += 4) {
            u[k] = _mm512_shuffle_f64x2(t[k], t[k + 2], 0x88);
            u[k + 1] = _mm512_shuffle_f64x2(t[k], t[k + 2], 0xDD);
            u[k + 2] = _mm512_shuffle_f64x2(t[k + 1], t[k + 3], 0x88);
            u[k + 3] = _mm512_shuffle_f64x2(t[k + 1], t[k + 3], 0xDD);
        }
        r[0] = _mm512_shuffle_f64x2(u[0], u[4], 0x88);
        r[4] = _mm512_shuffle_f64x2(u[0], u[4], 0xDD);
        r[2] = _mm512_shuffle_f64x2(u[1], u[5], 0x88);
        r[6] = _mm512_shuffle_f64x2(u[1], u[5], 0xDD);
        r[1] = _mm512_shuffle_f64x2(u[2], u[6], 0x88);
        r[5] = _mm512_shuffle_f64x2(u[2], u[6], 0xDD);
        r[3] = _mm512_shuffle_f64x2(u[3], u[7], 0x88);
        r[7] = _mm512_shuffle_f64x2(u[3], u[7], 0xDD);
    }
};

}  // namespace

constinit const PartialKernels kPartialKernelsAvx512f = kernels_of<lanes::Avx512>(CpuTier::avx512f);

}  // namespace orrin::synth::partial_kernel_detail
