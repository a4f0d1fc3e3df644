// The instruction-set level of the CPU renderer's kernels, chosen once when a
// renderer is created and kept for its life; no setting overrides it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/base/cpu/features.hpp"

namespace orrin::raster {

enum class SimdLevel : std::uint8_t { Scalar = 0, Sse41 = 1, Avx2 = 2 };
inline constexpr std::size_t kSimdLevelCount = 3;

// AVX2 counts only with SSE4.1 and the operating system's AVX state (which the
// probe's avx and avx2 flags include).
constexpr SimdLevel simd_level(CpuFeatures f) noexcept {
    if (!f.sse41) return SimdLevel::Scalar;
    return f.avx && f.avx2 ? SimdLevel::Avx2 : SimdLevel::Sse41;
}

// This machine's level (the probe caches its answer).
SimdLevel detect_simd_level() noexcept;

// "scalar", "sse4.1", "avx2".
constexpr const char* simd_level_name(SimdLevel level) noexcept {
    constexpr const char* kNames[kSimdLevelCount] = {"scalar", "sse4.1", "avx2"};
    return kNames[static_cast<std::size_t>(level)];
}

}  // namespace orrin::raster
