#include "orrin/raster/mesh/edge_divisor.hpp"

#include <bit>

#include "orrin/base/assert.hpp"

namespace orrin::raster {

EdgeDivisor::EdgeDivisor(std::uint64_t divisor) : divisor_(divisor) {
    check(divisor != 0, "assertion failed: divisor > 0");
    const auto log2 = static_cast<std::uint8_t>(63 - std::countl_zero(divisor));
    shift_ = log2;
    if ((divisor & (divisor - 1)) == 0) return;  // a power of two (no popcnt in the baseline)
    // m = floor(2^(64 + log2) / d) + 1 is exact for every 64-bit n when the
    // rounding error d − r stays below 2^log2; otherwise one more bit of
    // reciprocal, 2^(65 + log2) / d, whose 65th bit the division adds back.
    // 2^(64 + log2) / d: the high word 2^log2 is below d, so the quotient fits
    // 64 bits and one hardware division gives it (the 128-bit library call is
    // several times slower, once per edge of every triangle).
    const std::uint64_t high = std::uint64_t{1} << log2;
    std::uint64_t m = 0, r = 0;
#if defined(__x86_64__)
    __asm__("divq %4" : "=a"(m), "=d"(r) : "a"(std::uint64_t{0}), "d"(high), "rm"(divisor) : "cc");
#else
    using u128 = unsigned __int128;
    const u128 power = static_cast<u128>(high) << 64;
    m = static_cast<std::uint64_t>(power / divisor);
    r = static_cast<std::uint64_t>(power % divisor);
#endif
    if (divisor - r >= (std::uint64_t{1} << log2)) {
        m += m;  // the reciprocal's bit 64 falls off here and is added back in divide
        const std::uint64_t twice = r + r;
        if (twice >= divisor || twice < r) ++m;
        wide_ = true;
    }
    magic_ = m + 1;
}

EdgeDivisor EdgeDivisor::for_step(std::int64_t step_x) {
    const auto magnitude = step_x < 0 ? 0 - static_cast<std::uint64_t>(step_x) : static_cast<std::uint64_t>(step_x);
    return EdgeDivisor(magnitude == 0 ? 1 : magnitude);
}

}  // namespace orrin::raster
