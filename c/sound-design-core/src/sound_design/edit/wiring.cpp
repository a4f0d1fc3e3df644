/*
 * Applies sound edits to a patch and gathers a batch of them into one prepared transaction.
 * apply_sound_edit walks the batch in order, sends effect edits to a working copy of the effects
 * and the rest through apply_wiring_edit, whose visitor picks the handler by edit type. Later
 * edits in a batch see the results of earlier ones, and the first refusal ends the batch before
 * anything is handed back to the transaction. Handlers convert mapping values to what the patch
 * expects before they store them. The port and mapping functions at the end serve the handlers and
 * also stand on their own for callers that build connections.
 */
#include "orrin/sound_design/edit/wiring.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "orrin/sound_design/edit/selection.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKindCode;
using namespace edits;

AuthoringError invalid(std::string_view text) { return AuthoringError::message(text); }

// Changes the projected global state with `change` (false refuses with
// `message`) and writes it back.
template <class Change>
Status<AuthoringError> change_global_state(synth::Patch& patch, std::string_view message, Change change) {
    // The change runs on a projected copy, so a refusal returns before write_patch and the patch
    // keeps its old global state even if `change` had already altered the copy.
    synth::GlobalControlState state = synth::global_controls::project_state(patch);
    if (!change(state)) return fail(invalid(message));
    synth::global_controls::write_patch(state, patch);
    return {};
}

// Bounds-checked access for indices that arrive inside edits. The returned pointer aims into the
// vector, so it must be used before anything is inserted or erased there.
template <class Item>
Result<Item*, AuthoringError> at_index(std::vector<Item>& items, std::uint64_t index, std::string_view message) {
    // The comparison is made on the 64-bit index, before the cast to size_t, so a huge index is
    // refused rather than cut down to a valid one. An empty list refuses every index.
    if (index >= items.size()) return fail(invalid(message));
    return &items[static_cast<std::size_t>(index)];
}

// Later items move down by one, so a following edit in the same batch must count in the shortened
// list: after index 1 of four cables is erased, the cable that was at 2 is found at 1.
template <class Item>
Status<AuthoringError> erase_index(std::vector<Item>& items, std::uint64_t index, std::string_view message) {
    ORRIN_TRY(at_index(items, index, message));
    items.erase(std::next(items.begin(), static_cast<std::ptrdiff_t>(index)));
    return {};
}

// Gives the first node with `id`, or null. The pointer aims into patch.nodes and is invalid once
// that vector grows or shrinks.
synth::NodeSpec* find_node(synth::Patch& patch, synth::NodeId id) {
    const auto found = std::ranges::find_if(patch.nodes, [id](const synth::NodeSpec& n) { return n.id == id; });
    return found == patch.nodes.end() ? nullptr : &*found;
}

// Macros are matched by their id, not by position, and the first match wins. The same pointer
// lifetime applies as for find_node.
synth::MacroSpec* find_macro(synth::Patch& patch, std::uint32_t id) {
    const auto found = std::ranges::find_if(patch.macros, [id](const synth::MacroSpec& m) { return m.id == id; });
    return found == patch.macros.end() ? nullptr : &*found;
}

// Shared by the 32-bit and 64-bit parameter edits. The type of `value` decides the precision in
// which it is stored.
template <class Value>
Status<AuthoringError> set_parameter(synth::Patch& patch, ParameterOperation operation, Value value, synth::NodeId id,
                                     synth::ParameterId parameter) {
    synth::NodeSpec* node = find_node(patch, id);
    if (node == nullptr) return fail(invalid("unknown parameter node"));
    // A reset drops the stored entry and ignores `value`, so the number sent along with a reset
    // has no effect.
    if (operation == ParameterOperation::Reset)
        node->parameters.remove(parameter);
    else if constexpr (std::is_same_v<Value, double>)
        node->parameters.set(parameter, synth::MappingValue::binary64(value));
    else
        node->parameters.set(parameter, synth::MappingValue::binary32(value));
    return {};
}

