/*
 * Builds the prepared state that follows when a new sound, new output effects and a binding
 * selection replace the current ones. It compares the old and new target catalogs and moves
 * targets between active slots, retired records and dormant records, then hands unused slots to
 * newly exposed targets. The stages depend on their order: slot recovery reads the records written
 * by the retire stage, and slot allocation reads what recovery left over. The current state is
 * only read, so a refusal at any stage leaves it as it was.
 */
#include "orrin/synth_host/state/replacement.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <iterator>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/history.hpp"

namespace orrin::synth_host {
namespace {

using synth::PrecisionLaw;

// Sorted and unique, searched by halving.
class TargetSet {
public:
    TargetSet() = default;
    // Equal targets collapse to one entry, so items() can be shorter than the list passed in. The
    // selection stage relies on this to detect duplicates.
    explicit TargetSet(std::vector<HostTarget> targets) : sorted_(std::move(targets)) {
        std::sort(sorted_.begin(), sorted_.end());
        sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    }
    bool contains(const HostTarget& target) const { return std::binary_search(sorted_.begin(), sorted_.end(), target); }
    // The position of `target`, or none.
    std::optional<std::size_t> find(const HostTarget& target) const {
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), target);
        // lower_bound gives the first entry not less than `target`, which can be the end or a
        // different target, so both are ruled out before the position is used.
        if (at == sorted_.end() || *at != target) return std::nullopt;
        return static_cast<std::size_t>(at - sorted_.begin());
    }
    const std::vector<HostTarget>& items() const noexcept { return sorted_; }

private:
    std::vector<HostTarget> sorted_;
};

// Snapshot of a binding as it leaves its slot: plain value as raw bits, normalized bits, and the
// law that relates them. The normalized value stage compares these bits exactly if the slot is
// ever given back.
RetiredBinding reserved_record(const LiveBinding& binding, const NormalizationLaw& law, std::uint64_t normalized) {
    return {binding.slot(), binding.target(), orrin::bit_cast<std::uint64_t>(binding.current_value()), normalized, law};
}

}  // namespace

