/*
 * Resolves the control slots of a state into live bindings, which hold the title, law, current
 * value and target of a control. LiveBinding::make and TargetResolver::make both look up what a
 * target names and pass it to LiveBinding::made, which does the checking and building. The first
 * scans the lists, while the second searches orders sorted in advance. LiveBank::from_state
 * validates the state as a whole, then fills its slots in order and gives up at the first refusal.
 * The record methods turn a value into an engine update of the binding's precision.
 */
#include "orrin/synth_host/runtime/live/bank.hpp"

#include <algorithm>
#include <set>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth_host/runtime/live/title.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::synth_host {
namespace {

using synth::PrecisionLaw;

MapPrecision precision_of(PrecisionLaw law) noexcept {
    return law == PrecisionLaw::Binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32;
}

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

// Returns the document by value. A TargetResolver keeps a pointer to the one it is given, so a
// caller has to hold this result for as long as the resolver is in use.
fx::EffectDocument output_effects_of(const State& state) {
    return state.output_effects.value_or(fx::EffectDocument::pass_through());
}

// Suits a single target, since it scans the list anew on each call. Where identities repeat it
// finds the first, as TargetResolver does.
Result<LiveBinding, std::string> LiveBinding::make(const State& state, const fx::EffectDocument& effects,
                                                   std::uint16_t slot, const HostTarget& target) {
    const synth::Patch& patch = state.patch;
    Found found;
    switch (target.kind()) {
        case HostTargetKind::Macro: {
            const auto m = std::find_if(patch.macros.begin(), patch.macros.end(),
                                        [&](const synth::MacroSpec& x) { return x.id == target.macro_id(); });
            // A miss is passed on as null, and made turns it into the refusal for that kind of
            // target.
            found.macro = m == patch.macros.end() ? nullptr : &*m;
            break;
        }
        case HostTargetKind::OutputEffect: {
            const auto n = std::find_if(effects.nodes.begin(), effects.nodes.end(),
                                        [&](const fx::EffectNodeSpec& x) { return x.id == target.effect_key().node; });
            found.effect_node = n == effects.nodes.end() ? nullptr : &*n;
            break;
        }
        case HostTargetKind::Parameter: {
            const auto n = std::find_if(patch.nodes.begin(), patch.nodes.end(),
                                        [&](const synth::NodeSpec& x) { return x.id == target.parameter_key().node; });
            found.node = n == patch.nodes.end() ? nullptr : &*n;
            break;
        }
        // Globals are read from the patch by made and need no lookup.
        case HostTargetKind::Global: break;
    }
    return made(patch, slot, target, found);
}

// found must hold the item for the target's own kind, or null if there is none; its other pointers
// are not read. Of the two precisions that end each constructor call, a macro passes the patch's
// mapping precision as the last and a module parameter its storage precision as the first. The
// rest stay narrow.
Result<LiveBinding, std::string> LiveBinding::made(const synth::Patch& patch, std::uint16_t slot,
                                                   const HostTarget& target, const Found& found) {
    constexpr MapPrecision kNarrow = MapPrecision::Binary32;
    switch (target.kind()) {
        case HostTargetKind::Global: {
            // Has to come before the lookup below, whose result is dereferenced without a test of
            // its own.
            if (!check_bindable(target)) return refuse(message(TargetError::ColdGlobal));
            const auto control = synth::global_control(target.global_id());
            const double value = synth::global_controls::value(synth::global_controls::project_state(patch), *control);
            return LiveBinding(global_slot_title(target.global_id()),
                               BindingLaw::global(synth::ControlLaw::of(*control)), value, target, slot, kNarrow,
                               kNarrow);
        }
        case HostTargetKind::Macro: {
            const synth::MacroSpec* macro = found.macro;
            if (macro == nullptr) return refuse("control references a missing macro");
            const MapPrecision mapping = precision_of(patch.mapping_precision);
            return LiveBinding(macro_slot_title(macro->id, macro->name), BindingLaw::macro(mapping),
                               macro->value.widened(), target, slot, kNarrow, mapping);
        }
        case HostTargetKind::OutputEffect: {
            const EffectParameterKey key = target.effect_key();
            const fx::EffectNodeSpec* node = found.effect_node;
            if (node == nullptr) return refuse("control references a missing effect node");
            const auto descriptors = fx::effect_parameter_descriptors(node->kind);
            const auto descriptor =
                std::find_if(descriptors.begin(), descriptors.end(),
                             [&](const fx::EffectParameterDescriptor& d) { return d.parameter == key.parameter; });
            if (descriptor == descriptors.end()) return refuse("control references an unsupported effect parameter");
            // A node that stores no value for the parameter shows the descriptor's default.
            const double value = node->parameter_value(key.parameter).value_or(descriptor->default_value);
            return LiveBinding(output_effect_slot_title(key.node, descriptor->label),
                               BindingLaw::output_effect(*descriptor), value, target, slot, kNarrow, kNarrow);
        }
        case HostTargetKind::Parameter: {
            const ParameterKey key = target.parameter_key();
            const synth::NodeSpec* node = found.node;
            if (node == nullptr) return refuse("control references a missing node");
            const synth::ParameterDescriptor* descriptor =
                synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), key.parameter);
            if (descriptor == nullptr) return refuse("control references an unsupported parameter");
            const MapPrecision storage = node->parameters.precision();
            // Storage precision decides both the law and the width of later value records, so it
            // has to agree with the precision the patch declares for its targets.
            if (storage != precision_of(patch.target_precision)) {
                return refuse("module parameter storage does not match physical-target law");
            }
            // The default is wrapped in the storage precision, so resolve gets the same kind of
            // value whether or not one was stored.
            const synth::MappingValue fallback = storage == MapPrecision::Binary64
                                                     ? synth::MappingValue::binary64(descriptor->default_value)
                                                     : synth::MappingValue::binary32(descriptor->default_value);
            const synth::MappingValue stored = node->parameters.get(key.parameter).value_or(fallback);
            // Resolved at the fixed kHostRateBound, which BindingLaw uses too, so the value does
            // not depend on a session's sample rate.
            const double value = descriptor->resolve(stored, kHostRateBound).widened();
            return LiveBinding(parameter_slot_title(key), BindingLaw::module_parameter(*descriptor, storage), value,
                               target, slot, storage, kNarrow);
        }
    }
    return refuse("control references a missing node");
}