// The oscillator laws: a tuning law needs an ordinary oscillator with the
// accurate phase law; a phase law needs an ordinary oscillator.
Status<AuthoringError> check_oscillator_laws(const synth::NodeSpec& node) {
    // Worked cases: an oscillator with Accurate phase passes with either tuning law; an oscillator
    // with a LegacyF32 phase passes only with LegacyF32 tuning; a node of another kind must have
    // LegacyF32 tuning and a phase law that is not Accurate.
    const bool oscillator = node.kind.code() == NodeKindCode::Oscillator;
    const bool phase = node.oscillator_phase_law == synth::AccuracyLaw::Accurate;
    if (node.oscillator_tuning_law != synth::PrecisionLaw::LegacyF32 && !(oscillator && phase))
        return fail(invalid("binary64 oscillator tuning requires an ordinary oscillator with Accurate phase"));
    // Reached only when the tuning law is legacy or already justified, so this test is left with
    // the phase law on its own.
    if (!oscillator && phase) return fail(invalid("oscillator phase law belongs only to an ordinary oscillator"));
    return {};
}

// The binary64 rules raise the patch's precisions and schema as they pass; a
// later refusal puts them back, so a refused edit leaves the patch as it was.
template <class Steps>
Status<AuthoringError> undo_on_refusal(synth::Patch& patch, Steps steps) {
    // These three fields are all that is restored. Steps run under this guard must therefore leave
    // nodes, cables and other patch content alone until nothing after them can refuse.
    const synth::PrecisionLaw signal = patch.signal_precision;
    const synth::ParameterPrecision parameters = patch.parameter_precision;
    const std::uint32_t schema = patch.schema_version;
    Status<AuthoringError> done = steps();
    if (!done) {
        patch.signal_precision = signal;
        patch.parameter_precision = parameters;
        patch.schema_version = schema;
    }
    return done;
}

// `node` in place at `slot` (appended when null), its stored values in the
// patch's target precision, and the schema raised to what the patch's
// features now need.
void place_node(synth::Patch& patch, synth::NodeSpec node, synth::NodeSpec* slot) {
    // Converted before the node is stored, so the node's parameters match the patch's targets
    // however the caller wrote them.
    node.parameters.convert_precision(patch.target_precision == synth::PrecisionLaw::Binary64);
    if (slot == nullptr)
        patch.nodes.push_back(std::move(node));
    else
        *slot = std::move(node);
    // Must follow the store: required_schema looks at the patch, and the new node has to be part
    // of it to count.
    raise_schema(patch, synth::required_schema(patch));
}

// All rules run before place_node, which cannot refuse, so the node list changes only once the
// node is accepted. Call it through undo_on_refusal, because an early rule may have raised a
// precision before a later one refuses.
Status<AuthoringError> add_node(synth::Patch& patch, synth::NodeSpec node) {
    ORRIN_TRY(check_binary64_oscillator_precision(patch, node));
    ORRIN_TRY(check_binary64_filter_numerics(patch, node));
    ORRIN_TRY(check_binary64_function_numerics(patch, node));
    ORRIN_TRY(check_binary64_fm_numerics(patch, node));
    ORRIN_TRY(check_oscillator_laws(node));
    place_node(patch, std::move(node), nullptr);
    return {};
}

