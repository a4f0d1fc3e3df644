/*
 * Turns a saved project into a replay that is ready to render, with its replacements built before
 * the first block. GraphReplay::begin checks the take, builds the engine, opens the endpoints the
 * entries need and then prepares the entries in their saved order. Two models run alongside that
 * loop, one counting each track's generation and one holding what the track runs, so a later entry
 * is prepared against what the earlier ones leave behind. The first failure ends begin with an
 * error and no replay comes out. The finished plans go into an Admission, which rendering works
 * through by index.
 */
#include <limits>
#include <set>

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/project/document/program_identity.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"
#include "orrin/synth/replacement/preparation.hpp"

namespace orrin::synth {
namespace {

using E = PerformanceProjectError;

std::unexpected<E> invalid() { return std::unexpected(E(E::InvalidFile)); }

std::unexpected<E> refused(ReplacementError error) { return std::unexpected(E::replacement(std::move(error))); }

// The tracks' generations as the engine will count them while the saved
// replacements commit one after another.
using GenerationModel = std::vector<std::uint64_t>;

// What each track runs once the earlier entries are installed: the saved
// entry it came from and, for a modular instrument, the instrument and the
// program it runs (a continuation moves it onto the next program in place).
struct TrackModel {
    // Both pointers are borrowed: the entry belongs to a saved scene and the instrument to the
    // engine or to a prepared group. The model is a local of begin, so it must not be kept beyond
    // it.
    const SceneTrack* entry = nullptr;
    const ModularInstrument* instrument = nullptr;
    std::optional<compile::CompiledPatchHandle> program;

    void install(const SceneTrack& from, const Instrument& built) {
        entry = &from;
        instrument = instrument_factory::modular_of(built);
        // The program is cleared first so that a track changing from a modular instrument to
        // another kind keeps no handle from the earlier one.
        program.reset();
        if (instrument != nullptr) program.emplace(instrument->program_handle().share());
    }
};
using SourceModel = std::vector<TrackModel>;

const compile::CompiledPatchHandle* modular_program(const SceneTrack& track) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
    return modular ? &modular->program : nullptr;
}

// Both group builders call this before they index the models by track, so a track number from the
// file can't reach past their end. With four tracks, 1, 3, 1 is refused as a duplicate and 1, 4 as
// unknown, since the valid numbers are 0 to 3.
Status<E> check_tracks(std::span<const std::uint8_t> tracks, std::size_t track_count) {
    if (tracks.empty() || tracks.size() > ReplacementGroup::kMaxMembers) {
        return refused(ReplacementError::invalid_group_size(tracks.size(), ReplacementGroup::kMaxMembers));
    }
    std::set<std::uint8_t> seen;
    for (const std::uint8_t track : tracks) {
        if (!seen.insert(track).second) return refused(ReplacementError::duplicate_track(track));
        if (track >= track_count) return refused(ReplacementError::unknown_track(track));
    }
    return {};
}

// Counts the generation a track's next install gives it and notes the pair.
Status<E> count_install(std::uint64_t track, GenerationModel& generations,
                        std::vector<std::pair<std::uint64_t, std::uint64_t>>& installs) {
    std::uint64_t& generation = generations[track];
    // Another increment at the maximum would wrap to 0 and give the track a generation it has
    // already had.
    if (generation == std::numeric_limits<std::uint64_t>::max()) {
        return refused(ReplacementError::of(ReplacementError::Kind::GenerationExhausted));
    }
    ++generation;
    installs.emplace_back(track, generation);
    return {};
}

// A scene replacement as one group of new instruments, each expecting the
// generation the earlier entries leave its track at.
Result<std::unique_ptr<ReplacementGroup>, E> prepare_scene_group(
    const ReplacementSource& source, const ReplacementStream& stream, const ReplayServices& services,
    SourceModel& model, GenerationModel& generations, std::vector<std::pair<std::uint64_t, std::uint64_t>>& installs) {
    const SavedScene& scene = *source.scene();
    ORRIN_TRY_WITH(verify_asset_digests(scene), E::scene);
    const std::span<const std::uint8_t> tracks = source.tracks();
    ORRIN_TRY(check_tracks(tracks, generations.size()));

    // A stream without a budget passes null to both the builder and the delay line.
    const dsp::SynthesisBudget* budget = stream.budget ? &*stream.budget : nullptr;
    auto group = std::make_unique<ReplacementGroup>();
    group->members.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto built = services.builder(scene.description.tracks[i].instrument)(budget, stream.sample_rate);
        if (!built) {
            // Running out of storage is reported as a resource refusal of the replacement. Other
            // build errors are reported as errors of the scene.
            if (const auto* storage = built.error().storage()) return refused(ReplacementError::resource(*storage));
            return std::unexpected(E::scene(SceneError::policy(OutputRenderError(built.error()))));
        }
        auto line = LatencyDelay::create(budget, (*built)->latency(), stream.compensated_latency);
        if (!line) return refused(ReplacementError::resource(line.error()));

        // The generation is read before count_install raises it. A track at 2 gets a member that
        // expects 2, while installs notes 3, the number that GraphReplay::admitted later looks for
        // in the engine.
        const std::uint64_t expected = generations[tracks[i]];
        ORRIN_TRY(count_install(tracks[i], generations, installs));
        // The model reads the new instrument here because the next statement moves its owner into
        // the group.
        model[tracks[i]].install(scene.description.tracks[i], **built);
        group->members.push_back(
            ReplacementMember::replace(stream, tracks[i], std::move(*built), std::move(*line), expected));
    }
    return group;
}

