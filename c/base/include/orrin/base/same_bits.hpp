// Bit equality of floating-point values: NaNs with one payload match, 0 and -0
// differ. A pure function of equal bits gives equal bits, which == cannot tell.
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"

namespace orrin {

constexpr bool same_bits(double a, double b) noexcept {
    return orrin::bit_cast<std::uint64_t>(a) == orrin::bit_cast<std::uint64_t>(b);
}

constexpr bool same_bits(float a, float b) noexcept {
    return orrin::bit_cast<std::uint32_t>(a) == orrin::bit_cast<std::uint32_t>(b);
}

}  // namespace orrin
