// The full validation of a host state document and what is derived from a
// validated one: its prepared form (checked, compiled, bindings resolved), the
// output-effects setup, which targets of a sound the document exposes and the
// slot counts. Every entry starts from the document's own checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

using synth::compile::CompiledPatchHandle;

// A document that passed validate_host_state, its 1024 resolved slots and the
// shared compiled program of its patch.
struct PreparedState {
    State state;
    LiveBank bindings;
    CompiledPatchHandle program;
};

// One bindable target of a sound and the slots it holds in a document: the
// slot that drives it, and the slot it owns (its bound slot, else a dormant
// entry's, else a retired entry's).
struct BindingExposure {
    HostTarget target;
    std::string title;
    std::optional<std::uint16_t> bound_slot;
    std::optional<std::uint16_t> reserved_slot;
    friend bool operator==(const BindingExposure&, const BindingExposure&) = default;
};

struct SlotCounts {
    std::uint32_t bound = 0;
    std::uint32_t retired = 0;
    std::uint32_t dormant = 0;
    std::uint32_t available = 0;  // never used
    friend constexpr bool operator==(const SlotCounts&, const SlotCounts&) = default;
};

// Decode, then validate.
Result<State, HostStateError> parse_host_state(std::string_view bytes);

// The document's checks, the binding resolution with the retired-list and
// history checks, then the encoded size.
Status<HostStateError> validate_host_state(const State& state);
// The same, giving the resolved bindings.
Result<LiveBank, HostStateError> resolved_host_state(const State& state);

// Validated, then written.
Result<std::string, HostStateError> write_checked_json(const State& state);

// `prepared_sources` and `budget` are handed to the patch compiler as given.
Result<PreparedState, HostStateError> prepare_host_state(State state,
                                                         const synth::compile::CompiledPatch* prepared_sources,
                                                         const dsp::SynthesisBudget* budget);

// The effective history of a document that checks, compiles and resolves.
Result<AllocationHistory, HostStateError> verified_allocation_history(const State& state);

// No bus for absent output effects or the pass-through document.
std::vector<fx::EffectBusSpec> host_state_effect_setup(const State& state);

// One entry per bindable target of the document's own sound, in target order.
Result<std::vector<BindingExposure>, HostStateError> host_state_exposure(const State& state);
// The same for another sound against this document's bindings and lists.
Result<std::vector<BindingExposure>, HostStateError> host_state_exposure_for(const State& state,
                                                                             const synth::Patch& patch,
                                                                             const fx::EffectDocument& effects);

Result<SlotCounts, HostStateError> host_state_slot_counts(const State& state);

}  // namespace orrin::synth_host
