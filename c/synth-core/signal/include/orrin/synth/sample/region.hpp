// The frames of a source that fractional region bounds select.
#pragma once

#include <cstdint>

#include "orrin/base/error.hpp"

namespace orrin::synth {

enum class SampleRegionError : std::uint8_t { NoSourceFrames };
// "sample region requires source frames"
std::string message(SampleRegionError error);

// Frames [start, end) with start < end <= the source's frame count.
struct SampleRegion {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    // Bounds as fractions of the source: a non-finite start reads as 0, a
    // non-finite end as 1, both clamped to [0, 1]; the region holds at least
    // one frame.
    static Result<SampleRegion, SampleRegionError> create(std::uint64_t frames, float start, float end) noexcept;
    friend bool operator==(const SampleRegion&, const SampleRegion&) = default;
};

}  // namespace orrin::synth
