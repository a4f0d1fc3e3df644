// Mapping edits: an edited sound whose compiled program keeps the running
// one's topology (only parameter and macro values, hot global controls and
// output-effect parameter values differ) reaches the running session without
// a new one. The control side prepares a MappingHandoff and publishes it; the
// audio thread applies it to the running session at its next block start.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/runtime/owner/mirror.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

inline constexpr std::string_view kMappingTopologyChanged = "mapping edits cannot change output-effect topology";
inline constexpr std::string_view kInvalidMappingEffectParameter = "invalid mapping effect parameter";
inline constexpr std::string_view kStaleSessionRevision = "stale or foreign session revision";
inline constexpr std::string_view kMappingEditPending =
    "the previous audio edit is pending; refresh and retry this mapping edit";
inline constexpr std::string_view kMappingSetupChanged = "mapping edits cannot change processing setup";
inline constexpr std::string_view kMappingSourceChanged = "mapping source program changed; refresh the editor";
inline constexpr std::string_view kMappingBindingsChanged = "mapping edits must preserve all host binding identities";
inline constexpr std::string_view kMappingLayoutChanged = "mapping edit changes the live control layout";
inline constexpr std::string_view kMappingTrackUnavailable = "mapping track is unavailable";
inline constexpr std::string_view kMappingGenerationExhausted = "mapping generation exhausted";

// Same schema version, output node and node count; node by node the same id,
// kind (with its own setting: a NaN echo capacity never matches) and inputs
// (source and gain bits). Then, per node and per parameter of its kind in
// descriptor order, the stored value or the default: each changed value,
// validated at `sample_rate`, gives one command on the master bus.
Result<std::vector<synth::command::EffectParameter>, HostStateError> output_effect_deltas(
    const fx::EffectDocument& current, const fx::EffectDocument& candidate, float sample_rate);

// Same vacancies and bound slots, the same host-bound flags, and binding by
// binding the same target, precisions, law kind, the very same module
// descriptor or global law (by identity) and the same output-effect key.
bool same_control_layout(const LiveBank& a, const LiveBank& b, const LiveCatalog& ca, const LiveCatalog& cb) noexcept;

// An edited sound from the editor.
struct MappingEditRequest {
    CompiledPatchHandle sound;
    fx::EffectDocument effects;
    AllocationHistory allocations;
    BindingSelection selection = BindingSelection::automatic_new_targets();
};

// One explicit value change of a parameter or a macro, in its plain value.
struct MappingDelta {
    HostTarget target;
    double plain = 0.0;
};

// Travels through the owner's hand-over mailbox; whatever it carries in is
// swapped with the running session's, so the old values come back with it
// and are freed on the control side.
struct MappingHandoff {
    SessionRevision prepared_against;
    HostProcessingSetup setup;
    SessionRevision next;
    std::unique_ptr<synth::ReplacementGroup> group;
    State state;
    LiveBank bank;
    std::shared_ptr<LiveCatalog> catalog;
    std::shared_ptr<PrivateControlReceiver> receiver;
    std::shared_ptr<Mirror> mirror;
    std::optional<synth::GlobalControlState> globals;
    std::vector<MappingDelta> deltas;
    std::vector<synth::command::EffectParameter> effect_commands;
};

// Audio thread, at a block start: the hand-over's values into the running
// session. Refused unchanged when it was prepared against another session
// or the engine refuses its replacement group.
Status<HostRenderFailure> apply_mapping_handoff(MappingHandoff& handoff, Session& session,
                                                std::uint64_t host_frames) noexcept;

}  // namespace orrin::synth_host
