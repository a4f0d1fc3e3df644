/*
 * Builds one or two weighted entries for a linear blend, where offset is the slope and weight the
 * constant term of a linear weight.
 */
#include "orrin/synth/wavetable/mixture.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

// Negating an interval swaps its ends. An exactly zero weight takes the constant one directly
// instead of going through interval_sub.
std::optional<WeightedOffset> WeightedOffset::complement() const noexcept {
    if (!offset.is_finite_and_ordered()) return std::nullopt;
    const RoundedInterval one = RoundedInterval::point(1.0);
    return WeightedOffset{
        {-offset.upper, -offset.lower}, weight.is_exactly_zero() ? one : dsp::interval_sub(one, weight), kind};
}

FrameMixture FrameMixture::between(std::uint64_t a, std::uint64_t b, std::uint8_t kind, double x) noexcept {
    const RoundedInterval one = RoundedInterval::point(1.0);
    // Equal frames or an end value of x leave one entry; x = 0.25 gives a the weight 0.75 and b
    // 0.25.
    if (a == b || x == 0.0) return {{a, {RoundedInterval::zero(), one, kind}}, std::nullopt};
    if (x == 1.0) return {{b, {RoundedInterval::zero(), one, kind}}, std::nullopt};
    const RoundedInterval weight = RoundedInterval::point(x);
    return {{a, {{-0.0, -0.0}, dsp::interval_sub(one, weight), kind}},
            WeightedFrame{b, {RoundedInterval::zero(), weight, kind}}};
}

}  // namespace orrin::synth
