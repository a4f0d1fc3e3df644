/*
 * Brings a running playback stream from one sound design to the next. apply_update picks the
 * lightest way that carries the change: timed parameter commands, a swap of the output effects
 * chain, or a replacement of the instruments on the tracks. Swaps and replacements are published
 * to the render side while the update waits in a pending slot; poll collects the answers, then
 * adopts, refuses or retries the update. compiled_, effects_ and revision_ hold the accepted
 * design, installed_ the program the tracks last installed. Pending work moves on in poll, so it
 * has to be called repeatedly.
 */
#include "orrin/service/playback/control/graph.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth/project/document/program_identity.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"
#include "orrin/synth/recording/instrument_replacement.hpp"
#include "orrin/synth/schedule/error.hpp"

namespace orrin::service {

namespace {

using namespace graph_outcome;
using sound_design::EffectParameterChange;
using EffectChanges = std::optional<std::vector<EffectParameterChange>>;

constexpr std::string_view kNoEffectsChannel = "Live output effects channel is unavailable";
constexpr std::string_view kTrackUnavailable = "audio track is unavailable";
constexpr std::string_view kGenerationsSpent = "audio generation identities exhausted";

synth::InstrumentUpdate as_update(const sound_design::ParameterChange& change) {
    // The generic lambda is instantiated for each alternative of the change, so a new alternative
    // must also convert to ModularUpdate.
    return std::visit([](const auto& c) { return synth::InstrumentUpdate(synth::ModularUpdate(c)); }, change);
}

// The schedule's back-pressure, which waits for the next pass.
bool defers(synth::ScheduleError error, bool tracked) noexcept {
    return error == synth::ScheduleError::QueueFull || error == synth::ScheduleError::ProducerBusy ||
           (tracked && error == synth::ScheduleError::ReceiptCapacityFull);
}

std::string graph_error_text(const synth::EffectGraphError& error) {
    return error.text().empty() ? error.message() : error.text();
}

// True when each member was refused for tail capacity, which reclaim_replacements treats as a
// reason to retry the same group. One member with another status makes it false.
bool all_tail_capacity(const synth::ReplacementGroup& group) noexcept {
    // all_of is true for an empty range, so an empty group has to be ruled out first.
    if (group.members.empty()) return false;
    return std::ranges::all_of(group.members, [](const synth::ReplacementMember& m) {
        return m.status.refusal && m.status.refusal->kind() == synth::ReplacementError::Kind::TailCapacity;
    });
}

// A recording stores a continuation as the program it leaves plus value
// updates; one that also moves routes (scales, offsets, depths) would replay
// otherwise than it played.
bool recording_carries(const synth::MappingContinuation& continuation, float sample_rate) {
    const auto rate = static_cast<std::uint32_t>(sample_rate);
    auto rebuilt = synth::rebind_admission::updated_program(continuation.source, continuation.updates);
    // A continuation whose updates cannot be rebuilt into a program counts as not recordable, and
    // rebind_plan then falls back to a new graph. Both sides use the same whole-number rate, so
    // the rate itself cannot make them differ.
    return rebuilt && synth::same_modular_program(*rebuilt, rate, continuation.target, rate);
}

}  // namespace

// The reason is embedded in a sentence and should come without a full stop: revision 7 with reason
// "no room" gives "Design 7 refused: no room. Previous audio design remains active."
std::string refusal_text(std::uint64_t revision, std::string_view reason) {
    std::string text = "Design ";
    text += std::to_string(revision);
    text += " refused: ";
    text += reason;
    text += ". Previous audio design remains active.";
    return text;
}

// Binds the changed values to the given effects document, so that a replacement group can commit
// them together with the instruments. A null layout is a success and means there is nothing to
// bind; an error means the binding itself was rejected.
Result<std::shared_ptr<const synth::EffectControlLayout>, std::string> bind_effect_deltas(
    const synth::EffectGraphs* graphs, const fx::EffectDocument& effects, const EffectChanges& delta) {
    // Besides an empty change, this covers a structural one (no delta) and one over the command
    // budget, both of which apply_update sends through a chain swap instead.
    if (!delta || delta->empty() || delta->size() > kLiveCommandBudget || graphs == nullptr) {
        return std::shared_ptr<const synth::EffectControlLayout>{};
    }
    std::vector<synth::EffectControlBinding> bindings;
    bindings.reserve(delta->size());
    for (const EffectParameterChange& c : *delta) {
        bindings.push_back({synth::EffectBus::master(), {c.node, c.parameter}, c.value});
    }
    auto bound = synth::bind_effect_controls(*graphs, synth::EffectsSetup{fx::single_bus_setup(effects)}, bindings);
    if (!bound) return fail(bound.error().message());
    return std::move(*bound);
}

// Compares two compiled patches by their document digests and, for a pure parameter change, counts
// the commands it would take. The count stays 0 for the other kinds of delta, so callers must test
// the kind before relying on it.
PatchPlan plan_patch_delta(const CompiledPatchHandle& running, const CompiledPatchHandle& updated, std::size_t tracks) {
    auto before = sound_design::document_digest_of(running);
    auto after = sound_design::document_digest_of(updated);
    // Without both digests there is nothing to compare, so the patch is rebuilt.
    if (!before || !after) return PatchPlan{sound_design::patch_deltas::Rebuild{updated}, 0};
    PatchPlan plan{sound_design::patch_parameter_delta(*before, *after), 0};
    if (const auto* list = std::get_if<sound_design::patch_deltas::Parameters>(&plan.delta)) {
        // Each change is sent once per track: 3 changes on 4 tracks cost 12 commands. Saturation
        // keeps a huge product above the budget instead of wrapping to a small number.
        plan.commands = saturating_mul(list->changes.size(), tracks);
    }
    return plan;
}

TrackState track_state(const LiveReplacement& live, std::uint64_t track) noexcept {
    // The bound is tested before generation() is asked about the track.
    if (track >= live.track_count()) return TrackState::Unavailable;
    return live.generation(track) == kGenerationsExhausted ? TrackState::Exhausted : TrackState::Ready;
}

namespace {

// The two overloads differ in their request type, which lets prepare_group share one body for
// rebuilds and continuations.
Result<synth::PreparedGroup, synth::ReplacementError> prepare_unrecorded(
    const synth::ReplacementContext& context, std::span<const synth::InstrumentRequest> requests) {
    return synth::replacement::prepare_rebuild(context, requests);
}
Result<synth::PreparedGroup, synth::ReplacementError> prepare_unrecorded(
    const synth::ReplacementContext& context, std::span<const synth::ContinuationRequest> requests) {
    return synth::replacement::prepare(context, requests);
}

// One group for the requests, with the effect controls it commits; with a
// recorder the group and its controls are stored in the recording as well.
template <class Request>
Result<std::shared_ptr<PreparedLiveReplacement>, std::string> prepare_group(
    const LiveReplacement& live, const synth::ReplacementContext& context, std::span<const Request> requests,
    std::shared_ptr<const synth::EffectControlLayout> binding, const LiveEffects* effects,
    const fx::EffectDocument& current, const StructuralRecorder& recorder) {
    auto prepared = std::make_shared<PreparedLiveReplacement>();
    prepared->stream = &live.stream();
    // The request type decides the form; replace later compares this flag with the form it wants.
    prepared->rebind = std::is_same_v<Request, synth::ContinuationRequest>;
    // Controls are bound only if there is also an effects channel to commit them on; otherwise the
    // group is made without them.
    const bool bound = binding && effects != nullptr;
    if (!recorder) {
        ORRIN_ASSIGN_OR_RETURN_WITH(prepared->group, prepare_unrecorded(context, requests), error_message);
    } else {
        ORRIN_ASSIGN_OR_RETURN_WITH(prepared->group, synth::prepare_replacement(context, requests, *recorder),
                                    error_message);
        prepared->recording = recorder->identity();
        if (bound) {
            // The snapshot is wrapped with the controls the group commits, so
            // that a replay sets them where the render did.
            const auto* stored = dynamic_cast<const synth::SnapshotRecording*>(prepared->group->recording.get());
            // The wrapping below needs the snapshot's shared entry, so a recorded group holding
            // another kind of recording breaks an invariant and stops here.
            check(stored != nullptr, "recorded replacement snapshot");
            ORRIN_ASSIGN_OR_RETURN_WITH(
                auto wrapped,
                recorder->record_effect_controls(stored->shared_entry(),
                                                 synth::EffectsSetup{fx::single_bus_setup(current)}, binding->bindings),
                error_message);
            prepared->group->recording = std::make_unique<synth::SnapshotRecording>(std::move(wrapped));
        }
    }
    if (bound) {
        prepared->binding = std::move(binding);
        // The channel and its generation are noted at preparation time. binding_fits compares them
        // later, so a group prepared before the chain changed is not reused with stale controls.
        prepared->binding_handoff = effects->handoff.shared().get();
        prepared->binding_generation = effects->generation();
    }
    return prepared;
}

synth::ReplacementContext context_for(const LiveReplacement& live) {
    synth::ReplacementContext context = synth::replacement::context_of(live.stream(), live.track_count());
    context.pool = live.pool;
    return context;
}

}  // namespace

// Builds one instrument request per track, each from the same compiled patch and voice setting,
// and prepares them as a single group.
Result<std::shared_ptr<PreparedLiveReplacement>, std::string> prepare_new_graph(
    const LiveReplacement& live, const CompiledPatchHandle& compiled, std::span<const std::uint64_t> tracks,
    std::shared_ptr<const synth::EffectControlLayout> binding, const LiveEffects* effects,
    const fx::EffectDocument& current, const StructuralRecorder& recorder) {
    std::vector<synth::InstrumentRequest> requests;
    requests.reserve(tracks.size());
    for (const std::uint64_t track : tracks) {
        requests.push_back({synth::InstrumentSpec{synth::ModularInstrumentSpec{compiled}, live.voices}, track});
    }
    return prepare_group(live, context_for(live), std::span<const synth::InstrumentRequest>(requests),
                         std::move(binding), effects, current, recorder);
}

Result<std::shared_ptr<PreparedLiveReplacement>, std::string> prepare_route_rebind(
    const LiveReplacement& live, std::span<const synth::ContinuationRequest> requests,
    std::shared_ptr<const synth::EffectControlLayout> binding, const LiveEffects* effects,
    const fx::EffectDocument& current, const StructuralRecorder& recorder) {
    return prepare_group(live, context_for(live), requests, std::move(binding), effects, current, recorder);
}

Result<std::shared_ptr<PreparedChain>, std::string> prepare_chain(const LiveEffects& effects,
                                                                  const fx::EffectDocument& document,
                                                                  const StructuralRecorder& recorder) {
    auto chain = std::make_shared<PreparedChain>();
    // Noted so that a chain prepared ahead can be matched to the channel it was made for before it
    // is used.
    chain->handoff = effects.handoff.shared().get();
    if (!recorder) {
        ORRIN_ASSIGN_OR_RETURN_WITH(
            chain->chain,
            effects.handoff.prepare_replacement(*effects.graphs, synth::EffectsSetup{fx::single_bus_setup(document)}),
            graph_error_text);
    } else {
        ORRIN_ASSIGN_OR_RETURN_WITH(
            chain->chain,
            synth::prepare_and_install(effects.handoff, *effects.graphs,
                                       synth::EffectsSetup{fx::single_bus_setup(document)}, *recorder),
            error_message);
        chain->recording = recorder->identity();
    }
    return chain;
}

// Tells whether the controls prepared with a group are those wanted now. Absent on both sides fits
// and absent on one side does not; when both are present, the layout, the channel and the
// channel's generation must all agree.
bool binding_fits(const PreparedLiveReplacement& prepared, const synth::EffectControlLayout* binding,
                  const LiveEffects* effects) noexcept {
    if (!prepared.binding || binding == nullptr) return !prepared.binding && binding == nullptr;
    return effects != nullptr && *prepared.binding == *binding &&
           prepared.binding_handoff == effects->handoff.shared().get() &&
           prepared.binding_generation == effects->generation();
}

PlaybackGraph::PlaybackGraph(synth::ScheduleProducer schedule, std::shared_ptr<LiveReplacement> replacement,
                             DesignRequest initial, std::vector<std::uint64_t> tracks, float sample_rate)
    : effects_(std::move(initial.effects)),
      tracks_(std::move(tracks)),
      schedule_(std::move(schedule)),
      replacement_(std::move(replacement)),
      compiled_(initial.compiled),
      installed_(std::move(initial.compiled)),
      revision_(initial.revision),
      sample_rate_(sample_rate) {}

PlaybackGraph&& PlaybackGraph::with_effects_handoff(std::shared_ptr<LiveEffects> effects) && {
    effects_handoff_ = std::move(effects);
    return std::move(*this);
}

PlaybackGraph&& PlaybackGraph::with_recorder(StructuralRecorder recorder) && {
    recorder_ = std::move(recorder);
    return std::move(*this);
}

// Compares the update with the accepted design and routes it. Deferred hands the update back for
// another try, Failed carries an error text, and Applied means it was taken over, which includes
// updates that are still pending or were refused with a status text.
ApplyOutcome PlaybackGraph::apply_update(DesignRequest update) {
    // One structural change is in flight at a time. Its answer changes the design that deltas are
    // taken from, so a later update waits.
    if (pending_replacement_ || pending_effects_ || queued_update_) return Deferred{std::move(update)};
    const EffectChanges delta = sound_design::effect_parameter_delta(effects_, update.effects);
    const std::uint64_t effect_count = delta ? delta->size() : 0;
    // No delta means the effects differ by more than parameter values; that and an oversized delta
    // both need a new chain.
    const bool effects_fit = delta && effect_count <= kLiveCommandBudget;
    // Values are resolved before they are bound, so that a value the user's
    // document cannot give (NaN, infinity) is named as such.
    std::vector<synth::TimedCommand> commands;
    if (effects_fit) {
        auto resolved = effect_commands(update.effects, *delta);
        if (!resolved) return Failed{std::move(resolved.error())};
        commands = std::move(*resolved);
    }
    auto binding = bind_effect_deltas(effects_handoff_ ? effects_handoff_->graphs : nullptr, effects_, delta);
    if (!binding) return Failed{std::move(binding.error())};
    PatchPlan plan = plan_patch_delta(compiled_, update.compiled, tracks_.size());
    // Continuations and rebuilds fail the first test, so their command count of 0 is not mistaken
    // for an empty change.
    const bool commands_fit = plan.parameters() && plan.commands <= kLiveCommandBudget;

    if (commands_fit && !effects_fit) {
        // A chain prepared inside a replacement serves the swap.
        if (update.prepared_replacement && update.prepared_replacement->chain) {
            update.prepared_effects = std::move(update.prepared_replacement->chain);
        }
        // The patch part fits into commands, so once the swap is accepted the requeued update
        // needs no prepared group.
        update.prepared_replacement.reset();
        return swap_effects(std::move(update));
    }
    if (!effects_fit) {
        // The replacement commits no chain of its own: the chain goes first
        // and the rest of the design follows once the render accepted it.
        if (update.prepared_replacement && update.prepared_replacement->chain && !update.prepared_effects) {
            update.prepared_effects = std::move(update.prepared_replacement->chain);
        }
        return swap_effects(std::move(update));
    }
    // If either count is zero the other has already been checked against the budget. Otherwise
    // both share one batch, so the sum must fit: with a budget of 100, 60 and 50 fit singly but
    // not together, and the update goes on to replace.
    if (commands_fit && (plan.commands == 0 || effect_count == 0 ||
                         saturating_add(plan.commands, effect_count) <= kLiveCommandBudget)) {
        update.prepared_replacement.reset();
        update.prepared_effects.reset();
        return in_place(std::move(update), plan, std::move(commands));
    }
    // Effect changes that fit the budget travel with the group as bound controls, so instruments
    // and effect values change together.
    return replace(std::move(update), std::move(*binding), effect_count == 0, plan);
}

// Turns effect changes into commands for the master bus, resolving each value through its
// parameter descriptor at the stream's sample rate. The first value that cannot be resolved fails
// the whole set.
Result<std::vector<synth::TimedCommand>, std::string> PlaybackGraph::effect_commands(
    const fx::EffectDocument& document, const std::vector<EffectParameterChange>& changes) const {
    std::vector<synth::TimedCommand> commands;
    commands.reserve(changes.size());
    for (const EffectParameterChange& c : changes) {
        const auto node = std::ranges::find(document.nodes, c.node, &fx::EffectNodeSpec::id);
        // The changes come from a delta to this same document, so a missing node or parameter is a
        // broken invariant and not a user error.
        check(node != document.nodes.end(), "validated effect address");
        const auto descriptors = fx::effect_parameter_descriptors(node->kind);
        const auto descriptor = std::ranges::find(descriptors, c.parameter, &fx::EffectParameterDescriptor::parameter);
        check(descriptor != descriptors.end(), "validated effect parameter");
        ORRIN_ASSIGN_OR_RETURN_WITH(const double value, descriptor->clamp_at_rate(c.value, sample_rate_),
                                    graph_error_text);
        commands.push_back(
            {synth::command::EffectParameter{synth::EffectBus::master(), {c.node, c.parameter}, value}, 0});
    }
    return commands;
}

// Works through receipts in submission order and stops at the first one still pending, so later
// ones are not looked at before it. Settled means the queue is empty.
Result<PlaybackGraph::Drain, std::string> PlaybackGraph::drain_receipts() {
    using Kind = synth::ReceiptStatus::Kind;
    while (!receipts_.empty()) {
        switch (receipts_.front().status().kind) {
            case Kind::Pending: return Drain::Pending;
            case Kind::Applied: receipts_.pop_front(); break;
            case Kind::Completed:
                // The receipt is removed before the error is returned, so the next call moves on
                // instead of reporting the same batch again.
                receipts_.pop_front();
                return fail(std::string("Audio parameter batch was cancelled before application"));
            case Kind::Stopped:
                receipts_.pop_front();
                return fail(std::string("Audio stopped before applying the parameter batch"));
        }
    }
    return Drain::Settled;
}

// Makes an update the accepted design, the base for the next delta, and clears an earlier refusal
// text. installed_ is left alone, since parameter edits do not install a program.
void PlaybackGraph::take_design(const DesignRequest& update) {
    compiled_ = update.compiled;
    effects_ = update.effects;
    revision_ = update.revision;
    status_.reset();
}

// Sends patch and effect changes as one tracked batch. The plan must hold a parameter delta, which
// apply_update checks before calling.
ApplyOutcome PlaybackGraph::in_place(DesignRequest update, const PatchPlan& plan,
                                     std::vector<synth::TimedCommand> effect_commands) {
    std::vector<synth::TimedCommand> commands;
    commands.reserve(plan.commands + effect_commands.size());
    for (const auto& change : std::get<sound_design::patch_deltas::Parameters>(plan.delta).changes) {
        for (const std::uint64_t track : tracks_) {
            commands.push_back({synth::command::Params{static_cast<std::uint8_t>(track), as_update(change)}, 0});
        }
    }
    commands.insert(commands.end(), effect_commands.begin(), effect_commands.end());
    // A design without audible differences sends nothing but still has its revision adopted below.
    if (!commands.empty()) {
        const std::uint64_t frame = schedule_.stats().stream_position;
        // One frame for all commands keeps the parts of an edit together in time.
        for (synth::TimedCommand& c : commands) c.frame = frame;
        auto receipt = schedule_.submit_tracked(commands);
        if (!receipt) {
            // Nothing has been adopted yet, so the returned update can be applied again from the
            // start.
            if (defers(receipt.error(), true)) return Deferred{std::move(update)};
            return Failed{synth::message(receipt.error())};
        }
        receipts_.push_back(std::move(*receipt));
    }
    // The design is adopted on submission, not when the render applies it; a batch that is
    // cancelled later shows up through drain_receipts.
    take_design(update);
    return Applied{};
}

// Uses the chain that came with the update if it was prepared for the current channel and
// recorder, and otherwise drops it and builds one here. The caller must have checked that
// effects_handoff_ is set.
Result<std::shared_ptr<PreparedChain>, std::string> PlaybackGraph::chain_for(DesignRequest& update) {
    if (update.prepared_effects && update.prepared_effects->prepared_for(effects_handoff_.get(), recorder_)) {
        return std::move(update.prepared_effects);
    }
    update.prepared_effects.reset();
    return prepare_chain(*effects_handoff_, update.effects, recorder_);
}

ApplyOutcome PlaybackGraph::swap_effects(DesignRequest update) {
    // Parameter batches sent earlier settle first, so that the new chain does not overtake
    // commands meant for the old one.
    auto drained = drain_receipts();
    if (!drained) return Failed{std::move(drained.error())};
    if (*drained == Drain::Pending) return Deferred{std::move(update)};
    if (!effects_handoff_) return Failed{std::string(kNoEffectsChannel)};
    auto chain = chain_for(update);
    if (!chain) {
        // A chain that cannot be built refuses the design without an error: the text goes into the
        // status and the accepted design stays as it was.
        status_ = refusal_text(update.revision, chain.error());
        return Applied{};
    }
    // Ownership leaves with publish, so the address is kept as the identity by which
    // reclaim_effects recognises the answer.
    const synth::PreparedEffects* published = (*chain)->chain.get();
    auto handed = effects_handoff_->handoff.publish(std::move((*chain)->chain));
    if (handed.closed) {
        (*chain)->chain = std::move(handed.closed);
        update.prepared_effects = std::move(*chain);
        return Deferred{std::move(update)};
    }
    pending_effects_ = PendingEffects{std::move(update), published};
    return Applied{};
}

// Returns one continuation request per track, or nothing when the change needs a new graph: no
// replacement channel, another kind of delta, no admissible plan, or a recording that cannot carry
// it.
std::optional<std::vector<synth::ContinuationRequest>> PlaybackGraph::rebind_plan(
    const PatchPlan& plan, const CompiledPatchHandle& updated) const {
    if (!replacement_ || !std::holds_alternative<sound_design::patch_deltas::Continuation>(plan.delta)) {
        return std::nullopt;
    }
    // From the program the tracks installed: values sent since then are live
    // changes that the install merges.
    auto continuation = synth::rebind_admission::plan(installed_, updated);
    if (!continuation) return std::nullopt;
    // What the recording cannot replay is recorded as a new graph instead.
    if (recorder_ && !recording_carries(*continuation, sample_rate_)) return std::nullopt;
    std::vector<synth::ContinuationRequest> requests;
    requests.reserve(tracks_.size());
    for (const std::uint64_t track : tracks_) {
        // The track's current generation goes into the request; replace checks it again before
        // publishing.
        requests.push_back({installed_, *continuation, replacement_->voices, replacement_->generation(track), track});
    }
    return requests;
}

// Publishes a group that installs the update on each track, as a route rebind where rebind_plan
// allows it and as a new graph otherwise. The accepted design changes only after the render has
// answered, in complete_replacement.
ApplyOutcome PlaybackGraph::replace(DesignRequest update, std::shared_ptr<const synth::EffectControlLayout> binding,
                                    bool effects_unchanged, const PatchPlan& plan) {
    auto drained = drain_receipts();
    if (!drained) return Failed{std::move(drained.error())};
    if (*drained == Drain::Pending) return Deferred{std::move(update)};
    if (!replacement_) return Failed{std::string("Live source editing channel is unavailable")};
    LiveReplacement& live = *replacement_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> admitted;
    admitted.reserve(tracks_.size());
    for (const std::uint64_t track : tracks_) {
        switch (track_state(live, track)) {
            case TrackState::Unavailable: return Failed{std::string(kTrackUnavailable)};
            case TrackState::Exhausted: return Failed{std::string(kGenerationsSpent)};
            // The expected generation after the install is one above the present one: a track at 4
            // is admitted as 5, and poll waits for that number. Exhausted tracks are turned away
            // above, so the increment has a value to go to.
            case TrackState::Ready: admitted.emplace_back(track, live.generation(track) + 1); break;
        }
    }
    // Checked before anything is prepared, because the group's bound controls refer to the
    // channel's handoff.
    if (binding && !effects_handoff_) return Failed{std::string(kNoEffectsChannel)};
    auto rebind = rebind_plan(plan, update.compiled);

    // A prepared group is used as it is only when it was made for this
    // stream in the same form and recording and its effect controls are
    // the ones wanted now; admission prepares new graphs only.
    std::shared_ptr<PreparedLiveReplacement> prepared = std::move(update.prepared_replacement);
    const auto fits = [&](const PreparedLiveReplacement& p) {
        if (!p.has_tracks() || p.stream != &live.stream() || p.rebind != rebind.has_value()) return false;
        // A group that came back from publishing or from the render already carries its owner and
        // controls, so matching tracks, stream and form are enough for it to be sent again.
        if (p.returned != nullptr) return true;
        return !p.rebind && p.recording == recording_identity(recorder_) &&
               binding_fits(p, binding.get(), effects_handoff_.get());
    };
    if (!prepared || !fits(*prepared)) {
        auto made = rebind ? prepare_route_rebind(live, *rebind, binding, effects_handoff_.get(), effects_, recorder_)
                           : prepare_new_graph(live, update.compiled, tracks_, binding, effects_handoff_.get(),
                                               effects_, recorder_);
        if (!made) {
            status_ = refusal_text(update.revision, made.error());
            return Applied{};
        }
        prepared = std::move(*made);
    }
    // The effects do not change, so a chain that came along with the group has no use.
    if (effects_unchanged) prepared->chain.reset();

    std::unique_ptr<synth::ReplacementGroup> group = std::move(prepared->returned);
    if (!group && prepared->rebind) {
        // Continuations expect the generations they were staged against.
        std::vector<std::optional<std::uint64_t>> generations(live.track_count());
        // The generations are read now, for all live tracks, because a track may have moved on
        // since the continuation was staged.
        for (std::size_t t = 0; t < generations.size(); ++t) generations[t] = live.generation(t);
        if (!prepared->group->owner_matches(&live.stream(), generations)) {
            status_ = refusal_text(update.revision,
                                   synth::ReplacementError::of(synth::ReplacementError::Kind::WrongEngine).message());
            return Applied{};
        }
    }
    // A returned group skips this block: it was bound and converted on its first attempt.
    if (!group) {
        auto owned = bind_owner(std::move(prepared->group), synth::ReplacementOwner{live.publisher.stream, 0});
        if (!owned) {
            status_ = refusal_text(update.revision, owned.error());
            return Applied{};
        }
        auto made = synth::replacement::to_group(live.stream(), std::move(*owned));
        if (!made) {
            status_ = refusal_text(update.revision, made.error().message());
            return Applied{};
        }
        group = std::move(*made);
        if (prepared->binding) {
            // Attached to the group so that effect values are committed with the instruments and
            // not as separate commands.
            group->effect_controls = std::make_unique<synth::BoundEffectControls>(
                effects_handoff_->handoff, prepared->binding, prepared->binding_generation);
        }
    }
    // Kept for comparing addresses in reclaim_replacements; the group itself is owned by whoever
    // holds it after publish.
    const synth::ReplacementGroup* published = group.get();
    // Groups the render answered are freed here before the slot is reused.
    reclaim_replacements();
    auto handed = live.publisher.producer.publish(std::move(group));
    if (handed.refused) {
        // Keeping the refused group in the update lets the next attempt start from it instead of
        // preparing again.
        prepared->returned = std::move(handed.refused);
        update.prepared_replacement = std::move(prepared);
        return Deferred{std::move(update)};
    }
    handed.displaced.reset();
    // Remembered outside the pending update because both the status text and a later retry need
    // the form of the group.
    rebinding_routes_ = prepared->rebind;
    pending_replacement_ = PendingReplacement{std::move(update), std::move(admitted), published};
    return Applied{};
}

// Ties a prepared group to the stream that will commit it. The group is consumed even on failure,
// so the caller must prepare a new one.
Result<synth::PreparedGroup, std::string> PlaybackGraph::bind_owner(synth::PreparedGroup group,
                                                                    synth::ReplacementOwner owner) const {
    // A recorded group's snapshot moves into the recording of the engine that commits it.
    if (recorder_) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto bound, synth::bind_recording(std::move(group), std::move(owner), *recorder_),
                                    error_message);
        return bound;
    }
    // take_if_ready reports a group that cannot be taken as an error, which replace turns into a
    // refusal text.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto bound, synth::PreparedReplacement::take_if_ready(std::move(group), std::move(owner)), error_message);
    return bound;
}

