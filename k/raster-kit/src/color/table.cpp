/*
 * Maps a SIMD level to its constant kernel tables by array index, so each array must list its sets
 * in the order of the SimdLevel values.
 */
#include <algorithm>

#include "color/kernels.hpp"

namespace orrin::raster {

const BlendKernels& blend_kernels(SimdLevel level) noexcept {
    static constexpr const BlendKernels* kSets[kSimdLevelCount] = {
        &color_detail::kScalarKernels, &color_detail::kSse41Kernels, &color_detail::kAvx2Kernels};
    // Levels past the end get the last set; CPU support isn't tested here.
    return *kSets[std::min<std::size_t>(static_cast<std::size_t>(level), kSimdLevelCount - 1)];
}

namespace color_detail {

const SpanKernels& span_kernels(SimdLevel level) noexcept {
    static constexpr const SpanKernels* kSets[kSimdLevelCount] = {&kScalarSpans, &kSse41Spans, &kAvx2Spans};
    return *kSets[std::min<std::size_t>(static_cast<std::size_t>(level), kSimdLevelCount - 1)];
}

}  // namespace color_detail
}  // namespace orrin::raster
