// RoundedInterval: the number type of the certified waveform maths.
//
// A closed interval of binary64 values that contains the exact result of every
// operation applied to any points of its operands. Each operation computes its
// ends in ordinary round-to-nearest arithmetic and then steps the lower end one
// representable value down and the upper end one up, always, even when the
// rounded result was exact ([1, 1] + [1, 1] = [1.9999999999999998,
// 2.0000000000000004]). This relies on the default floating-point environment
// (round to nearest, subnormals kept), which nothing in the process changes.
//
// Operations never fail and never produce a NaN end: an undefined result
// (0 x inf, inf - inf, division by an interval holding zero, NaN inputs) is the
// whole line [-inf, +inf]. Callers detect trouble by testing the ends, usually
// with is_finite_and_ordered(). An interval built from raw numbers may hold a
// NaN end; every operation treats such an input as undefined.
//
// The "exact zero" variants return the other operand unchanged (add) or [0, 0]
// (multiply) when an operand is exactly zero, so sparse coefficient sets cost
// no widening and a zero coefficient never turns an unbounded factor into the
// whole line.
//
// Everything here is constexpr, allocation-free and safe on any thread,
// including the audio thread.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "orrin/base/bit_cast.hpp"

namespace orrin::dsp {

namespace detail {
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr bool is_nan(double x) noexcept { return x != x; }
[[noreturn]] void stop_invalid_interval(std::string_view what, double lower, double upper) noexcept;
}  // namespace detail

// The next representable value toward -inf. -inf stays; +0 and -0 become
// -2^-1074; +inf becomes the largest finite value. NaN is not a valid input.
constexpr double step_down(double x) noexcept {
    if (x == -detail::kInfinity) {
        return x;
    }
    if (x == 0.0) {
        return orrin::bit_cast<double>(std::uint64_t{0x8000000000000001});
    }
    // Integer step on the pattern; zero is handled above because stepping its
    // pattern would give a NaN pattern.
    const auto bits = orrin::bit_cast<std::int64_t>(x);
    return orrin::bit_cast<double>(bits < 0 ? bits + 1 : bits - 1);
}

// The next representable value toward +inf. +inf stays; +0 and -0 become
// +2^-1074; -inf becomes the most negative finite value. NaN is not a valid input.
constexpr double step_up(double x) noexcept {
    if (x == detail::kInfinity) {
        return x;
    }
    if (x == 0.0) {
        return orrin::bit_cast<double>(std::uint64_t{0x0000000000000001});
    }
    const auto bits = orrin::bit_cast<std::int64_t>(x);
    return orrin::bit_cast<double>(bits < 0 ? bits - 1 : bits + 1);
}

struct RoundedInterval {
    double lower = 0.0;  // may be -inf; lower <= upper for every operation result
    double upper = 0.0;  // may be +inf

    // [x, x]; a NaN x gives the whole line.
    static constexpr RoundedInterval point(double x) noexcept {
        return detail::is_nan(x) ? whole() : RoundedInterval{x, x};
    }
    // [-inf, +inf].
    static constexpr RoundedInterval whole() noexcept { return {-detail::kInfinity, detail::kInfinity}; }
    // [0, 0].
    static constexpr RoundedInterval zero() noexcept { return {0.0, 0.0}; }

    // Present only when both ends are finite and lower <= upper.
    static constexpr std::optional<RoundedInterval> create(double lower, double upper) noexcept {
        const RoundedInterval r{lower, upper};
        if (!r.is_finite_and_ordered()) {
            return std::nullopt;
        }
        return r;
    }

    // For stored constants and terms that are valid by construction: an invalid
    // pair is a broken invariant and stops the process, naming `what`.
    static RoundedInterval require(double lower, double upper, std::string_view what) noexcept {
        const RoundedInterval r{lower, upper};
        if (!r.is_finite_and_ordered()) [[unlikely]] {
            detail::stop_invalid_interval(what, lower, upper);
        }
        return r;
    }

    // Both ends compare equal to 0.0 (either sign of zero).
    constexpr bool is_exactly_zero() const noexcept { return lower == 0.0 && upper == 0.0; }

    // Both ends finite and lower <= upper (false for any NaN end).
    constexpr bool is_finite_and_ordered() const noexcept {
        return lower > -detail::kInfinity && upper < detail::kInfinity && lower <= upper;
    }

    // Both ends finite, in either order (false for any NaN end).
    constexpr bool has_finite_ends() const noexcept {
        return lower > -detail::kInfinity && lower < detail::kInfinity && upper > -detail::kInfinity &&
               upper < detail::kInfinity;
    }

    // Largest absolute value of the ends.
    constexpr double magnitude() const noexcept {
        if (lower >= 0.0) {
            return upper;
        }
        if (upper <= 0.0) {
            return -lower;
        }
        return -lower > upper ? -lower : upper;
    }

