/*
 * Paints one fixed 420 by 200 scene with the node graph's drawing functions and returns it as a
 * single named drawing for golden comparison. Fonts are installed and their frame begun before
 * painting; the shapes collect in a buffer that is packed, with the font atlas, into the drawing's
 * only cell.
 */
#include "orrin/ulvar/data_kit/testing/drawings.hpp"
#include "orrin/testing/build_path.hpp"

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::data_kit::testing {

std::vector<gui::testing::Drawing> node_graph_drawings() {
    gui::Context ctx;
    kit::install_fonts(ctx);
    gui::Fonts& fonts = ctx.fonts();
    fonts.begin_frame(1.0f);
    const NodeGraphStyle s = node_graph::style(ctx);
    gui::ShapeBuffer buffer;
    const float w = 420, h = 200;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {w, h}}, &fonts);
    p.rect_filled({{0, 0}, {w, h}}, {}, s.canvas);
    node_graph::paint_node_body(p, {{10, 10}, {130, 90}}, false, s, 0);
    // Selected with emphasis 1, so this body takes the 1.75 border, while the first shows the
    // plain one.
    node_graph::paint_node_body(p, {{280, 10}, {400, 90}}, true, s, 1);
    node_graph::paint_chip(p, {{20, 40}, {120, 64}}, "Echo", false, 0, s);
    node_graph::paint_chip(p, {{290, 40}, {390, 64}}, "Plate reverb", true, 1, s);
    node_graph::paint_port(p, s.node_fill, s.text_colour, {130, 30}, 4);
    node_graph::paint_port(p, s.highlight_colour, s.text_colour, {280, 30}, 4);
    const auto wire = node_graph::cable_curve({130, 30}, {280, 30});
    node_graph::stroke_polyline(p, wire, {2.0f, s.label_colour});
    // Runs right to left, 110 apart, so its handles of 55 make the cable loop back.
    const auto back = node_graph::cable_curve({130, 80}, {20, 150});
    node_graph::dashed_polyline(p, back, {1.5f, s.muted_colour}, false);
    const auto drag = node_graph::cable_curve({300, 120}, {380, 180});
    node_graph::paint_drag_wire(p, drag, drag.back());
    node_graph::paint_underline(p, {{150, 160}, {260, 180}}, s.text_colour);

    gui::TexturesDelta delta;
    // Taken after all painting, so that glyphs the chips added to the atlas are included. The
    // dereference needs a pending delta.
    delta.set.push_back(*fonts.take_atlas_delta());
    gui::testing::Drawing d{"node_graph_sample",
                            orrin::testing::build_path(ORRIN_DATA_KIT_GOLDENS),
                            1.0f,
                            gui::text_library_versions(),
                            {}};
    d.cells.push_back(gui::testing::frame_cell({w, h}, 1.0f, buffer.shapes, std::move(delta)));
    return {std::move(d)};
}

}  // namespace orrin::ulvar::data_kit::testing
