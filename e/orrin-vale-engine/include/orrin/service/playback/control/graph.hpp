// The engine worker's account of the sound the running engine plays, and the
// road by which a new design reaches it without stopping audio: timed
// parameter commands in one tracked batch, an output-effects chain swap, or a
// replacement graph that new notes use. One change is in flight at a time;
// it is confirmed from what the render hands back, which is freed here.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/service/playback/control/prepared.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/sound_design/session/editing/delta.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/receipt.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kLiveCommandBudget = 256;

namespace graph_outcome {
struct Applied {};
struct Deferred {
    DesignRequest update;
};
struct Failed {
    std::string text;
};
}  // namespace graph_outcome
using ApplyOutcome = std::variant<graph_outcome::Applied, graph_outcome::Deferred, graph_outcome::Failed>;

enum class SubmitOutcome : std::uint8_t { Accepted, Deferred, Failed };

// The effect controls of 1..=256 changed values, or none.
Result<std::shared_ptr<const synth::EffectControlLayout>, std::string> bind_effect_deltas(
    const synth::EffectGraphs* graphs, const fx::EffectDocument& effects,
    const std::optional<std::vector<sound_design::EffectParameterChange>>& delta);

// A tagged shape of the patch delta, counted with saturation.
struct PatchPlan {
    sound_design::PatchDelta delta;
    std::uint64_t commands = 0;  // changes × tracks when the delta is a parameter list
    bool parameters() const noexcept { return std::holds_alternative<sound_design::patch_deltas::Parameters>(delta); }
};
PatchPlan plan_patch_delta(const CompiledPatchHandle& running, const CompiledPatchHandle& updated, std::size_t tracks);

enum class TrackState : std::uint8_t { Ready, Unavailable, Exhausted };
TrackState track_state(const LiveReplacement& live, std::uint64_t track) noexcept;

// A new graph for every track, made against the live replacement stream, with
// the effect controls to commit with it bound to the hand-off's current state
// (the effects `current` installs). With a recorder the group and its controls
// are stored in the recording as well. The refusal's text.
Result<std::shared_ptr<PreparedLiveReplacement>, std::string> prepare_new_graph(
    const LiveReplacement& live, const CompiledPatchHandle& compiled, std::span<const std::uint64_t> tracks,
    std::shared_ptr<const synth::EffectControlLayout> binding, const LiveEffects* effects,
    const fx::EffectDocument& current, const StructuralRecorder& recorder);
// Each request's running instrument continued in place onto its
// continuation's target; otherwise as `prepare_new_graph`.
Result<std::shared_ptr<PreparedLiveReplacement>, std::string> prepare_route_rebind(
    const LiveReplacement& live, std::span<const synth::ContinuationRequest> requests,
    std::shared_ptr<const synth::EffectControlLayout> binding, const LiveEffects* effects,
    const fx::EffectDocument& current, const StructuralRecorder& recorder);

// A chain for the hand-off, stored in the recording when there is one.
Result<std::shared_ptr<PreparedChain>, std::string> prepare_chain(const LiveEffects& effects,
                                                                  const fx::EffectDocument& document,
                                                                  const StructuralRecorder& recorder);
// The prepared effect controls are the wanted ones, for the hand-off as it is now.
bool binding_fits(const PreparedLiveReplacement& prepared, const synth::EffectControlLayout* binding,
                  const LiveEffects* effects) noexcept;

// "Design {revision} refused: {reason}. Previous audio design remains active."
std::string refusal_text(std::uint64_t revision, std::string_view reason);

class PlaybackGraph {
public:
    PlaybackGraph(synth::ScheduleProducer schedule, std::shared_ptr<LiveReplacement> replacement, DesignRequest initial,
                  std::vector<std::uint64_t> tracks, float sample_rate);
    PlaybackGraph(PlaybackGraph&&) noexcept = default;
    PlaybackGraph& operator=(PlaybackGraph&&) noexcept = default;

    PlaybackGraph&& with_effects_handoff(std::shared_ptr<LiveEffects> effects) &&;
    // Every chain and replacement is then prepared in its recording form.
    PlaybackGraph&& with_recorder(StructuralRecorder recorder) &&;

    ApplyOutcome apply_update(DesignRequest update);
    Status<std::string> poll();
    SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string* failure = nullptr);
    bool is_settled() const;
    std::string status_text() const;
    std::optional<LiveEditChannel> effect_channel() const;

    const fx::EffectDocument& effects() const noexcept { return effects_; }
    const CompiledPatchHandle& compiled() const noexcept { return compiled_; }
    std::uint64_t revision() const noexcept { return revision_; }
    // The graph generation the render side runs on `track` (0 past the tracks).
    std::uint64_t generation(std::size_t track) const noexcept {
        return replacement_ && track < replacement_->track_count() ? replacement_->generation(track) : 0;
    }
    std::size_t receipts_in_flight() const noexcept { return receipts_.size(); }
    // The request identity of the last design whose effects chain the render
    // installed: the boundary at which that design's effects became audible.
    std::optional<std::uint64_t> acknowledged_effects() const noexcept { return acknowledged_effects_; }

private:
    struct PendingReplacement {
        DesignRequest update;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> admitted;
        const synth::ReplacementGroup* published = nullptr;
    };
    struct PendingEffects {
        DesignRequest update;
        const synth::PreparedEffects* published = nullptr;
    };
    enum class Drain : std::uint8_t { Settled, Pending };

    Result<Drain, std::string> drain_receipts();
    ApplyOutcome in_place(DesignRequest update, const PatchPlan& plan,
                          std::vector<synth::TimedCommand> effect_commands);
    ApplyOutcome swap_effects(DesignRequest update);
    ApplyOutcome replace(DesignRequest update, std::shared_ptr<const synth::EffectControlLayout> binding,
                         bool effects_unchanged, const PatchPlan& plan);
    // A continuation of the installed program for every track, when the
    // edit can be followed in place; the render checks each against the
    // instrument it runs.
    std::optional<std::vector<synth::ContinuationRequest>> rebind_plan(const PatchPlan& plan,
                                                                       const CompiledPatchHandle& updated) const;
    // The update's chain when it fits the hand-off, else a new one; a text on a refusal.
    Result<std::shared_ptr<PreparedChain>, std::string> chain_for(DesignRequest& update);
    Result<std::vector<synth::TimedCommand>, std::string> effect_commands(
        const fx::EffectDocument& document, const std::vector<sound_design::EffectParameterChange>& changes) const;
    // Binds the engine as the group's owner, through the recording when there is one.
    Result<synth::PreparedGroup, std::string> bind_owner(synth::PreparedGroup group,
                                                         synth::ReplacementOwner owner) const;
    void reclaim_effects();
    void reclaim_replacements();
    void complete_replacement();
    void take_design(const DesignRequest& update);

    fx::EffectDocument effects_;
    std::vector<std::uint64_t> tracks_;
    std::deque<synth::CommandReceipt> receipts_;
    std::optional<PendingEffects> pending_effects_;
    std::optional<DesignRequest> queued_update_;
    std::optional<PendingReplacement> pending_replacement_;
    bool rebinding_routes_ = false;
    std::optional<std::string> status_;
    synth::ScheduleProducer schedule_;
    std::shared_ptr<LiveReplacement> replacement_;
    CompiledPatchHandle compiled_;
    CompiledPatchHandle installed_;
    std::shared_ptr<LiveEffects> effects_handoff_;
    StructuralRecorder recorder_;
    std::uint64_t revision_ = 0;
    std::optional<std::uint64_t> acknowledged_effects_;
    float sample_rate_ = 48000.0f;
};

}  // namespace orrin::service
