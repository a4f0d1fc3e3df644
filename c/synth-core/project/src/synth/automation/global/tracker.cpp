/*
 * Follows the global-control state of every track through a performance. The states start from the
 * scene's patches, change with recorded updates, and are rebuilt or carried over when a
 * replacement swaps a track's program. The vector is indexed by track number, and an empty slot
 * marks a track without a modular instrument. Callers must apply updates and replacements in take
 * order, as the lookup by generation does here.
 */
#include "orrin/synth/automation/global/tracker.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/same_bits.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::synth {

std::vector<std::optional<GlobalControlState>> initial_global_states(const SavedScene& scene) {
    std::vector<std::optional<GlobalControlState>> states;
    states.reserve(scene.description.tracks.size());
    for (const SceneTrack& track : scene.description.tracks) {
        const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
        if (modular == nullptr) {
            // The empty slot keeps the later tracks at their own index.
            states.emplace_back();
        } else {
            states.emplace_back(global_controls::project_state(modular->program->document));
        }
    }
    return states;
}

namespace {

std::unexpected<AutomationError> unavailable() { return fail(AutomationError(AutomationError::TargetUnavailable)); }

const Patch* modular_patch(const SceneTrack& track) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
    return modular == nullptr ? nullptr : &modular->program->document;
}

}  // namespace

// Moves the states of the listed tracks across one replacement. Position p in the track list pairs
// with track p of the replacement's scene, so a list of 4, 1 puts scene track 0 into state 4. New
// states are built aside and stored after every check has passed, so a failure leaves the caller's
// states untouched.
Status<AutomationError> apply_global_replacement(std::vector<std::optional<GlobalControlState>>& states,
                                                 const ReplacementSource& program) {
    const auto listed = program.tracks();
    const ReplacementSource& source = program.track_source();
    const SavedScene* scene = source.scene();
    // A source without a scene counts as having no tracks. It then passes with an empty list
    // alone, and the loop that dereferences the scene does not run.
    const std::size_t slots = scene == nullptr ? 0 : scene->description.tracks.size();
    if (listed.size() != slots) return unavailable();
    std::vector<std::optional<GlobalControlState>> next(listed.size());
    for (std::size_t p = 0; p < listed.size(); ++p) {
        if (listed[p] >= states.size()) return unavailable();
        const Patch* patch = modular_patch(scene->description.tracks[p]);
        // Any other kind of source starts afresh from the new patch, or leaves the slot empty when
        // the new track is not modular.
        if (source.kind() != SourceProgramKind::ModularSource) {
            if (patch != nullptr) next[p] = global_controls::project_state(*patch);
            continue;
        }
        const auto& running = states[listed[p]];
        // A modular source continues a running state, so both the old and the new track must be
        // modular.
        if (patch == nullptr || !running) return unavailable();
        GlobalControlState state = *running;
        const auto* records = source.modular_records();
        // Without recorded before and after states for this position, the running state carries
        // over as it is.
        if (records != nullptr && p < records->size() && (*records)[p].global_states) {
            const auto& [before, after] = *(*records)[p].global_states;
            state = global_controls::merge(before, *running, after);
        }
        // A swap keeps the tuning reference and the voice mode it found.
        if (!global_controls::validate(state) || !same_bits(state.inherited_reference, running->inherited_reference) ||
            state.play_mode.is_polyphonic() != running->play_mode.is_polyphonic()) {
            return unavailable();
        }
        next[p] = state;
    }
    for (std::size_t p = 0; p < listed.size(); ++p) states[listed[p]] = std::move(next[p]);
    return {};
}

// Finds the state a track has right after the replacement that begins the target's generation.
// Generation 0 is the state from the scene, before any command. A later one is reached by
// replaying commands and replacements, and fails if the track is not replaced that often.
Result<GlobalControlState, AutomationError> global_state_at_generation(const AutomationTargetIndex& index,
                                                                       const AutomationTarget& target) {
    const PerformanceProject& project = index.project();
    auto states = initial_global_states(project.scene());
    if (target.track >= states.size()) return unavailable();
    if (target.generation == 0) {
        if (!states[target.track]) return unavailable();
        return *states[target.track];
    }
    const ReplacementBinding* binding = project.replacements();
    if (binding == nullptr) return unavailable();
    const auto commands = project.take().commands();
    const auto rate = static_cast<float>(project.scene().sample_rate);
    std::size_t from = 0;
    std::uint64_t count = 0;
    for (const ReplacementEntry& entry : binding->entries) {
        // An entry with command_index 5 is applied after commands 0 to 4. An index past the end is
        // clamped, so the entry follows the last command.
        const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(entry.command_index, commands.size()));
        for (; from < to; ++from) apply_recorded_update(states, commands[from].command, rate);
        ORRIN_TRY(apply_global_replacement(states, *entry.program));
        const auto listed = entry.program->tracks();
        // Entries for other tracks are applied above but not counted, since generations are
        // numbered per track.
        if (std::find(listed.begin(), listed.end(), target.track) == listed.end()) continue;
        if (++count == target.generation) {
            if (!states[target.track]) return unavailable();
            return *states[target.track];
        }
    }
    return unavailable();
}

// Commands that are not modular updates, or that name a track out of range or without a state,
// change nothing.
void apply_recorded_update(std::vector<std::optional<GlobalControlState>>& states, const EngineCommand& command,
                           float sample_rate) noexcept {
    const auto* params = std::get_if<command::Params>(&command);
    const auto* update = params == nullptr ? nullptr : std::get_if<ModularUpdate>(&params->params);
    if (update == nullptr || params->track >= states.size() || !states[params->track]) return;
    global_controls::apply_update(*states[params->track], *update, sample_rate);
}

}  // namespace orrin::synth
