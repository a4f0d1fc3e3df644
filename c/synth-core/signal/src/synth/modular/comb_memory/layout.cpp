/*
 * Sizes a comb's history to hold one period of its lowest frequency, rounded up, plus four frames
 * of eight bytes each. Rate and minimum are range-checked before they enter the arithmetic.
 */
#include "orrin/synth/modular/comb_memory/layout.hpp"

#include <cmath>
#include <limits>

namespace orrin::synth {

std::string_view message(CombLayoutError error) noexcept {
    switch (error) {
        case CombLayoutError::InvalidRate: return "comb sample rate must be finite and in 8000..=1536000 Hz";
        case CombLayoutError::InvalidMinimum: return "comb construction minimum must be in 20..=1000 Hz";
        case CombLayoutError::TooLarge: return "comb history capacity or byte count exceeds addressable memory";
    }
    // Reached only by a value outside the enumerators.
    return "comb history capacity or byte count exceeds addressable memory";
}

Result<CombMemoryLayout, CombLayoutError> CombMemoryLayout::create(double rate, std::int32_t lowest_hz) noexcept {
    if (!std::isfinite(rate) || rate < 8000.0 || rate > 1536000.0) return fail(CombLayoutError::InvalidRate);
    if (lowest_hz < 20 || lowest_hz > 1000) return fail(CombLayoutError::InvalidMinimum);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // A rate of 48000 with a minimum of 20 gives 2400, so 2404 frames and 19232 bytes; 44100 with
    // 1000 gives 44.1, rounded up to 45, so 49 frames.
    const double quotient = std::ceil(rate / static_cast<double>(lowest_hz));
    // 2^64 as binary64: anything at or above it does not fit the count.
    if (!(quotient < 18446744073709551616.0)) return fail(CombLayoutError::TooLarge);
    const auto n = static_cast<std::uint64_t>(quotient);
    // The first test must come first, as it keeps n + 4 from wrapping in the second.
    if (n > kMax - 4 || n + 4 > kMax / 8) return fail(CombLayoutError::TooLarge);
    CombMemoryLayout layout;
    layout.rate = rate;
    layout.frames = n + 4;
    layout.bytes = layout.frames * 8;
    // The narrowing loses nothing, as the minimum is at most 1000.
    layout.lowest_hz = static_cast<std::uint16_t>(lowest_hz);
    return layout;
}

}  // namespace orrin::synth
