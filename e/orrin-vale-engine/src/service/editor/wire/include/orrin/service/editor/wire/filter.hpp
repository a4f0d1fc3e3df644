// Which controls of an incoming sound the host import panel lists: the scope
// row's choice and the search text. A control passes when its target is in
// the scope and the lower-cased search text occurs in its lower-cased name or,
// failing that, in its target's description, so that a module's number or a
// kind word finds its targets too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/synth_host/runtime/live/target.hpp"

namespace orrin::service::editor {

using synth_host::HostTarget;

// One byte of the panel's state, in the order the scope row offers them.
enum class ControlScope : std::uint8_t {
    All = 0,
    SelectedModule = 1,  // parameter targets of the selected module's node
    Global = 2,
    Effects = 3,  // output-effect targets
    Macros = 4,
};

struct ControlScopeChoice {
    ControlScope scope;
    std::string_view label;  // looked up in the translation catalog
    std::string_view id;     // names the choice within the row
};

// The five choices in row order.
std::span<const ControlScopeChoice> control_scope_choices() noexcept;
// "Selected module" only while a module is selected; the others always.
bool scope_selectable(ControlScope scope, std::optional<std::uint32_t> selected_module) noexcept;

// The fields of one list entry the filter reads.
struct HostControlEntry {
    std::string name;
    HostTarget target;
};

// The name of global control `id` (0..=19) as a description writes it, e.g.
// "VelocityAmount"; empty past the last.
std::string_view global_control_description_name(std::uint8_t id) noexcept;

// Appends the target's description, which the filter searches:
// "Parameter { key: ParameterKey { node: NodeId(7), parameter: PulseWidth } }",
// "Macro { id: MacroId(2) }",
// "OutputEffect { key: EffectParameterKey { node: EffectNodeId(3), parameter: TapBTime } }",
// "Global { id: VelocityAmount }".
void append_target_description(std::string& out, const HostTarget& target);

// The search text as the filter takes it: the full Unicode lower-case form,
// nothing trimmed.
std::string control_query(std::string_view search);

// True when the entry is shown. `query` is already lower-cased
// (control_query). An entry outside the scope never passes.
bool host_control_filter(ControlScope scope, std::optional<std::uint32_t> selected_module, std::string_view query,
                         const HostControlEntry& entry);

}  // namespace orrin::service::editor
