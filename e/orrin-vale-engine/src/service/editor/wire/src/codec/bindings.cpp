/*
 * Carries a binding choice between its JSON form, a `mode` with optional `targets`, and
 * BindingsWire, and turns the latter into the host's BindingSelection. Reading collects both raw
 * values first, then resolves the mode, and only then interprets the targets, because their shape
 * depends on the mode. Writing switches on the same modes to produce the matching shape. Both
 * directions hold the target list to kMaxBindingTargets and fail with the same text.
 */
#include "orrin/service/editor/wire/codec/bindings.hpp"

#include <optional>
#include <string_view>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/codec/controls.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;

// Positions double as enum values: the reader casts the matched index to Mode and the writer
// indexes by it, so "replace", at index 2, must stay Mode value 2. The policy names below depend
// on their order in the same way.
constexpr std::string_view kModeNames[] = {"automatic_new_targets", "explicit", "replace", "replace_with_policy"};
constexpr std::string_view kPolicyNames[] = {"automatic", "manual"};
// The order counts here too: read_content takes field 0 as the target list and the other as the
// policy.
constexpr json::Field kPolicyFields[] = {{"targets"}, {"policy"}};
constexpr json::Record kPolicyRecord{"struct ReplaceWithPolicy", kPolicyFields};

// The content of `mode`, read once the mode is known; `targets` is none when absent.
Status<Error> read_content(const json::Value& owner, BindingsWire& out, const std::optional<json::Value>& targets) {
    if (out.mode == BindingsWire::Mode::AutomaticNewTargets) {
        // An explicit null counts as no targets, which lets the two-element array form carry this
        // mode.
        if (targets && !targets->is_null()) {
            return std::unexpected(targets->error("invalid type: automatic_new_targets takes no targets"));
        }
        return {};
    }
    if (!targets) {
        return std::unexpected(owner.error("missing field `targets`"));
    }
    if (out.mode != BindingsWire::Mode::ReplaceWithPolicy) {
        ORRIN_ASSIGN_OR_RETURN(out.targets, read_binding_targets(*targets));
        return {};
    }
    // Here the content is itself a record, as in
    // {"mode":"replace_with_policy","targets":{"targets":[],"policy":"manual"}}.
    return json::read_record(*targets, kPolicyRecord, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        if (field == 0) {
            ORRIN_ASSIGN_OR_RETURN(out.targets, read_binding_targets(v));
            return {};
        }
        ORRIN_ASSIGN_OR_RETURN(const std::size_t policy, json::read_variant(v, kPolicyNames));
        out.policy = static_cast<NewTargetPolicy>(policy);
        return {};
    });
}

// A failing target returns with the array still open, so the caller must drop the text written so
// far.
Status<Error> write_targets(json::Writer& w, const std::vector<HostTarget>& targets) {
    w.begin_array();
    for (const HostTarget& target : targets) {
        ORRIN_TRY(synth_host::write_host_target(w, target));
    }
    w.end_array();
    return {};
}

}  // namespace

Result<std::vector<HostTarget>, Error> read_binding_targets(const json::Value& value) {
    std::vector<HostTarget> out;
    ORRIN_TRY(json::read_elements(value, [&](const json::Value& element) -> Status<Error> {
        // Tested before the element is parsed: a list of exactly kMaxBindingTargets passes, and
        // the next element is refused unread. Order and duplicates are kept.
        if (out.size() == kMaxBindingTargets) {
            return std::unexpected(element.error(std::string(kEntryLimit)));
        }
        ORRIN_ASSIGN_OR_RETURN(const HostTarget target, synth_host::read_host_target(element));
        out.push_back(target);
        return {};
    }));
    return out;
}

Result<BindingsWire, Error> read_bindings_wire(const json::Value& value) {
    std::optional<json::Value> mode;
    std::optional<json::Value> targets;
    if (value.is_array()) {
        if (value.size() != 2) {
            return std::unexpected(json::invalid_value(value, "an array of mode and targets"));
        }
        auto it = value.elements().begin();
        mode = *it;
        ++it;
        targets = *it;
    } else if (value.is_object()) {
        // Keys other than these two are refused: the writer never makes them.
        for (const json::Member& member : value.members()) {
            // An unknown name also lands on `targets` here, so the name test must come before the
            // duplicate test and the assignment.
            auto& slot = member.name == "mode" ? mode : targets;
            if (member.name != "mode" && member.name != "targets") {
                return std::unexpected(member.key.error("unknown field `" + std::string(member.name) + "`"));
            }
            // A key given as null still fills its slot, so repeating it is refused.
            if (slot) {
                return std::unexpected(member.key.error("duplicate field `" + std::string(member.name) + "`"));
            }
            slot = member.value;
        }
        // Missing targets are not refused here, since only read_content knows whether the mode
        // needs them.
        if (!mode) {
            return std::unexpected(value.error("missing field `mode`"));
        }
    } else {
        return std::unexpected(json::invalid_type(value, "adjacently tagged enum BindingsWire"));
    }
    BindingsWire out;
    ORRIN_ASSIGN_OR_RETURN(const std::size_t index, json::read_variant(*mode, kModeNames));
    out.mode = static_cast<BindingsWire::Mode>(index);
    ORRIN_TRY(read_content(value, out, targets));
    return out;
}

Status<Error> write_bindings_wire(json::Writer& w, const BindingsWire& bindings) {
    // Checked before any output, and for every mode, even the one that writes no targets.
    if (bindings.targets.size() > kMaxBindingTargets) {
        return std::unexpected(Error::write(std::string(kEntryLimit)));
    }
    w.begin_object();
    w.key("mode");
    w.string(kModeNames[static_cast<std::size_t>(bindings.mode)]);
    switch (bindings.mode) {
        case BindingsWire::Mode::AutomaticNewTargets: break;
        case BindingsWire::Mode::Explicit:
        case BindingsWire::Mode::Replace:
            w.key("targets");
            ORRIN_TRY(write_targets(w, bindings.targets));
            break;
        case BindingsWire::Mode::ReplaceWithPolicy:
            w.key("targets");
            w.begin_object();
            w.key("targets");
            ORRIN_TRY(write_targets(w, bindings.targets));
            w.key("policy");
            w.string(kPolicyNames[static_cast<std::size_t>(bindings.policy)]);
            w.end_object();
            break;
    }
    w.end_object();
    return {};
}

synth_host::BindingSelection binding_selection(const BindingsWire& bindings) {
    using Mode = BindingsWire::Mode;
    switch (bindings.mode) {
        case Mode::AutomaticNewTargets: return synth_host::BindingSelection::automatic_new_targets();
        case Mode::Explicit: return synth_host::BindingSelection::explicit_targets(bindings.targets);
        case Mode::Replace: return synth_host::BindingSelection::replace(bindings.targets);
        case Mode::ReplaceWithPolicy:
            return synth_host::BindingSelection::replace_with_policy(bindings.targets, bindings.policy);
    }
    // Reached only when `mode` holds a value outside the four enumerators.
    return synth_host::BindingSelection::automatic_new_targets();
}

}  // namespace orrin::service::editor
