// Mapping continuations: moving a running modular instrument onto a newly
// compiled program of the same DSP topology, carrying only the value changes
// (node parameters, macros, global controls) between the two programs.
// Control-thread code over shared, immutable programs.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/compile/mapping/continuation_error.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"

namespace orrin::synth {

// (base, target) global-control states: the source and target projections.
using ControlStatePair = std::pair<GlobalControlState, GlobalControlState>;

struct MappingContinuation {
    // Absent when the two projections are equal.
    std::optional<ControlStatePair> controls;
    // Node-parameter updates (binary32 or binary64), then macro updates.
    std::vector<ControlUpdate> updates;
    // Both programs are held while the continuation exists.
    compile::CompiledPatchHandle source;
    compile::CompiledPatchHandle target;
};

namespace rebind_admission {

bool same_topology(const compile::CompiledPatch& source, const compile::CompiledPatch& target);
// Same variant and data, and the same JSON text; a tuning that cannot be
// written is never the same.
bool same_tuning(const TuningSpec& a, const TuningSpec& b);
bool same_transport(const std::optional<compile::SourceTransportPlan>& a,
                    const std::optional<compile::SourceTransportPlan>& b) noexcept;

// The value changes from `source` to `target`, or IncompatibleTopology.
Result<MappingContinuation, MappingContinuationError> plan(const compile::CompiledPatchHandle& source,
                                                           const compile::CompiledPatchHandle& target);
// Re-admits a saved update list and control pair against `target`:
// IncompatibleTopology, or InvalidControls for anything that does not fit.
Result<MappingContinuation, MappingContinuationError> check(const compile::CompiledPatchHandle& source,
                                                            const compile::CompiledPatchHandle& target,
                                                            std::span<const ControlUpdate> updates,
                                                            const std::optional<ControlStatePair>& controls);
// The program `updates` (node parameters, then macros, as a saved track
// record holds them) make of `program`: its patch with the values set,
// compiled reusing its prepared sources. An update that names nothing of the
// patch or would change a store's precision is left out, so `check` refuses
// it; a patch that no longer compiles is InvalidControls.
Result<compile::CompiledPatchHandle, MappingContinuationError> updated_program(
    const compile::CompiledPatchHandle& program, std::span<const ControlUpdate> updates);
// WrongSource unless the continuation was planned against `installed`,
// scales, offsets and depths included.
Status<MappingContinuationError> compare_targets(const MappingContinuation& continuation,
                                                 const compile::CompiledPatch& installed);

}  // namespace rebind_admission

// The plan that installs the candidate's difference from the session's
// program as mapping changes (possibly none), or none when the topology
// differs.
std::optional<MappingContinuation> mapping_plan_for_delta(const compile::CompiledPatchHandle& session,
                                                          const compile::CompiledPatchHandle& candidate);

}  // namespace orrin::synth
