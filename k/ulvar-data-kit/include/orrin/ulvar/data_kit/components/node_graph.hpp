// Drawing and geometry the application's graph views share: a palette from the
// GUI style, cable curves, routed wires, fit-to-view, port hit rectangles, node
// bodies, label chips, ports, plain, dashed and dragged wires, underlines,
// label fitting and wire hit testing. Stateless: the view owns the graph, its
// layout and its zoom.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/style.hpp"

namespace orrin::ulvar::data_kit {

// Opaque colours, in palette order (a chip's shade indexes them from node_fill).
struct NodeGraphStyle {
    gui::Color32 canvas;
    gui::Color32 node_fill;
    gui::Color32 node_fill_selected;
    gui::Color32 text_colour;
    gui::Color32 muted_colour;
    gui::Color32 label_colour;
    gui::Color32 border_colour;
    gui::Color32 highlight_colour;
    friend bool operator==(const NodeGraphStyle&, const NodeGraphStyle&) = default;
};

// w / 255 of the way from a to b, rounded to nearest, opaque.
gui::Color32 blend_by_255(gui::Color32 a, gui::Color32 b, std::uint8_t w);

namespace node_graph {

NodeGraphStyle style(const gui::Context& ctx);
NodeGraphStyle style_of(const gui::Style& style);
NodeGraphStyle style_from_colours(gui::Color32 panel, gui::Color32 text, gui::Color32 weak_text, gui::Color32 border,
                                  gui::Color32 selection);

// 33 points of the cubic that leaves the start to the right and enters the end
// from the left, its handles half the horizontal distance (45 to 180).
std::array<gui::Pos2, 33> cable_curve(gui::Pos2 from, gui::Pos2 to);
// Each segment cut into eight, the corners kept: n points become 8(n − 1) + 1.
std::vector<gui::Pos2> resample_route(std::span<const gui::Pos2> route);

// Content point p is shown at view.min + offset + p × scale.
struct ViewFit {
    gui::Vec2 offset;
    float scale = 1.0f;
    friend bool operator==(const ViewFit&, const ViewFit&) = default;
};
// Centred with 18 points of margin, never magnified beyond 2; none for empty
// content or a view at most 36 wide or high or not finite.
std::optional<ViewFit> fit_to_view(gui::Rect view, gui::Rect content);

struct NodeMetrics {
    float row_height = 0.0f;
    float top_offset = 0.0f;  // of the first row, in graph units
    float port_width = 0.0f;
};
enum class PortSide : std::uint8_t { Left = 0, Right = 1 };
// The hit rectangle of a port row, a little wider than the port.
gui::Rect port_rect(const NodeMetrics& metrics, gui::Rect node, std::uint32_t row, PortSide side, float zoom);

void paint_node_body(gui::Painter& painter, gui::Rect rect, bool selected, const NodeGraphStyle& style, float emphasis);
// A rounded label chip; `shade` picks the fill from the palette starting at
// node_fill (past the end: the last entry).
void paint_chip(gui::Painter& painter, gui::Rect rect, std::string_view text, bool selected, std::size_t shade,
                const NodeGraphStyle& palette);
void paint_port(gui::Painter& painter, gui::Color32 fill, gui::Color32 outline, gui::Pos2 centre, float radius);
void stroke_polyline(gui::Painter& painter, std::span<const gui::Pos2> points, gui::Stroke stroke);
void paint_drag_wire(gui::Painter& painter, std::span<const gui::Pos2> points, gui::Pos2 end);
// Segment by segment; unless solid, every third segment (i mod 3 = 2) is left out.
void dashed_polyline(gui::Painter& painter, std::span<const gui::Pos2> points, gui::Stroke stroke, bool solid);
void paint_underline(gui::Painter& painter, gui::Rect rect, gui::Color32 colour);

// The label laid out at size in at most two rows (one when the height holds
// less than two), breaking anywhere, "…" where it runs out.
std::shared_ptr<const gui::Galley> layout_label(gui::Fonts& fonts, std::string_view text, float size,
                                                gui::Color32 colour, float width, float height);
// The largest of the long and short labels that fits the box unshortened, else
// a shortened one; none when nothing visible fits.
std::shared_ptr<const gui::Galley> fit_label(gui::Context& ctx, std::string_view long_text, std::string_view short_text,
                                             gui::Rect box, gui::Color32 colour);

float distance_to_polyline(std::span<const gui::Pos2> points, gui::Pos2 p);

}  // namespace node_graph
}  // namespace orrin::ulvar::data_kit
