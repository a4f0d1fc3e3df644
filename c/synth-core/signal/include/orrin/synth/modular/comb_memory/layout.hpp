// Delay memory of one comb resonator: how many binary64 frames a comb needs to
// reach its lowest fundamental at a sample rate. The planner reserves it, the
// comb node is built on it and the loop-response plot reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin::synth {

enum class CombLayoutError : std::uint8_t {
    InvalidRate = 0,
    InvalidMinimum = 1,
    TooLarge = 2,
};

std::string_view message(CombLayoutError error) noexcept;

struct CombMemoryLayout {
    double rate = 0.0;
    std::uint64_t frames = 0;  // ceil(rate / lowest_hz) + 4
    std::uint64_t bytes = 0;   // frames x 8
    std::uint16_t lowest_hz = 0;

    // The rate must be finite and in 8000..=1536000 Hz, the minimum in
    // 20..=1000 Hz.
    static Result<CombMemoryLayout, CombLayoutError> create(double rate, std::int32_t lowest_hz) noexcept;

    friend bool operator==(const CombMemoryLayout&, const CombMemoryLayout&) = default;
};

}  // namespace orrin::synth
