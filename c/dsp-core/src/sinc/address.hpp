// Scalar addressing of one windowed-sinc read: where in the table and in the
// source a read at (position, rate) lands.
#pragma once

#include "orrin/dsp/sinc/table.hpp"

#include <cstddef>
#include <cstdint>

namespace orrin::dsp::sinc_detail {

struct SincAddress {
    SincPhase phase;
    std::int64_t integer = 0;  // integer part i; the window starts at frame i - 31
};

// Positions of magnitude 2^63 and beyond: reduced modulo n in periodic mode,
// moved just past the nearer end in clamp mode. Others pass unchanged.
double remote_position(double position, std::size_t frames, bool periodic) noexcept;

// Phase row, fractions and integer part (saturated; NaN gives 0).
SincAddress address_read(double position, double rate, const float* table) noexcept;

// True when frames i - 31 .. i + 32 all lie inside a source of `frames` frames.
constexpr bool window_in_place(std::int64_t integer, std::size_t frames) noexcept {
    return integer >= 31 && integer <= static_cast<std::int64_t>(frames) - 33;
}

// Gathers the 64 frames under the taps of a window that crosses an edge:
// clamped to the end frames, or wrapped around the source.
void gather_window(std::int64_t integer, const float* source, std::size_t frames, bool periodic,
                   float* window) noexcept;

}  // namespace orrin::dsp::sinc_detail