namespace {

// Positions of `items` by identity, equal identities in their document order,
// so that a halving search finds the first as a linear scan would.
template <class Item, class Id>
std::vector<std::uint32_t> by_identity(const std::vector<Item>& items, Id id) {
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return id(items[a]) < id(items[b]); });
    return order;
}

// order must come from by_identity over the same items and the same id function. Items with ids 7,
// 3, 7 have the order 1, 0, 2; a search for 7 lands on item 0, the first in the document, and a
// search for 5 lands there as well but fails the equality test and gives null.
template <class Item, class Id, class Key>
const Item* first_with(const std::vector<Item>& items, const std::vector<std::uint32_t>& order, Id id, Key key) {
    const auto at = std::lower_bound(order.begin(), order.end(), key,
                                     [&](std::uint32_t i, const Key& k) { return id(items[i]) < k; });
    return at != order.end() && id(items[*at]) == key ? &items[*at] : nullptr;
}

// Used for both sorting and searching, so the two agree on what is compared.
constexpr auto kNodeId = [](const synth::NodeSpec& n) { return n.id; };
constexpr auto kMacroId = [](const synth::MacroSpec& m) { return m.id; };
constexpr auto kEffectNodeId = [](const fx::EffectNodeSpec& n) { return n.id; };

}  // namespace

// Keeps the addresses of both arguments and positions into their lists. State and effects must
// outlive the resolver, and their nodes and macros must not be added, removed or reordered
// meanwhile.
TargetResolver::TargetResolver(const State& state, const fx::EffectDocument& effects)
    : state_(&state),
      effects_(&effects),
      nodes_(by_identity(state.patch.nodes, kNodeId)),
      macros_(by_identity(state.patch.macros, kMacroId)),
      effect_nodes_(by_identity(effects.nodes, kEffectNodeId)) {}

