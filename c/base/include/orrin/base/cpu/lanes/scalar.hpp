// One double lane with the vector lanes' interface (lanes/avx.hpp), so a
// kernel written once over a lane type gives its scalar form from the same
// definition. Internal linkage, as the vector lanes: a tier unit's copy never
// reaches baseline callers.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"

namespace orrin::lanes {
namespace {

struct Scalar {
    using type = double;
    using mask = bool;
    static constexpr std::size_t lanes = 1;

    static type set(double v) noexcept { return v; }
    static type load(const double* p) noexcept { return *p; }
    static void store(double* p, type v) noexcept { *p = v; }
    // The first n (< lanes, so none) elements.
    static type load_first(const double* p, std::size_t n) noexcept { return n != 0 ? *p : 0.0; }
    static void store_first(double* p, type v, std::size_t n) noexcept {
        if (n != 0) *p = v;
    }
    static type add(type a, type b) noexcept { return a + b; }
    static type sub(type a, type b) noexcept { return a - b; }
    static type mul(type a, type b) noexcept { return a * b; }
    static type div(type a, type b) noexcept { return a / b; }
    static type sqrt(type a) noexcept { return std::sqrt(a); }
    // Exact, without the libm call the SSE2 baseline makes of std::floor:
    // truncation is exact below 2^52, where every larger value is an integer.
    static type floor(type a) noexcept {
        if (!(std::fabs(a) < 0x1p52)) return a;
        const double t = static_cast<double>(static_cast<std::int64_t>(a));
        return std::copysign(t > a ? t - 1.0 : t, a);
    }
    static type abs(type a) noexcept { return std::fabs(a); }
    // a < b ? a : b and a > b ? a : b: b where either is NaN, as the vector
    // tiers' minimum and maximum instructions give.
    static type min(type a, type b) noexcept { return a < b ? a : b; }
    static type max(type a, type b) noexcept { return a > b ? a : b; }
    // a with its sign bit flipped where s's sign bit is set.
    static type flip_sign(type a, type s) noexcept {
        return orrin::bit_cast<double>(orrin::bit_cast<std::uint64_t>(a) ^
                                       (orrin::bit_cast<std::uint64_t>(s) & 0x8000000000000000ull));
    }
    // 2^k for an integer-valued k in -1022..1023.
    static type pow2(type k) noexcept {
        return orrin::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + 1023) << 52);
    }

    // A block of one element is its own transpose.
    static void transpose(type (&)[1]) noexcept {}

    static mask equal(type a, type b) noexcept { return a == b; }
    static mask greater_equal(type a, type b) noexcept { return a >= b; }
    static mask less(type a, type b) noexcept { return a < b; }
    static mask both(mask a, mask b) noexcept { return a && b; }
    static mask and_not(mask a, mask b) noexcept { return a && !b; }
    static bool any(mask m) noexcept { return m; }
    // The mask with lane i set where bit i of `bits` is, and the bits of a mask.
    static mask from_bits(unsigned bits) noexcept { return (bits & 1u) != 0; }
    static unsigned bits(mask m) noexcept { return m ? 1u : 0u; }
    static mask finite(type a) noexcept { return a - a == 0.0; }
    static type select(mask m, type yes, type no) noexcept { return m ? yes : no; }
};

// Binary32 values widened into a lane and lanes rounded to binary32, as
// float(double) rounds; and the bits of the lanes where a and b round to the
// same binary32 value (none for NaN).
inline void load_binary32(const float* p, Scalar::type& v) noexcept { v = double(*p); }
inline void store_binary32(float* p, Scalar::type v) noexcept { *p = static_cast<float>(v); }
inline unsigned same_binary32_bits(Scalar::type a, Scalar::type b) noexcept {
    return static_cast<float>(a) == static_cast<float>(b) ? 1u : 0u;
}

}  // namespace
}  // namespace orrin::lanes