// Collects chains the render handed back and, if the awaited one is among them, settles the
// pending swap.
void PlaybackGraph::reclaim_effects() {
    if (!effects_handoff_) return;
    std::optional<synth::PreparedEffectsStatus> answer;
    const synth::PreparedEffects* awaited = pending_effects_ ? pending_effects_->published : nullptr;
    effects_handoff_->handoff.reclaim([&answer, awaited](const synth::PreparedEffects& returned) {
        // The status is copied out here because the returned chain is not kept beyond the
        // callback.
        if (awaited != nullptr && &returned == awaited) answer = returned.status;
    });
    if (!answer) return;
    PendingEffects pending = std::move(*pending_effects_);
    pending_effects_.reset();
    // A refused chain drops the whole update, including its patch part, and effects_ keeps
    // describing the chain in use.
    if (!answer->installed) {
        status_ = refusal_text(pending.update.revision, synth::message(answer->refusal));
        return;
    }
    // With effects_ moved forward, the requeued update shows no effect difference any more, so
    // apply_update goes on to its patch part instead of swapping again.
    effects_ = pending.update.effects;
    acknowledged_effects_ = pending.update.request_id;
    queued_update_ = std::move(pending.update);
}

// Collects groups the render answered and settles the pending replacement. The answer may be a
// commit, a refusal, or a lack of tail capacity, in which case the same group is queued for
// another try.
void PlaybackGraph::reclaim_replacements() {
    if (!replacement_) return;
    const synth::ReplacementGroup* awaited = pending_replacement_ ? pending_replacement_->published : nullptr;
    std::unique_ptr<synth::ReplacementGroup> kept;
    std::optional<synth::ReplacementStatus> outcome;
    replacement_->publisher.producer.reclaim([&](std::unique_ptr<synth::ReplacementGroup> group) {
        // Returning here destroys the group, which the callback owns; this is how groups no one
        // waits for are freed.
        if (awaited == nullptr || group.get() != awaited) return;
        check(!group->members.empty(), "nonempty admitted group");
        if (all_tail_capacity(*group)) {
            // The old refusals are wiped so that the next answer is not mixed up with this one.
            for (synth::ReplacementMember& m : group->members) m.status = {};
            kept = std::move(group);
        } else {
            // Without a retry, the first member's status stands for the whole group.
            outcome = group->members.front().status;
        }
    });
    if (!pending_replacement_) return;
    if (kept) {
        PendingReplacement pending = std::move(*pending_replacement_);
        pending_replacement_.reset();
        auto prepared = std::make_shared<PreparedLiveReplacement>();
        prepared->returned = std::move(kept);
        prepared->stream = &replacement_->stream();
        prepared->rebind = rebinding_routes_;
        pending.update.prepared_replacement = std::move(prepared);
        // poll looks at the queue after this call, so the retry is made in the same pass.
        queued_update_ = std::move(pending.update);
        return;
    }
    // The awaited group has not come back, so the update stays pending.
    if (!outcome) return;
    if (outcome->refusal) {
        status_ = refusal_text(pending_replacement_->update.revision, outcome->refusal->message());
        pending_replacement_.reset();
        return;
    }
    // An answer with neither a refusal nor a commit leaves the update pending, and the generation
    // check in poll can still complete it.
    if (outcome->committed) complete_replacement();
}

