// The entry set of each level, defined in that level's translation unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/raster/color.hpp"
#include "orrin/raster/mesh/setup.hpp"

namespace orrin::raster::color_detail {

// The run operations of the span shaders and rectangle fills at one level, on
// raw rows: the vector widths differ, the bytes do not.
struct SpanKernels {
    // Every pixel becomes the colour.
    void (*fill)(std::uint32_t* pixels, std::size_t count, std::uint32_t color);
    // The colour over every pixel.
    void (*solid_over)(std::uint32_t* pixels, std::size_t count, std::uint32_t color);
    // The plane's colour times the texel over every pixel, current advanced
    // by repeated addition of step_x.
    void (*gouraud_over)(std::uint32_t texel, AttributePlane& plane, std::uint32_t* pixels, std::size_t count);
};

extern const SpanKernels kScalarSpans;
extern const SpanKernels kSse41Spans;
extern const SpanKernels kAvx2Spans;

// Any value above Avx2 counts as Avx2.
const SpanKernels& span_kernels(SimdLevel level) noexcept;

extern const BlendKernels kScalarKernels;
extern const BlendKernels kSse41Kernels;
extern const BlendKernels kAvx2Kernels;

}  // namespace orrin::raster::color_detail
