// Rigorous sine and cosine of angles given in turns, and unit phasors with an
// error radius. Every result encloses the exact value; an absent result means
// no enclosure could be formed (callers fall back). Pure functions, no
// allocation, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>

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

// (x + iy) * (X + iY) for a point (x, y), skipping exactly-zero terms.
IntervalPair phasor_mul_interval(double x, double y, RoundedInterval big_x, RoundedInterval big_y) noexcept;

// The interval pair (x +- r, y +- r) of a phasor, clamped into [-1, 1]. The
// radius must be finite and non-negative.
IntervalPair enclose_radius(const Phasor& p) noexcept;

}  // namespace orrin::dsp