    friend constexpr bool operator==(const RoundedInterval&, const RoundedInterval&) = default;
};

namespace detail {
// Outward-rounded [l, u] unless the ends are unordered (which includes a NaN end).
constexpr RoundedInterval outward_sum(double l, double u) noexcept {
    if (!(u >= l)) {
        return RoundedInterval::whole();
    }
    return {step_down(l), step_up(u)};
}

// Outward-rounded hull of four products or quotients; any NaN gives the whole line.
constexpr RoundedInterval outward_hull4(double p0, double p1, double p2, double p3) noexcept {
    if (is_nan(p0) || is_nan(p1) || is_nan(p2) || is_nan(p3)) {
        return RoundedInterval::whole();
    }
    const double lo01 = p1 < p0 ? p1 : p0;
    const double lo23 = p3 < p2 ? p3 : p2;
    const double hi01 = p1 > p0 ? p1 : p0;
    const double hi23 = p3 > p2 ? p3 : p2;
    return {step_down(lo23 < lo01 ? lo23 : lo01), step_up(hi23 > hi01 ? hi23 : hi01)};
}

// Outward-rounded hull of two values; any NaN gives the whole line.
constexpr RoundedInterval outward_hull2(double p, double q) noexcept {
    if (is_nan(p) || is_nan(q)) {
        return RoundedInterval::whole();
    }
    return {step_down(q < p ? q : p), step_up(q > p ? q : p)};
}
}  // namespace detail

// a + b. Reversed inputs that reverse the sum give the whole line.
constexpr RoundedInterval interval_add(RoundedInterval a, RoundedInterval b) noexcept {
    return detail::outward_sum(a.lower + b.lower, a.upper + b.upper);
}

// a - b.
constexpr RoundedInterval interval_sub(RoundedInterval a, RoundedInterval b) noexcept {
    return detail::outward_sum(a.lower - b.upper, a.upper - b.lower);
}

// a x b. Input order is not checked; the result is always ordered.
constexpr RoundedInterval interval_mul(RoundedInterval a, RoundedInterval b) noexcept {
    return detail::outward_hull4(a.lower * b.lower, a.lower * b.upper, a.upper * b.lower, a.upper * b.upper);
}

// a / b. A divisor that contains or touches zero gives the whole line.
constexpr RoundedInterval interval_div(RoundedInterval a, RoundedInterval b) noexcept {
    if (b.lower <= 0.0 && b.upper >= 0.0) {
        return RoundedInterval::whole();
    }
    // A NaN end in the divisor passes the zero test and yields NaN quotients here.
    return detail::outward_hull4(a.lower / b.lower, a.lower / b.upper, a.upper / b.lower, a.upper / b.upper);
}

// -a: exact for finite ordered input; otherwise reordered and widened.
constexpr RoundedInterval interval_neg(RoundedInterval a) noexcept {
    if (a.is_finite_and_ordered()) {
        return {-a.upper, -a.lower};
    }
    return detail::outward_hull2(-a.lower, -a.upper);
}

// s x a for a point multiplier s. An exactly zero a or a zero s gives exactly
// [0, 0], also when the other factor is infinite.
constexpr RoundedInterval interval_scale(RoundedInterval a, double s) noexcept {
    if (a.is_exactly_zero() || s == 0.0) {
        return RoundedInterval::zero();
    }
    return detail::outward_hull2(a.lower * s, a.upper * s);
}

// a + b, returning the other operand unchanged when one is exactly zero.
constexpr RoundedInterval interval_add_exact_zero(RoundedInterval a, RoundedInterval b) noexcept {
    if (a.is_exactly_zero()) {
        return b;
    }
    if (b.is_exactly_zero()) {
        return a;
    }
    return interval_add(a, b);
}

// a x b, giving exactly [0, 0] when either operand is exactly zero.
constexpr RoundedInterval interval_mul_exact_zero(RoundedInterval a, RoundedInterval b) noexcept {
    if (a.is_exactly_zero() || b.is_exactly_zero()) {
        return RoundedInterval::zero();
    }
    return interval_mul(a, b);
}

struct MidRad {
    double mid = 0.0;
    double radius = 0.0;
};

// Midpoint and radius with a contained in [mid - radius, mid + radius]. The ends
// are halved before the addition so that no overflow occurs; an undefined
// midpoint gives an infinite radius.
constexpr MidRad interval_mid_rad(RoundedInterval a) noexcept {
    const double m = 0.5 * a.upper + 0.5 * a.lower;
    if (detail::is_nan(m)) {
        return {m, detail::kInfinity};
    }
    const double r1 = interval_sub(RoundedInterval::point(m), RoundedInterval::point(a.lower)).upper;
    const double r2 = interval_sub(RoundedInterval::point(a.upper), RoundedInterval::point(m)).upper;
    return {m, r2 > r1 ? r2 : r1};
}

// Both ends clamped into [lo, hi] (lo <= hi). Applied after the outward step to
// results known to lie in that range; never widens the interval.
constexpr RoundedInterval interval_clamp(RoundedInterval a, double lo, double hi) noexcept {
    const auto clamp = [lo, hi](double v) { return v < lo ? lo : (v > hi ? hi : v); };
    return {clamp(a.lower), clamp(a.upper)};
}

}  // namespace orrin::dsp
