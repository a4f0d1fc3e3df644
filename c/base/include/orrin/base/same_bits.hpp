// Bit equality of floating-point values: NaNs with one payload match, 0 and -0
// differ. A pure function of equal bits gives equal bits, which == cannot tell.
#pragma once

#include <bit>
#include <cstdint>

namespace orrin {

constexpr bool same_bits(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

constexpr bool same_bits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace orrin
