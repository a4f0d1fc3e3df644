// Rigorous sine and cosine of angles given in turns, and unit phasors with an
// error radius. Every result encloses the exact value; an absent result means
// no enclosure could be formed (callers fall back). Pure functions, no
// allocation, safe on any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

// Enclosures of sin and cos, each clamped into [-1, 1].
struct SinCosEnclosure {
    RoundedInterval sin;
    RoundedInterval cos;
    friend bool operator==(const SinCosEnclosure&, const SinCosEnclosure&) = default;
};

// A pair of intervals enclosing the real and imaginary parts of a complex value.
struct IntervalPair {
    RoundedInterval re;
    RoundedInterval im;
    friend bool operator==(const IntervalPair&, const IntervalPair&) = default;
};

// A point near the unit circle: the true value lies in (x +- radius, y +- radius).
// A radius of 4 carries no information.
struct Phasor {
    double x = 1.0;
    double y = 0.0;
    double radius = 0.0;

    static Phasor from_enclosure(const SinCosEnclosure& e) noexcept;
    // P * Q with the propagated radius plus the rounding of the product.
    static Phasor rotate(const Phasor& p, const Phasor& q) noexcept;

    friend bool operator==(const Phasor&, const Phasor&) = default;
};

// Process-wide enclosure of pi: the binary64 neighbours below and above it.
RoundedInterval pi_enclosure() noexcept;
// pi/2 and 2 pi derived from it with the outward step.
RoundedInterval half_pi_enclosure() noexcept;
RoundedInterval two_pi_enclosure() noexcept;

// sin and cos of 2 pi n / d; exact point intervals for whole quarter turns; absent for d = 0.
std::optional<SinCosEnclosure> sin_cos_rational_turn(std::int64_t n, std::uint64_t d) noexcept;

// Valid for every angle 2 pi t with t in [a, b]; absent for non-finite ends or a reversed interval.
std::optional<SinCosEnclosure> sin_cos_turns(double a, double b) noexcept;

// Taylor series of fixed length for |x| <= pi/4 radians (building block of the above).
SinCosEnclosure sin_cos_series(RoundedInterval x) noexcept;

// The enclosure of the angle plus q quarter turns (exact end swaps and negations).
SinCosEnclosure rotate_quadrant(const SinCosEnclosure& e, std::int64_t q) noexcept;

// A phasor enclosing e^(2 pi i t) for every t in [a, b], given s enclosing 2 pi.
std::optional<Phasor> midpoint_phasor(RoundedInterval s, double a, double b) noexcept;

// The phasor product, rotation and radius enclosure run for every harmonic of
// a Taylor batch, so they are defined here, inlined into the batch's loop.
namespace trig_detail {

// min(4, v), with NaN giving 4.
inline double cap_radius(double v) noexcept { return v < 4.0 ? v : 4.0; }

// p * I for a point p, [0, 0] when either factor is zero.
inline RoundedInterval point_times(double p, RoundedInterval a) noexcept {
    if (p == 0.0 || a.is_exactly_zero()) return RoundedInterval::zero();
    if (!std::isfinite(p)) return interval_mul(RoundedInterval::point(p), a);
    return interval_scale(a, p);
}

inline RoundedInterval sub_skipping_zero(RoundedInterval a, RoundedInterval b) noexcept {
    if (b.is_exactly_zero()) return a;
    if (a.is_exactly_zero()) return interval_neg(b);
    return interval_sub(a, b);
}

}  // namespace trig_detail

// (x + iy) * (X + iY) for a point (x, y), skipping exactly-zero terms.
[[gnu::always_inline]] inline IntervalPair phasor_mul_interval(double x, double y, RoundedInterval big_x,
                                                               RoundedInterval big_y) noexcept {
    using namespace trig_detail;
    const RoundedInterval re = sub_skipping_zero(point_times(x, big_x), point_times(y, big_y));
    const RoundedInterval im = interval_add_exact_zero(point_times(x, big_y), point_times(y, big_x));
    return {re, im};
}

[[gnu::always_inline]] inline Phasor Phasor::rotate(const Phasor& p, const Phasor& q) noexcept {
    const double re = std::clamp(p.x * q.x - p.y * q.y, -1.0, 1.0);
    const double im = std::clamp(p.y * q.x + p.x * q.y, -1.0, 1.0);
    const IntervalPair r = phasor_mul_interval(p.x, p.y, RoundedInterval::point(q.x), RoundedInterval::point(q.y));
    const double eps_sum = interval_sub(r.re, RoundedInterval::point(re)).magnitude() +
                           interval_sub(r.im, RoundedInterval::point(im)).magnitude();
    const double eps = std::isnan(eps_sum) ? eps_sum : step_up(eps_sum);
    const double pr = p.radius * q.radius;
    const RoundedInterval d =
        interval_add(interval_add(RoundedInterval::point(p.radius), RoundedInterval::point(q.radius)),
                     std::isnan(pr) ? RoundedInterval::whole() : RoundedInterval{step_down(pr), step_up(pr)});
    const double total = d.upper + eps;
    return {re, im, trig_detail::cap_radius(std::isnan(total) ? total : step_up(total))};
}

// The interval pair (x +- r, y +- r) of a phasor, clamped into [-1, 1]. The
// radius must be finite and non-negative.
[[gnu::always_inline]] inline IntervalPair enclose_radius(const Phasor& p) noexcept {
    check(std::isfinite(p.radius) && p.radius >= 0.0, "phasor radius must be finite and non-negative");
    const RoundedInterval r{-p.radius, p.radius};
    return {interval_clamp(interval_add(RoundedInterval::point(p.x), r), -1.0, 1.0),
            interval_clamp(interval_add(RoundedInterval::point(p.y), r), -1.0, 1.0)};
}

}  // namespace orrin::dsp
