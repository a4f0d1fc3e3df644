// Fast, correctly rounded decimal-to-binary conversion of JSON number text.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::json::detail {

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
