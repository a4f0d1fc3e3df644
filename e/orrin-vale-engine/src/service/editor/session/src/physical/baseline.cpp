// Explicit control values: the checks against the current sound, the
// current-value lookup and the application to a copy of the sound.
#include "orrin/service/editor/session/physical/baseline.hpp"

#include <bit>
#include <cmath>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/compile/storage/program_storage.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::service::editor {

namespace {

using W = ControlWire;

// Node and parameter key; the index byte counts only for family codes.
std::optional<synth::ParameterKey> parameter_key(const ControlWire& value) {
    // Both widths yield the same key, so a 32-bit and a 64-bit value for one parameter count as
    // the same control. Other kinds give nothing, which lets callers test the kinds in turn.
    if (const auto* p = std::get_if<W::Parameter>(&value.value)) return p->key;
    if (const auto* p = std::get_if<W::Parameter64>(&value.value)) return p->key;
    return std::nullopt;
}

std::optional<std::uint32_t> macro_id(const ControlWire& value) {
    if (const auto* m = std::get_if<W::Macro>(&value.value)) return m->id;
    if (const auto* m = std::get_if<W::Macro64>(&value.value)) return m->id;
    return std::nullopt;
}

// The requested value widened exactly.
double requested_value(const ControlWire& value) {
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            // Parameter and Macro hold the bits of a float, the other kinds those of a double.
            // Float bits 0x3F000000 read as 0.5f and widen to exactly 0.5.
            if constexpr (std::is_same_v<T, W::Parameter> || std::is_same_v<T, W::Macro>)
                return static_cast<double>(std::bit_cast<float>(v.bits));
            else
                return std::bit_cast<double>(v.bits);
        },
        value.value);
}

// Output effects and globals carry doubles too but answer false: the distinction matters only for
// the kinds that exist in both widths.
bool is_wide(const ControlWire& value) {
    return std::holds_alternative<W::Parameter64>(value.value) || std::holds_alternative<W::Macro64>(value.value);
}