// A modular replacement continues each track's running instrument in place:
// the saved program must be the one the track runs (compared by content, as
// a read project compiles every scene on its own), and its updates make the
// program the track moves onto.
Result<std::unique_ptr<ReplacementGroup>, E> prepare_modular_group(
    const ReplacementSource& source, const ReplacementStream& stream, SourceModel& model, GenerationModel& generations,
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& installs, std::uint32_t rate) {
    const SavedScene& scene = *source.scene();
    ORRIN_TRY_WITH(verify_asset_digests(scene), E::scene);
    const std::span<const std::uint8_t> tracks = source.tracks();
    ORRIN_TRY(check_tracks(tracks, generations.size()));
    const std::vector<ModularTrackRecord>& records = *source.modular_records();

    // Requests for the whole group are gathered first and prepared in one call, so the models
    // change only after every track has passed its checks.
    std::vector<ContinuationRequest> requests;
    requests.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TrackModel& running = model[tracks[i]];
        const compile::CompiledPatchHandle* saved = modular_program(scene.description.tracks[i]);
        const compile::CompiledPatchHandle* was = running.entry ? modular_program(*running.entry) : nullptr;
        // A track qualifies only if its saved and its current entry are both modular, it has a
        // running instrument and program, and a record exists at its index. The null tests come
        // first because the last test dereferences both programs, and the record is read only
        // after the bound on i has held.
        if (saved == nullptr || was == nullptr || running.instrument == nullptr || !running.program ||
            i >= records.size() || !same_modular_program(*was, rate, *saved, scene.sample_rate)) {
            return invalid();
        }
        const ModularTrackRecord& record = records[i];
        auto target = rebind_admission::updated_program(*saved, record.updates);
        if (!target) return refused(ReplacementError::mapping(target.error()));
        // The controls stay empty when the record has no global states, and the check then runs
        // without them.
        std::optional<ControlStatePair> controls;
        if (record.global_states) controls.emplace((*record.global_states)[0], (*record.global_states)[1]);
        // The check starts from the handle the track is modelled as running, while the target was
        // made from the saved one. The two may be separate compilations of equal content.
        auto continuation = rebind_admission::check(*running.program, *target, record.updates, controls);
        if (!continuation) return refused(ReplacementError::mapping(continuation.error()));
        // This passes the generation the track has before the install. No request can disturb
        // another's number, because check_tracks has ruled out duplicate tracks and the counting
        // waits until prepare has succeeded.
        requests.push_back(ContinuationRequest{running.instrument->program_handle(), std::move(*continuation),
                                               running.instrument->voices().size(), generations[tracks[i]], tracks[i]});
    }

    auto prepared = replacement::prepare(replacement::context_of(stream, generations.size()), requests);
    if (!prepared) return refused(prepared.error());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        ORRIN_TRY(count_install(tracks[i], generations, installs));
        // The instrument stays; its program becomes the continuation's target.
        TrackModel& track = model[tracks[i]];
        track.entry = &scene.description.tracks[i];
        // The target is shared out of the prepared plan here because to_group below takes the plan
        // over.
        track.program.emplace((*prepared)->tracks[i].continuation->plan.target.share());
    }
    auto group = replacement::to_group(stream, std::move(*prepared));
    if (!group) return refused(group.error());
    return std::move(*group);
}

