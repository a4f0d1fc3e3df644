// Global-control states of a control revision: the per-(track, generation)
// timelines of both takes, the rows where they differ, and how a row reaches
// a running instrument without undoing what the performer changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/project/output/buffered/control_error.hpp"

namespace orrin::synth {

// Voice, tuning, mono, single-control and whole-state updates: the ones that
// change a track's global-control state.
bool is_global_control_update(const ModularUpdate& update) noexcept;

// A recorded global-control command as the take split keeps it.
struct GlobalCommandRow {
    std::uint64_t frame = 0;
    std::uint64_t index = 0;
    std::uint8_t track = 0;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const GlobalCommandRow&, const GlobalCommandRow&) = default;
};

struct GlobalChange {
    std::uint64_t frame = 0;
    GlobalControlState state;
};

struct GlobalTimeline {
    GlobalControlState initial;
    std::vector<GlobalChange> changes;  // frame order

    // The initial state with every change at or before `frame` applied.
    const GlobalControlState& at(std::uint64_t frame) const noexcept;
};
// Equal initial states and the same changes (frames and states).
bool same_timeline(const GlobalTimeline& a, const GlobalTimeline& b) noexcept;

struct GlobalRow {
    bool bounded = false;
    std::uint64_t end_frame = 0;
    GlobalTimeline old_states;
    GlobalTimeline new_states;
    std::uint64_t start_frame = 0;
    std::uint8_t track = 0;

    bool active_at(std::uint64_t frame) const noexcept {
        return start_frame <= frame && (!bounded || frame < end_frame);
    }
};

struct PreparedGlobalRows {
    std::vector<GlobalRow> rows;
    std::uint64_t points = 0;
};

// Nothing when both row lists are equal; else the differing timelines of the
// tracks either list touches, within the points and rows left (0 when they
// run out, 4 for a state that cannot be read or a timeline only one take has).
Result<PreparedGlobalRows, ControlRevisionError> prepare_global_rows(const AutomationTargetIndex& old_index,
                                                                     const AutomationTargetIndex& new_index,
                                                                     std::span<const GlobalCommandRow> old_rows,
                                                                     std::span<const GlobalCommandRow> new_rows,
                                                                     std::uint64_t points_left,
                                                                     std::uint64_t rows_left);

// Render thread. 4 when a row that changes at `frame` meets a track without
// a global-control projection, or its merged state fails validation or the
// projection's shape.
Status<ControlRevisionError> preflight_global_rows(const Engine& engine, std::span<const GlobalRow> rows,
                                                   std::uint64_t frame) noexcept;
// Render thread, after the preflight: the merged state of every row that
// changes at `frame`, applied where it differs from the running one; the
// number of commands applied.
std::uint64_t apply_global_rows(Engine& engine, std::span<const GlobalRow> rows, std::uint64_t frame) noexcept;

}  // namespace orrin::synth
