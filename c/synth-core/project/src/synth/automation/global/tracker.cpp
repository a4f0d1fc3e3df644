#include "orrin/synth/automation/global/tracker.hpp"

#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::synth {

std::vector<std::optional<GlobalControlState>> initial_global_states(const SavedScene& scene) {
    std::vector<std::optional<GlobalControlState>> states;
    states.reserve(scene.description.tracks.size());
    for (const SceneTrack& track : scene.description.tracks) {
        const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
        if (modular == nullptr) {
            states.emplace_back();
        } else {
            states.emplace_back(global_controls::project_state(modular->program->document));
        }
    }
    return states;
}

Result<GlobalControlState, AutomationError> global_state_at_generation(const AutomationTargetIndex& index,
                                                                       const AutomationTarget& target) {
    const auto states = initial_global_states(index.project().scene());
    // Later generations are opened by replacement entries, whose source
    // programs this index cannot read: they are unavailable, like their slots.
    if (target.generation != 0 || target.track >= states.size() || !states[target.track]) {
        return fail(AutomationError(AutomationError::TargetUnavailable));
    }
    return *states[target.track];
}

}  // namespace orrin::synth
