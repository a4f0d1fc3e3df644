/*
 * Converts a start and end given as fractions of a source into a pair of frame positions with
 * first < last <= frames, so a region holds at least one frame.
 */
#include "orrin/synth/sample/region.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

// floor(fraction × frames), saturating at the u64 range.
std::uint64_t frame_at(double fraction, std::uint64_t frames) noexcept {
    const double x = std::floor(fraction * static_cast<double>(frames));
    if (!(x > 0.0)) return 0;
    // A count of UINT64_MAX becomes 2^64 as a double, and casting that back would be undefined.
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(x);
}

double bounded(float value, double if_not_finite) noexcept {
    return std::clamp(std::isfinite(value) ? static_cast<double>(value) : if_not_finite, 0.0, 1.0);
}

}  // namespace

std::string message(SampleRegionError) { return "sample region requires source frames"; }

Result<SampleRegion, SampleRegionError> SampleRegion::create(std::uint64_t frames, float start, float end) noexcept {
    if (frames == 0) return fail(SampleRegionError::NoSourceFrames);
    const std::uint64_t first = std::min(frame_at(bounded(start, 0.0), frames), frames - 1);
    const std::uint64_t candidate = frame_at(bounded(end, 1.0), frames);
    // An end at or before the start gives one frame: with 100 frames, 0.5 and 0.25 become 50 and
    // 51.
    const std::uint64_t last = candidate > first ? std::min(candidate, frames) : first + 1;
    return SampleRegion{first, last};
}

}  // namespace orrin::synth
