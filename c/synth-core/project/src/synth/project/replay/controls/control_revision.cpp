/*
 * Compares the take that is playing with a revised one and prepares the difference as a
 * ControlRevision, or refuses. Both takes are split by the same rules: musical time and other
 * events must match exactly, while control lanes and global controls may differ. Changed lanes are
 * projected once per track generation, a generation being the span between instrument
 * replacements, and become rows holding old and new values. Global controls go through
 * prepare_global_rows with what is left of the same budget. Slots and rows are allocated here, as
 * part of the preparation.
 */
#include "orrin/synth/project/replay/controls/control_revision.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <variant>

#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/automation/document/values.hpp"
#include "orrin/synth/automation/global/tracker.hpp"
#include "orrin/synth/engine/command_bytes.hpp"
#include "orrin/synth/project/playback/playback.hpp"

namespace orrin::synth {
namespace {

using Code = ControlRevisionError::Code;

std::unexpected<ControlRevisionError> refuse(Code code) { return fail(ControlRevisionError(code)); }

// The index is the command's position in the whole take, and equality includes it. A control point
// inserted before a note shifts the note from, say, index 7 to 8, and the rows then differ.
struct EncodedRow {
    std::uint64_t frame = 0;
    std::uint64_t index = 0;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const EncodedRow&, const EncodedRow&) = default;
};

// A lane collects the points of all generations of its track, so each point carries its own
// generation. project_lane filters on it later.
struct LanePoint {
    std::uint64_t frame = 0;
    MappingValue value = MappingValue::binary32(0.0f);
    std::uint64_t generation = 0;
};

// Track, then kind, index and node or macro id.
using LaneKey = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint32_t>;

// The key order differs from the order of the target's fields, so this is the one place that maps
// between them and adds the generation that the key leaves out.
AutomationTarget target_of(const LaneKey& key, std::uint64_t generation) noexcept {
    const auto& [track, kind, index, id] = key;
    return {track, generation, id, kind, index};
}

// The first two lists must be equal between takes; only globals and lanes may differ, and those
// are what a revision is made of.
struct TakeRows {
    std::vector<EncodedRow> musical_time;
    std::vector<EncodedRow> other;
    std::vector<GlobalCommandRow> globals;
    std::map<LaneKey, std::vector<LanePoint>> lanes;
};

bool same_points(std::span<const LanePoint> a, std::span<const LanePoint> b) noexcept {
    return std::ranges::equal(a, b, [](const LanePoint& x, const LanePoint& y) {
        return x.frame == y.frame && x.generation == y.generation && identical(x.value, y.value);
    });
}

Result<std::vector<std::uint8_t>, ControlRevisionError> encoded(const EngineCommand& command) {
    DocumentWriter writer;
    // Any outcome other than a complete write counts as a budget refusal, so a partly encoded
    // command is never compared.
    if (encode_engine_command(writer, command) != WriteStatus::Written) return refuse(Code::Budget);
    return writer.take();
}

// Sorts the take's commands into musical time, global-control commands of
// tracks with a global-control state, automatable control points (with the
// generation of their track) and everything else.
Result<TakeRows, ControlRevisionError> split_take(const AutomationTargetIndex& index) {
    const PerformanceProject& project = index.project();
    auto states = initial_global_states(project.scene());
    // Every track starts in generation 0, and each replacement that names the track adds one.
    std::vector<std::uint64_t> generation(states.size(), 0);
    const ReplacementBinding* binding = project.replacements();
    const std::span<const ReplacementEntry> entries =
        binding == nullptr ? std::span<const ReplacementEntry>{} : binding->entries;
    const auto rate = static_cast<float>(project.scene().sample_rate);
    const auto commands = project.take().commands();

    TakeRows rows;
    std::size_t reached = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // Replacements take effect before the command at their index. An entry with command_index
        // 5 is applied before command 5 is classified, so that command already belongs to the new
        // generation. The cursor moves only forward and relies on entries sorted by command_index.
        for (; reached < entries.size() && entries[reached].command_index <= k; ++reached) {
            const ReplacementEntry& entry = entries[reached];
            if (!entry.program || !apply_global_replacement(states, *entry.program)) {
                return refuse(Code::UnavailableControl);
            }
            for (const std::uint8_t track : entry.program->tracks()) ++generation[track];
        }
        const RecordedCommand& recorded = commands[k];
        if (std::holds_alternative<command::MusicalTime>(recorded.command)) {
            ORRIN_ASSIGN_OR_RETURN(auto bytes, encoded(recorded.command));
            rows.musical_time.push_back({recorded.frame, k, std::move(bytes)});
            continue;
        }
        const auto* params = std::get_if<command::Params>(&recorded.command);
        const auto* update = params == nullptr ? nullptr : std::get_if<ModularUpdate>(&params->params);
        // A global update on a track without a global state does not stop here. It falls through
        // to the tests below and may end in the list that must match exactly.
        if (update != nullptr && is_global_control_update(*update) && params->track < states.size() &&
            states[params->track]) {
            ORRIN_ASSIGN_OR_RETURN(auto bytes, encoded(recorded.command));
            rows.globals.push_back({recorded.frame, k, params->track, std::move(bytes)});
            continue;
        }
        if (const auto control = control_update_target(recorded.command);
            control && control->target.track < generation.size()) {
            AutomationTarget target = control->target;
            target.generation = generation[target.track];
            const auto slot = index.timeline_slot(target.track, target.generation);
            // Only a control that the catalog of the slot in force accepts, with this value,
            // becomes a lane point. Anything else is kept as an encoded row, so a change to it
            // refuses the revision instead of being dropped.
            if (slot && parameter_catalog_entry(**slot, target, control->value, rate)) {
                rows.lanes[LaneKey{target.track, target.kind, target.index, target.id}].push_back(
                    {recorded.frame, control->value, target.generation});
                continue;
            }
        }
        ORRIN_ASSIGN_OR_RETURN(auto bytes, encoded(recorded.command));
        rows.other.push_back({recorded.frame, k, std::move(bytes)});
    }
    return rows;
}

