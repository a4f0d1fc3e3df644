/*
 * Applies global-control automation lanes to a recorded performance by rewriting the commands that
 * set many controls at once. It replays the command list in order with one running state per
 * track, stepping over track replacements as they fall due. For each bulk update it overlays the
 * lane values in force at that frame and replaces the command when the outcome differs. The edits
 * are gathered in a composer, which builds the new project at the end.
 */
#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "orrin/synth/automation/curves/bake.hpp"
#include "orrin/synth/automation/curves/curve.hpp"
#include "orrin/synth/automation/global/tracker.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/project/compose/composer.hpp"

namespace orrin::synth {
namespace {

// "Glide law" and "Override reference" first: they decide how the others act.
// "Play mode" is never automated.
constexpr std::array<std::uint8_t, 19> kProjectionOrder = {11, 18, 0,  1,  2,  3,  4,  5,  7, 8,
                                                           9,  10, 12, 13, 14, 15, 16, 17, 19};

using GroupKey = std::tuple<std::uint8_t, std::uint64_t, std::uint32_t>;  // track, generation, control
using Groups = std::map<GroupKey, std::vector<const AutomationLane*>>;

// Groups the lanes by track, generation and control id, and sorts each group by starting frame for
// the binary search in lane_in_force. The groups hold pointers into the caller's span, which must
// stay alive while they are used.
Groups global_groups(std::span<const AutomationLane> lanes) {
    Groups groups;
    for (const AutomationLane& lane : lanes) {
        // Lanes without points are left out here, which is what makes points.front() valid in the
        // sort and in the later search.
        if (!lane.target.is_global() || lane.points.empty()) continue;
        groups[{lane.target.track, lane.target.generation, lane.target.id}].push_back(&lane);
    }
    for (auto& [key, list] : groups) {
        // The sort is stable, so of two lanes starting at the same frame the one given later stays
        // last and wins the lookup.
        std::stable_sort(list.begin(), list.end(), [](const AutomationLane* a, const AutomationLane* b) {
            return a->points.front().frame < b->points.front().frame;
        });
    }
    return groups;
}

// The lane in force at the frame: the last one starting at or before it.
const AutomationLane* lane_in_force(const std::vector<const AutomationLane*>& sorted, std::uint64_t frame) {
    // With lanes starting at 0, 100 and 100, frame 99 finds the first lane and frame 100 the
    // third. A frame before the first start gives null.
    const auto after =
        std::upper_bound(sorted.begin(), sorted.end(), frame,
                         [](std::uint64_t f, const AutomationLane* l) { return f < l->points.front().frame; });
    return after == sorted.begin() ? nullptr : *std::prev(after);
}

// Whole states and the settings records the state takes in bulk; a single
// control is not one.
bool is_bulk(const ModularUpdate& update) noexcept {
    return std::holds_alternative<GlobalControlState>(update) || std::holds_alternative<VoiceConfig>(update) ||
           std::holds_alternative<TuningControls>(update) || std::holds_alternative<MonoConfig>(update);
}

// The update of the same kind carrying the projected state's settings; a
// whole state carries all of it.
ModularUpdate rewritten(const ModularUpdate& update, const GlobalControlState& state) {
    if (std::holds_alternative<VoiceConfig>(update)) return state.voice;
    if (std::holds_alternative<TuningControls>(update)) return state.tuning;
    // A mono update whose projected state holds no mono settings falls through and becomes a
    // whole-state update.
    if (std::holds_alternative<MonoConfig>(update) && state.play_mode.mono) return *state.play_mode.mono;
    return state;
}

}  // namespace

Result<PerformanceProject, AutomationError> project_global_controls(const PerformanceProject& project,
                                                                    std::span<const AutomationLane> lanes,
                                                                    std::uint32_t quantum) {
    const Groups groups = global_groups(lanes);
    if (groups.empty()) return project;
    auto states = initial_global_states(project.scene());
    // Counts the replacements that have listed each track so far. Together with track and control
    // it picks the lane group, so lanes drawn for one generation do not touch the next.
    std::vector<std::uint64_t> generation(states.size(), 0);
    const std::span<const ReplacementEntry> entries =
        project.replacements() == nullptr ? std::span<const ReplacementEntry>{} : project.replacements()->entries;
    std::size_t reached = 0;
    const auto rate = static_cast<float>(project.scene().sample_rate);
    Composer merge(project);
    const auto commands = project.take().commands();
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // A replacement with command_index 3 takes effect before command 3 is handled. The cursor
        // moves forward without going back, so entries must be in ascending command_index order.
        for (; reached < entries.size() && entries[reached].command_index <= k; ++reached) {
            ORRIN_TRY(apply_global_replacement(states, *entries[reached].program));
            for (const std::uint8_t t : entries[reached].program->tracks()) {
                if (t < generation.size()) ++generation[t];
            }
        }
        const auto* params = std::get_if<command::Params>(&commands[k].command);
        const auto* update = params == nullptr ? nullptr : std::get_if<ModularUpdate>(&params->params);
        if (update == nullptr || params->track >= states.size() || !states[params->track]) continue;
        GlobalControlState& state = *states[params->track];
        // A single-control update moves the running state but stays in the take as recorded.
        if (!is_bulk(*update)) {
            global_controls::apply_update(state, *update, rate);
            continue;
        }
        // The update is tried on a copy, so a refusal leaves the running state as it was. The copy
        // then serves as the baseline for deciding whether the lanes changed anything.
        GlobalControlState recorded = state;
        if (!global_controls::apply_update(recorded, *update, rate)) continue;  // refused: changes nothing

        const std::uint64_t frame = commands[k].frame;
        GlobalControlState projected = recorded;
        for (const std::uint8_t control : kProjectionOrder) {
            const auto group = groups.find({params->track, generation[params->track], control});
            if (group == groups.end()) continue;
            const AutomationLane* lane = lane_in_force(group->second, frame);
            if (lane == nullptr) continue;
            const auto value = lane_value_at(lane->points, quantum, frame);
            if (!value) continue;
            // One lane value the state refuses fails the whole projection instead of being
            // skipped.
            if (!global_controls::set(projected, static_cast<GlobalControl>(control), value->widened())) {
                return fail(AutomationError(AutomationError::InvalidValue));
            }
        }
        // When the lanes agree with the recording, the original command is kept and no replacement
        // is registered.
        if (global_controls::equals(projected, recorded)) {
            state = recorded;
            continue;
        }
        const ModularUpdate replacement = rewritten(*update, projected);
        ORRIN_TRY_WITH(merge.replace_command(k, command::Params{params->track, InstrumentUpdate{replacement}}),
                       AutomationError::project);
        // The state advances by the replacement command and not by the projected state. A voice
        // update carries voice settings alone, so a projected tuning value must not leak into what
        // later commands start from.
        global_controls::apply_update(state, replacement, rate);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto composed, std::move(merge).compose(), AutomationError::project);
    return composed;
}

}  // namespace orrin::synth
