// A control-only edit of a playing saved performance: the revised project is
// compared with the playing one on the control thread, and what differs in
// control values becomes rows that the render-ahead worker applies between
// two blocks, where the replay then continues from the revised take.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/output/buffered/control.hpp"
#include "orrin/synth/project/replay/controls/globals.hpp"

namespace orrin::synth {

class GraphReplay;

inline constexpr std::uint64_t kMaxRevisionCommands = 2'000'000;
inline constexpr std::uint64_t kMaxRevisionRows = 4096;
inline constexpr std::uint64_t kMaxRevisionPoints = kMaxRevisionCommands + 8192;
inline constexpr std::uint64_t kMaxRevisionWindowCommands = 16384;

struct ControlBudget {
    std::uint64_t max_commands = kMaxRevisionCommands;  // old and new take together
    std::uint64_t window_frames = 0;                    // of the density check
    std::uint64_t max_rows = kMaxRevisionRows;          // control and global rows
    std::uint64_t max_points = kMaxRevisionPoints;      // carried by the changed rows
};

// A control's value along one generation: where it starts and each change.
struct LaneChange {
    std::uint64_t frame = 0;
    MappingValue value = MappingValue::binary32(0.0f);
};
struct LaneProjection {
    MappingValue initial = MappingValue::binary32(0.0f);
    std::vector<LaneChange> changes;  // frame order

    // The last change at or before `frame`, else the initial value.
    MappingValue value_at(std::uint64_t frame) const noexcept;
};
// Same length, frames and value bits.
bool same_projection(const LaneProjection& a, const LaneProjection& b) noexcept;

// One control of one generation whose values differ between the takes.
struct ControlRow {
    bool bounded = false;
    std::uint64_t end_frame = 0;  // the next generation's first frame, when bounded
    LaneProjection old_lane;
    LaneProjection new_lane;
    AutomationTarget target;
    std::uint64_t start_frame = 0;
};

// What the replay gave up when a revision was admitted.
struct ControlAdmitted {
    std::uint64_t revision = 0;
    std::uint64_t frame = 0;
    std::uint64_t commands = 0;
};

class ControlRevision final : public ControlPayload {
public:
    // Control thread: 0 budget, density or numbering; 1 another origin; 2
    // changed non-control commands; 3 changed musical time; 4 a control,
    // generation or global state that cannot be had. Reads only the saved
    // projects.
    static Result<std::unique_ptr<ControlRevision>, ControlRevisionError> prepare(const SavedSource& playing,
                                                                                  const PerformanceProject& revised,
                                                                                  const ControlBudget& budget);

    struct Admission {
        std::optional<ControlRevisionError> refusal;  // 4, 5 or 6
        // Admitted: this object now holds what the replay gave up (owners,
        // take, slots) and `admitted()` says where. Refused: the revision,
        // unchanged.
        std::unique_ptr<ControlRevision> revision;
    };
    // Render-ahead worker, between two blocks: 5 another replay or an older
    // revision, 6 not at a complete block boundary before the take's end, 4
    // a global projection the instrument cannot take. Every check comes
    // before the first command, so a refusal leaves the replay as it was.
    // Allocates nothing.
    static Admission admit(GraphReplay& replay, std::unique_ptr<ControlRevision> revision) noexcept;

    const std::shared_ptr<const void>& source_owner() const noexcept { return source_owner_; }
    const std::shared_ptr<const PerformanceProject>& project() const noexcept { return project_; }
    const std::vector<ControlRow>& rows() const noexcept { return rows_; }
    const std::vector<GlobalRow>& global_rows() const noexcept { return global_rows_; }
    std::uint64_t base_revision() const noexcept { return base_revision_; }
    std::uint64_t next_revision() const noexcept { return base_revision_ + 1; }
    std::uint64_t slot_count() const noexcept { return slots_.size(); }
    const std::optional<ControlAdmitted>& admitted() const noexcept { return admitted_; }

private:
    ControlRevision() = default;

    std::shared_ptr<const void> source_owner_;
    // The revised project, whose binding travels with it; after admission
    // the owners the replay gave up.
    std::shared_ptr<const PerformanceProject> project_;
    std::optional<dsp::SharedHandle<Take>> take_;
    std::vector<TimedCommand> slots_;
    std::vector<ControlRow> rows_;
    std::vector<GlobalRow> global_rows_;
    std::uint64_t base_revision_ = 0;
    std::optional<ControlAdmitted> admitted_;
};

}  // namespace orrin::synth