// The choices of the old node that only fit its kind are not carried over to
// a node of another kind. The old node's existence is tested last, so a
// replace of a missing node may meet a rule's refusal first.
Status<AuthoringError> replace_node(synth::Patch& patch, synth::NodeSpec node) {
    // `old` points into patch.nodes and is written through at the end, so nothing in between may
    // add or remove nodes.
    synth::NodeSpec* old = find_node(patch, node.id);
    // False when the node is missing, which lets the kind rules below run without a separate null
    // test.
    const auto was = [&](NodeKindCode code) { return old != nullptr && old->kind.code() == code; };
    const auto is = [&](NodeKindCode code) { return node.kind.code() == code; };
    // The numerics that belong to the old kind are reset before the matching checks. In the other
    // order, a choice left over from an FM operator could refuse the new node or raise the patch's
    // precision for a feature it no longer has.
    if (!is(NodeKindCode::FmOperator) && was(NodeKindCode::FmOperator)) node.fm_numerics = synth::FmNumerics::Original;
    if (was(NodeKindCode::FunctionGenerator) && !is(NodeKindCode::FunctionGenerator))
        node.function_numerics = synth::Numerics::Original;
    // Filters are compared as a group: going from one filter kind with numerics to another keeps
    // the choice, and only leaving the group resets it.
    if (old != nullptr && is_filter_with_numerics(old->kind.code()) && !is_filter_with_numerics(node.kind.code()))
        node.filter_numerics = synth::FilterNumerics::Original;
    ORRIN_TRY(check_binary64_filter_numerics(patch, node));
    ORRIN_TRY(check_binary64_function_numerics(patch, node));
    ORRIN_TRY(check_binary64_fm_numerics(patch, node));
    // All three oscillator choices go together, ahead of the two oscillator checks. A leftover
    // Accurate phase alone would make check_oscillator_laws refuse the new kind.
    if (was(NodeKindCode::Oscillator) && !is(NodeKindCode::Oscillator)) {
        node.oscillator_phase_law = synth::AccuracyLaw::LegacyF32;
        node.oscillator_tuning_law = synth::PrecisionLaw::LegacyF32;
        node.oscillator_precision = synth::Numerics::Original;
    }
    // Covers a replacement that is still an oscillator. If the old node had a precision other than
    // Original and the new one has gone back to LegacyF32 in either its phase or its tuning, the
    // precision falls back to Original too, so that the check below judges a consistent set.
    if (old != nullptr && old->oscillator_precision != synth::Numerics::Original &&
        (node.oscillator_phase_law == synth::AccuracyLaw::LegacyF32 ||
         node.oscillator_tuning_law == synth::PrecisionLaw::LegacyF32))
        node.oscillator_precision = synth::Numerics::Original;
    ORRIN_TRY(check_binary64_oscillator_precision(patch, node));
    ORRIN_TRY(check_oscillator_laws(node));
    // LFO and envelope laws have no check in this function, so their reset can wait until the
    // other rules have passed.
    if (was(NodeKindCode::Lfo) && !is(NodeKindCode::Lfo)) node.lfo_phase_law = synth::AccuracyLaw::LegacyF32;
    if (was(NodeKindCode::Envelope) && !is(NodeKindCode::Envelope)) node.envelope_law = synth::AccuracyLaw::LegacyF32;
    // By now the checks may have raised the patch's precisions for a node that does not exist;
    // undo_on_refusal in the caller puts them back.
    if (old == nullptr) return fail(invalid("unknown node"));
    place_node(patch, std::move(node), old);
    return {};
}

// Takes every reference to the node away with it: cables at either end, modulations from or to it,
// and macro routes that target it. Macros stay even when their last route goes. Cable and
// modulation indices can shift, which matters to later edits in the batch that address them by
// index.
Status<AuthoringError> remove_node(synth::Patch& patch, synth::NodeId id) {
    // Tested first because erase_if would treat a missing node as a success that removed nothing.
    if (find_node(patch, id) == nullptr) return fail(invalid("unknown node"));
    std::erase_if(patch.nodes, [id](const synth::NodeSpec& n) { return n.id == id; });
    std::erase_if(patch.cables, [id](const synth::Cable& c) { return c.from.node == id || c.to.node == id; });
    std::erase_if(patch.modulations,
                  [id](const synth::ParameterModulation& m) { return m.from.node == id || m.target.node == id; });
    for (synth::MacroSpec& macro : patch.macros)
        std::erase_if(macro.routes, [id](const synth::MacroRoute& r) { return r.target.node == id; });
    return {};
}

// Adds a macro, or with `replace` overwrites the first one that has the same id. The mapping
// conversion comes first, so a value it refuses is reported even when the macro is also unknown.
Status<AuthoringError> add_macro(synth::Patch& patch, const synth::MacroSpec& given, bool replace) {
    ORRIN_ASSIGN_OR_RETURN(synth::MacroSpec macro, convert_macro_mapping(given, patch));
    if (!replace) {
        patch.macros.push_back(std::move(macro));
    } else {
        synth::MacroSpec* target = find_macro(patch, macro.id);
        if (target == nullptr) return fail(invalid("unknown macro"));
        *target = std::move(macro);
    }
    // Run after the macro is stored, since the version needed is worked out from the patch's
    // contents.
    raise_schema(patch, synth::required_schema(patch));
    return {};
}

// Moves one end of a cable and leaves the other end, the scale and the offset as they were. The
// direction of the given port picks the end: an output port becomes `from`, an input port becomes
// `to`.
Status<AuthoringError> reconnect(synth::Patch& patch, const ReconnectCable& edit) {
    // The port is looked up before the cable is touched, so a cable is not pointed at a port that
    // its node lacks.
    ORRIN_TRY(find_port(edit.port, patch));
    ORRIN_ASSIGN_OR_RETURN(synth::Cable * cable, at_index(patch.cables, edit.index, "unknown cable"));
    synth::Endpoint& end = edit.port.direction == PortDirection::Output ? cable->from : cable->to;
    end = synth::Endpoint{edit.port.node, edit.port.port};
    return {};
}

