// The multi-segment envelope editor's model: a read-only view of one function
// generator's segments rebuilt every frame, the two curve laws, the plot
// ranges and their mapping to the screen, the three drag handles, the drag
// law computed from the copy taken at the press, and the parameter changes a
// drag or an exact entry hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/vale/workbench/parameter_value.hpp"

namespace orrin::vale::workbench {

// One parameter assignment of a design edit.
struct ParameterChange {
    synth::ParameterId parameter;
    ParameterValue value;
    friend bool operator==(const ParameterChange&, const ParameterChange&) = default;
};

// The stored value, else the catalog default in the module's precision;
// none when the kind has no such parameter.
std::optional<ParameterValue> parameter_value_or_default(const synth::NodeSpec& module, synth::ParameterId parameter);

// Finite, inside [minimum, maximum], and integral for a discrete parameter.
bool catalog_value_is_valid(const synth::ParameterDescriptor& descriptor, double value) noexcept;
bool catalog_value_is_valid(const synth::ParameterDescriptor& descriptor, const ParameterValue& value) noexcept;
// x clamped into the record's range, in binary64 or rounded to binary32;
// none when x is not finite.
std::optional<ParameterValue> clamp_to_catalog_range(const synth::ParameterDescriptor& descriptor, bool binary64,
                                                     double x) noexcept;
// The value in the wanted precision (binary32 rounded to nearest).
ParameterValue in_precision(double value, bool binary64) noexcept;

// A time span (ms) and a value span.
struct ViewRange {
    double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;
    friend bool operator==(const ViewRange&, const ViewRange&) = default;

    // 0..x_max, the y span widened by a tenth of its height on each side;
    // equal y bounds give −1..1.
    static ViewRange padded(double x_max, double y_low, double y_high) noexcept;
    bool is_valid() const noexcept;
    // Pinned to the rectangle's edges; none for a degenerate rectangle or a
    // value that is not finite.
    std::optional<ulvar::gui::Pos2> to_screen(ulvar::gui::Rect rect, double time, double value) const noexcept;
};

inline constexpr float kPlotInsetX = 14.0f;
inline constexpr float kPlotInsetY = 20.0f;
inline constexpr float kHandleBox = 20.0f;
inline constexpr std::size_t kPointsPerSegment = 24;
inline constexpr std::size_t kMsegMaxSegments = 64;

struct PlotGeometry {
    ViewRange range;
    ulvar::gui::Rect outer;
    ulvar::gui::Rect inner;  // outer inset 14 × 20
    static PlotGeometry of(ViewRange range, ulvar::gui::Rect outer) noexcept;
};

struct MsegSegment {
    ParameterValue duration, target, curvature;
    const synth::ParameterDescriptor* duration_record = nullptr;
    const synth::ParameterDescriptor* target_record = nullptr;
    const synth::ParameterDescriptor* curvature_record = nullptr;
};

enum class MsegHandle : std::uint8_t { Point = 0, Square = 1, Diamond = 2 };

struct MsegHandleLayout {
    ulvar::gui::Pos2 point, square, diamond;
    bool diamond_shown = false;
};

// Pending values of one segment; none means unchanged.
struct MsegPending {
    std::optional<ParameterValue> duration, target, curvature;
    bool empty() const noexcept { return !duration && !target && !curvature; }
    friend bool operator==(const MsegPending&, const MsegPending&) = default;
};

struct MsegView {
    std::vector<MsegSegment> segments;
    ParameterValue initial_value, time_scale, gain, offset, loop_mode, loop_start, loop_end, sustain_point,
        release_start, retrigger;
    synth::parameter_catalog::NodeKindKey kind{synth::NodeKindCode::FunctionGenerator, 0};
    std::uint32_t module = 0;
    bool binary64_curve = false;   // the function numerics: the binary64 curve law
    bool binary64_values = false;  // the module stores binary64 values

    // Into a kept view, reusing its storage; false (the view left unspecified)
    // unless a function generator of 1..=64 segments whose values all pass
    // their catalog records.
    static bool from_node_into(const synth::NodeSpec& module, MsegView& view);
    // The stored value, else the default in the module's precision; none
    // when the kind has no such parameter or the value fails its record.
    static std::optional<ParameterValue> parameter_value(const synth::NodeSpec& module, synth::ParameterId parameter);

    // The curve shape at t under the module's law.
    std::optional<double> curve_point_is_finite(double t, const ParameterValue& curvature) const noexcept;
    // The previous target, or the initial value for the first segment.
    std::optional<double> start_level(std::size_t index) const noexcept;
    std::optional<ViewRange> segment_view_range(std::size_t index) const noexcept;
    std::optional<ViewRange> overview_range() const noexcept;

    // The 24 points of a segment (one for a zero duration) appended; false
    // when a shape or a point fails (what was appended stays).
    bool append_segment_points(std::vector<ulvar::gui::Pos2>& points, std::size_t index, ulvar::gui::Rect rect,
                               const ViewRange& range, double start_time) const;
    // (0, start) and the segment's points from time 0, into `points`.
    bool segment_curve_points(std::vector<ulvar::gui::Pos2>& points, std::size_t index, ulvar::gui::Rect rect,
                              const ViewRange& range) const;
    // (0, initial value) and every segment's points, into `points`.
    bool envelope_points(std::vector<ulvar::gui::Pos2>& points, ulvar::gui::Rect rect, const ViewRange& range) const;

    std::optional<MsegHandleLayout> handle_layout(std::size_t index, ulvar::gui::Rect inner,
                                                  const ViewRange& range) const noexcept;
    // The changes the pending values make to segment `index`; none when one
    // has the wrong precision or fails its record.
    std::optional<std::vector<ParameterChange>> segment_edits(std::size_t index, const MsegPending& pending) const;
    // Whether segment_edits gives a list, without building it.
    bool segment_edits_valid(std::size_t index, const MsegPending& pending) const noexcept;
    // This view with the pending values applied to segment `index`.
    void apply_pending(std::size_t index, const MsegPending& pending) noexcept;
};

// The drag of one handle: everything from the press, so each frame's values
// come from the start copy and the pointer's displacement.
struct MsegDrag {
    MsegView view;
    std::size_t segment = 0;
    ViewRange range;
    ulvar::gui::Rect inner;
    ulvar::gui::Pos2 origin;  // the pointer at the press
    MsegHandle handle = MsegHandle::Point;

    // None for a pointer that is not finite, a segment without layout, or
    // the diamond where it is not shown.
    static std::optional<MsegDrag> start(const MsegView& view, std::size_t index, MsegHandle handle,
                                         const ViewRange& range, ulvar::gui::Rect inner, ulvar::gui::Pos2 pointer);
    // The pending values at the pointer; none when they cannot be computed.
    std::optional<MsegPending> values_at(ulvar::gui::Pos2 pointer) const;
};

// A change to apply: against the editor's baseline at the design revision.
struct MsegCommit {
    sound_design::EditTransaction transaction;
    std::vector<ParameterChange> changes;
    std::uint64_t revision = 0;
    std::uint32_t module = 0;
};

}  // namespace orrin::vale::workbench
