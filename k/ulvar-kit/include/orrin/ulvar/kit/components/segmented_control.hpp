// A row of mutually exclusive choices as segments of one rounded track, the
// chosen one raised on a highlight that fades in and out. Arrow keys, Home
// and End move the choice once a segment has the keyboard focus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

struct Segment {
    std::string_view label;
    KitIcon icon = kNoIcon;
    bool enabled = true;
};

struct SegmentedControlOptions {
    std::optional<float> width{};  // the natural width when absent
    std::uint64_t id_salt = 0;
    bool focus_on_click = true;  // a pointer click gives the segment the keyboard focus
    ControlSize size = ControlSize::Auto;
};

struct SegmentedMetrics {
    float font_size = 12.0f;
    float height = 24.0f;
    std::uint8_t track_radius = 6;
    std::uint8_t segment_radius = 4;
    friend constexpr bool operator==(SegmentedMetrics, SegmentedMetrics) = default;
};
SegmentedMetrics segmented_metrics(const Theme& theme, ControlSize size);

// Draws the control and changes `chosen` on a click or a key step; the
// response is the union of the track's and every segment's, changed in the
// frame the choice changed.
gui::Response segmented_control(gui::Ui& ui, const SegmentedControlOptions& options, std::size_t& chosen,
                                std::span<const Segment> segments);

// The new position among `n` enabled segments for the frame's first Right,
// Left, Home or End press (consumed), from position p; nothing without one.
std::optional<std::size_t> segment_key_step(gui::Context& ctx, std::size_t p, std::size_t n);

namespace segmented_control_detail {
struct PaintedSegment {
    gui::Rect track;
    gui::Rect rect;
    std::string_view label;
    KitIcon icon = kNoIcon;
    bool selected = false;
    gui::Id selection_id = gui::Id::from_raw(1);
};
void paint_segment(gui::Ui& ui, const PaintedSegment& segment, const Theme& theme, const SegmentedMetrics& metrics,
                   const gui::Response& response);
}  // namespace segmented_control_detail

}  // namespace orrin::ulvar::kit