const synth::NodeSpec* find_node(const synth::Patch& patch, synth::NodeId id) {
    for (const auto& node : patch.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

// The mutable overload serves the working copy in apply_control_values. The pointer leads into
// patch.nodes and does not survive a reallocation of that list.
synth::NodeSpec* find_node(synth::Patch& patch, synth::NodeId id) {
    for (auto& node : patch.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

const fx::EffectNodeSpec* find_effect(const fx::EffectDocument& effects, std::uint32_t id) {
    for (const auto& node : effects.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

std::optional<fx::EffectParameterDescriptor> effect_descriptor(const fx::EffectNodeSpec& node,
                                                               synth::EffectParameter key) {
    for (const auto& d : fx::effect_parameter_descriptors(node.kind))
        if (d.parameter == key) return d;
    return std::nullopt;
}

// The catalog is searched by the kind of the node, so a key cannot be judged without the patch.
// Null also covers a node that is not there.
const synth::ParameterDescriptor* parameter_descriptor(const synth::Patch& patch, synth::ParameterKey key) {
    const synth::NodeSpec* node = find_node(patch, key.node);
    if (!node) return nullptr;
    return synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), key.parameter);
}

// Inside the bounds; a NaN maximum (a rate-capped frequency) bounds nothing here.
template <class T>
bool within(T v, T minimum, T maximum, bool integral) {
    // The finite test must come first: comparisons with NaN are false, so a NaN value would
    // otherwise pass both bounds. For integral parameters 3.0 passes, while 3.5 rounds to 4 and is
    // refused.
    if (!std::isfinite(v) || v < minimum) return false;
    if (!std::isnan(maximum) && v > maximum) return false;
    return !integral || v == std::round(v);
}

EditorSessionError patch_refusal(synth::PatchError error) {
    return EditorSessionError::authoring(sound_design::AuthoringError::patch(std::move(error)));
}

// Compares representations, not numbers: 0.0 and -0.0 differ here, and a NaN equals one with the
// same bits.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

// Compares which control is meant and ignores value and width. The kind of a picks the branch and
// b must be of that kind too, so controls of different kinds are never the same.
bool same_control(const ControlWire& a, const ControlWire& b) noexcept {
    if (auto pa = parameter_key(a)) {
        auto pb = parameter_key(b);
        return pb && pa->node == pb->node && pa->parameter.same_control(pb->parameter);
    }
    if (auto ma = macro_id(a)) {
        auto mb = macro_id(b);
        return mb && *ma == *mb;
    }
    if (const auto* ea = std::get_if<W::OutputEffect>(&a.value)) {
        const auto* eb = std::get_if<W::OutputEffect>(&b.value);
        return eb && ea->key == eb->key;
    }
    const auto* ga = std::get_if<W::Global>(&a.value);
    const auto* gb = std::get_if<W::Global>(&b.value);
    return ga && gb && ga->id == gb->id;
}

// Duplicates are refused because apply_control_values compares each value with the original sound.
// Of two values for one control, a later one equal to the original would be skipped and the
// earlier one would stand. The pairwise search is quadratic, but the size limit tested before it
// bounds the work.
Status<EditorSessionError> check_control_selection(std::span<const ControlWire> selection) {
    const auto refused = std::unexpected(EditorSessionError::message(kInvalidExplicitSelection));
    if (selection.empty() || selection.size() > kMaxControlUpdates) return refused;
    for (std::size_t i = 0; i < selection.size(); ++i)
        for (std::size_t j = i + 1; j < selection.size(); ++j)
            if (same_control(selection[i], selection[j])) return refused;
    return {};
}

// This is the precondition of apply_control_values, which asserts that the control exists and uses
// its descriptor without a null test. The result starts as refused, so a missing node, parameter,
// macro or effect ends in the same message as a value out of range.
Status<EditorSessionError> check_explicit_control(const sound_design::SoundDocument& sound, const ControlWire& value) {
    const synth::Patch& patch = sound.patch()->document;
    const double v = requested_value(value);
    bool ok = false;
    if (auto key = parameter_key(value)) {
        const auto* d = parameter_descriptor(patch, *key);
        if (d) {
            const bool integral = d->scale == synth::ParameterScale::Discrete;
            // A 64-bit value needs a patch whose target precision is Binary64; a 32-bit value is
            // accepted under either precision. Casting v back to float loses nothing, since it was
            // widened from one.
            if (is_wide(value))
                ok = patch.target_precision == synth::PrecisionLaw::Binary64 &&
                     within<double>(v, d->minimum, d->maximum, integral);
            else
                ok = within<float>(static_cast<float>(v), d->minimum, d->maximum, integral);
        }
    } else if (auto id = macro_id(value)) {
        bool exists = false;
        for (const auto& m : patch.macros) exists = exists || m.id == *id;
        // Macros run from 0 to 1 inclusive, and their wide form depends on the mapping precision,
        // not on the target precision used for parameters.
        ok = exists && std::isfinite(v) && v >= 0.0 && v <= 1.0 &&
             (!is_wide(value) || patch.mapping_precision == synth::PrecisionLaw::Binary64);
    } else if (const auto* e = std::get_if<W::OutputEffect>(&value.value)) {
        const fx::EffectNodeSpec* node = find_effect(*sound.effects(), e->key.node);
        const auto d = node ? effect_descriptor(*node, e->key.parameter) : std::nullopt;
        ok = d && within<double>(v, d->minimum, d->maximum, d->integer);
    } else if (const auto* g = std::get_if<W::Global>(&value.value)) {
        ok = synth::ControlLaw::of(g->id).accepts(v);
    }
    if (!ok) return std::unexpected(EditorSessionError::message(kInvalidExplicitControl));
    return {};
}

// Rounds a global through float when its law is not 64-bit, then stores it as a double again, so
// 0.1 becomes about 0.1000000015. Other kinds and 64-bit globals pass through unchanged.
ControlWire narrow_global_value(ControlWire value) {
    if (auto* g = std::get_if<W::Global>(&value.value); g && !synth::ControlLaw::of(g->id).binary64) {
        const double rounded = static_cast<double>(static_cast<float>(std::bit_cast<double>(g->bits)));
        g->bits = std::bit_cast<std::uint64_t>(rounded);
    }
    return value;
}

// Gives the value in force now, widened to double. An empty result means that the control does not
// exist in this sound, not that it is unset.
std::optional<double> find_control_target(const sound_design::SoundDocument& sound, const ControlWire& target) {
    const synth::Patch& patch = sound.patch()->document;
    if (auto key = parameter_key(target)) {
        const synth::NodeSpec* node = find_node(patch, key->node);
        const auto* d = parameter_descriptor(patch, *key);
        if (!node || !d) return std::nullopt;
        // An unset parameter reads as its default. Asking for exactly that default therefore
        // counts as no change in apply_control_values, and nothing is stored.
        if (auto stored = node->parameters.get(key->parameter)) return stored->widened();
        return static_cast<double>(d->default_value);
    }
    if (auto id = macro_id(target)) {
        for (const auto& m : patch.macros)
            if (m.id == *id) return m.value.widened();
        return std::nullopt;
    }
    if (const auto* e = std::get_if<W::OutputEffect>(&target.value)) {
        const fx::EffectNodeSpec* node = find_effect(*sound.effects(), e->key.node);
        const auto d = node ? effect_descriptor(*node, e->key.parameter) : std::nullopt;
        if (!d) return std::nullopt;
        // The node is not null here, because a descriptor is looked up only when the node was
        // found.
        return node->parameter_value(e->key.parameter).value_or(d->default_value);
    }
    // Global is the one kind left. Its value is projected from the patch, so this branch has no
    // missing case.
    const auto& g = std::get<W::Global>(target.value);
    return synth::global_controls::value(synth::global_controls::project_state(patch), g.id);
}

// Turns selected globals into explicit controls, in the order of the selection. The whole state
// must validate, even the values that are not selected, and every refusal carries the same
// message.
Result<std::vector<ControlWire>, EditorSessionError> global_values(const synth::GlobalControlState& values,
                                                                   std::span<const std::uint8_t> selection) {
    const auto refused = std::unexpected(EditorSessionError::message(kInvalidGlobalSelection));
    if (!synth::global_controls::validate(values) || selection.empty() || selection.size() > kMaxGlobalSelection)
        return refused;
    std::vector<ControlWire> out;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        const auto control = synth::global_control(selection[i]);
        if (!control) return refused;
        // Compares with the ids before this one: a selection of 2, 5, 2 is refused at its third
        // entry at the latest.
        for (std::size_t j = 0; j < i; ++j)
            if (selection[j] == selection[i]) return refused;
        out.push_back(ControlWire{
            W::Global{*control, std::bit_cast<std::uint64_t>(synth::global_controls::value(values, *control))}});
    }
    return out;
}

// Edits copies of the patch and effects, so the given sound stays intact and a failure leaves
// nothing half applied. The program is then compiled anew, rebuilt with new stored values, or
// reused as it is, depending on what changed.
Result<sound_design::SoundDocument, EditorSessionError> apply_control_values(const sound_design::SoundDocument& sound,
                                                                             std::span<const ControlWire> values) {
    synth::Patch patch = sound.patch()->document;
    fx::EffectDocument effects = *sound.effects();
    synth::GlobalControlState globals = synth::global_controls::project_state(patch);
    // Keeps the globals as they were, to tell after the loop whether any of them really moved.
    const synth::GlobalControlState projected = globals;
    bool replans = false;
    bool any_global = false;
    bool changed = false;
    for (const ControlWire& value : values) {
        // Looks in the original sound, not in the patch being edited, so the result does not
        // depend on earlier values in the list.
        const auto current = find_control_target(sound, value);
        check(current.has_value(), "a checked explicit value names a control of the current sound");
        const double v = requested_value(value);
        // A bitwise match is skipped and alone causes no rebuild. Replacing 0.0 by -0.0 does count
        // as a change.
        if (same_bits(v, *current)) continue;
        changed = true;
        if (auto key = parameter_key(value)) {
            synth::NodeSpec* node = find_node(patch, key->node);
            const auto* d = parameter_descriptor(patch, *key);
            // A discrete parameter calls for a full compile; other parameters only need their
            // stored values replaced.
            replans = replans || d->scale == synth::ParameterScale::Discrete;
            // The store's width: a sound holds all its stored values in one precision.
            const bool wide = node->parameters.precision() == synth::MapPrecision::Binary64;
            node->parameters.set(key->parameter, wide ? synth::MappingValue::binary64(v)
                                                      : synth::MappingValue::binary32(static_cast<float>(v)));
        } else if (auto id = macro_id(value)) {
            for (auto& m : patch.macros) {
                if (m.id != *id) continue;
                // Each macro keeps the width it already has, so a 64-bit request to a 32-bit macro
                // would be rounded to float.
                m.value = m.value.is_binary64() ? synth::MappingValue::binary64(v)
                                                : synth::MappingValue::binary32(static_cast<float>(v));
            }
        } else if (const auto* e = std::get_if<W::OutputEffect>(&value.value)) {
            for (auto& node : effects.nodes)
                if (node.id == e->key.node) node.parameters[e->key.parameter] = v;
        } else {
            // Globals are collected in their own state and reach the patch after the loop, in one
            // write.
            any_global = true;
            if (!synth::global_controls::set(globals, std::get<W::Global>(value.value).id, v))
                return std::unexpected(EditorSessionError::message(kInvalidGlobalValue));
        }
    }
    // Setting a global need not alter the state, so the patch is written and recompiled only on a
    // real difference.
    if (any_global && synth::global_controls::first_difference(projected, globals)) {
        synth::global_controls::write_patch(globals, patch);
        replans = true;
    }
    // Starts from the existing compiled patch, which is what remains when every value equalled the
    // current one.
    sound_design::CompiledPatchHandle program = sound.patch();
    if (replans) {
        auto compiled = sound_design::compile_against(patch, &sound.patch().get(), std::nullopt);
        ORRIN_TRY_WITH(compiled, EditorSessionError::authoring);
        program = std::move(*compiled);
    } else if (changed) {
        // An edit of effects alone also takes this path, with a patch equal to the original.
        ORRIN_ASSIGN_OR_RETURN_WITH(program, synth::compile::with_stored_values(*sound.patch(), std::move(patch)),
                                    patch_refusal);
    }
    // The document is built anew from the program and effects, so its digest covers both.
    auto document = sound_design::document_digest(std::move(program), std::move(effects));
    ORRIN_TRY_WITH(document, EditorSessionError::authoring);
    return std::move(*document);
}

// The order matters: the selection and each control are checked before apply_control_values, which
// relies on both. The edit transaction begins only once the new sound exists, so a refused value
// opens none.
Result<PreparedEditTicket, EditorSessionError> EditorSession::prepare_control_values(
    const HostDocument& shown, std::string_view label, std::span<const ControlWire> selection,
    const BindingsWire& bindings) {
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    ORRIN_TRY(check_control_selection(selection));
    for (const ControlWire& value : selection) ORRIN_TRY(check_explicit_control(edits_.current(), value));
    ORRIN_ASSIGN_OR_RETURN(auto sound, apply_control_values(edits_.current(), selection));
    auto transaction = edits_.begin(label);
    // The transaction is consumed here and must not be used afterwards.
    auto edit = std::move(transaction).set_document(std::move(sound));
    ORRIN_TRY_WITH(edit, EditorSessionError::authoring);
    return prepare_transaction(shown, std::move(*edit), bindings);
}

// Converts the selected globals to explicit controls and takes the same path as those. The pending
// test is repeated there; testing here first reports a pending edit ahead of a bad selection.
Result<PreparedEditTicket, EditorSessionError> EditorSession::prepare_global_values(
    const HostDocument& shown, std::string_view label, const synth::GlobalControlState& values,
    std::span<const std::uint8_t> selection, const BindingsWire& bindings) {
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    ORRIN_ASSIGN_OR_RETURN(auto controls, global_values(values, selection));
    return prepare_control_values(shown, label, controls, bindings);
}

}  // namespace orrin::service::editor
