/*
 * Rewrites a project so that its take carries automation lanes as ordinary engine commands. The
 * lanes are validated and checked for overlap first, because the later steps use them without
 * further tests. A pass over the recorded commands then drops those a lane covers, the number of
 * new commands is held to a cap, and each sampled lane value goes through baked_command into the
 * merge. Composing the merge gives a new project, which gets a last pass for the global controls;
 * the input project stays as it was.
 */
#include "orrin/synth/automation/curves/bake.hpp"

#include <algorithm>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/automation/curves/curve.hpp"
#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/automation/document/values.hpp"
#include "orrin/synth/project/compose/composer.hpp"

namespace orrin::synth {
namespace {

std::unexpected<AutomationError> project_error(PerformanceProjectError error) {
    return fail(AutomationError::project(std::move(error)));
}

}  // namespace

// Picks the update type from the target's kind and the value's precision, so a binary64 macro or
// parameter value is not narrowed to binary32 on the way. A global control has a single form and
// takes the widened value.
EngineCommand baked_command(const AutomationTarget& target, MappingValue value) {
    ModularUpdate update;
    if (target.is_global()) {
        update = modular_update::GlobalControl{static_cast<std::uint8_t>(target.id), value.widened()};
    } else if (target.is_macro()) {
        if (value.is_binary64()) {
            update = modular_update::Macro64{target.id, value.binary64_value()};
        } else {
            update = modular_update::Macro{target.id, value.binary32_value()};
        }
    } else {
        // The conversion can yield no id, so a target that was validated beforehand is a
        // precondition here, not a reported error.
        const auto id = ParameterId::from_bytes(target.kind, target.index);
        check(id.has_value(), "validated parameter target");
        const NodeParameterKey key{target.id, *id};
        if (value.is_binary64()) {
            update = modular_update::Parameter64{key, value.binary64_value()};
        } else {
            update = modular_update::Parameter{key, value.binary32_value()};
        }
    }
    return command::Params{target.track, InstrumentUpdate{std::move(update)}};
}

Result<PerformanceProject, AutomationError> bake_lanes(const PerformanceProject& project,
                                                       std::span<const AutomationLane> lanes, std::uint32_t quantum) {
    // Returned before the quantum is looked at, so without lanes its value does not matter.
    if (lanes.empty()) return project;
    const AutomationTargetIndex index(project);
    for (const AutomationLane& lane : lanes) {
        ORRIN_TRY(check_lane(index, lane));
    }
    const LaneIntervals intervals(lanes);
    ORRIN_TRY(intervals.check_overlaps());

    // Recorded updates of an automated control inside a lane give way to it;
    // each replacement that lists a track moves it to its next generation.
    Composer merge(project);
    const auto commands = project.take().commands();
    const std::span<const ReplacementEntry> entries =
        project.replacements() == nullptr ? std::span<const ReplacementEntry>{} : project.replacements()->entries;
    std::vector<std::uint64_t> generation(index.track_count(), 0);
    std::size_t reached = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // Entries are consumed once in stored order, which needs them sorted by command_index. An
        // entry with command_index 3 is applied on reaching k = 3, before that command is looked
        // at: commands 0 to 2 still count under the old generation, command 3 under the new one.
        for (; reached < entries.size() && entries[reached].command_index <= k; ++reached) {
            for (const std::uint8_t t : entries[reached].program->tracks()) {
                if (t < generation.size()) ++generation[t];
            }
        }
        const auto recorded = control_update_target(commands[k].command);
        // Commands that yield no control target stay in the take. So does one naming a track
        // beyond the counters, which would otherwise be indexed out of range.
        if (!recorded || recorded->target.track >= generation.size()) continue;
        AutomationTarget control = recorded->target;
        control.generation = generation[control.track];
        if (intervals.covers(control, commands[k].frame)) merge.remove_command(k);
    }

    // Counted before any command is made.
    std::uint64_t baked = 0;
    for (const AutomationLane& lane : lanes) baked = saturating_add(baked, lane_command_count(lane.points, quantum));
    // The inner min keeps the unsigned subtraction from wrapping when the merge already holds more
    // than the cap; room is then 0.
    const std::uint64_t room =
        kMaxBakedCommands - std::min(kMaxBakedCommands, merge.present_count() + merge.added_count());
    if (baked > room) return fail(AutomationError(AutomationError::TooLarge));

    // The sink can only answer with a bool, so the error is kept out here while the false return
    // stops the lane.
    std::optional<PerformanceProjectError> failed;
    for (const std::size_t i : baking_order(lanes)) {
        const AutomationLane& lane = lanes[i];
        // At the frame of the replacement that opened its generation a baked
        // command goes right after that replacement, not before it.
        const auto origin = generation_origin(index, lane.target);
        emit_lane(lane.points, quantum, [&](std::uint64_t frame, MappingValue value) {
            EngineCommand command = baked_command(lane.target, value);
            Status<PerformanceProjectError> pushed;
            if (origin && entries[static_cast<std::size_t>(*origin)].frame == frame) {
                const ReplacementEntry& entry = entries[static_cast<std::size_t>(*origin)];
                // Positions count commands and replacements together: entry i stands at
                // command_index + i, and one more is the place directly behind it. With *origin 1
                // and command_index 3 the entry is at 4 and the key is 5.
                pushed = merge.append_command(frame, entry.command_index + *origin + 1, std::move(command));
            } else {
                pushed = merge.push_command(frame, std::move(command));
            }
            if (!pushed) failed = std::move(pushed.error());
            return pushed.has_value();
        });
        if (failed) return project_error(std::move(*failed));
    }
    auto composed = std::move(merge).compose();
    if (!composed) return project_error(std::move(composed.error()));
    return project_global_controls(*composed, lanes, quantum);
}

}  // namespace orrin::synth
