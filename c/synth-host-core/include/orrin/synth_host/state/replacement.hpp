// The next host state when a new sound replaces the current one: every slot
// keeps its target while the target exists; a slot whose target leaves (or
// changes law while binary64 laws are in use) is retired, a deselected one is
// dormant, and both come back to the same slot; new targets only take
// never-used slots; identities never go backwards.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::synth_host {

class ReplacementDocument {
public:
    // `current` is only read; the result holds `sound` as its program.
    static Result<PreparedState, HostStateError> build(const PreparedState& current, CompiledPatchHandle sound,
                                                       const fx::EffectDocument& effects,
                                                       const BindingSelection& selection);
};

}  // namespace orrin::synth_host