// The lane inside one generation: the value the generation starts with and
// the lane's points recorded in it, at most `points_left` of them.
Result<LaneProjection, ControlRevisionError> project_lane(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target,
                                                          std::span<const LanePoint> points,
                                                          std::uint64_t points_left) {
    auto initial = value_at_generation_start(index, target);
    if (!initial) return refuse(Code::UnavailableControl);
    LaneProjection projection{*initial, {}};
    for (const LanePoint& point : points) {
        // Points of other generations are skipped and do not count against the limit.
        if (point.generation != target.generation) continue;
        // Tested before the push, so the list never grows past the limit: with 2 points left, the
        // third matching point is refused.
        if (projection.changes.size() == points_left) return refuse(Code::Budget);
        projection.changes.push_back({point.frame, point.value});
    }
    return projection;
}

// A revision may change only commands. The scene bytes must be the same block, the take must span
// the same frames, and the replacements must agree in program and command index, in the same
// order. Because of this, generation numbers mean the same thing in both takes.
bool same_origin(const PerformanceProject& playing, const PerformanceProject& revised) noexcept {
    if (!playing.scene().bytes.same_block(revised.scene().bytes)) return false;
    const TakeMetadata& a = playing.take().metadata();
    const TakeMetadata& b = revised.take().metadata();
    if (a.start_frame != b.start_frame || a.end_frame != b.end_frame) return false;
    const auto entries = [](const PerformanceProject& p) {
        return p.replacements() == nullptr ? std::span<const ReplacementEntry>{} : std::span(p.replacements()->entries);
    };
    return std::ranges::equal(entries(playing), entries(revised),
                              [](const ReplacementEntry& x, const ReplacementEntry& y) {
                                  return x.program == y.program && x.command_index == y.command_index;
                              });
}

// The command count covers both takes together: two takes of 3000 commands need max_commands of at
// least 6000. The caller's limits are themselves capped by the fixed maximums, and a zero window,
// row or point limit is refused.
bool budget_in_range(const ControlBudget& budget, std::uint64_t commands) noexcept {
    return budget.max_commands <= kMaxRevisionCommands && commands <= budget.max_commands &&
           budget.window_frames != 0 && budget.max_rows >= 1 && budget.max_rows <= kMaxRevisionRows &&
           budget.max_points >= 1 && budget.max_points <= kMaxRevisionPoints;
}

}  // namespace

// A change holds from its own frame onward. With changes at 100 and 200, frame 99 gives the
// initial value, 100 to 199 the first change and 200 the second. If several changes share a frame,
// the last one wins. The list must be sorted by frame.
MappingValue LaneProjection::value_at(std::uint64_t frame) const noexcept {
    const auto after = std::upper_bound(changes.begin(), changes.end(), frame,
                                        [](std::uint64_t f, const LaneChange& c) { return f < c.frame; });
    return after == changes.begin() ? initial : std::prev(after)->value;
}

bool same_projection(const LaneProjection& a, const LaneProjection& b) noexcept {
    return identical(a.initial, b.initial) &&
           std::ranges::equal(a.changes, b.changes, [](const LaneChange& x, const LaneChange& y) {
               return x.frame == y.frame && identical(x.value, y.value);
           });
}

