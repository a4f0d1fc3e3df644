/*
 * Narrows a list of host controls first by scope and then by search text. A scope looks at the
 * kind of an entry's target, and for the selected module at its node id as well; the text is
 * looked for in the entry's name and then in a written description of its target. The query has to
 * come through control_query first, because host_control_filter lower-cases only the text it
 * searches, not the query.
 */
#include "orrin/service/editor/wire/filter.hpp"

#include <array>
#include <charconv>
#include <iterator>
#include <string>

#include "orrin/base/unicode/case.hpp"
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/synth/modular/laws/control.hpp"

namespace orrin::service::editor {
namespace {

constexpr std::array<ControlScopeChoice, 5> kScopeChoices{{
    {ControlScope::All, "All", "all"},
    {ControlScope::SelectedModule, "Selected module", "module"},
    {ControlScope::Global, "Global", "global"},
    {ControlScope::Effects, "Effects", "effects"},
    {ControlScope::Macros, "Macros", "macros"},
}};

bool in_scope(ControlScope scope, std::optional<std::uint32_t> selected_module, const HostTarget& target) noexcept {
    switch (scope) {
        case ControlScope::All: return true;
        case ControlScope::SelectedModule:
            // Without a selected module nothing matches. The kind is tested before the key is
            // read, so a macro whose id happens to equal the module's number is not taken for one
            // of its parameters.
            return selected_module && target.kind() == synth_host::HostTargetKind::Parameter &&
                   target.parameter_key().node.value == *selected_module;
        case ControlScope::Global: return target.kind() == synth_host::HostTargetKind::Global;
        case ControlScope::Effects: return target.kind() == synth_host::HostTargetKind::OutputEffect;
        case ControlScope::Macros: return target.kind() == synth_host::HostTargetKind::Macro;
    }
    return false;  // the scope row sets no other value
}

void append_number(std::string& out, std::uint32_t value) {
    // Ten characters hold the largest 32-bit value, 4294967295, so to_chars cannot run out of room
    // and its error code needs no test. It writes no terminator, which is why the end pointer is
    // passed on.
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

}  // namespace

// The span views a namespace-scope constant, so it stays valid for the whole run.
std::span<const ControlScopeChoice> control_scope_choices() noexcept { return kScopeChoices; }

bool scope_selectable(ControlScope scope, std::optional<std::uint32_t> selected_module) noexcept {
    // Only this scope depends on a selection; without one, in_scope would turn down every entry.
    return scope != ControlScope::SelectedModule || selected_module.has_value();
}

std::string_view global_control_description_name(std::uint8_t id) noexcept {
    return synth::global_control_variant_name(id);
}

// A record is its name, " { ", its fields as "name: value" joined by ", ",
// then " }"; a wrapped number is the wrapper's name and the number in
// parentheses; a listed name stands alone.
void append_target_description(std::string& out, const HostTarget& target) {
    switch (target.kind()) {
        case synth_host::HostTargetKind::Parameter: {
            const synth::ParameterKey key = target.parameter_key();
            out += "Parameter { key: ParameterKey { node: NodeId(";
            append_number(out, key.node.value);
            out += "), parameter: ";
            out += key.parameter.debug_text();
            out += " } }";
            return;
        }
        case synth_host::HostTargetKind::Macro:
            // Macro 2 gives "Macro { id: MacroId(2) }", which the query "macroid(2)" finds once
            // the text is lower-cased.
            out += "Macro { id: MacroId(";
            append_number(out, target.macro_id());
            out += ") }";
            return;
        case synth_host::HostTargetKind::OutputEffect: {
            const synth_host::EffectParameterKey key = target.effect_key();
            out += "OutputEffect { key: EffectParameterKey { node: EffectNodeId(";
            append_number(out, key.node);
            out += "), parameter: ";
            out += synth::effect_parameter_display_name(key.parameter);
            out += " } }";
            return;
        }
        case synth_host::HostTargetKind::Global: {
            out += "Global { id: ";
            const std::string_view name = global_control_description_name(target.global_id());
            // Only 0..=19 reach the list; any other byte is written as its number.
            if (name.empty()) {
                append_number(out, target.global_id());
            } else {
                out += name;
            }
            out += " }";
            return;
        }
    }
}

std::string control_query(std::string_view search) { return unicode::lower_case(search); }

bool host_control_filter(ControlScope scope, std::optional<std::uint32_t> selected_module, std::string_view query,
                         const HostControlEntry& entry) {
    if (!in_scope(scope, selected_module, entry.target)) return false;
    // An empty query keeps every entry in scope and skips the string work.
    if (query.empty()) return true;
    if (unicode::lower_case(entry.name).find(query) != std::string::npos) return true;
    // The panel's thread filters every entry each frame: one buffer serves them.
    thread_local std::string description;
    // append_target_description only adds to its argument, so text left from the previous entry
    // would match here too.
    description.clear();
    append_target_description(description, entry.target);
    // Descriptions are ASCII, where the full lower-case mapping is the ASCII one.
    for (char& c : description) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return description.find(query) != std::string::npos;
}

}  // namespace orrin::service::editor