// Requires a pending replacement. This is where installed_ moves forward, giving later route
// rebinds their new starting program.
void PlaybackGraph::complete_replacement() {
    PendingReplacement pending = std::move(*pending_replacement_);
    pending_replacement_.reset();
    installed_ = pending.update.compiled;
    take_design(pending.update);
}

// One maintenance pass: receipts, effect answers, replacement answers, then the queued update. The
// queue comes last because the two reclaim steps are what fill it.
Status<std::string> PlaybackGraph::poll() {
    ORRIN_TRY(drain_receipts());
    reclaim_effects();
    reclaim_replacements();
    if (pending_replacement_) {
        // Completion can be seen from the track generations before the group itself comes back;
        // each admitted track must have reached its expected number. A group returned afterwards
        // is simply freed.
        const bool complete = std::ranges::all_of(pending_replacement_->admitted, [this](const auto& entry) {
            return entry.first < replacement_->track_count() && replacement_->generation(entry.first) == entry.second;
        });
        if (complete) complete_replacement();
    }
    if (queued_update_) {
        DesignRequest queued = std::move(*queued_update_);
        // The slot has to be empty before the call, since apply_update defers whenever an update
        // is queued.
        queued_update_.reset();
        ApplyOutcome outcome = apply_update(std::move(queued));
        if (auto* failed = std::get_if<Failed>(&outcome)) return fail(std::move(failed->text));
        // A deferred update returns to the queue for the next pass, while a failed one has been
        // dropped with its error.
        if (auto* deferred = std::get_if<Deferred>(&outcome)) queued_update_ = std::move(deferred->update);
    }
    return {};
}

