// The entry set of each level, defined in that level's translation unit.
#pragma once

#include "orrin/raster/color.hpp"

namespace orrin::raster::color_detail {

extern const BlendKernels kScalarKernels;
extern const BlendKernels kSse41Kernels;
extern const BlendKernels kAvx2Kernels;

}  // namespace orrin::raster::color_detail
