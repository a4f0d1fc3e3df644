// How the processor assigns host slots to the targets of a sound it admits or
// imports. JSON form: adjacently tagged by "mode" with the content under
// "targets" (either order), or a two-element array [mode, targets].
//
//   {"mode":"automatic_new_targets"}
//   {"mode":"explicit","targets":[{"type":"macro","id":2}]}
//   {"mode":"replace_with_policy","targets":{"targets":[],"policy":"manual"}}
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::service::editor {

using synth_host::HostTarget;
using synth_host::NewTargetPolicy;

struct BindingsWire {
    enum class Mode : std::uint8_t { AutomaticNewTargets, Explicit, Replace, ReplaceWithPolicy };

    Mode mode = Mode::AutomaticNewTargets;
    // Empty for AutomaticNewTargets; at most kMaxBindingTargets.
    std::vector<HostTarget> targets;
    // Meaningful for ReplaceWithPolicy only.
    NewTargetPolicy policy = NewTargetPolicy::Automatic;

    friend bool operator==(const BindingsWire&, const BindingsWire&) = default;
};

Result<BindingsWire, json::Error> read_bindings_wire(const json::Value& value);
// Fails for a target list past its limit or a parameter past its family bound.
Status<json::Error> write_bindings_wire(json::Writer& writer, const BindingsWire& bindings);

// An array of at most kMaxBindingTargets host targets.
Result<std::vector<HostTarget>, json::Error> read_binding_targets(const json::Value& value);

// The selection the owner applies for the wire's bindings.
synth_host::BindingSelection binding_selection(const BindingsWire& bindings);

}  // namespace orrin::service::editor
