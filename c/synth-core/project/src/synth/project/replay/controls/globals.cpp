/*
 * Handles controls that belong to a whole instrument rather than to one parameter. Preparation
 * replays the commands of both takes into timelines of complete states, one per track and
 * generation, and keeps the pairs that differ as rows. At run time, preflight_global_rows checks
 * that each row can be merged into the running instrument, and apply_global_rows then sends the
 * merged states. The two must see the same rows, frame and engine state, because applying relies
 * on what the preflight established.
 */
#include "orrin/synth/project/replay/controls/globals.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/automation/global/tracker.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::synth {
namespace {

using Code = ControlRevisionError::Code;
using TimelineKey = std::pair<std::uint8_t, std::uint64_t>;  // track, generation
using Timelines = std::map<TimelineKey, GlobalTimeline>;

std::unexpected<ControlRevisionError> refuse(Code code) { return fail(ControlRevisionError(code)); }

// Each track's timelines, one per generation in which it has a state, with
// every recorded change of its state.
Result<Timelines, ControlRevisionError> collect_global_owners(const AutomationTargetIndex& index,
                                                              const std::set<std::uint8_t>& tracks,
                                                              std::uint64_t points_left) {
    const PerformanceProject& project = index.project();
    auto states = initial_global_states(project.scene());
    std::vector<std::uint64_t> generation(states.size(), 0);
    Timelines timelines;
    // Starts the timeline of the track's current generation with its state at that moment, at a
    // cost of one point. Tracks outside the set, or without a global state, get no timeline and
    // cost nothing.
    const auto open = [&](std::uint8_t track) -> Status<ControlRevisionError> {
        if (!tracks.contains(track) || !states[track]) return {};
        if (points_left == 0) return refuse(Code::Budget);
        --points_left;
        timelines.insert_or_assign(TimelineKey{track, generation[track]}, GlobalTimeline{*states[track], {}});
        return {};
    };
    for (std::size_t t = 0; t < states.size(); ++t) {
        ORRIN_TRY(open(static_cast<std::uint8_t>(t)));
    }

    const ReplacementBinding* binding = project.replacements();
    const std::span<const ReplacementEntry> entries =
        binding == nullptr ? std::span<const ReplacementEntry>{} : binding->entries;
    std::size_t reached = 0;
    // Applies the replacements due up to a command index. The states are updated first, then each
    // affected track moves to its next generation and opens a new timeline, so that the timeline
    // starts from the replaced state.
    const auto replace_through = [&](std::uint64_t command) -> Status<ControlRevisionError> {
        for (; reached < entries.size() && entries[reached].command_index <= command; ++reached) {
            const ReplacementEntry& entry = entries[reached];
            if (!entry.program || !apply_global_replacement(states, *entry.program))
                return refuse(Code::UnavailableControl);
            for (const std::uint8_t track : entry.program->tracks()) {
                ++generation[track];
                if (auto ok = open(track); !ok) return ok;
            }
        }
        return {};
    };

    const auto commands = project.take().commands();
    const auto rate = static_cast<float>(project.scene().sample_rate);
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // Replacements due at this index come first, as in split_take; otherwise the update would
        // land in the previous generation.
        ORRIN_TRY(replace_through(k));
        const auto* params = std::get_if<command::Params>(&commands[k].command);
        const auto* update = params == nullptr ? nullptr : std::get_if<ModularUpdate>(&params->params);
        if (update == nullptr || !is_global_control_update(*update)) continue;
        const std::uint8_t track = params->track;
        if (!tracks.contains(track) || track >= states.size() || !states[track]) continue;
        // The update is applied to the running state and compared with this copy. One that sets
        // what is already in force adds no change and uses no point, so a redundant command does
        // not make two timelines differ.
        const GlobalControlState before = *states[track];
        global_controls::apply_update(*states[track], *update, rate);
        if (global_controls::equals(before, *states[track])) continue;
        const auto line = timelines.find({track, generation[track]});
        // The track is in the set and has a state, so open created its timeline when this
        // generation began.
        check(line != timelines.end(), "accepted global owner");
        if (points_left == 0) return refuse(Code::Budget);
        --points_left;
        line->second.changes.push_back({commands[k].frame, *states[track]});
    }
    // The largest index takes in replacements placed after the last command. Their generations get
    // timelines too, so both takes yield comparable sets of keys.
    ORRIN_TRY(replace_through(std::numeric_limits<std::uint64_t>::max()));
    return timelines;
}

