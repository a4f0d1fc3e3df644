// The sanitising rule of model settings: a value that is not finite takes
// its default, then it is clamped to its range.
#pragma once

#include <algorithm>
#include <cmath>

namespace orrin::synth {

inline float clamp_or_default(float value, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace orrin::synth
