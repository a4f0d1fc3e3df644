// Fast, correctly rounded decimal-to-binary conversion of JSON number text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orrin::json::detail {

// Eight digits at once, for the long fractions of full-precision values:
// whether the eight bytes at `p` are all ASCII digits, and their value.
inline std::uint64_t load_eight(const char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
inline bool eight_digits(const char* p) noexcept {
    const std::uint64_t v = load_eight(p);
    return (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) == 0x3333333333333333);
}
inline std::uint64_t eight_digit_value(const char* p) noexcept {
    std::uint64_t v = load_eight(p) - 0x3030303030303030;
    v = v * 10 + (v >> 8);  // pairs of digits
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 100 + (1000000ULL << 32);
    constexpr std::uint64_t mul2 = 1 + (10000ULL << 32);
    return (((v & mask) * mul1) + (((v >> 16) & mask) * mul2)) >> 32;
}

enum class Rounding {
    Exact,     // the result is the correctly rounded value (underflow gives a signed zero)
    Overflow,  // the value rounds past the type's largest finite value
    Unsure,    // rare inputs this path cannot decide: convert them the slow, exact way
};

// `text` must be a valid JSON number. Binary32 is rounded directly from the
// decimal value, never through binary64.
Rounding fast_to_double(std::string_view text, double& out) noexcept;
Rounding fast_to_float(std::string_view text, float& out) noexcept;

// The same from digits already read: the value is (-)`digits` * 10^`exponent`,
// `digits` holding all of the number's digits (at most 19).
Rounding digits_to_double(bool negative, std::uint64_t digits, std::int64_t exponent, double& out) noexcept;

// The binary32 rounding of a decimal value from `d`, its binary64 rounding;
// false (and `out` untouched) when `d` lies exactly halfway between two
// binary32 values, where only the decimal text can decide. Values past
// binary32's range give an infinity.
bool narrow_to_float(double d, float& out) noexcept;

}  // namespace orrin::json::detail
