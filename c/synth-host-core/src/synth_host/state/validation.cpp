/*
 * Checks a host state in stages and derives from it the slot bank, the compiled program, the slots
 * that sound targets hold, or slot counts. Each path that resolves bindings runs check_host_state
 * first and resolve_and_check after it, so a bank is built just from a state that passed the basic
 * checks. The first failure ends the work and travels back as a HostStateError. No state is kept
 * between calls.
 */
#include "orrin/synth_host/state/validation.hpp"

#include <map>
#include <utility>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/history.hpp"

namespace orrin::synth_host {
namespace {

using synth::PrecisionLaw;

// The binding resolution, then the retired lists and the stored history.
Result<LiveBank, HostStateError> resolve_and_check(const State& state) {
    // One effects document serves both the bank and the retired-binding check, so both judge
    // targets against the same effects.
    const fx::EffectDocument effects = output_effects_of(state);
    auto bank = LiveBank::from_state(state, effects);
    if (!bank) return refuse_host_state(bank.error());
    ORRIN_TRY(check_retired_bindings(state, effects, *bank));
    ORRIN_TRY(state.check_allocation_history());
    return std::move(*bank);
}

// A compile failure keeps just its message text and becomes a Patch error, which tells it apart
// from binding errors.
Result<CompiledPatchHandle, HostStateError> compile(const synth::Patch& patch,
                                                    const synth::compile::CompiledPatch* prepared_sources,
                                                    const dsp::SynthesisBudget* budget) {
    auto program = synth::compile::compile_patch(patch, prepared_sources, budget);
    if (!program) return fail(HostStateError::of(HostStateError::Kind::Patch, program.error().message()));
    return std::move(*program);
}

// First match in list order; the equal range of a multimap keeps it.
template <class Map, class Law>
std::optional<std::uint16_t> first_reserving(const Map& map, const HostTarget& target, bool precise, const Law& law) {
    const auto [first, last] = map.equal_range(target);
    for (auto it = first; it != last; ++it) {
        // Without precise the first entry for the target wins whatever its law. With it, an entry
        // under another law is passed over and a later one can still win.
        if (!precise || it->second.second.matches(law)) return it->second.first;
    }
    return std::nullopt;
}

// The bindings and both reservation lists come from d, while the listed targets and their laws
// come from sound and effects. The two states are the same object when a state is asked about
// itself.
Result<std::vector<BindingExposure>, HostStateError> exposure(const State& d, const State& sound,
                                                              const fx::EffectDocument& effects) {
    ORRIN_TRY(check_host_state(d));
    ORRIN_ASSIGN_OR_RETURN(const LiveBank bank, resolve_and_check(d));
    // Decides whether a slot must also agree on the normalization law. A state that needs version
    // 8, with neither precision Binary64, is matched by target alone; version 9 or either Binary64
    // setting demands the law too.
    const bool precise = required_state_version(d) >= 9 || sound.patch.target_precision == PrecisionLaw::Binary64 ||
                         sound.patch.mapping_precision == PrecisionLaw::Binary64;
    // These effects may differ from the state's own, which resolve_and_check used, so they need
    // their own check before targets are built from them.
    if (!effects.validate()) return refuse_host_state("invalid output effects");

    // Targets are unique in a resolved bank; the lists keep their order per target.
    std::map<HostTarget, std::pair<std::uint16_t, NormalizationLaw>> bound;
    for (const auto& binding : bank.iter()) {
        if (binding)
            bound.emplace(binding->target(), std::pair(binding->slot(), NormalizationLaw::of_binding(binding->law())));
    }
    using Reserving = std::multimap<HostTarget, std::pair<std::uint16_t, NormalizationLaw>>;
    Reserving dormant, retired;
    for (const RetiredBinding& b : d.dormant_bindings) dormant.emplace(b.target, std::pair(b.slot, b.normalization));
    for (const RetiredBinding& b : d.retired_bindings) retired.emplace(b.target, std::pair(b.slot, b.normalization));

    std::vector<BindingExposure> out;
    const TargetResolver resolver(sound, effects);
    for (const HostTarget& target : LiveCatalog::targets(sound.patch, effects)) {
        // The slot argument 0 is not reported: the slots in the entry come from the maps above.
        auto live = resolver.make(0, target);
        if (!live) return refuse_host_state(live.error());
        const NormalizationLaw law = NormalizationLaw::of_binding(live->law());
        BindingExposure entry{target, live->title(), std::nullopt, std::nullopt};
        // The order is bound, dormant, retired. A target bound at slot 5 reports 5 in both fields;
        // one that is dormant at 5 reports it as reserved only. A bound target whose law fails the
        // precise match falls through to the lists, and its bound_slot stays empty.
        if (const auto it = bound.find(target); it != bound.end() && (!precise || it->second.second.matches(law))) {
            entry.bound_slot = entry.reserved_slot = it->second.first;
        } else if (auto slot = first_reserving(dormant, target, precise, law)) {
            entry.reserved_slot = slot;
        } else {
            entry.reserved_slot = first_reserving(retired, target, precise, law);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

Result<LiveBank, HostStateError> resolved_host_state(const State& state) {
    ORRIN_TRY(check_host_state(state));
    ORRIN_ASSIGN_OR_RETURN(LiveBank bank, resolve_and_check(state));
    // The size check comes last, so a binding or history error is reported ahead of it.
    ORRIN_TRY(state.check_encoded_size());
    return bank;
}

Status<HostStateError> validate_host_state(const State& state) {
    ORRIN_TRY(resolved_host_state(state));
    return {};
}

Result<State, HostStateError> parse_host_state(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(State state, decode_host_state(bytes));
    ORRIN_TRY(validate_host_state(state));
    return state;
}

Result<std::string, HostStateError> write_checked_json(const State& state) {
    // Validation comes before writing, so a refused state yields an error and no text.
    ORRIN_TRY(validate_host_state(state));
    return state.write_json();
}

Result<PreparedState, HostStateError> prepare_host_state(State state,
                                                         const synth::compile::CompiledPatch* prepared_sources,
                                                         const dsp::SynthesisBudget* budget) {
    ORRIN_TRY(check_host_state(state));
    // Compiling comes before the bindings are resolved, so a patch error is reported ahead of a
    // binding error.
    ORRIN_ASSIGN_OR_RETURN(CompiledPatchHandle program, compile(state.patch, prepared_sources, budget));
    ORRIN_ASSIGN_OR_RETURN(LiveBank bank, resolved_host_state(state));
    // The state is moved only now because both the program and the bank were built from it.
    return PreparedState{std::move(state), std::move(bank), std::move(program)};
}

// The program and the bank are built just to prove that they can be, then dropped. The encoded
// size is not checked on this path.
Result<AllocationHistory, HostStateError> verified_allocation_history(const State& state) {
    ORRIN_TRY(check_host_state(state));
    ORRIN_TRY(compile(state.patch, nullptr, nullptr));
    ORRIN_TRY(resolve_and_check(state));
    return state.allocation_history();
}

std::vector<fx::EffectBusSpec> host_state_effect_setup(const State& state) {
    // Absent or invalid effects give an empty setup, not an error.
    if (!state.output_effects || !state.output_effects->validate()) return {};
    return fx::single_bus_setup(*state.output_effects);
}

Result<std::vector<BindingExposure>, HostStateError> host_state_exposure(const State& state) {
    return exposure(state, state, output_effects_of(state));
}

Result<std::vector<BindingExposure>, HostStateError> host_state_exposure_for(const State& state,
                                                                             const synth::Patch& patch,
                                                                             const fx::EffectDocument& effects) {
    // Carries just the patch; its other fields keep their defaults and the effects travel
    // separately.
    State sound;
    sound.patch = patch;
    return exposure(state, sound, effects);
}

Result<SlotCounts, HostStateError> host_state_slot_counts(const State& state) {
    ORRIN_TRY(check_host_state(state));
    ORRIN_ASSIGN_OR_RETURN(const LiveBank bank, resolve_and_check(state));
    SlotCounts counts;
    for (const auto& binding : bank.iter()) counts.bound += binding.has_value() ? 1u : 0u;
    counts.retired = static_cast<std::uint32_t>(state.retired_bindings.size());
    counts.dormant = static_cast<std::uint32_t>(state.dormant_bindings.size());
    // With 3 bound, 2 retired and 1 dormant, kControlSlotCount less 6 slots are available.
    counts.available = kControlSlotCount - counts.retired - counts.dormant - counts.bound;
    return counts;
}

}  // namespace orrin::synth_host