// The saved bindings bound against the setup in force and carried by the
// group, applied in the block it commits in while the engine runs the
// effects generation the entries before it leave.
Status<E> attach_effect_controls(ReplacementGroup& group, const ReplacementSource::EffectControlled& source,
                                 const EffectsSetup& in_force, const EffectGraphs* graphs,
                                 const std::optional<EffectsHandoff>& handoff, std::uint64_t generation) {
    // Binding needs an effects library and an engine with effects handoff enabled. begin enables
    // the handoff whenever an entry is of the effect-controlled kind.
    if (graphs == nullptr || !handoff) return invalid();
    ORRIN_ASSIGN_OR_RETURN(auto layout, bind_saved_effect_controls(*graphs, in_force, source));
    // A group carries one set of effect controls, so one that already has controls, a publication
    // or an effect owner is refused rather than overwritten.
    if (group.effect_controls || group.publication != nullptr || group.effect_owner != nullptr) {
        return refused(ReplacementError::of(ReplacementError::Kind::InvalidEffectControlBinding));
    }
    // The generation is the number of effects entries before this one: 0 if there were none, 2
    // after two of them.
    group.effect_controls = std::make_unique<BoundEffectControls>(*handoff, std::move(layout), generation);
    return {};
}

}  // namespace

// The token and the revision, which starts at 0, identify this source. ControlRevision::admit
// compares both before it lets a revision in.
SavedSource SavedSource::create(PerformanceProject project) {
    // Only its address matters: no other replay can hold the same token.
    struct Token {};
    return {std::make_shared<const Token>(), std::make_shared<const PerformanceProject>(std::move(project)), 0};
}

// A builder function supplied with the services takes precedence over the factory.
InstrumentBuilder ReplayServices::builder(const InstrumentSpec& spec) const {
    return instruments ? instruments(spec) : factory_instrument(spec);
}

