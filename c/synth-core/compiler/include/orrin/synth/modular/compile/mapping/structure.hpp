// The structural comparisons behind "the same DSP topology": node lists,
// macro lists, resolved tuning tables and work estimates. Values that only
// scale or offset signals, parameter values and macro values are left out,
// so a running instrument can follow edits of those.
#pragma once

#include <span>

#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::synth::compile {

// Identity, kind and settings, stochastic origin, oscillator mode, laws,
// slots, resolved bank, binding flags, inputs by source slot only and the
// modulation tables by sources only.
bool same_node_structure(const PlannedNode& a, const PlannedNode& b) noexcept;
bool same_node_structure(std::span<const ExecutableNode> a, std::span<const ExecutableNode> b) noexcept;
// Identity, plan index and every route's target; not depths or values.
bool same_macro_structure(std::span<const ExecutableMacro> a, std::span<const ExecutableMacro> b) noexcept;
// Key frequencies and reference as numbers (a NaN never equals), then the
// reference key and the equal-temperament flag.
bool same_tuning_table(const tuning::PreparedTuning& a, const tuning::PreparedTuning& b) noexcept;

}  // namespace orrin::synth::compile
