// Defaults and clamps shared by the filter designs: a non-finite value takes
// its default first, then the clamp applies.
#pragma once

#include "orrin/base/assert.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::filter::detail {

inline constexpr float kDefaultSampleRate = 48000.0f;
inline constexpr float kMinimumSampleRate = 8000.0f;
inline constexpr float kMinimumCutoff = 20.0f;

template <class T>
T or_default(T value, T fallback) noexcept {
    return std::isfinite(value) ? value : fallback;
}

template <class T>
T clamp_or_default(T value, T fallback, T low, T high) noexcept {
    return std::clamp(or_default(value, fallback), low, high);
}

// Cutoffs stay between 20 Hz and 0.45 x rate.
template <class T>
T clamp_cutoff(T cutoff, T fallback, T upper) noexcept {
    check(T(kMinimumCutoff) <= upper, "assertion failed: cutoff clamp bounds are ordered");
    return clamp_or_default(cutoff, fallback, T(kMinimumCutoff), upper);
}

// A non-finite rate means 48 kHz; rates are raised to at least 8 kHz and
// capped at `maximum`.
inline float sanitize_rate(float rate, float maximum) noexcept {
    return clamp_or_default(rate, kDefaultSampleRate, kMinimumSampleRate, maximum);
}

// Magnitudes beyond this are treated as runaway values.
inline constexpr double kSignalLimit = 1.0e6;

template <class T>
T sanitize_signal(T value) noexcept {
    return clamp_or_default(value, T(0), T(-kSignalLimit), T(kSignalLimit));
}

}  // namespace orrin::filter::detail