// Compares representations, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are
// equal.
bool same_bits(double a, double b) noexcept {
    return orrin::bit_cast<std::uint64_t>(a) == orrin::bit_cast<std::uint64_t>(b);
}

// The instrument's projection, merged so that what the performer changed
// since the old state survives; none when the track cannot take it.
std::optional<GlobalControlState> merged_projection(const Engine& engine, const GlobalRow& row,
                                                    const GlobalControlState& old_state,
                                                    const GlobalControlState& new_state,
                                                    std::optional<GlobalControlState>& current) noexcept {
    if (row.track >= engine.tracks().size()) return std::nullopt;
    const std::unique_ptr<Instrument>& instrument = engine.tracks()[row.track].instrument;
    if (!instrument) return std::nullopt;
    // The caller receives the instrument's present settings through current. They are set whenever
    // a merged state is returned, so current may be read only after testing the result.
    current = instrument->voice_settings();
    if (!current) return std::nullopt;
    return global_controls::merge(old_state, *current, new_state);
}

}  // namespace

// split_take and collect_global_owners share this test, so both treat the same updates as global.
// A full GlobalControlState counts as well, which is the form apply_global_rows sends.
bool is_global_control_update(const ModularUpdate& update) noexcept {
    return std::holds_alternative<VoiceConfig>(update) || std::holds_alternative<TuningControls>(update) ||
           std::holds_alternative<MonoConfig>(update) ||
           std::holds_alternative<modular_update::GlobalControl>(update) ||
           std::holds_alternative<GlobalControlState>(update);
}

// Gives the state after the last change at or before the frame, or the initial state if there is
// none. The reference points into this timeline and lasts only while the timeline and its list
// stay unchanged.
const GlobalControlState& GlobalTimeline::at(std::uint64_t frame) const noexcept {
    const auto after = std::upper_bound(changes.begin(), changes.end(), frame,
                                        [](std::uint64_t f, const GlobalChange& c) { return f < c.frame; });
    return after == changes.begin() ? initial : std::prev(after)->state;
}

// Compares the sizes first, so the loop can index both lists together. Two timelines that reach
// the same states at different frames are not equal.
bool same_timeline(const GlobalTimeline& a, const GlobalTimeline& b) noexcept {
    if (!global_controls::equals(a.initial, b.initial) || a.changes.size() != b.changes.size()) return false;
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        if (a.changes[i].frame != b.changes[i].frame ||
            !global_controls::equals(a.changes[i].state, b.changes[i].state)) {
            return false;
        }
    }
    return true;
}

