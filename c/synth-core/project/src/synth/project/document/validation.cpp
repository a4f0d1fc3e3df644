/*
 * Decides whether a scene, a take and optional replacements form a consistent project before one
 * is constructed. create() calls validate(), which checks the take's shape first, then its sample
 * rate, then walks the replacement entries in order. That walk carries two pieces of running
 * state, the current track view and the effects setup in force, so each entry is judged against
 * what earlier ones installed. Effect graphs are optional, and without them effect entries get a
 * weaker check and control bindings are not resolved.
 */
#include "orrin/synth/project/document/project.hpp"

#include <algorithm>

#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/project/document/program_identity.hpp"

namespace orrin::synth {
namespace {

// The entry takes effect after the command before its index and before the
// command at it, inside the take.
bool entry_fits_take(const Take& take, const ReplacementEntry& entry) noexcept {
    const TakeMetadata& m = take.metadata();
    const auto commands = take.commands();
    // This bound comes first because it keeps commands[index - 1] below in range. With commands at
    // frames 0, 480 and 960, index 2 accepts frames 480 to 960, and index 3, one past the last
    // command, accepts 960 up to end_frame.
    if (entry.frame > m.end_frame || entry.command_index > commands.size()) return false;
    const auto index = static_cast<std::size_t>(entry.command_index);
    if (index > 0 && entry.frame < commands[index - 1].frame) return false;
    if (index < commands.size() && entry.frame > commands[index].frame) return false;
    return true;
}

// Returns null when the track's instrument isn't modular, which the caller treats as a mismatch.
// The pointer refers into the track and lasts only as long as it does.
const compile::CompiledPatchHandle* modular_program(const SceneTrack& track) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
    return modular ? &modular->program : nullptr;
}

// Walks the entries over a running view of the scene's tracks: each track
// source replaces the view's entries of its tracks, so a later modular source
// is compared with what an earlier source installed.
Status<PerformanceProjectError> check_replacements(const SavedScene& scene, const Take& take,
                                                   std::span<const ReplacementEntry> entries,
                                                   const EffectGraphs* graphs) {
    std::vector<const SceneTrack*> view;
    view.reserve(scene.description.tracks.size());
    for (const SceneTrack& track : scene.description.tracks) view.push_back(&track);
    const std::uint32_t rate = take.metadata().sample_rate;
    // The setup an effect-controlled source is bound against.
    const EffectsSetup* in_force = &scene.config.effects;

    for (const ReplacementEntry& entry : entries) {
        if (!entry.program || !entry_fits_take(take, entry)) {
            return std::unexpected(PerformanceProjectError::InvalidFile);
        }
        const ReplacementSource& source = *entry.program;
        if (source.sample_rate() != rate) return std::unexpected(PerformanceProjectError::BaselineMismatch);
        if (const auto* effects = std::get_if<ReplacementSource::Effects>(&source.value())) {
            // Without a library only the bus structure can be checked.
            const std::size_t count = scene.description.tracks.size();
            if (graphs != nullptr) {
                ORRIN_TRY_WITH(prepare_effects_setup(*graphs, effects->setup, count, static_cast<float>(rate)),
                               PerformanceProjectError::effects);
            } else {
                ORRIN_TRY_WITH(check_effect_buses(effects->setup, count), PerformanceProjectError::effects);
            }
            // Later effect-controlled entries bind against this setup instead of the scene's. The
            // loop then moves on, since the track checks below don't apply to an effects entry.
            in_force = &effects->setup;
            continue;
        }
        if (const auto* controlled = std::get_if<ReplacementSource::EffectControlled>(&source.value());
            controlled != nullptr && graphs != nullptr) {
            // Only success or failure matters here, so the returned layout is dropped. Control
            // then falls through, because an effect-controlled source must pass the track checks
            // too.
            ORRIN_TRY(bind_saved_effect_controls(*graphs, *in_force, *controlled));
        }

        if (!scene.config.replacement) return std::unexpected(PerformanceProjectError::InvalidFile);
        const auto tracks = source.tracks();
        const std::uint64_t capacity = scene.config.replacement->tail_capacity;
        if (tracks.size() > capacity) {
            return std::unexpected(
                PerformanceProjectError::replacement(ReplacementError::invalid_group_size(tracks.size(), capacity)));
        }
        // Track numbers are checked as a group before the loop below uses them as indices into
        // view.
        if (std::any_of(tracks.begin(), tracks.end(), [&](std::uint8_t t) { return t >= view.size(); })) {
            return std::unexpected(PerformanceProjectError::InvalidFile);
        }
        const SavedScene& own = *source.scene();
        const auto* records = source.modular_records();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // Position i in the source's scene pairs with track number tracks[i] of the project.
            // With tracks {3, 5}, the source's track 0 takes over view[3] and its track 1 takes
            // over view[5].
            const SceneTrack& replacement = own.description.tracks[i];
            if (records != nullptr) {
                // Programs compare by content: a read project compiles every scene on its own.
                const auto* running = modular_program(*view[tracks[i]]);
                const auto* incoming = modular_program(replacement);
                if (running == nullptr || incoming == nullptr || i >= records->size() ||
                    !same_modular_program(*running, rate, *incoming, own.sample_rate)) {
                    return std::unexpected(PerformanceProjectError::InvalidFile);
                }
            }
            view[tracks[i]] = &replacement;
        }
    }
    return {};
}

}  // namespace