// `sound` must be non-null, since it is dereferenced without a test; it moves into the result at
// the end. The current bindings and normalized bits are indexed by slot, so both need an entry for
// each control slot.
Result<PreparedState, HostStateError> ReplacementDocument::build(const PreparedState& current_prepared,
                                                                 CompiledPatchHandle sound,
                                                                 const fx::EffectDocument& effects,
                                                                 const BindingSelection& selection) {
    const State& current = current_prepared.state;
    const LiveBank& current_bank = current_prepared.bindings;

    // 1. History, 2. effects.
    AllocationHistory history = current.allocation_history();
    if (!effects.validate()) return refuse_host_state("invalid output effects");

    // 3. Catalogs.
    const TargetSet old_catalog(LiveCatalog::targets(current.patch, output_effects_of(current)));
    const TargetSet new_catalog(LiveCatalog::targets(sound->document, effects));

    // The next state starts as a copy of the current one with the new sound.
    State next;
    next.version = current.version;
    next.patch = sound->document;
    next.bindings = current.bindings;
    next.normalized_bits = current.normalized_bits;
    next.channels = current.channels;
    next.pedals = current.pedals;
    // Pass-through effects are left as an empty optional, which the JSON writer then omits.
    if (effects != fx::EffectDocument::pass_through()) next.output_effects = effects;
    next.retired_bindings = current.retired_bindings;
    next.dormant_bindings = current.dormant_bindings;
    next.allocations = current.allocations;
    next.new_target_policy =
        selection.kind() == BindingSelection::Kind::ReplaceWithPolicy ? selection.policy() : current.new_target_policy;

    // 4. The new law of every target of the new catalog, by catalog position.
    std::vector<NormalizationLaw> new_laws;
    new_laws.reserve(new_catalog.items().size());
    // Resolves against `next`, which already holds the new patch, so the laws read below belong to
    // the new sound and not to the current one.
    const TargetResolver resolver(next, effects);
    for (const HostTarget& target : new_catalog.items()) {
        // Slot 0 is only an argument here. The binding is dropped once its law has been read, and
        // nothing is placed in that slot.
        auto live = resolver.make(0, target);
        if (!live) return refuse_host_state(live.error());
        new_laws.push_back(NormalizationLaw::of_binding(live->law()));
    }
    // Null means the new sound lacks the target. The pointers stay valid because new_laws does not
    // grow after the loop above.
    const auto new_law = [&](const HostTarget& t) -> const NormalizationLaw* {
        const auto at = new_catalog.find(t);
        return at ? &new_laws[*at] : nullptr;
    };

    // 5. Selection.
    TargetSet named;
    if (selection.has_list()) {
        const std::vector<HostTarget>& list = selection.targets();
        if (list.size() > kControlSlotCount)
            return refuse_host_state("explicit host binding selection exceeds capacity");
        named = TargetSet(list);
        // A list of three targets with one repeated gives a set of two, and the size difference
        // refuses it.
        if (named.items().size() != list.size()) return refuse_host_state("duplicate explicit host binding target");
        for (const HostTarget& t : list) {
            if (!new_catalog.contains(t)) return refuse_host_state("explicit host binding target is unavailable");
        }
    }

    // 6. Bound or dormant before any change.
    std::vector<HostTarget> held;
    for (const auto& t : current.bindings) {
        if (t) held.push_back(*t);
    }
    for (const RetiredBinding& b : current.dormant_bindings) held.push_back(b.target);
    const TargetSet bound_or_dormant(std::move(held));

    // 7. Absent omissions.
    std::vector<HostTarget> extended = current.absent_omissions;
    for (const HostTarget& t : old_catalog.items()) {
        // A target that was available without a slot or dormant record, and now disappears, is
        // remembered as omitted. When it later returns, a selection without a list does not expose
        // it by itself.
        if (!new_catalog.contains(t) && !bound_or_dormant.contains(t)) extended.push_back(t);
    }
    const TargetSet omissions(std::move(extended));
    std::vector<HostTarget> reappearing_list;
    for (const HostTarget& t : omissions.items()) {
        // A returning target leaves the stored list and is remembered only for the rest of this
        // build.
        if (new_catalog.contains(t)) {
            reappearing_list.push_back(t);
        } else {
            next.absent_omissions.push_back(t);
        }
    }
    const TargetSet reappearing(std::move(reappearing_list));

    // 9. Law sensitivity.
    const bool precise = binary64_laws_in_use(current) || next.patch.target_precision == PrecisionLaw::Binary64 ||
                         next.patch.mapping_precision == PrecisionLaw::Binary64;

    // 10. Retire and hide.
    std::vector<HostTarget> law_changed_list;
    for (const auto& binding : current_bank.iter()) {
        if (!binding) continue;
        const HostTarget& t = binding->target();
        const NormalizationLaw law = NormalizationLaw::of_binding(binding->law());
        // Taken before the slot is cleared, with the normalized bits of the current state.
        const RetiredBinding record = reserved_record(*binding, law, current.normalized_bits[binding->slot()]);
        const NormalizationLaw* now = new_law(t);
        if (now == nullptr) {
            next.bindings[binding->slot()].reset();
            next.retired_bindings.push_back(record);
            continue;
        }
        const bool law_changed = precise && !now->matches(law);
        if (law_changed) law_changed_list.push_back(t);
        // Hiding wins over a law change: an unnamed target goes dormant with its old law in the
        // record, and under precise laws that record cannot return while the laws differ.
        if (selection.replace_mode() && !named.contains(t)) {
            next.bindings[binding->slot()].reset();
            next.dormant_bindings.push_back(record);
        } else if (law_changed) {
            // The old slot stays reserved by the retired record, while the target itself can be
            // exposed again on a fresh slot through law_changed.
            next.bindings[binding->slot()].reset();
            next.retired_bindings.push_back(record);
        }
    }
    const TargetSet law_changed(std::move(law_changed_list));

    // 11, 12. Slots given back, with their saved records for the values.
    std::vector<std::optional<RetiredBinding>> given_back(kControlSlotCount);
    const auto returns_with_equal_law = [&](const RetiredBinding& b) {
        const NormalizationLaw* now = new_law(b.target);
        return now != nullptr && (!precise || now->matches(b.normalization));
    };
    // Writes the slot without testing that it is free. That rests on the allocation stage, which
    // hands out no slot that a retired or dormant record still names.
    const auto give_back = [&](const RetiredBinding& b) {
        next.bindings[b.slot] = b.target;
        given_back[b.slot] = b;
    };
    std::vector<RetiredBinding> dormant;
    for (const RetiredBinding& b : next.dormant_bindings) {
        // A dormant record returns only when a list names its target. Records hidden just above
        // are unnamed, so they stay dormant in this pass.
        if (returns_with_equal_law(b) && selection.has_list() && named.contains(b.target)) {
            give_back(b);
        } else {
            dormant.push_back(b);
        }
    }
    std::vector<RetiredBinding> retired;
    for (const RetiredBinding& b : next.retired_bindings) {
        // Stays retired while the target is missing or its law differs. Otherwise a target retired
        // from slot 5 gets slot 5 again, unless a replacing selection leaves it out and turns the
        // record dormant.
        if (!returns_with_equal_law(b)) {
            retired.push_back(b);
        } else if (selection.replace_mode() && !named.contains(b.target)) {
            dormant.push_back(b);
        } else {
            give_back(b);
        }
    }

    // 13.
    const auto by_slot = [](const RetiredBinding& a, const RetiredBinding& b) { return a.slot < b.slot; };
    std::stable_sort(retired.begin(), retired.end(), by_slot);
    std::stable_sort(dormant.begin(), dormant.end(), by_slot);
    next.retired_bindings = std::move(retired);
    next.dormant_bindings = std::move(dormant);

    // 14. New targets, in catalog order.
    std::vector<HostTarget> now_bound;
    for (const auto& t : next.bindings) {
        if (t) now_bound.push_back(*t);
    }
    const TargetSet bound(std::move(now_bound));
    std::vector<HostTarget> blocking;
    for (const RetiredBinding& b : next.dormant_bindings) {
        // Only a dormant record that could return as it is blocks its target. One whose law no
        // longer matches does not, so that target may take a fresh slot.
        if (returns_with_equal_law(b)) blocking.push_back(b.target);
    }
    const TargetSet held_dormant(std::move(blocking));
    std::vector<HostTarget> exposed;
    for (const HostTarget& t : new_catalog.items()) {
        if (bound.contains(t) || held_dormant.contains(t)) continue;
        // A list exposes just its named targets. Without one, an old catalog {A, B} and a new {B,
        // C} expose C, while an unbound B stays unbound unless its law changed; C is held back too
        // if it is a reappearing omission.
        const bool wanted = selection.has_list()
                                ? named.contains(t)
                                : (!old_catalog.contains(t) || law_changed.contains(t)) && !reappearing.contains(t);
        if (wanted) exposed.push_back(t);
    }

    // 15. The lowest never-used slots.
    std::bitset<kControlSlotCount> reserved;
    for (const RetiredBinding& b : next.retired_bindings) reserved[b.slot] = true;
    for (const RetiredBinding& b : next.dormant_bindings) reserved[b.slot] = true;
    std::vector<std::uint16_t> never_used;
    // Walks upwards, so with slots 0 and 2 bound and slot 1 named by a record, the first new
    // target takes slot 3.
    for (std::uint16_t slot = 0; slot < kControlSlotCount; ++slot) {
        if (!next.bindings[slot] && !reserved[slot]) never_used.push_back(slot);
    }
    // All or nothing: one target too many refuses the whole replacement instead of binding part of
    // the list.
    if (exposed.size() > never_used.size())
        return refuse_host_state("new host controls exceed the remaining never-used slots");
    for (std::size_t i = 0; i < exposed.size(); ++i) next.bindings[never_used[i]] = exposed[i];

    // 16. Normalized values.
    auto bank = LiveBank::from_state(next, effects);
    if (!bank) return refuse_host_state(bank.error());
    for (const auto& binding : bank->iter()) {
        if (!binding) continue;
        const std::uint16_t slot = binding->slot();
        const NormalizationLaw law = NormalizationLaw::of_binding(binding->law());
        const std::uint64_t plain_bits = orrin::bit_cast<std::uint64_t>(binding->current_value());
        std::optional<std::uint64_t> kept;
        if (given_back[slot]) {
            const RetiredBinding& saved = *given_back[slot];
            // Stored bits are reused only if both the plain value and the law are unchanged.
            // Recomputing them from the plain value could round to slightly different bits.
            if (plain_bits == saved.last_active_physical_bits && law.matches(saved.normalization)) {
                kept = saved.last_active_normalized_bits;
            }
        } else if (const LiveBinding* before = current_bank.binding(slot);
                   before != nullptr && before->target() == binding->target()) {
            if (plain_bits == orrin::bit_cast<std::uint64_t>(before->current_value()) &&
                law.matches(NormalizationLaw::of_binding(before->law()))) {
                kept = current.normalized_bits[slot];
            }
        }
        next.normalized_bits[slot] =
            kept.value_or(orrin::bit_cast<std::uint64_t>(binding->normalized_of_plain(binding->current_value())));
    }

    // 17. History.
    ORRIN_TRY(absorb(history, infer_allocation_history(next)));
    next.store_allocation_history(history);

    // 18.
    ORRIN_ASSIGN_OR_RETURN(LiveBank resolved, resolved_host_state(next));
    return PreparedState{std::move(next), std::move(resolved), std::move(sound)};
}

}  // namespace orrin::synth_host