Result<PreparedGlobalRows, ControlRevisionError> prepare_global_rows(const AutomationTargetIndex& old_index,
                                                                     const AutomationTargetIndex& new_index,
                                                                     std::span<const GlobalCommandRow> old_rows,
                                                                     std::span<const GlobalCommandRow> new_rows,
                                                                     std::uint64_t points_left,
                                                                     std::uint64_t rows_left) {
    // Identical command rows cannot produce a difference, so neither take is replayed and no
    // points or rows are used.
    if (std::ranges::equal(old_rows, new_rows)) return PreparedGlobalRows{};
    // A track counts if either take has global commands for it, so removing all of a track's
    // commands is still noticed.
    std::set<std::uint8_t> tracks;
    for (const GlobalCommandRow& row : old_rows) tracks.insert(row.track);
    for (const GlobalCommandRow& row : new_rows) tracks.insert(row.track);

    // Each side is first limited on its own, which bounds the work of collecting. The combined
    // cost of the rows that are kept is checked in the loop below.
    ORRIN_ASSIGN_OR_RETURN(auto old_lines, collect_global_owners(old_index, tracks, points_left));
    ORRIN_ASSIGN_OR_RETURN(auto new_lines, collect_global_owners(new_index, tracks, points_left));

    PreparedGlobalRows prepared;
    for (auto& [key, old_line] : old_lines) {
        // extract removes the match from the new set. What remains after the loop is a generation
        // that only the revised take has, and that is refused just like one missing here.
        auto found = new_lines.extract(key);
        if (!found) return refuse(Code::UnavailableControl);
        GlobalTimeline& new_line = found.mapped();
        if (same_timeline(old_line, new_line)) continue;
        if (prepared.rows.size() >= rows_left) return refuse(Code::Budget);
        const AutomationTarget target{key.first, key.second, 0, kGlobalTargetKind, 0};
        const auto span = generation_span(new_index, target);
        if (!span) return refuse(Code::UnavailableControl);
        // Both change lists are bounded by the take's command count, far
        // below any sum that could wrap.
        prepared.points += old_line.changes.size() + new_line.changes.size() + 2;
        // Only differing timelines are charged: 2 old and 3 new changes plus the two initial
        // states cost 7 points.
        if (prepared.points > points_left) return refuse(Code::Budget);
        prepared.rows.push_back(
            {span->has_end, span->end_frame, std::move(old_line), std::move(new_line), span->start_frame, key.first});
    }
    if (!new_lines.empty()) return refuse(Code::UnavailableControl);
    return prepared;
}

// Sends nothing to the engine, so a refusal on the last row leaves no earlier row half applied.
// Rows that are inactive at this frame, or whose old and new states agree there, need no
// instrument and cannot cause a refusal.
Status<ControlRevisionError> preflight_global_rows(const Engine& engine, std::span<const GlobalRow> rows,
                                                   std::uint64_t frame) noexcept {
    for (const GlobalRow& row : rows) {
        if (!row.active_at(frame)) continue;
        const GlobalControlState& old_state = row.old_states.at(frame);
        const GlobalControlState& new_state = row.new_states.at(frame);
        if (global_controls::equals(old_state, new_state)) continue;
        std::optional<GlobalControlState> current;
        const auto merged = merged_projection(engine, row, old_state, new_state, current);
        // The running instrument keeps its voice mode and tuning reference.
        if (!merged || !global_controls::validate(*merged) ||
            merged->play_mode.is_polyphonic() != current->play_mode.is_polyphonic() ||
            !same_bits(merged->inherited_reference, current->inherited_reference)) {
            return refuse(Code::UnavailableControl);
        }
    }
    return {};
}

// Returns the number of commands sent, which can be lower than the number of active rows. Rows are
// filtered as in the preflight, so each row that reaches the merge has been checked there.
std::uint64_t apply_global_rows(Engine& engine, std::span<const GlobalRow> rows, std::uint64_t frame) noexcept {
    std::uint64_t applied = 0;
    for (const GlobalRow& row : rows) {
        if (!row.active_at(frame)) continue;
        const GlobalControlState& old_state = row.old_states.at(frame);
        const GlobalControlState& new_state = row.new_states.at(frame);
        if (global_controls::equals(old_state, new_state)) continue;
        std::optional<GlobalControlState> current;
        const auto merged = merged_projection(engine, row, old_state, new_state, current);
        check(merged.has_value(), "preflight global owner");
        // If the merge gives what the instrument already has, no command is sent and the row is
        // not counted.
        if (global_controls::equals(*merged, *current)) continue;
        // The merged state travels as one complete update, so the instrument does not pass through
        // a mix of old and new settings between commands.
        engine.apply_command(command::Params{row.track, InstrumentUpdate{ModularUpdate{*merged}}});
        ++applied;
    }
    return applied;
}

}  // namespace orrin::synth