// Binds the saved controls to the setup in force and requires the result to equal the layout the
// source was made with. A failure against the setup in force is reported as an effect control
// error, while a failure against the source's own setup, or a differing layout, means an invalid
// file.
Result<std::shared_ptr<const EffectControlLayout>, PerformanceProjectError> bind_saved_effect_controls(
    const EffectGraphs& graphs, const EffectsSetup& in_force, const ReplacementSource::EffectControlled& source) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto bound, bind_effect_controls(graphs, in_force, source.bindings),
                                PerformanceProjectError::effect_controls);
    std::shared_ptr<const EffectControlLayout> own = source.layout;
    // A source without a stored layout has it derived again from its own setup and bindings, so
    // the comparison below always has two sides.
    if (!own) {
        auto rebound = bind_effect_controls(graphs, source.setup, source.bindings);
        if (!rebound) return std::unexpected(PerformanceProjectError::InvalidFile);
        own = std::move(*rebound);
    }
    if (!(*bound == *own)) return std::unexpected(PerformanceProjectError::InvalidFile);
    return bound;
}

Status<PerformanceProjectError> check_project_take(const Take& take, bool has_replacements) noexcept {
    const TakeMetadata& m = take.metadata();
    const auto commands = take.commands();
    // The gap flags must match exactly: the replacement flag alone when there are replacements,
    // none otherwise. Any additional flag fails the take.
    bool shaped =
        m.next_sequence == m.command_count && m.closed && m.gap_flags == (has_replacements ? kReplacementGapFlag : 0u);
    // Sequence numbers must equal positions, so 0, 1, 2 passes and 0, 1, 3 is reported as an
    // incomplete take.
    for (std::size_t i = 0; shaped && i < commands.size(); ++i) shaped = commands[i].sequence == i;
    if (!shaped) return std::unexpected(PerformanceProjectError::recording(RecordingError::IncompleteTake));
    if (m.start_frame != 0) return std::unexpected(PerformanceProjectError::BaselineMismatch);
    return {};
}

Status<PerformanceProjectError> PerformanceProject::validate(const SavedScene& scene, const Take& take,
                                                             const ReplacementBinding* replacements,
                                                             const EffectGraphs* effects) {
    if (auto shape = check_project_take(take, replacements != nullptr); !shape) return shape;
    if (take.metadata().sample_rate != scene.sample_rate) {
        return std::unexpected(PerformanceProjectError::BaselineMismatch);
    }
    if (replacements == nullptr) return {};
    // No replacements is expressed by a null binding alone, so a binding with an empty list is
    // refused.
    if (replacements->entries.empty()) return std::unexpected(PerformanceProjectError::InvalidFile);
    return check_replacements(scene, take, replacements->entries, effects);
}

Result<PerformanceProject, PerformanceProjectError> PerformanceProject::create(
    SavedScene scene, Take take, std::optional<ReplacementBinding> replacements, const EffectGraphs* effects) {
    // Validation reads the arguments before any of them is moved into the project, so a failure
    // returns with nothing built.
    ORRIN_TRY(validate(scene, take, replacements ? &*replacements : nullptr, effects));
    std::optional<dsp::SharedHandle<ReplacementBinding>> binding;
    if (replacements) binding.emplace(std::nullopt, std::move(*replacements));
    return PerformanceProject(std::move(scene), dsp::SharedHandle<Take>(std::nullopt, std::move(take)),
                              std::move(binding));
}

}  // namespace orrin::synth
