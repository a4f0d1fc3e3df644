// Rigorous error bounds that the wavetable reconstruction and the patch
// compiler take from outward-rounded interval arithmetic: the allowance for one
// rounding, the rounding error of a crossfade fraction, and the distance of two
// lists of value pairs.
#pragma once

#include <span>
#include <utility>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

// x·2^-53 + 2^-1074, enclosed; keeps the sign of x.
RoundedInterval rounding_allowance(double x) noexcept;

// Bound on the rounding error of (p − start)/width for a position p in
// `position` inside the ramp from `start`; [0, 0] when the position lies
// wholly before the ramp or at least `width` past its start. Within [0, 1].
RoundedInterval blend_weight_error(RoundedInterval position, double start, double width) noexcept;

// An upper bound of 2·Σ(|x1 − x2| + |y1 − y2|) over the pairs taken index by
// index, a missing pair counting as (0, 0); 0 for equal lists.
double pair_list_distance_bound(std::span<const std::pair<double, double>> first,
                                std::span<const std::pair<double, double>> second) noexcept;

}  // namespace orrin::dsp
