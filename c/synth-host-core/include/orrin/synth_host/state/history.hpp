// Operations on the host state's allocation history and the checks of its
// retired, dormant and absent lists. Separate from the sound-design session's
// own allocation history: this one is the host document's record.
#pragma once

#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/retired_binding.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

// No present watermark is 0; macros sorted, unique, at most 8, each at most 7;
// a present `maximum_macro` is at least 8.
Status<HostStateError> validate(const AllocationHistory& history);

// 0..=7 into `macros` at its sorted place, 8 and above raise `maximum_macro`.
void note_macro(AllocationHistory& history, std::uint32_t identity);

// Validates both, then raises `history` to `other` (larger watermarks, the
// union of macros). True when anything changed; unchanged on an error.
Result<bool, HostStateError> absorb(AllocationHistory& history, const AllocationHistory& other);

// The history a state implies by its patch, effects and the targets of its
// bindings and lists alone (identity 0 never counted as a watermark).
AllocationHistory infer_allocation_history(const State& state);

// Bindings compare by law: version 9 or 10, a binary64 target or mapping
// precision, or a binary64 law among the retired and dormant entries.
bool binary64_laws_in_use(const State& state);

// As State::check_retired_bindings, with the bindings already resolved.
Status<HostStateError> check_retired_bindings(const State& state, const fx::EffectDocument& effects,
                                              const LiveBank& bank);

// The value check of one retired or dormant entry: the law fits the target,
// its bounds are sound, and the physical value lies in the saved domain.
Status<HostStateError> check_retired_value(const NormalizationLaw& law, const HostTarget& target, double physical);

}  // namespace orrin::synth_host
