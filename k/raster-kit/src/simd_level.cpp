/*
 * Derives the SIMD level from the features the processor reports.
 */
#include "orrin/raster/simd_level.hpp"

namespace orrin::raster {

SimdLevel detect_simd_level() noexcept { return simd_level(cpu_features()); }

}  // namespace orrin::raster
