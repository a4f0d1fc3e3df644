// Counters and sizes that must not wrap: the result sticks at the type's limit.
#pragma once

#include <cstdint>
#include <limits>

namespace orrin {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// An overflow can only go the way b points.
constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// The integer part of a choice value, clamped to 0..=255; NaN gives 0. A plain
// cast of NaN or of an out-of-range value is undefined behaviour.
constexpr std::uint8_t saturating_byte(double value) noexcept {
    if (!(value >= 1.0)) return 0;  // NaN, negatives and fractions below 1
    if (value >= 255.0) return 255;
    return static_cast<std::uint8_t>(value);
}

// The integer part of a value, clamped to 0..=2^32 − 1; NaN gives 0.
constexpr std::uint32_t saturating_u32(double value) noexcept {
    if (!(value >= 1.0)) return 0;
    if (value >= 4294967296.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

}  // namespace orrin
