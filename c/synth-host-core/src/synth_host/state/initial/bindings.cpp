/*
 * Chooses which targets a host state starts with and builds that first state from a compiled
 * patch. The catalog of the patch is filtered into a selection, the selection fills the slots from
 * the front, and a temporary bank supplies the normalized value for each filled slot. The finished
 * state is then resolved again, and the result carries state, bank and patch together.
 */
#include "orrin/synth_host/state/initial/bindings.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::synth_host {
// The catalog must be sorted, since membership is found by binary search. Without a list the whole
// catalog is taken, up to and including full capacity.
Result<InitialSelection, HostStateError> initial_binding_selection(std::span<const HostTarget> catalog,
                                                                   const BindingSelection& selection) {
    if (!selection.has_list()) {
        if (catalog.size() > kControlSlotCount) {
            return refuse_host_state("patch exceeds 1024 host controls; explicit subset bindings required");
        }
        return InitialSelection{std::vector<HostTarget>(catalog.begin(), catalog.end()), NewTargetPolicy::Automatic};
    }
    const std::vector<HostTarget>& list = selection.targets();
    if (list.size() > kControlSlotCount) return refuse_host_state("explicit host binding selection exceeds capacity");
    // Sorting a copy puts duplicates side by side and also gives the final order, so the caller's
    // order does not affect slot numbers.
    std::vector<HostTarget> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return refuse_host_state("duplicate explicit host binding target");
    }
    for (const HostTarget& target : list) {
        if (!target.is_bindable()) return refuse_host_state(message(TargetError::ColdGlobal));
        if (!std::binary_search(catalog.begin(), catalog.end(), target)) {
            return refuse_host_state("explicit host binding target is unavailable");
        }
    }
    InitialSelection out;
    out.targets = std::move(sorted);  // the catalog's order is target order
    out.policy =
        selection.kind() == BindingSelection::Kind::ReplaceWithPolicy ? selection.policy() : NewTargetPolicy::Automatic;
    return out;
}

// Manual policy becomes an explicit list with nothing in it, which selects no targets.
BindingSelection new_target_selection(const State& state) {
    if (state.new_target_policy == NewTargetPolicy::Manual) return BindingSelection::explicit_targets({});
    return BindingSelection::automatic_new_targets();
}

Result<PreparedState, HostStateError> initial_host_state(CompiledPatchHandle sound) {
    const fx::EffectDocument effects = fx::EffectDocument::pass_through();
    if (!effects.validate()) return refuse_host_state("invalid output effects");
    State state;
    state.patch = sound->document;
    const std::vector<HostTarget> catalog = LiveCatalog::targets(state.patch, effects);
    ORRIN_ASSIGN_OR_RETURN(InitialSelection selection,
                           initial_binding_selection(catalog, BindingSelection::automatic_new_targets()));
    state.new_target_policy = selection.policy;
    // All slots exist from the start. Slots past the selection stay unbound with normalized bits
    // of zero, and the copy fits because the selection never exceeds the capacity.
    state.bindings.resize(kControlSlotCount);
    state.normalized_bits.assign(kControlSlotCount, 0);
    std::copy(selection.targets.begin(), selection.targets.end(), state.bindings.begin());
    auto bank = LiveBank::from_state(state, effects);
    if (!bank) return refuse_host_state(bank.error());
    // Each normalized value comes from the binding's own mapping of its current plain value, so
    // the bank has to exist before these bits can be filled in.
    for (const auto& binding : bank->iter()) {
        if (!binding) continue;
        state.normalized_bits[binding->slot()] =
            orrin::bit_cast<std::uint64_t>(binding->normalized_of_plain(binding->current_value()));
    }
    state.version = required_state_version(state);
    // The first bank was built while the normalized bits were still zero, so the one handed out is
    // resolved from the completed state.
    ORRIN_ASSIGN_OR_RETURN(LiveBank resolved, resolved_host_state(state));
    return PreparedState{std::move(state), std::move(resolved), std::move(sound)};
}

}  // namespace orrin::synth_host
