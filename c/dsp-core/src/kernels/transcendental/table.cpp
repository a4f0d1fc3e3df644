/*
 * Builds the table of array kernels by processor tier and picks one set at the first call, which
 * later calls reuse.
 */
#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp {

using namespace transcendental_detail;

const TierTable<TranscendentalKernels>& transcendental_tiers() noexcept {
    static constexpr TranscendentalKernels kScalar = kernels_of<lanes::Scalar>(CpuTier::baseline);
    // The two middle tiers share the four-lane AVX kernels.
    static constexpr TierTable<TranscendentalKernels> kTiers{kScalar, kTranscendentalAvx, kTranscendentalAvx,
                                                             kTranscendentalAvx512f};
    return kTiers;
}

const TranscendentalKernels& transcendental_kernels() noexcept {
    static const TranscendentalKernels& chosen = transcendental_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::dsp
