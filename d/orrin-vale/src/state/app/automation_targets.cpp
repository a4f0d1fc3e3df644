/*
 * Turns an automation target key that may no longer fit the patch into one that can be used. Valid
 * keys come back unchanged; others are repaired to the nearest choice, from the same node to
 * another node, a macro or a global control. Nothing is stored, so the result depends only on the
 * patch and the key.
 */
#include "orrin/vale/state/automation_targets.hpp"

#include <algorithm>
#include <optional>

#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::vale::app {

namespace {

namespace catalog = synth::parameter_catalog;

// The last resort of every repair, since it needs neither a node nor a macro in the patch.
constexpr AutomationTargetKey kGlobalRowZero{0, kGlobalTarget, 0};

std::optional<AutomationTargetKey> first_parameter_of(const synth::NodeSpec& node) noexcept {
    const auto rows = catalog::descriptors(catalog::key_of(node.kind));
    if (rows.empty()) return std::nullopt;
    const synth::ParameterId first = rows.front().parameter;
    return AutomationTargetKey{node.id.value, first.code_byte(), first.index()};
}

std::optional<AutomationTargetKey> first_macro(const synth::Patch& patch) noexcept {
    if (patch.macros.empty()) return std::nullopt;
    return AutomationTargetKey{patch.macros.front().id, kMacroTarget, 0};
}

bool has_parameter(const synth::NodeSpec& node, AutomationTargetKey key) noexcept {
    const auto parameter = synth::ParameterId::from_bytes(key.kind, key.index);
    // The bytes may not form a parameter id at all, so that is tested before the catalog lookup.
    return parameter && catalog::descriptor(catalog::key_of(node.kind), *parameter) != nullptr;
}

AutomationTargetKey or_global(AutomationTargetKey key) noexcept { return key.kind == kNoTarget ? kGlobalRowZero : key; }

AutomationTargetKey repair_parameter(const synth::Patch& patch, AutomationTargetKey key) noexcept {
    const auto node = std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id.value == key.id; });
    if (node != patch.nodes.end()) {
        if (has_parameter(*node, key)) return key;
        // A node that exists but lacks this parameter keeps the target on itself if it has any
        // parameter, before other nodes are tried.
        if (auto first = first_parameter_of(*node)) return *first;
    }
    if (const AutomationTargetKey any = first_automation_target(patch); any.kind != kNoTarget) return any;
    return first_macro(patch).value_or(kGlobalRowZero);
}

// Unlike a parameter, a missing macro falls back to another macro first and only then to a node
// parameter.
AutomationTargetKey repair_macro(const synth::Patch& patch, AutomationTargetKey key) noexcept {
    if (std::ranges::any_of(patch.macros, [&](const synth::MacroSpec& m) { return m.id == key.id; })) return key;
    if (auto macro = first_macro(patch)) return *macro;
    return or_global(first_automation_target(patch));
}

}  // namespace

bool automatable_global_row(std::uint32_t row) noexcept {
    // The whole id counts: a row's low byte alone would let 257 pass as 1.
    return row < synth::kGlobalControlCount && row != synth::index_of(synth::GlobalControl::PlayMode);
}

AutomationTargetKey first_automation_target(const synth::Patch& patch) noexcept {
    for (const synth::NodeSpec& node : patch.nodes) {
        if (auto first = first_parameter_of(node)) return *first;
    }
    // kNoTarget tells callers that no node has a parameter; they must replace it before using the
    // key.
    return {0, kNoTarget, 0};
}

// With no nodes and one macro of id 7, a key for a parameter of node 3 becomes macro 7; without
// that macro it becomes global row 0.
AutomationTargetKey automation_target_from_key(const synth::Patch& patch, AutomationTargetKey key) noexcept {
    // This relies on parameter kinds being numbered below kMacroTarget.
    if (key.kind < kMacroTarget) return repair_parameter(patch, key);
    if (key.kind == kMacroTarget) return repair_macro(patch, key);
    // A global control, and any kind past it, comes back as an automatable row.
    if (key.kind == kGlobalTarget && automatable_global_row(key.id)) return key;
    return kGlobalRowZero;
}

}  // namespace orrin::vale::app