// Gives the same result as LiveBinding::make with a halving search in place of a scan, which pays
// off when many slots are resolved against one state.
Result<LiveBinding, std::string> TargetResolver::make(std::uint16_t slot, const HostTarget& target) const {
    LiveBinding::Found found;
    switch (target.kind()) {
        case HostTargetKind::Macro:
            found.macro = first_with(state_->patch.macros, macros_, kMacroId, target.macro_id());
            break;
        case HostTargetKind::OutputEffect:
            found.effect_node = first_with(effects_->nodes, effect_nodes_, kEffectNodeId, target.effect_key().node);
            break;
        case HostTargetKind::Parameter:
            found.node = first_with(state_->patch.nodes, nodes_, kNodeId, target.parameter_key().node);
            break;
        case HostTargetKind::Global: break;
    }
    return LiveBinding::made(state_->patch, slot, target, found);
}

// Takes a plain value and passes it on without a range check. A target of another kind gives
// nullopt, so a caller can try this and macro_value_record in turn.
std::optional<synth::ControlUpdate> LiveBinding::parameter_value_record(double value) const noexcept {
    if (target_.kind() != HostTargetKind::Parameter) return std::nullopt;
    const ParameterKey key = target_.parameter_key();
    const synth::NodeParameterKey engine_key{key.node.value, key.parameter};
    if (target_precision_ == MapPrecision::Binary64) return synth::modular_update::Parameter64{engine_key, value};
    return synth::modular_update::Parameter{engine_key, static_cast<float>(value)};
}

// The width follows the mapping precision here, not the target precision as for a parameter.
std::optional<synth::ControlUpdate> LiveBinding::macro_value_record(double value) const noexcept {
    if (target_.kind() != HostTargetKind::Macro) return std::nullopt;
    if (mapping_precision_ == MapPrecision::Binary64) return synth::modular_update::Macro64{target_.macro_id(), value};
    return synth::modular_update::Macro{target_.macro_id(), static_cast<float>(value)};
}

// Carries both widths together with the precision that says which one applies, and builds no
// engine update.
std::optional<LiveBinding::MacroValue> LiveBinding::macro_value(double value) const noexcept {
    if (target_.kind() != HostTargetKind::Macro) return std::nullopt;
    return MacroValue{mapping_precision_, static_cast<float>(value), value};
}

// The order of the checks matters: the loop indexes the bindings without a bounds test, relying on
// the size test before it. A refusal returns no bank at all, not a partly filled one.
Result<LiveBank, std::string> LiveBank::from_state(const State& state, const fx::EffectDocument& effects) {
    if (auto refused = host_patch_precision_refusal(state.patch)) return refuse(*refused);
    if (!effects.validate()) return refuse("invalid output effects");
    if (state.bindings.size() != kControlSlotCount) return refuse("state must contain exactly 1024 control bindings");
    LiveBank bank;
    bank.slots_.reserve(kControlSlotCount);
    // A target may be bound to one slot only. Empty slots are not entered here, so there can be
    // many of them.
    std::set<HostTarget> seen;
    const TargetResolver resolver(state, effects);
    for (std::uint16_t slot = 0; slot < kControlSlotCount; ++slot) {
        const std::optional<HostTarget>& target = state.bindings[slot];
        if (!target) {
            // An empty slot still takes its place, which keeps positions in slots_ equal to slot
            // numbers.
            bank.slots_.emplace_back();
            continue;
        }
        if (!seen.insert(*target).second) return refuse("duplicate control target");
        ORRIN_ASSIGN_OR_RETURN(LiveBinding binding, resolver.make(slot, *target));
        bank.slots_.emplace_back(std::move(binding));
    }
    return bank;
}

// Null stands for both an empty slot and a number past the end. The pointer leads into the bank
// and is good only while the bank keeps its slots.
const LiveBinding* LiveBank::binding(std::uint32_t slot) const noexcept {
    if (slot >= slots_.size() || !slots_[slot]) return nullptr;
    return &*slots_[slot];
}

}  // namespace orrin::synth_host
