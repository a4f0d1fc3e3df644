#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp {

using namespace transcendental_detail;

const TranscendentalKernels& transcendental_kernels(KernelTier tier, CpuFeatures features) noexcept {
    static const TranscendentalKernels scalar = kernels_of<lanes::Scalar>(KernelTier::sse2);
    if (tier == KernelTier::avx512f && features.avx512f) {
        static const TranscendentalKernels wide = transcendental_avx512f();
        return wide;
    }
    if (tier != KernelTier::sse2 && features.avx) {
        static const TranscendentalKernels four = transcendental_avx();
        return four;
    }
    return scalar;
}

const TranscendentalKernels& transcendental_kernels() noexcept {
    static const TranscendentalKernels& chosen = transcendental_kernels(KernelTier::avx512f, cpu_features());
    return chosen;
}

}  // namespace orrin::dsp