// Sends commands as one untracked batch at the current stream position. No receipt is kept, so
// neither drain_receipts nor is_settled knows about them; the failure text is filled in only for
// Failed and may be omitted by passing null.
SubmitOutcome PlaybackGraph::submit_commands(std::span<const EngineCommand> commands, std::string* failure) {
    std::vector<synth::TimedCommand> batch;
    batch.reserve(commands.size());
    const std::uint64_t frame = schedule_.stats().stream_position;
    for (const EngineCommand& c : commands) batch.push_back({c, frame});
    auto sent = schedule_.submit(batch);
    if (sent) return SubmitOutcome::Accepted;
    if (defers(sent.error(), false)) return SubmitOutcome::Deferred;
    if (failure != nullptr) *failure = synth::message(sent.error());
    return SubmitOutcome::Failed;
}

bool PlaybackGraph::is_settled() const {
    // Receipts are removed by drain_receipts, so an applied one may still be queued here; it
    // counts as settled.
    return !pending_effects_ && !queued_update_ && std::ranges::all_of(receipts_, [](const synth::CommandReceipt& r) {
        return r.status().kind == synth::ReceiptStatus::Kind::Applied;
    });
}

std::string PlaybackGraph::status_text() const {
    // A stored refusal takes precedence over progress texts and stays until take_design accepts a
    // design.
    if (status_) return *status_;
    if (pending_effects_) return "Updating output effects";
    if (!pending_replacement_) return "Audio running";
    return rebinding_routes_ ? "Updating live routes" : "Installing graph for new notes";
}

// Hands out a snapshot of the accepted sound with shared access to the live channels, or nothing
// without an effects channel. The digest comes from the accepted design, while the program passed
// along is the installed one, which parameter edits leave unchanged.
std::optional<LiveEditChannel> PlaybackGraph::effect_channel() const {
    if (!effects_handoff_) return std::nullopt;
    auto sound = sound_design::document_digest(compiled_, effects_);
    // Designs are accepted before they get here, so one without a digest is a broken invariant.
    check(sound.has_value(), "accepted audio sound");
    return LiveEditChannel{tracks_,      std::move(*sound), effects_handoff_, installed_,
                           replacement_, revision_,         recorder_};
}

}  // namespace orrin::service