Status<AuthoringError> set_cable_mapping(synth::Patch& patch, const SetCableMapping& edit) {
    // Both values are converted before either is written. If the offset were refused after the
    // scale had been stored, the cable would keep half of the edit.
    ORRIN_ASSIGN_OR_RETURN(synth::MappingValue scale, convert_mapping_input(patch, edit.scale));
    ORRIN_ASSIGN_OR_RETURN(synth::MappingValue offset, convert_mapping_input(patch, edit.offset));
    ORRIN_ASSIGN_OR_RETURN(synth::Cable * cable, at_index(patch.cables, edit.index, "unknown cable"));
    cable->scale = scale;
    cable->offset = offset;
    return {};
}

// Serves both cables and modulations; the overloads of convert_cable_mapping select the right
// conversion. Conversion and lookup both come before the assignment, so a refusal leaves the item
// as it was.
template <class Item>
Status<AuthoringError> replace_at(synth::Patch& patch, std::vector<Item>& items, const Item& given, std::uint64_t index,
                                  std::string_view message) {
    ORRIN_ASSIGN_OR_RETURN(Item converted, convert_cable_mapping(given, patch));
    ORRIN_ASSIGN_OR_RETURN(Item * target, at_index(items, index, message));
    *target = std::move(converted);
    return {};
}

// Stores a converted copy at the end of the list, so the new item's index is the list's former
// size.
template <class Item>
Status<AuthoringError> append(synth::Patch& patch, std::vector<Item>& items, const Item& given) {
    ORRIN_ASSIGN_OR_RETURN(Item converted, convert_cable_mapping(given, patch));
    items.push_back(std::move(converted));
    return {};
}

// Visitor with one handler per edit type, changing `patch` in place. `whole` is the same edit
// still in its variant form, because the precision and numeric-law selections take the full
// SoundEdit rather than one alternative.
struct Apply {
    synth::Patch& patch;
    const SoundEdit& whole;

