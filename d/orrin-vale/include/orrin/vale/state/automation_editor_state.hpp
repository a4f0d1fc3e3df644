// The automation editor's state: the curve draft of one lane, the quantum
// and tempo drafts, and the check that turns them into one performance edit.
// The window edits it; the application's performance actions read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/sound_design/performance/entry/authoring.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/vale/state/tempo_form.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kDraftStaleText =
    "The performance changed; discard this draft before editing the new document";
inline constexpr std::string_view kQuantumText = "Sampling step must be a positive frame count";
inline constexpr std::string_view kPointFrameText = "Point frame must be an unsigned integer";
inline constexpr std::string_view kPointValueText = "Point value must be a physical number";

// A point as the user types it.
struct DraftPoint {
    std::string frame;
    std::string value;
    synth::AutomationCurve curve = synth::AutomationCurve::Step;
    friend bool operator==(const DraftPoint&, const DraftPoint&) = default;
};

// The vertex being dragged in the plot and where it may go.
struct PointDrag {
    std::size_t index = 0;
    synth::AutomationPoint point;
    std::pair<std::uint64_t, std::uint64_t> range{};
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
};

struct LaneDraft {
    std::vector<DraftPoint> points;  // never empty while the draft exists
    synth::AutomationTarget target;
    std::optional<std::vector<synth::AutomationPoint>> preview;
    bool preview_stale = true;
    std::size_t selected_point = 0;
    // Set for a lane opened from the document and after any edit of its points.
    bool keep_points_on_retarget = false;
    bool binary64 = false;
    std::optional<PointDrag> drag;
};

// The target picker's search texts, kept across frames and lanes.
struct TargetFilters {
    std::string parameter;
    std::string macro;
    std::string global;
};

struct AutomationEditorState {
    // (document identity, revision) of the performance last synchronised with.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> document;
    std::string quantum_text;
    app::TempoForm tempo;
    std::optional<std::uint64_t> selected_lane;
    std::optional<LaneDraft> lane;
    TargetFilters target_filters;
    // The last refusal, shown in the window.
    std::optional<std::string> error;
    bool window_open = false;
    bool tempo_tab = false;
    bool raise_request = false;
    // The lane, quantum or tempo draft differs from the applied document.
    bool unapplied_changes = false;

    bool draft_pending() const noexcept { return unapplied_changes; }

    // Resynchronises with a changed performance document unless a draft waits.
    void refresh_document(const service::PerformanceView& view);
    void reset_panel_state();
    // Refused while a draft waits or past the last lane.
    bool open_lane(const synth::AutomationDocument& document, std::uint64_t index);
    // A new lane on the first modular sound of the performance; false when
    // it has none with a control (or while a draft waits).
    bool new_lane_draft(const synth::AutomationDocument& document);
};

// One Step point at the generation's first frame holding the target's saved
// value; none when the target does not resolve there.
std::optional<LaneDraft> initial_lane(const synth::AutomationTargetIndex& index, const synth::AutomationTarget& target);

Result<synth::AutomationPoint, std::string> parse_point(const DraftPoint& point, bool binary64);
DraftPoint write_point_text(const synth::AutomationPoint& point);

// Whether the draft still belongs to the view's document, and its edits:
// the quantum, then the lane, then the tempo when it changed.
Result<std::vector<sound_design::PerformanceEdit>, std::string> performance_draft_guard(
    AutomationEditorState& editor, const service::PerformanceView& view);

// After an applied edit, an undo or redo, or a finished file task: reopens
// the same lane (the new last lane for one just added) and, for the same
// target, its selected point.
void reload_after_document_change(AutomationEditorState& editor, const service::PerformanceView& view);

}  // namespace orrin::vale::views
