/*
 * Converts a time and an offset in milliseconds to a whole number of samples, rounding up, with
 * integer arithmetic throughout so that no rounding error can move the result. Floats are split
 * into significand and exponent, multiplied by the rate, and placed in four 64-bit limbs, lowest
 * first, with 160 fraction bits. The sum is capped and divided by 1000 only at the end.
 */
#include "orrin/synth/trigger_delay/clock/fraction.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

using Wide = TriggerClock::Wide;
using u128 = unsigned __int128;

constexpr int kFractionBits = 160;

struct Split {
    std::uint64_t significand;
    int exponent;  // value = significand x 2^exponent
};

// A non-negative finite binary32 value as an integer significand and a power
// of two.
Split split(float value) noexcept {
    if (value == 0.0f) return {0, 0};
    int e = 0;
    const double m = std::frexp(static_cast<double>(value), &e);
    // frexp gives m in [0.5, 1), so 24 bits hold the significand exactly: 1.0 becomes 2^23 with
    // exponent -23.
    return {static_cast<std::uint64_t>(std::ldexp(m, 24)), e - 24};
}

// significand x 2^(exponent + 160) as a wide integer. Every product of two
// binary32 values in the accepted ranges lands on a whole fixed-point bit.
Wide place(u128 significand, int exponent) noexcept {
    Wide out{};
    int shift = exponent + kFractionBits;
    if (shift < 0) {
        significand >>= -shift;  // below the fixed point's resolution; not reached
        shift = 0;
    }
    const int limb = shift / 64;
    const int bit = shift % 64;
    const auto lo = static_cast<std::uint64_t>(significand);
    const auto hi = static_cast<std::uint64_t>(significand >> 64);
    // A 128-bit value shifted by up to 63 bits spans three limbs. Zero shifts are treated apart
    // because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t parts[3] = {
        lo << bit,
        bit == 0 ? hi : (hi << bit) | (lo >> (64 - bit)),
        bit == 0 ? 0 : hi >> (64 - bit),
    };
    for (int i = 0; i < 3; ++i) {
        if (limb + i < 4) out[limb + i] = parts[i];
    }
    return out;
}

Wide product(Split a, Split b) noexcept {
    return place(static_cast<u128>(a.significand) * b.significand, a.exponent + b.exponent);
}

bool less(const Wide& a, const Wide& b) noexcept {
    for (int i = 3; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

Wide add(const Wide& a, const Wide& b) noexcept {
    Wide out{};
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 sum = static_cast<u128>(a[i]) + b[i] + carry;
        out[i] = static_cast<std::uint64_t>(sum);
        carry = sum >> 64;
    }
    return out;
}

Wide subtract(const Wide& a, const Wide& b) noexcept {
    Wide out{};
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t d = a[i] - b[i] - borrow;
        borrow = (a[i] < b[i] || (a[i] == b[i] && borrow)) ? 1 : 0;
        out[i] = d;
    }
    return out;
}

}  // namespace

// The cap is 60000 ms times the rate, still in thousandths of a sample like the sums it limits. It
// is computed from rate_, which therefore has to be initialised first.
TriggerClock::TriggerClock(float rate) noexcept
    : rate_(std::isfinite(rate) ? std::clamp(rate, 8000.0f, 1536000.0f) : 48000.0f),
      cap_(product(split(rate_), {60000, 0})) {}

// time_ms must be finite, and its sign is dropped; the offset may be negative.
std::uint64_t TriggerClock::samples(float time_ms, float offset_ms) const noexcept {
    const float offset = std::isfinite(offset_ms) ? std::clamp(offset_ms, -60000.0f, 60000.0f) : 0.0f;
    const Split rate = split(rate_);
    const Wide p = product(split(std::abs(time_ms)), rate);
    const Wide q = product(split(std::abs(offset)), rate);
    Wide s{};
    if (offset < 0.0f) {
        // A total below zero becomes 0 samples, which also keeps the unsigned subtraction from
        // wrapping.
        if (less(p, q)) return 0;
        s = subtract(p, q);
    } else {
        s = add(p, q);
    }
    if (less(cap_, s)) s = cap_;
    // Whole part in bits 160..223, fraction in bits 0..159.
    const std::uint64_t whole = s[2] >> 32 | s[3] << 32;
    const bool fraction = s[0] != 0 || s[1] != 0 || (s[2] & 0xFFFFFFFFULL) != 0;
    // Any remainder rounds up: 0.5 ms at 44100 Hz gives 22050, so 22 plus 1 makes 23, while 1 ms
    // at 48000 Hz gives exactly 48.
    return whole / 1000 + ((whole % 1000 != 0 || fraction) ? 1 : 0);
}

}  // namespace orrin::synth
