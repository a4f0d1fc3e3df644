// The true-peak window's tap sums, one table entry per processor tier. Each
// tier does the scalar sums' products and additions lane by lane in frame
// order, so every tier gives the same bits. The table is chosen once per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "orrin/base/cpu/features.hpp"
#include "orrin/fx/loudness/reconstruction.hpp"

namespace orrin::fx {

// Per stream (left, right, weighted left, weighted right) and phase.
using ReconstructionSums = std::array<std::array<float, kReconstructionPhases>, 4>;

// sums[s][k] = Σ frames[j][s] × kernel[j][k] over j in [first, last), added in j order from 0.
using ReconstructionSumsKernel = void (*)(const LimiterFrame* frames, const ReconstructionKernel& kernel,
                                          std::size_t first, std::size_t last, ReconstructionSums& sums) noexcept;

struct ReconstructionKernels {
    CpuTier tier = CpuTier::baseline;
    ReconstructionSumsKernel sums = nullptr;
};

const TierTable<ReconstructionKernels>& reconstruction_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const ReconstructionKernels& reconstruction_kernels() noexcept;

namespace reconstruction_detail {

extern const ReconstructionKernels kReconstructionKernelsAvx;

namespace {

// Eight phases in one vector: two SSE halves at the baseline, one AVX register in the AVX tier.
using Phases8 = float __attribute__((vector_size(32)));
static_assert(kReconstructionPhases == 8);

inline void window_sums(const LimiterFrame* frames, const ReconstructionKernel& kernel, std::size_t first,
                        std::size_t last, ReconstructionSums& sums) noexcept {
    Phases8 acc[4] = {};
    for (std::size_t j = first; j < last; ++j) {
        Phases8 h;
        std::memcpy(&h, kernel[j].data(), sizeof h);
        for (std::size_t s = 0; s < 4; ++s) {
            const float v = frames[j][s];
            acc[s] += Phases8{v, v, v, v, v, v, v, v} * h;
        }
    }
    for (std::size_t s = 0; s < 4; ++s) std::memcpy(sums[s].data(), &acc[s], sizeof acc[s]);
}

}  // namespace
}  // namespace reconstruction_detail
}  // namespace orrin::fx
