#include <limits>
#include <set>

#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"

namespace orrin::synth {
namespace {

using E = PerformanceProjectError;

std::unexpected<E> invalid() { return std::unexpected(E(E::InvalidFile)); }

std::unexpected<E> refused(ReplacementError error) { return std::unexpected(E::replacement(std::move(error))); }

// The tracks' generations as the engine will count them while the saved
// replacements commit one after another.
using GenerationModel = std::vector<std::uint64_t>;

// A scene replacement as one group of new instruments, each expecting the
// generation the earlier entries leave its track at.
Result<std::unique_ptr<ReplacementGroup>, E> prepare_scene_group(
    const ReplacementSource& source, const ReplacementStream& stream, const ReplayServices& services,
    GenerationModel& generations, std::vector<std::pair<std::uint64_t, std::uint64_t>>& installs) {
    const SavedScene& scene = *source.scene();
    if (auto verified = verify_asset_digests(scene); !verified) return std::unexpected(E::scene(verified.error()));
    const std::span<const std::uint8_t> tracks = source.tracks();
    if (tracks.empty() || tracks.size() > ReplacementGroup::kMaxMembers) {
        return refused(ReplacementError::invalid_group_size(tracks.size(), ReplacementGroup::kMaxMembers));
    }
    std::set<std::uint8_t> seen;
    for (const std::uint8_t track : tracks) {
        if (!seen.insert(track).second) return refused(ReplacementError::duplicate_track(track));
        if (track >= generations.size()) return refused(ReplacementError::unknown_track(track));
    }

    const dsp::SynthesisBudget* budget = stream.budget ? &*stream.budget : nullptr;
    auto group = std::make_unique<ReplacementGroup>();
    group->members.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto built = services.builder(scene.description.tracks[i].instrument)(budget, stream.sample_rate);
        if (!built) {
            if (const auto* storage = built.error().storage()) return refused(ReplacementError::resource(*storage));
            return std::unexpected(E::scene(SceneError::policy(OutputRenderError(built.error()))));
        }
        auto line = LatencyDelay::create(budget, (*built)->latency(), stream.compensated_latency);
        if (!line) return refused(ReplacementError::resource(line.error()));

        std::uint64_t& generation = generations[tracks[i]];
        if (generation == std::numeric_limits<std::uint64_t>::max()) {
            return refused(ReplacementError::of(ReplacementError::Kind::GenerationExhausted));
        }
        group->members.push_back(
            ReplacementMember::replace(stream, tracks[i], std::move(*built), std::move(*line), generation));
        ++generation;
        installs.emplace_back(tracks[i], generation);
    }
    return group;
}

}  // namespace

SavedSource SavedSource::create(PerformanceProject project) {
    // Only its address matters: no other replay can hold the same token.
    struct Token {};
    return {std::make_shared<const Token>(), std::make_shared<const PerformanceProject>(std::move(project)), 0};
}

InstrumentBuilder ReplayServices::builder(const InstrumentSpec& spec) const {
    return instruments ? instruments(spec) : factory_instrument(spec);
}

Result<GraphReplay, PerformanceProjectError> GraphReplay::begin(const PerformanceProject& project,
                                                                std::uint64_t command_slots,
                                                                const ReplayServices& services,
                                                                StreamIdentity stream) {
    const TakeMetadata& metadata = project.take().metadata();
    if (!metadata.closed || (metadata.gap_flags & ~kReplacementGapFlag) != 0) {
        return std::unexpected(E::recording(RecordingError::IncompleteTake));
    }
    auto cursor = TakeCursor::create(project.shared_take(), command_slots);
    if (!cursor) return std::unexpected(E::recording(cursor.error()));

    if (stream != kNoStream) {
        if (auto verified = verify_asset_digests(project.scene()); !verified) {
            return std::unexpected(E::scene(verified.error()));
        }
        if (auto bound = project.bound_to_stream(stream); !bound) {
            return std::unexpected(E::scene(SceneError::policy(OutputRenderError(bound.error()))));
        }
    }
    const SceneInstrumentFactory factory = [&](const InstrumentSpec& spec) { return services.builder(spec); };
    auto engine = stream != kNoStream ? verify_project_assets(project, stream, factory, services.graphs)
                                      : verify_project_assets(project, factory, services.graphs);
    if (!engine) return std::unexpected(E::scene(engine.error()));

    std::unique_ptr<Admission> admission;
    if (const ReplacementBinding* binding = project.replacements(); binding != nullptr && !binding->entries.empty()) {
        bool any_effects = false;
        bool all_effects = true;
        for (const ReplacementEntry& entry : binding->entries) {
            // Modular mapping and effect-controlled replacements need engine
            // preparations that do not exist yet.
            const SourceProgramKind kind = entry.program ? entry.program->kind() : SourceProgramKind::ModularSource;
            if (kind != SourceProgramKind::SceneSource && kind != SourceProgramKind::EffectsSource) return invalid();
            any_effects = any_effects || kind == SourceProgramKind::EffectsSource;
            all_effects = all_effects && kind == SourceProgramKind::EffectsSource;
        }
        admission = std::make_unique<Admission>();
        if (any_effects) {
            auto enabled = EffectsHandoff::enable(std::move(*engine), 1);
            if (!enabled) return std::unexpected(E::effects(enabled.error()));
            engine.emplace(std::move(*enabled));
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
        GenerationModel generations(project.scene().description.tracks.size(), 0);
        std::uint64_t effects_ordinal = 0;
        for (const ReplacementEntry& entry : binding->entries) {
            Prepared prepared;
            if (entry.program->kind() == SourceProgramKind::EffectsSource) {
                const auto& source = std::get<ReplacementSource::Effects>(entry.program->value());
                if (services.graphs == nullptr) {
                    return std::unexpected(
                        E::effects(EffectGraphError::invalid("an effects setup needs an effects library to build")));
                }
                auto effects = admission->effects->prepare_replacement(*services.graphs, source.setup);
                if (!effects) return std::unexpected(E::effects(effects.error()));
                prepared.effects = std::move(*effects);
                prepared.effects_ordinal = ++effects_ordinal;
            } else {
                auto group = prepare_scene_group(*entry.program, admission->publisher->stream.get(), services,
                                                 generations, prepared.installs);
                if (!group) return std::unexpected(group.error());
                prepared.group = std::move(*group);
            }
            admission->prepared.push_back(std::move(prepared));
        }
    }
    return GraphReplay(project, std::move(*cursor), std::move(*engine), std::move(admission));
}

GraphReplay::GraphReplay(PerformanceProject project, TakeCursor cursor, Engine engine,
                         std::unique_ptr<Admission> admission)
    : saved_(SavedSource::create(std::move(project))), cursor_(std::move(cursor)), engine_(std::move(engine)),
      admission_(std::move(admission)) {}

GraphReplay::GraphReplay(GraphReplay&&) noexcept = default;
GraphReplay& GraphReplay::operator=(GraphReplay&&) noexcept = default;
GraphReplay::~GraphReplay() = default;

bool GraphReplay::at_end() const noexcept {
    if (refused_) return false;
    const Take& take = cursor_.take();
    const bool replacements_done = !admission_ || admission_->next == admission_->prepared.size();
    return cursor_.position() == take.metadata().end_frame && cursor_.next_command() == take.commands().size() &&
           replacements_done;
}

Result<OfflineDemand, OfflineExecutionError> GraphReplay::prepare_offline(std::size_t workers) {
    auto demand = engine_.prepare_offline_execution(workers);
    if (demand) how_ = InstrumentRender::Offline;
    return demand;
}

}  // namespace orrin::synth
