// Summation kernels of the windowed-sinc reads, one translation unit per tier.
// The AVX and AVX-512F units call no inline function besides intrinsics and
// their own internal helpers, so no code compiled for a wider tier can be picked
// by the linker for baseline callers. No tier uses fused multiply-add: within a
// family every tier and entry point gives the same bits.
#pragma once

#include "orrin/dsp/sinc/table.hpp"

#include <cstdint>

namespace orrin::dsp::sinc_detail {

// Element distances from a row to its successor and to the same row of the next
// bandwidth block.
inline constexpr long kNextRow = 64;
inline constexpr long kNextBlock = 513 * 64;

using Read1Fn = SincFrame (*)(const SincPhase& phase, const float* left, const float* right) noexcept;

// A batch of N reads as N calls of a read-1 kernel (the baseline ordered batches
// and every balanced batch). Instantiated only in baseline code; the kernel it
// calls is the tier's own.
template <Read1Fn Read1, int N>
void repeat_read1(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept {
    for (int j = 0; j < N; ++j) {
        out[j] = Read1(phases[j], windows[j].left, windows[j].right);
    }
}

// Baseline (SSE2).
SincFrame ordered_read1_sse2(const SincPhase& phase, const float* left, const float* right) noexcept;
SincFrame balanced_read1_sse2(const SincPhase& phase, const float* left, const float* right) noexcept;

// AVX: only on processors with AVX.
SincFrame ordered_read1_avx(const SincPhase& phase, const float* left, const float* right) noexcept;
void ordered_read4_avx(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept;
void ordered_read8_avx(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept;
SincFrame balanced_read1_avx(const SincPhase& phase, const float* left, const float* right) noexcept;

// AVX-512F: only on processors with AVX-512F. The ordered family has
// only a read-8 kernel at this tier.
void ordered_read8_avx512f(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept;
SincFrame balanced_read1_avx512f(const SincPhase& phase, const float* left, const float* right) noexcept;
bool address_eight_reads_avx512f(const double* positions, const double* rates, const float* table, SincPhase* phases,
                                 std::int64_t* integer_parts) noexcept;

}  // namespace orrin::dsp::sinc_detail