Result<GraphReplay, PerformanceProjectError> GraphReplay::begin(const PerformanceProject& project,
                                                                std::uint64_t command_slots,
                                                                const ReplayServices& services, StreamIdentity stream) {
    const TakeMetadata& metadata = project.take().metadata();
    // A take must be closed, and the replacement flag is the only gap flag it may carry. Any other
    // bit means the recording can't be replayed in full.
    if (!metadata.closed || (metadata.gap_flags & ~kReplacementGapFlag) != 0) {
        return std::unexpected(E::recording(RecordingError::IncompleteTake));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto cursor, TakeCursor::create(project.shared_take(), command_slots), E::recording);

    // With a stream given, the asset digests and the binding to that stream are checked before the
    // engine is built, so a mismatch fails early.
    if (stream != kNoStream) {
        ORRIN_TRY_WITH(verify_asset_digests(project.scene()), E::scene);
        if (auto bound = project.bound_to_stream(stream); !bound) {
            return std::unexpected(E::scene(SceneError::policy(OutputRenderError(bound.error()))));
        }
    }
    const SceneInstrumentFactory factory = [&](const InstrumentSpec& spec) { return services.builder(spec); };
    auto engine = stream != kNoStream ? verify_project_assets(project, stream, factory, services.graphs)
                                      : verify_project_assets(project, factory, services.graphs);
    ORRIN_TRY_WITH(engine, E::scene);

    std::unique_ptr<Admission> admission;
    // With no binding or an empty one, admission stays null. Rendering, at_end and
    // ControlRevision::admit all take null to mean that there are no replacements.
    if (const ReplacementBinding* binding = project.replacements(); binding != nullptr && !binding->entries.empty()) {
        // These two flags choose the endpoints. One effects entry plus one effect-controlled scene
        // gives any_effects true and all_effects false, so both are opened; effects entries alone
        // open no publisher.
        bool any_effects = false;
        bool all_effects = true;
        for (const ReplacementEntry& entry : binding->entries) {
            if (!entry.program) return invalid();
            const SourceProgramKind kind = entry.program->kind();
            any_effects = any_effects || kind == SourceProgramKind::EffectsSource ||
                          kind == SourceProgramKind::EffectControlledSource;
            all_effects = all_effects && entry.program->track_source().kind() == SourceProgramKind::EffectsSource;
        }
        admission = std::make_unique<Admission>();
        if (any_effects) {
            ORRIN_ASSIGN_OR_RETURN_WITH(auto enabled, EffectsHandoff::enable(std::move(*engine), 1), E::effects);
            // The engine is moved out and put back here. The handoff, the publisher and the
            // instrument pointers in the model are therefore all taken from it afterwards.
            engine.emplace(std::move(enabled));
            auto handoff = EffectsHandoff::take(*engine);
            if (!handoff) return invalid();
            admission->effects.emplace(std::move(*handoff));
        }
        if (!all_effects) {
            auto publisher = engine->replacement_publisher();
            if (!publisher) return invalid();
            admission->publisher.emplace(std::move(*publisher));
        }
        admission->prepared.reserve(binding->entries.size());
        admission->returned.reserve(binding->entries.size());
        const auto& scene_tracks = project.scene().description.tracks;
        // Tracks start at generation 0, so the first install on a track is number 1.
        GenerationModel generations(scene_tracks.size(), 0);
        SourceModel model(scene_tracks.size());
        for (std::size_t t = 0; t < scene_tracks.size(); ++t) {
            model[t].install(scene_tracks[t], *engine->tracks()[t].instrument);
        }
        std::uint64_t effects_ordinal = 0;
        // The setup effect controls bind against: the scene's, then each saved one's in turn.
        const EffectsSetup* in_force = &project.scene().config.effects;
        // Entries must be prepared in order, because each one reads the generations, programs and
        // effects setup that the ones before it have set.
        for (const ReplacementEntry& entry : binding->entries) {
            Prepared prepared;
            const SourceProgramKind tracks_kind = entry.program->track_source().kind();
            if (entry.program->kind() == SourceProgramKind::EffectsSource) {
                const auto& source = std::get<ReplacementSource::Effects>(entry.program->value());
                if (services.graphs == nullptr) {
                    return std::unexpected(
                        E::effects(EffectGraphError::invalid("an effects setup needs an effects library to build")));
                }
                ORRIN_ASSIGN_OR_RETURN_WITH(
                    auto effects, admission->effects->prepare_replacement(*services.graphs, source.setup), E::effects);
                prepared.effects = std::move(effects);
                // Counting from 1 keeps 0 free to mark an instrument plan, which is how
                // submit_next and admitted tell the two kinds apart.
                prepared.effects_ordinal = ++effects_ordinal;
                in_force = &source.setup;
            } else if (tracks_kind == SourceProgramKind::EffectsSource) {
                return invalid();  // a wrapper around effects has no tracks to replace
            } else if (tracks_kind == SourceProgramKind::ModularSource) {
                // The publisher is set whenever this branch or the next is reached: an entry whose
                // track source is not effects has made all_effects false above.
                ORRIN_ASSIGN_OR_RETURN(
                    auto group,
                    prepare_modular_group(*entry.program, admission->publisher->stream.get(), model, generations,
                                          prepared.installs, project.take().metadata().sample_rate));
                prepared.group = std::move(group);
            } else {
                ORRIN_ASSIGN_OR_RETURN(
                    auto group, prepare_scene_group(*entry.program, admission->publisher->stream.get(), services, model,
                                                    generations, prepared.installs));
                prepared.group = std::move(group);
            }
            // The controls ride on the group just built, so this has to follow the branches that
            // fill it.
            if (const auto* controlled = std::get_if<ReplacementSource::EffectControlled>(&entry.program->value())) {
                ORRIN_TRY(attach_effect_controls(*prepared.group, *controlled, *in_force, services.graphs,
                                                 admission->effects, effects_ordinal));
            }
            // One plan is added per entry, in the same order. Rendering uses a single index for
            // both lists and relies on that.
            admission->prepared.push_back(std::move(prepared));
        }
    }
    // The project is passed by value, so the replay holds its own copy and not the caller's
    // reference.
    return GraphReplay(project, std::move(cursor), std::move(*engine), std::move(admission));
}

GraphReplay::GraphReplay(PerformanceProject project, TakeCursor cursor, Engine engine,
                         std::unique_ptr<Admission> admission)
    : saved_(SavedSource::create(std::move(project))),
      cursor_(std::move(cursor)),
      engine_(std::move(engine)),
      admission_(std::move(admission)) {}

// These are defaulted in a file where Admission is complete, which unique_ptr needs in order to
// destroy it.
GraphReplay::GraphReplay(GraphReplay&&) noexcept = default;
GraphReplay& GraphReplay::operator=(GraphReplay&&) noexcept = default;
GraphReplay::~GraphReplay() = default;

// Reaching the last frame is not enough: a command or replacement due on that frame may still be
// waiting. A refused replay never counts as at its end.
bool GraphReplay::at_end() const noexcept {
    if (refused_) return false;
    const Take& take = cursor_.take();
    const bool replacements_done = !admission_ || admission_->next == admission_->prepared.size();
    return cursor_.position() == take.metadata().end_frame && cursor_.next_command() == take.commands().size() &&
           replacements_done;
}

Result<OfflineDemand, OfflineExecutionError> GraphReplay::prepare_offline(std::size_t workers) {
    auto demand = engine_.prepare_offline_execution(workers);
    // The render mode changes only on success, so a failed preparation leaves later blocks
    // rendering as before.
    if (demand) how_ = InstrumentRender::Offline;
    return demand;
}

}  // namespace orrin::synth
