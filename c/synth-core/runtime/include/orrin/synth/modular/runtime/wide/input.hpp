// The value of one input of the wide (binary64) graph: the sum of its terms
// (source value × scale + offset) exact to twice binary64 precision, so that
// long cable chains keep their low bits.
#pragma once

#include <span>
#include <vector>

#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

// Over `terms` in order, reading each source slot of `values` (a slot past
// the end stops the process). Scale and offset are used widened.
dd::Pair wide_input_sum(std::span<const CableTerm> terms, std::span<const double> values) noexcept;

}  // namespace orrin::synth
