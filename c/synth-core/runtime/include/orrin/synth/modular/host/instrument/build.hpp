// The parameter values a built instrument starts from: a compiled node's
// stored values resolved at the instrument's rate.
#pragma once

#include <cstddef>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::synth {

// One value per parameter of the node's kind, in catalog order: the stored
// value resolved at `sample_rate` (defaults for non-finite values, clamped,
// discrete ones rounded), binary32 values widened. A node index outside the
// program is a broken invariant.
std::vector<double> resolved_node_parameters(const compile::CompiledPatch& program, std::size_t node,
                                             float sample_rate);

}  // namespace orrin::synth
