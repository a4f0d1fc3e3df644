// Editing the points of a lane draft: adding and removing points, the parsed
// preview the plot draws, the plot's sample walk and dragging a vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kPreviewText = "Enter chronological frames and finite values to preview the curve.";
inline constexpr std::uint32_t kDefaultPointStep = 64;
inline constexpr std::size_t kMaxDraftPoints = 4096;

// "Step", "Linear" or "Exponential" (curve bytes past 2 read as Step).
std::string_view curve_name(std::uint8_t curve) noexcept;

// The named values of a control whose law is a list of choices (empty for
// any other), and the closed text of its choice box for a value text: the
// matching choice's name, else "Invalid choice: " and the text.
std::span<const synth::ControlChoice> value_choices(const synth::AutomationTarget& target) noexcept;
std::string choice_closed_text(std::span<const synth::ControlChoice> choices, const DraftPoint& point, bool binary64);

// The frames a lane spans: its generation's first frame to the generation's
// end, or the performance's end for the open last generation.
struct LaneRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    friend bool operator==(const LaneRange&, const LaneRange&) = default;
};
std::optional<LaneRange> lane_frame_range(const synth::AutomationTargetIndex& index,
                                          const synth::AutomationTarget& target);

// The quantum text as "Add point" steps by it: 64 when it does not read, 1 for 0.
std::uint32_t add_point_step(std::string_view quantum_text) noexcept;

// Each returns whether the draft changed; the caller marks the edit.
// Appends min(last + step, range end) with the last value, curve Step.
bool add_point(LaneDraft& lane, std::uint64_t range_end, std::uint32_t step);
// Removes the selected point (never the only one); the new last point steps.
bool remove_point(LaneDraft& lane);
// After an edit of the points: the preview is stale, the points are the user's,
// the editor holds unapplied changes and its error is cleared.
void mark_points_edited(AutomationEditorState& editor);

// The parsed points when every point reads, every value is finite and the
// frames rise strictly; none otherwise. Parsed again only when stale.
const std::optional<std::vector<synth::AutomationPoint>>& lane_preview(LaneDraft& lane);

double point_value(const synth::AutomationPoint& point) noexcept;
// The value between two points at a frame, by the earlier point's curve,
// clamped between the two values.
double segment_value(const synth::AutomationPoint& from, const synth::AutomationPoint& to,
                     std::uint64_t frame) noexcept;
// Fills `out` with evenly spaced samples over the range, walking the sorted
// points once; returns how many segments it evaluated (each at most once per
// sample it covers, never a search per sample).
std::size_t sample_lane(std::span<const synth::AutomationPoint> points, LaneRange range, std::span<double> out);

// The plot area in screen points; y grows downwards.
struct PlotArea {
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};
// The value scale of the target: position 0 at minimum, 1 at maximum.
struct ValueAxis {
    double minimum = 0.0;
    double maximum = 1.0;
    double position(double value) const noexcept;
    double value_at(double position) const noexcept;
};

// Opens the drag of point `index` when its texts read: the frame may move
// between the neighbours' frames (exclusive) within the range.
bool begin_drag(LaneDraft& lane, std::size_t index, LaneRange range);
// One pointer motion; only the coordinate that changed since `previous` is
// mapped again. The drag ends when the points changed under it. Returns
// whether the dragged point's texts were rewritten.
bool drag_to(LaneDraft& lane, std::optional<std::pair<float, float>> previous, std::pair<float, float> pointer,
             PlotArea area, ValueAxis axis);

}  // namespace orrin::vale::views
