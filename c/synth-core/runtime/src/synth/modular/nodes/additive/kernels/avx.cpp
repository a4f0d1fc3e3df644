// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "lanes.hpp"

namespace orrin::synth::partial_kernel_detail {
namespace {

template <>
struct Transpose<lanes::Avx> {
    static void apply(__m256d (&r)[4]) noexcept {
        const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
        const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
        const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};

}  // namespace

constinit const PartialKernels kPartialKernelsAvx = kernels_of<lanes::Avx>(CpuTier::avx);

}  // namespace orrin::synth::partial_kernel_detail
