/*
 * Computes interval enclosures of prefilter weights as numerators over 5040, and bounds the
 * rounding error built up by a short chain of interval steps. Weights are drawn one at a time from
 * a span the caller owns, so the order of calls decides which numerator is used next.
 */
#include "orrin/synth/phase_reconstruction/prefilter/weights.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

RoundedInterval prefilter_weight_interval(double numerator) noexcept {
    // Zero skips the division, so the result is the zero interval itself and not a rounded
    // quotient.
    if (numerator == 0.0) {
        return RoundedInterval::zero();
    }
    return dsp::interval_div(RoundedInterval::point(numerator), RoundedInterval::point(5040.0));
}

// Moves the caller's span forward by one; an empty span fails the check before front is read.
RoundedInterval next_prefilter_weight_interval(std::span<const double>& numerators) noexcept {
    check(!numerators.empty(), "prefilter weight numerators remain");
    const double n = numerators.front();
    numerators = numerators.subspan(1);
    return prefilter_weight_interval(n);
}

namespace {

constexpr double kUnit = 0x1p-53;
constexpr RoundedInterval kTiny{0x1p-1074, 0x1p-1074};

// u * v rounded outward, plus the smallest subnormal.
RoundedInterval step_error(RoundedInterval v) noexcept {
    return dsp::interval_add(dsp::interval_scale(v, kUnit), kTiny);
}

}  // namespace

RoundedInterval roundoff_enclosure(RoundedInterval x) noexcept {
    // Negated so that a NaN end fails it as well as reversed ends.
    if (!(x.lower <= x.upper)) {
        return RoundedInterval::whole();
    }
    // 2X with each end stepped outward; a zero end becomes the smallest subnormal.
    const RoundedInterval d{dsp::step_down(2.0 * x.lower), dsp::step_up(2.0 * x.upper)};
    const RoundedInterval e1 = step_error(d);
    // Each term is taken from a value already enlarged by the earlier ones, so e2 covers e1's
    // growth and e3 covers both.
    const RoundedInterval r = dsp::interval_add(d, e1);
    const RoundedInterval e2 = step_error(r);
    const RoundedInterval t = dsp::interval_add(x, dsp::interval_add(r, e2));
    const RoundedInterval e3 = step_error(t);
    return dsp::interval_add(dsp::interval_add(e1, e2), e3);
}

}  // namespace orrin::synth
