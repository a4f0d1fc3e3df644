// The levels this machine runs, for tests that compare them.
#pragma once

#include <vector>

#include "orrin/raster/simd_level.hpp"

namespace orrin::raster {

inline std::vector<SimdLevel> runnable_levels() {
    std::vector<SimdLevel> out;
    for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse41, SimdLevel::Avx2}) {
        if (l <= detect_simd_level()) out.push_back(l);
    }
    return out;
}

}  // namespace orrin::raster
