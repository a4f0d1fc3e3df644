// Interval weights of the B-spline prefilter and the rounding-error enclosure
// that guards its three-step evaluation.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <span>

namespace orrin::synth {

// The weight numerator / 7! as an outward-rounded interval; 0 gives [0, 0].
dsp::RoundedInterval prefilter_weight_interval(double numerator) noexcept;

// Takes the next numerator of `numerators` (which must not be empty) and
// returns its weight interval.
dsp::RoundedInterval next_prefilter_weight_interval(std::span<const double>& numerators) noexcept;

// An outward enclosure of the accumulated rounding error of evaluating X in
// three rounded steps (u = 2^-53, plus the smallest subnormal per step); an
// unordered X gives the whole line.
dsp::RoundedInterval roundoff_enclosure(dsp::RoundedInterval x) noexcept;

}  // namespace orrin::synth