    // apply_sound_edit takes effect edits out before they get here, so this refusal answers
    // callers that pass one straight to apply_wiring_edit. A patch alone holds no effects to
    // change.
    Status<AuthoringError> operator()(const EffectEdit&) const {
        return fail(invalid("effect edit requires a complete sound transaction"));
    }
    Status<AuthoringError> operator()(const AssetEdit& edit) const { return apply_asset_edit(patch, edit); }
    Status<AuthoringError> operator()(const SetTuning& edit) const {
        // An edit without a tuning puts the default TuningSpec in place, which makes it the way to
        // clear a custom tuning.
        patch.tuning = edit.tuning.value_or(synth::TuningSpec{});
        return {};
    }
    Status<AuthoringError> operator()(const SetMasterTuning& edit) const {
        return change_global_state(patch, "invalid master tuning controls", [&](synth::GlobalControlState& state) {
            return synth::global_controls::set_tuning(state, edit.controls);
        });
    }
    Status<AuthoringError> operator()(const SetGlobalControls& edit) const {
        synth::global_controls::write_patch(edit.state, patch);
        return {};
    }
    Status<AuthoringError> operator()(const SetGlobalControl& edit) const {
        return change_global_state(patch, "invalid global control value", [&](synth::GlobalControlState& state) {
            // The range is tested before the cast to eight bits. Without that test, 256 would
            // narrow to 0 and set the wrong control. An index out of range gives an empty
            // optional, which refuses the edit.
            const std::optional<synth::GlobalControl> control =
                edit.control < synth::kGlobalControlCount
                    ? synth::global_control(static_cast<std::uint8_t>(edit.control))
                    : std::nullopt;
            return control && synth::global_controls::set(state, *control, edit.value);
        });
    }
    Status<AuthoringError> operator()(const SetParameter& edit) const {
        return set_parameter(patch, edit.operation, edit.value, edit.node, edit.parameter);
    }
    Status<AuthoringError> operator()(const SetParameter64& edit) const {
        // Applies to resets as well: the precision is tested before the operation is looked at.
        if (patch.target_precision != synth::PrecisionLaw::Binary64)
            return fail(invalid("binary64 parameter input requires binary64 targets"));
        return set_parameter(patch, edit.operation, edit.value, edit.node, edit.parameter);
    }
    Status<AuthoringError> operator()(const SetMacroValue& edit) const {
        // Converted before the macro is looked up and stored last, so neither refusal changes the
        // macro.
        ORRIN_ASSIGN_OR_RETURN(synth::MappingValue value, convert_mapping_input(patch, edit.value));
        synth::MacroSpec* macro = find_macro(patch, edit.macro);
        if (macro == nullptr) return fail(invalid("unknown macro"));
        macro->value = value;
        return {};
    }
    Status<AuthoringError> operator()(const Rename& edit) const {
        patch.name = edit.name;
        return {};
    }
    Status<AuthoringError> operator()(const SetVoiceControls& edit) const {
        return change_global_state(patch, "invalid voice controls", [&](synth::GlobalControlState& state) {
            // The voice is placed in the state before validation, so the rules see the new voice
            // together with the other global controls. This is the projected copy, and a failed
            // validation discards it.
            state.voice = edit.voice;
            return synth::global_controls::validate(state);
        });
    }
    Status<AuthoringError> operator()(const SetQuality& edit) const {
        patch.quality = edit.quality;
        return {};
    }
    Status<AuthoringError> operator()(const SelectPrecision&) const { return apply_precision_selection(patch, whole); }
    Status<AuthoringError> operator()(const SelectNumericLaw&) const {
        return apply_numeric_law_selection(patch, whole);
    }
    Status<AuthoringError> operator()(const SetPlayMode& edit) const {
        return change_global_state(patch, "invalid play-mode controls", [&](synth::GlobalControlState& state) {
            return synth::global_controls::set_play_mode(state, edit.play_mode);
        });
    }
    Status<AuthoringError> operator()(const AddNode& edit) const {
        // Guarded because the numeric rules can raise the patch's precisions before a later rule
        // refuses the node.
        return undo_on_refusal(patch, [&] { return add_node(patch, edit.node); });
    }
    Status<AuthoringError> operator()(const RemoveNode& edit) const { return remove_node(patch, edit.node); }
    Status<AuthoringError> operator()(const ReplaceNode& edit) const {
        return undo_on_refusal(patch, [&] { return replace_node(patch, edit.node); });
    }
    Status<AuthoringError> operator()(const AddCable& edit) const { return append(patch, patch.cables, edit.cable); }
    Status<AuthoringError> operator()(const RemoveCable& edit) const {
        return erase_index(patch.cables, edit.index, "unknown cable");
    }
    Status<AuthoringError> operator()(const ReplaceCable& edit) const {
        return replace_at(patch, patch.cables, edit.cable, edit.index, "unknown cable");
    }
    Status<AuthoringError> operator()(const ReconnectCable& edit) const { return reconnect(patch, edit); }
    Status<AuthoringError> operator()(const SetCableMapping& edit) const { return set_cable_mapping(patch, edit); }
    Status<AuthoringError> operator()(const AddModulation& edit) const {
        return append(patch, patch.modulations, edit.route);
    }
    Status<AuthoringError> operator()(const RemoveModulation& edit) const {
        return erase_index(patch.modulations, edit.index, "unknown modulation");
    }
    Status<AuthoringError> operator()(const ReplaceModulation& edit) const {
        return replace_at(patch, patch.modulations, edit.route, edit.index, "unknown modulation");
    }
    Status<AuthoringError> operator()(const AddMacro& edit) const { return add_macro(patch, edit.macro, false); }
    Status<AuthoringError> operator()(const RemoveMacro& edit) const {
        const synth::MacroSpec* macro = find_macro(patch, edit.macro);
        if (macro == nullptr) return fail(invalid("unknown macro"));
        // `macro` points into the vector's contiguous storage, so its distance from data() is its
        // index. Exactly one macro goes, the first with that id.
        patch.macros.erase(std::next(patch.macros.begin(), macro - patch.macros.data()));
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceMacro& edit) const { return add_macro(patch, edit.macro, true); }
};

// Common body of the cable and modulation conversions. It works on its own copy of the route, so
// the caller's item is unchanged when either value is refused.
template <class Route>
Result<Route, AuthoringError> convert_scale_and_offset(Route route, const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN(route.scale, convert_mapping_input(patch, route.scale));
    ORRIN_ASSIGN_OR_RETURN(route.offset, convert_mapping_input(patch, route.offset));
    return route;
}

}  // namespace

