// The true-peak window's tap sums, one table entry per processor tier. Each
// tier does the scalar sums' products and additions lane by lane in frame
// order, so every tier gives the same bits. The table is chosen once per process.
#pragma once

#include <algorithm>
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

// Frames side by side whose windows share one history run.
inline constexpr std::size_t kReconstructionFrames = 2;
using ReconstructionWindowSums = std::array<ReconstructionSums, 2>;  // older part, newer part

// For each frame i < kReconstructionFrames, the two parts of the window
// history[i .. i + 129) split at older - i (older - i in 1..128): each sum
// the one `sums` gives, the frames' sums worked out side by side.
using ReconstructionFramesKernel = void (*)(const LimiterFrame* history, const ReconstructionKernel& kernel,
                                            std::size_t older,
                                            std::array<ReconstructionWindowSums, kReconstructionFrames>& sums) noexcept;

// Taps 64 - reach ..= 64 + reach: a window's centre, whose sums with a bound
// on the rest show whether the window stays under a ceiling. A narrow centre
// is tried first, then wider ones.
inline constexpr std::array<std::size_t, 3> kCentreReach = {4, 8, 16};
inline constexpr std::size_t centre_first(std::size_t reach) { return kLimiterHistory / 2 - reach; }
inline constexpr std::size_t centre_end(std::size_t reach) { return kLimiterHistory / 2 + reach + 1; }

struct ReconstructionKernels {
    CpuTier tier = CpuTier::baseline;
    ReconstructionSumsKernel sums = nullptr;
    ReconstructionFramesKernel frames = nullptr;
    // As `frames` over each centre's taps alone, each part clipped to them.
    std::array<ReconstructionFramesKernel, kCentreReach.size()> centres = {};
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
        // Unrolled, so the sums stay in registers at -O2 too.
#pragma GCC unroll 4
        for (std::size_t s = 0; s < 4; ++s) {
            const float v = frames[j][s];
            acc[s] += Phases8{v, v, v, v, v, v, v, v} * h;
        }
    }
    for (std::size_t s = 0; s < 4; ++s) std::memcpy(sums[s].data(), &acc[s], sizeof acc[s]);
}

// Each frame's sums over taps [First, End) start from 0 and add in j order as
// in window_sums; frame k's older part ends at older - k (clipped to the
// taps), where its accumulators restart for the newer part.
template <std::size_t First, std::size_t End>
inline void window_sums_frames_between(const LimiterFrame* history, const ReconstructionKernel& kernel,
                                       std::size_t older,
                                       std::array<ReconstructionWindowSums, kReconstructionFrames>& sums) noexcept {
    // The two frames' accumulators by name, so that they stay in registers
    // through the splits.
    static_assert(kReconstructionFrames == 2);
    Phases8 frame0[4] = {};
    Phases8 frame1[4] = {};
    const auto steps = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            Phases8 h;
            std::memcpy(&h, kernel[j].data(), sizeof h);
#pragma GCC unroll 4
            for (std::size_t s = 0; s < 4; ++s) {
                const float v = history[j][s];
                frame0[s] += Phases8{v, v, v, v, v, v, v, v} * h;
            }
#pragma GCC unroll 4
            for (std::size_t s = 0; s < 4; ++s) {
                const float v = history[j + 1][s];
                frame1[s] += Phases8{v, v, v, v, v, v, v, v} * h;
            }
        }
    };
    const auto take = [](Phases8(&acc)[4], ReconstructionSums& out) {
#pragma GCC unroll 4
        for (std::size_t s = 0; s < 4; ++s) {
            std::memcpy(out[s].data(), &acc[s], sizeof acc[s]);
            acc[s] = Phases8{};
        }
    };
    // Frame 1's older part ends one tap before frame 0's.
    const std::size_t split1 = std::clamp(older - 1, First, End);
    const std::size_t split0 = std::clamp(older, First, End);
    steps(First, split1);
    take(frame1, sums[1][0]);
    steps(split1, split0);
    take(frame0, sums[0][0]);
    steps(split0, End);
    take(frame0, sums[0][1]);
    take(frame1, sums[1][1]);
}

inline void window_sums_frames(const LimiterFrame* history, const ReconstructionKernel& kernel, std::size_t older,
                               std::array<ReconstructionWindowSums, kReconstructionFrames>& sums) noexcept {
    window_sums_frames_between<0, kLimiterHistory>(history, kernel, older, sums);
}

template <std::size_t Reach>
inline void centre_sums_frames(const LimiterFrame* history, const ReconstructionKernel& kernel, std::size_t older,
                               std::array<ReconstructionWindowSums, kReconstructionFrames>& sums) noexcept {
    window_sums_frames_between<centre_first(Reach), centre_end(Reach)>(history, kernel, older, sums);
}

inline constexpr std::array<ReconstructionFramesKernel, kCentreReach.size()> kCentreSums = {
    &centre_sums_frames<kCentreReach[0]>, &centre_sums_frames<kCentreReach[1]>, &centre_sums_frames<kCentreReach[2]>};

}  // namespace
}  // namespace reconstruction_detail
}  // namespace orrin::fx
