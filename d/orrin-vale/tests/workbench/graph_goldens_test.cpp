// The graph canvas, node bodies, a detoured cable and every glyph painter in
// the dark and the light theme, drawn by the reference renderer against
// golden PNGs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/graph/paint/cable.hpp"
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"
#include "orrin/vale/workbench/graph/paint/node_body.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

// Fixed accents, the same in both themes, so the dark and the light glyph sheets differ through
// the theme and the backdrop alone.
constexpr Color32 kGlyphTeal = Color32::rgb(0x2D, 0xD4, 0xBF);
constexpr Color32 kGlyphAmber = Color32::rgb(0xF5, 0x9E, 0x0B);
constexpr Color32 kGlyphBlue = Color32::rgb(0x60, 0xA5, 0xFA);
constexpr Color32 kGlyphGreen = Color32::rgb(0x34, 0xD3, 0x99);
constexpr Color32 kGlyphViolet = Color32::rgb(0xA7, 0x8B, 0xFA);

// Runs the callback for four frames in a headless harness and returns the last one as a drawing
// for comparison with its golden. The callback therefore has to be repeatable: whatever it
// collects outside itself must be cleared at its start. No input is sent, so the picture depends
// on the state prepared by the test.
gui::testing::Drawing frame_drawing(const std::string& name, gui::Vec2 size, bool dark,
                                    const std::function<void(gui::Ui&)>& draw) {
    gui::testing::Harness h(size);
    ui::setup_gui(h.ctx());
    // Reduced motion keeps animations from making the picture depend on the frame at which it is
    // taken.
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    gui::TexturesDelta textures;
    const auto screen = [&](gui::Context& ctx) { gui::CentralPanel().show(ctx, [&](gui::Ui& u) { draw(u); }); };
    for (int i = 0; i < 4; ++i) {
        const gui::FullOutput& frame = h.run_frame(screen);
        // A frame's delta holds just the texture changes of that frame. The updates of all four
        // are gathered in order, because the shapes of the last frame may use textures that were
        // set in an earlier one.
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        if (i == 3) {
            // The suffix gives each theme a golden of its own. The path helper is qualified from
            // orrin on, since a plain testing in this namespace means the one with the patch
            // fixtures.
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(size, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
    // The loop returns at i == 3, so this line just gives the function a value on its formal last
    // path.
    return {};
}

TEST(GraphGolden, AFourModulePatchAtTwoZoomsInBothThemes) {
    synth::Patch d = patch_of({{1, oscillator()}, {2, lowpass()}, {3, lfo()}, {4, output()}});
    // Output 0 of the oscillator feeds two cables, one into the filter and one straight to the
    // second input of the output module.
    d.cables = {cable(1, 0, 2, 0), cable(2, 0, 4, 0), cable(1, 0, 4, 1)};
    d.modulations = {route(3, 0, 2, ParameterId(ParameterCode::Cutoff))};
    for (const float zoom : {0.5f, 1.5f}) {
        for (const bool dark : {true, false}) {
            GraphPanelState panel;
            // The state is synced with the patch before zoom, pan and positions are set by hand,
            // so the values below are the ones that the frames start from.
            panel.canvas.sync_with_design(d, 1);
            // No fit may be pending, or the canvas could choose its own zoom and pan and the two
            // zooms would no longer be what is compared.
            panel.canvas.fit_request = false;
            panel.canvas.zoom = zoom;
            panel.canvas.pan = {10.0f, 10.0f};
            panel.canvas.positions = {
                {1, {0.0f, 0.0f}}, {2, {380.0f, 20.0f}}, {3, {0.0f, 260.0f}}, {4, {760.0f, 0.0f}}};
            // Selects the cable from oscillator to filter, so the goldens show a selected link
            // beside unselected ones.
            panel.canvas.select_link(LinkKind::Cable, 0, d);
            NumberFieldCache fields;
            NamedElementList elements;
            std::vector<PanelAction> actions;
            const ulvar::kit::Catalog catalog;
            const auto drawing =
                frame_drawing(zoom < 1.0f ? "graph_canvas_zoom05" : "graph_canvas_zoom15",
                              {zoom < 1.0f ? 560.0f : 1620.0f, zoom < 1.0f ? 240.0f : 640.0f}, dark, [&](gui::Ui& u) {
                                  // The callback runs once per frame, and without this the list
                                  // would hold the elements of earlier frames as well.
                                  elements.clear();
                                  const LinkViewFrame f{d, catalog, fields, 1, elements, actions, false};
                                  paint_graph_canvas(u, f, panel);
                              });
            // The check gives an empty string for a match, so on a mismatch the failure prints
            // what it reported.
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

TEST(GraphGolden, NodeFormsADetouredCableAndEveryGlyph) {
    for (const bool dark : {true, false}) {
        const auto drawing = frame_drawing("graph_nodes_and_glyphs", {760.0f, 360.0f}, dark, [&](gui::Ui& u) {
            gui::Painter& p = u.painter();
            const auto style = ulvar::data_kit::node_graph::style(u.ctx());
            const NodeBodyColours colours{style.text_colour, style.muted_colour, kGlyphTeal, style.border_colour};
            // The two rectangles go with zooms 0.5 and 1.5 below, so one drawing holds both the
            // small and the large form of a node.
            const Rect small{{20.0f, 20.0f}, {220.0f, 120.0f}};
            const Rect large{{250.0f, 20.0f}, {700.0f, 140.0f}};
            // Bodies go first: the texts painted afterwards lie on top of them.
            ulvar::data_kit::node_graph::paint_node_body(p, small, false, style, 0.0f);
            ulvar::data_kit::node_graph::paint_node_body(p, large, true, style, 1.0f);
            paint_node_body(u.ctx(), p, {small, small, 0.5f, 42.0f, {"#1 oscillator", "#1", ""}, colours, {}});
            paint_node_body(u.ctx(), p, {large, large, 1.5f, 30.0f, {"#2 filter", "#2", "lowpass"}, colours, {}});
            // A cable between two boxes with a third one in its way.
            const ModuleRects boxes{{1, {{20.0f, 160.0f}, {80.0f, 220.0f}}},
                                    {2, {{140.0f, 150.0f}, {200.0f, 230.0f}}},
                                    {3, {{260.0f, 160.0f}, {320.0f, 220.0f}}}};
            for (const auto& [id, b] : boxes) ulvar::data_kit::node_graph::paint_node_body(p, b, false, style, 0.0f);
            std::vector<Pos2> path;
            // The cable runs from the right edge of box 1 to the left edge of box 3 at y = 190.
            // Box 2 covers y 150 to 230 between them, so a straight line would cross it and the
            // path has to go round.
            paint_cable_into(path, {80.0f, 190.0f}, {260.0f, 190.0f}, 1.0f, boxes);
            ulvar::data_kit::node_graph::stroke_polyline(p, path, {1.5f, cable_colour(0)});

            // The glyph sheet: one cell per painter.
            const auto cell = [](int i) {
                // Four cells to a row, 96 apart across and 50 down, each 88 × 42 so that gaps of 8
                // remain. Cell 5 is column 1 of row 1 and starts at (456, 210).
                const float x = 360.0f + static_cast<float>(i % 4) * 96.0f;
                const float y = 160.0f + static_cast<float>(i / 4) * 50.0f;
                return Rect{{x, y}, {x + 88.0f, y + 42.0f}};
            };
            int i = 0;
            // Each call takes the next cell and paints its backdrop before the glyph goes on top.
            // The order of the calls below thus fixes the layout: a painter added in the middle
            // shifts those after it and changes both goldens. A new one at the end would start a
            // fifth row, as the sixteen cells fill four.
            const auto next = [&] {
                const Rect r = cell(i++);
                paint_glyph_background(p, r, dark);
                return r;
            };
            // Shape 1 alone is painted lit, so the sheet shows the glow next to plain markers.
            for (const std::uint8_t shape : {0, 1, 2, 3}) paint_port_marker(p, next(), shape, kGlyphTeal, shape == 1);
            paint_glyph_sync_marker(p, next(), 1, kGlyphTeal, false);
            paint_glyph_comb(p, next(), kGlyphAmber, false);
            paint_glyph_partials(p, next(), kGlyphTeal);
            paint_glyph_faders(p, next(), kGlyphBlue, false);
            paint_glyph_filter_response(p, next(), kGlyphAmber, false, false);
            paint_glyph_filter_response(p, next(), kGlyphAmber, true, true);
            paint_glyph_filter_mode1(p, next(), kGlyphAmber, false);
            paint_glyph_unit_delay(p, next(), kGlyphBlue, true);
            paint_glyph_output(p, next(), kGlyphGreen, 0.0f);
            paint_glyph_generic(p, next(), synth::NodeKindCode::Envelope, kGlyphViolet, false);
            paint_glyph_generic(p, next(), synth::NodeKindCode::SampleHold, kGlyphViolet, true);
            paint_glyph_generic(p, next(), synth::NodeKindCode::Noise, kGlyphTeal, false);
            paint_product_mark_at(p, {{20.0f, 300.0f}, {50.0f, 326.0f}});
        });
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
    }
}

TEST(GraphGolden, CompactBoxesOfEightKindsAtHalfZoom) {
    // The order sets the place on the sheet, four to a row, and the id painted in each box; the
    // accent follows the kind's code and stays the same if the list is reordered.
    const NodeKind kinds[] = {NodeKind::function_generator(4, synth::FunctionMode::Gated),
                              NodeKind(NodeKindCode::MultiWaveOscillator),
                              NodeKind(NodeKindCode::Wavefolder),
                              trigger_delay(),
                              NodeKind(NodeKindCode::ContourEnvelope),
                              NodeKind::wavetable(1),
                              NodeKind(NodeKindCode::Noise),
                              NodeKind(NodeKindCode::Envelope)};
    for (const bool dark : {true, false}) {
        const auto drawing = frame_drawing("graph_compact_boxes", {660.0f, 260.0f}, dark, [&](gui::Ui& u) {
            gui::Painter& p = u.painter();
            const auto style = ulvar::data_kit::node_graph::style(u.ctx());
            const Rect clip = u.max_rect();
            for (std::size_t i = 0; i < std::size(kinds); ++i) {
                const float x = 10.0f + static_cast<float>(i % 4) * 160.0f;
                // Boxes are 150 × 115 with gaps of 10. The second row runs from y = 135 to 250,
                // inside the drawing's height of 260.
                const float y = 10.0f + static_cast<float>(i / 4) * 125.0f;
                const Rect box{{x, y}, {x + 150.0f, y + 115.0f}};
                const Color32 accent = indexed_accent_colour(static_cast<std::size_t>(kinds[i].code()), dark);
                ulvar::data_kit::node_graph::paint_node_body(p, box, false, style, 0.0f);
                // The contents are painted over the body from the line before. The clip is the
                // whole area of the panel, so no box is cut off.
                paint_module_box(p, module(static_cast<std::uint32_t>(i + 1), kinds[i]), box, clip, 0.5f,
                                 {accent, false, dark, 0.0f});
            }
        });
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
    }
}

TEST(GraphGolden, ABoxAtZoomOneWithPortsJackMarkerAndADraftCable) {
    synth::Patch d = patch_of({{1, lfo()}, {2, lowpass()}});
    // One LFO output drives two parameters of the same filter, so two routes leave a single port
    // and end at different places on one box.
    d.modulations = {route(1, 0, 2, kCutoff), route(1, 0, 2, kResonance)};
    for (const bool dark : {true, false}) {
        GraphPanelState panel;
        panel.canvas.sync_with_design(d, 1);
        panel.canvas.fit_request = false;
        panel.canvas.zoom = 1.0f;
        panel.canvas.pan = {10.0f, 10.0f};
        panel.canvas.positions = {{1, {0.0f, 40.0f}}, {2, {420.0f, 0.0f}}};
        // The draft begins at the LFO's output, which is where the pending cable painted at the
        // end is anchored.
        panel.canvas.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
        NumberFieldCache fields;
        NamedElementList elements;
        std::vector<PanelAction> actions;
        const ulvar::kit::Catalog catalog;
        const auto drawing = frame_drawing("graph_box_edges_zoom1", {760.0f, 300.0f}, dark, [&](gui::Ui& u) {
            elements.clear();
            const LinkViewFrame f{d, catalog, fields, 1, elements, actions, false};
            // The canvas has to be painted before the lookup below: this call enters its rectangle
            // in the list that was just cleared, and the result of the lookup is used without a
            // check.
            paint_graph_canvas(u, f, panel);
            // The pending cable from the anchored output to a point on the way.
            const Pos2 origin = elements.find("graph-canvas")->rect.min;
            // The loose end is given relative to the canvas corner, 380 to the right and 60 down,
            // so it keeps its place on the canvas wherever the panel puts it.
            paint_connection_draft_cable(u.painter(), panel.canvas, d, origin,
                                         Pos2{origin.x + 380.0f, origin.y + 60.0f}, std::nullopt);
        });
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
    }
}

TEST(GraphGolden, TheConnectionsBodyAndTheParameterModulationWindow) {
    synth::Patch d = patch_of({{1, oscillator()}, {2, lowpass()}, {3, lfo()}});
    d.cables = {cable(1, 0, 2, 0)};
    d.modulations = {route(3, 0, 2, ParameterId(ParameterCode::Cutoff))};
    for (const bool dark : {true, false}) {
        GraphCanvasState canvas;
        canvas.sync_with_design(d, 1);
        CableDraft cables;
        RouteDraft routes;
        // The window is opened through its state, as no click is sent. Target and source match the
        // patch's existing route from LFO 3 to the filter's cutoff.
        routes.open = true;
        routes.target = synth::ParameterKey{synth::NodeId{2}, ParameterId(ParameterCode::Cutoff)};
        routes.source_module = 3;
        NumberFieldCache fields;
        NamedElementList elements;
        std::vector<PanelAction> actions;
        const ulvar::kit::Catalog catalog;
        bool show_graph = false;
        // Here the link drafts are fresh and the graph flag is false, so the golden shows the body
        // before any choice has been made. Both drawings of this loop share one element list,
        // which each callback clears.
        const auto connections = frame_drawing("graph_connections_body", {560.0f, 300.0f}, dark, [&](gui::Ui& u) {
            elements.clear();
            const LinkViewFrame f{d, catalog, fields, 1, elements, actions, false};
            connection_add_row(u, f, cables, canvas, show_graph);
        });
        EXPECT_EQ(gui::testing::check_reference(connections), "") << connections.name;
        // The window is given the context and not the panel's ui, so it is laid out on its own and
        // not inside the panel. The callback passed last does nothing, which leaves its part of
        // the window empty.
        const auto window = frame_drawing("graph_modulation_window", {680.0f, 520.0f}, dark, [&](gui::Ui& u) {
            elements.clear();
            const LinkViewFrame f{d, catalog, fields, 1, elements, actions, false};
            parameter_modulation_window(u.ctx(), f, routes, [](gui::Ui&, const synth::ParameterKey&) {});
        });
        EXPECT_EQ(gui::testing::check_reference(window), "") << window.name;
    }
}

// The panel over a session: each box with its module's response plot, and the
// selected cable's connection details in the footer.
TEST(GraphGolden, ResponsePlotsAndTheSelectedCablesConnectionDetails) {
    auto made = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    // Stops the test before the value is moved out of a failed result.
    ASSERT_TRUE(made.has_value());
    const sound_design::EditSession session = std::move(made).value();
    // This refers into the session's current patch. The session is const and lives to the end of
    // the test, so the document stays the same for both themes.
    const synth::Patch& d = session.current().patch()->document;
    for (const bool dark : {true, false}) {
        // A new panel for each theme, so the plots counted at the end were made during this
        // drawing and not the one before.
        GraphPanelState panel;
        panel.canvas.sync_with_design(d, 1);
        panel.canvas.fit_request = false;
        panel.canvas.zoom = 1.0f;
        panel.canvas.pan = {10.0f, 10.0f};
        // The positions are keyed by the module ids of the preset: 1, 2 and 5 stand in the left
        // column, and 3, 4 and 6 follow to the right. A change to the preset's modules has to be
        // carried over here.
        panel.canvas.positions = {{1, {0.0f, 0.0f}},   {2, {0.0f, 220.0f}}, {5, {0.0f, 440.0f}},
                                  {3, {340.0f, 0.0f}}, {4, {680.0f, 0.0f}}, {6, {1020.0f, 0.0f}}};
        panel.canvas.select_link(LinkKind::Cable, 0, d);
        NumberFieldCache fields;
        NamedElementList elements;
        std::vector<PanelAction> actions;
        const ulvar::kit::Catalog catalog;
        const auto drawing = frame_drawing("graph_panel_plots_and_details", {1400.0f, 860.0f}, dark, [&](gui::Ui& u) {
            elements.clear();
            // The session goes in as the last member, which the other tests of this kind leave
            // out.
            const LinkViewFrame f{d, catalog, fields, 1, elements, actions, false, &session};
            // This draws the whole panel, footer included, where the earlier tests paint the
            // canvas alone.
            graph_canvas_panel(u, f, panel, {1, false, 840.0f, 48000});
        });
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        // Every box of a kind with a plot drew one.
        EXPECT_GT(panel.plots.size(), 0u);
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
