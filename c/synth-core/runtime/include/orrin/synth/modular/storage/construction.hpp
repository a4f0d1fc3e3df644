// The parameter values a node is constructed with: stored values resolved at
// the build rate and carried through the program's macro routes, in lists of
// exactly the node's parameter count.
#pragma once

#include <cstddef>
#include <vector>

#include "orrin/synth/modular/host/selection/macros.hpp"

namespace orrin::synth {

namespace compile {
struct CompiledPatch;
}

// The stored value of `row` resolved at `sample_rate`, then through the
// macro routes that reach it; a binary64 result is rounded to binary32.
float construction_parameter_value(const compile::CompiledPatch& program, const MacroValues& macros, std::size_t node,
                                   std::size_t row, float sample_rate) noexcept;

// One macro-applied value per parameter of the node's kind, in catalog
// order; binary32 results widened.
std::vector<double> macro_values_wide(const compile::CompiledPatch& program, const MacroValues& macros,
                                      std::size_t node, float sample_rate);

// The same in binary32; a binary64 result stops the process (a node whose
// values are binary64 must be built from the wide list).
std::vector<float> macro_values_narrow(const compile::CompiledPatch& program, const MacroValues& macros,
                                       std::size_t node, float sample_rate);

}  // namespace orrin::synth