// Applies one edit directly to the caller's patch. Callers that want several edits to succeed or
// fail together should work on a copy, as apply_sound_edit does.
Status<AuthoringError> apply_wiring_edit(synth::Patch& patch, const SoundEdit& edit) {
    return std::visit(Apply{patch, edit}, edit);
}

// Takes the transaction by value and consumes it. On a refusal the working copies are dropped and
// replace_sound is not called.
Result<PreparedEdit, AuthoringError> apply_sound_edit(EditTransaction transaction, std::span<const SoundEdit> edits) {
    // An open transaction always holds its working document; each copy is
    // made at the first edit of its part.
    const SoundDocument working = *transaction.document();
    std::optional<fx::EffectDocument> effects;
    std::optional<synth::Patch> patch;
    // Order matters across edits: a ReconnectCable may name a node that an AddNode earlier in the
    // span put in, but not one added after it.
    for (const SoundEdit& edit : edits) {
        if (const auto* effect = std::get_if<EffectEdit>(&edit)) {
            if (!effects) effects = *working.effects();
            ORRIN_TRY(apply_effect_edit(*effect, *effects));
            continue;
        }
        if (!patch) patch = working.patch()->document;
        ORRIN_TRY(apply_wiring_edit(*patch, edit));
    }
    // A part that no edit touched is passed as null or as an empty optional, so an empty span
    // passes neither a patch nor effects.
    return std::move(transaction).replace_sound(patch ? &*patch : nullptr, std::move(effects));
}

// Looks the port up in the outputs or inputs of the node's kind, as the direction says, and
// returns its descriptor. Output 0 and input 0 of one node are thus different ports.
Result<synth::PortDescriptor, AuthoringError> find_port(const PortReference& port, const synth::Patch& patch) {
    const auto node = std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id == port.node; });
    if (node == patch.nodes.end()) return fail(invalid("unknown port node"));
    const std::span<const synth::PortDescriptor> ports =
        port.direction == PortDirection::Output ? node->kind.outputs() : node->kind.inputs();
    // A descriptor with an empty name counts as no port at all, even though its index is in range.
    // The bound is tested first so that the name is not read past the end.
    if (port.port >= ports.size() || ports[port.port].name.empty()) return fail(invalid("unknown port"));
    return ports[port.port];
}

// Builds the cable for two ports given in either order, without adding it to the patch. Exactly
// one of them must be an output; that one becomes `from`.
Result<synth::Cable, AuthoringError> check_connection_ports(const PortReference& a, const PortReference& b,
                                                            const synth::Patch& patch) {
    ORRIN_TRY(find_port(a, patch));
    ORRIN_TRY(find_port(b, patch));
    if ((a.direction == PortDirection::Output) == (b.direction == PortDirection::Output))
        return fail(invalid("connect an output to an input"));
    const PortReference& out = a.direction == PortDirection::Output ? a : b;
    const PortReference& in = a.direction == PortDirection::Output ? b : a;
    const bool binary64 = patch.mapping_precision == synth::PrecisionLaw::Binary64;
    // Scale 1 and offset 0 pass the signal unchanged. Both are stored in the patch's mapping
    // precision, so a new cable matches those already converted.
    return synth::Cable{synth::Endpoint{out.node, out.port}, synth::Endpoint{in.node, in.port},
                        synth::MappingValue::binary32(1.0f).in_precision(binary64),
                        synth::MappingValue::binary32(0.0f).in_precision(binary64)};
}

Result<synth::Cable, AuthoringError> convert_cable_mapping(synth::Cable cable, const synth::Patch& patch) {
    return convert_scale_and_offset(std::move(cable), patch);
}

Result<synth::ParameterModulation, AuthoringError> convert_cable_mapping(synth::ParameterModulation route,
                                                                         const synth::Patch& patch) {
    return convert_scale_and_offset(std::move(route), patch);
}

// Converts the macro's own value and the depth of each route. The first refusal abandons the whole
// macro, and since it is a copy, no partly converted one reaches the caller.
Result<synth::MacroSpec, AuthoringError> convert_macro_mapping(synth::MacroSpec macro, const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN(macro.value, convert_mapping_input(patch, macro.value));
    for (synth::MacroRoute& route : macro.routes) {
        ORRIN_ASSIGN_OR_RETURN(route.depth, convert_mapping_input(patch, route.depth));
    }
    return macro;
}

}  // namespace orrin::sound_design
