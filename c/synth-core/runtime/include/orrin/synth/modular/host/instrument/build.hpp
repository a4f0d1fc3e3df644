// The parameter values a built instrument starts from: a compiled node's
// stored values resolved at the instrument's rate.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/storage/plan.hpp"

namespace orrin::synth {

// One value per parameter of the node's kind, in catalog order: the stored
// value resolved at `sample_rate` (defaults for non-finite values, clamped,
// discrete ones rounded), binary32 values widened. A node index outside the
// program is a broken invariant.
std::vector<double> resolved_node_parameters(const compile::CompiledPatch& program, std::size_t node,
                                             float sample_rate);

// Where a node parameter sits: node position (nodes are sorted by id) and
// catalog row; none when the program has no such node or parameter.
struct ParameterSlot {
    std::size_t node = 0;
    std::size_t parameter = 0;
};
std::optional<ParameterSlot> parameter_slot(const compile::CompiledPatch& program,
                                            const NodeParameterKey& key) noexcept;

// The voices a program plays with: its mono configuration, else a pool.
VoiceLayout voice_layout_of(const compile::CompiledPatch& program);

}  // namespace orrin::synth