// Works on const inputs and builds a separate object, so a refusal leaves the playing source as it
// was. The cheap checks on budget and origin run before both takes are split and encoded.
Result<std::unique_ptr<ControlRevision>, ControlRevisionError> ControlRevision::prepare(
    const SavedSource& playing, const PerformanceProject& revised, const ControlBudget& budget) {
    if (!playing.owners) return refuse(Code::Origin);
    const PerformanceProject& current = *playing.owners;
    // Each take holds at most a million commands, so the sum cannot wrap.
    const std::uint64_t commands = current.take().commands().size() + revised.take().commands().size();
    if (!budget_in_range(budget, commands)) return refuse(Code::Budget);
    if (!same_origin(current, revised)) return refuse(Code::Origin);
    // Measured on the revised take, since that is the one whose commands the slots must hold. The
    // result is at least 1, so the slot list is never empty.
    const std::uint64_t density = max_commands_per_window(revised.take().commands(), budget.window_frames);
    if (density > kMaxRevisionWindowCommands) return refuse(Code::Budget);

    const AutomationTargetIndex old_index(current);
    const AutomationTargetIndex new_index(revised);
    ORRIN_ASSIGN_OR_RETURN(auto old_rows, split_take(old_index));
    ORRIN_ASSIGN_OR_RETURN(auto new_rows, split_take(new_index));
    if (old_rows.musical_time != new_rows.musical_time) return refuse(Code::MusicalTimeRows);
    if (old_rows.other != new_rows.other) return refuse(Code::NonControlEvent);

    // The union of both key sets catches lanes that exist on one side only. The missing side then
    // reads as an empty span, which means the lane keeps its starting value.
    std::set<LaneKey> keys;
    for (const auto& [key, points] : old_rows.lanes) keys.insert(key);
    for (const auto& [key, points] : new_rows.lanes) keys.insert(key);
    const auto lane = [](const TakeRows& rows, const LaneKey& key) {
        const auto found = rows.lanes.find(key);
        return found == rows.lanes.end() ? std::span<const LanePoint>{} : std::span<const LanePoint>(found->second);
    };

    auto revision = std::unique_ptr<ControlRevision>(new ControlRevision());
    std::uint64_t points = 0;
    for (const LaneKey& key : keys) {
        const auto old_lane = lane(old_rows, key);
        const auto new_lane = lane(new_rows, key);
        if (same_points(old_lane, new_lane)) continue;
        // Old points are resolved against the new index as well, so a control that was automated
        // before must still exist even if its points were removed.
        for (const auto points_of : {old_lane, new_lane}) {
            for (const LanePoint& point : points_of) {
                if (!resolve_target(new_index, target_of(key, point.generation))) {
                    return refuse(Code::UnavailableControl);
                }
            }
        }
        const std::size_t generations = new_index.generations(std::get<0>(key)).size();
        // A changed lane is examined in each generation of its track. If only generation 0 was
        // edited, the later ones normally project equal on both sides and add no row.
        for (std::uint64_t g = 0; g < generations; ++g) {
            const AutomationTarget target = target_of(key, g);
            if (!resolve_target(new_index, target)) continue;
            // The point total never exceeds max_points once the check below has passed, so this
            // subtraction cannot wrap.
            ORRIN_ASSIGN_OR_RETURN(auto old_projection,
                                   project_lane(old_index, target, old_lane, budget.max_points - points));
            ORRIN_ASSIGN_OR_RETURN(auto new_projection,
                                   project_lane(new_index, target, new_lane, budget.max_points - points));
            if (same_projection(old_projection, new_projection)) continue;
            // Bounded by the points left, so no sum here can wrap.
            points += old_projection.changes.size() + new_projection.changes.size() + 2;
            // The two added points stand for the initial values: 3 old and 1 new changes cost 6.
            // The row count is tested before the push, so exactly max_rows rows fit.
            if (points > budget.max_points || revision->rows_.size() == budget.max_rows) return refuse(Code::Budget);
            const auto span = generation_span(new_index, target);
            if (!span) return refuse(Code::UnavailableControl);
            revision->rows_.push_back({span->has_end, span->end_frame, std::move(old_projection),
                                       std::move(new_projection), target, span->start_frame});
        }
    }

    // The largest revision number has no successor, so a source that has reached it takes no
    // further revision.
    if (playing.revision == std::numeric_limits<std::uint64_t>::max()) return refuse(Code::Budget);
    // Lanes and global controls draw on one budget. With 100 points allowed and 30 used by lanes,
    // the globals may use 70, and the row limit is shared the same way.
    ORRIN_ASSIGN_OR_RETURN(auto globals,
                           prepare_global_rows(old_index, new_index, old_rows.globals, new_rows.globals,
                                               budget.max_points - points, budget.max_rows - revision->rows_.size()));
    if (globals.points > budget.max_points - points) return refuse(Code::Budget);

    // The owner and base revision record what this was compared against; the rows describe a
    // difference from that state and no other.
    revision->source_owner_ = playing.source_owner;
    revision->project_ = std::make_shared<const PerformanceProject>(revised);
    revision->take_.emplace(revised.shared_take());
    // One slot per command of the densest window, filled with Nop so that the storage exists
    // before the revision is used.
    revision->slots_.assign(static_cast<std::size_t>(density), TimedCommand{command::Nop{}, 0});
    revision->global_rows_ = std::move(globals.rows);
    revision->base_revision_ = playing.revision;
    return revision;
}

}  // namespace orrin::synth
