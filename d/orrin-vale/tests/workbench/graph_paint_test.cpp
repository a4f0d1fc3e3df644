/*
 * Checks how module boxes show their ports, parameter jacks and collapsed markers, and how the
 * pointer acts on them. The first tests call the geometry, table and hover text functions directly
 * with fixed numbers. BoxFrames then paints the boxes of a whole patch in headless frames, records
 * named elements and pointer hits, and passes the hits on to the press handling that starts, ends
 * or drops a connection. The last test counts heap allocations to keep a settled frame free of
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/menu.hpp"
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using gui::Pos2;
using gui::Rect;
using gui::testing::Harness;

// A clip so large that it cuts nothing, for checking the unclipped geometry.
const Rect kWide{{-1.0e6f, -1.0e6f}, {1.0e6f, 1.0e6f}};

TEST(GraphBoxGeometry, PortMarkersDotsAndTheJackFollowTheZoom) {
    const Rect box{{100.0f, 50.0f}, {250.0f, 200.0f}};
    struct Case {
        float zoom, width, height;
    };
    // Below zoom 1 a marker is as high as its row, 23 × zoom: 11.5 at 0.5 and 20.7 at 0.9.
    for (const Case c : {Case{0.5f, 6.0f, 11.5f}, Case{0.9f, 9.0f, 20.7f}}) {
        const Rect in = port_marker_rect(box, 0, EndpointKind::Input, c.zoom, kWide);
        const Rect out = port_marker_rect(box, 2, EndpointKind::Output, c.zoom, kWide);
        EXPECT_FLOAT_EQ(in.width(), c.width) << c.zoom;
        EXPECT_FLOAT_EQ(in.height(), c.height) << c.zoom;
        EXPECT_FLOAT_EQ(in.center().x, box.min.x);
        EXPECT_FLOAT_EQ(out.center().x, box.max.x);
        // Port 2 is the third row, so its middle is 2.5 rows of 23 below the 42 above the rows. At
        // zoom 0.5 that is 99.5 × 0.5 = 49.75 below the box's top.
        EXPECT_FLOAT_EQ(out.center().y, box.min.y + (2.5f * 23.0f + 42.0f) * c.zoom);
    }
    // From zoom 1 the markers must equal the ports of the data kit's own node graph exactly, for
    // the same row height and top offset.
    for (const float zoom : {1.0f, 1.5f, 2.0f}) {
        const ulvar::data_kit::node_graph::NodeMetrics metrics{23.0f, 42.0f, 10.0f};
        EXPECT_EQ(port_marker_rect(box, 1, EndpointKind::Output, zoom, kWide),
                  ulvar::data_kit::node_graph::port_rect(metrics, box, 1, ulvar::data_kit::node_graph::PortSide::Right,
                                                         zoom));
    }
    // Clipped to the canvas.
    const Rect clip{{box.min.x, 0.0f}, {400.0f, 400.0f}};
    EXPECT_FLOAT_EQ(port_marker_rect(box, 0, EndpointKind::Input, 0.5f, clip).min.x, box.min.x);

    EXPECT_FLOAT_EQ(port_dot_radius(1.0f), 4.0f);
    EXPECT_FLOAT_EQ(port_dot_radius(0.2f), 1.1f);
    // A row is just 2.3 high at this zoom, so the radius falls below the 1.1 still allowed at zoom
    // 0.2.
    EXPECT_FLOAT_EQ(port_dot_radius(0.1f), 0.782f);  // the row bounds it

    // A filter (3 in, 1 out): the jack at top + 145.5z, the marker 23z lower.
    for (const float zoom : {0.5f, 1.0f}) {
        // Both follow the same row grid as the ports: 42 + 4.5 × 23 = 145.5 for the jack and 42 +
        // 5.5 × 23 = 168.5 for the marker in the next row.
        EXPECT_FLOAT_EQ(jack_rect(box, 3, zoom, kWide).center().y, box.min.y + 145.5f * zoom);
        EXPECT_FLOAT_EQ(collapsed_marker_rect(box, 3, zoom, kWide).center().y, box.min.y + 168.5f * zoom);
    }
    // At zoom 1 the jack sticks out 4 on the left, where cables arrive, and stops 8 short of the
    // right edge.
    EXPECT_EQ(jack_rect(box, 3, 1.0f, kWide).min.x, box.min.x - 4.0f);
    EXPECT_EQ(jack_rect(box, 3, 1.0f, kWide).max.x, box.max.x - 8.0f);
    EXPECT_FLOAT_EQ(collapsed_marker_rect(box, 3, 0.5f, kWide).width(), 12.0f);
}

TEST(GraphBoxGeometry, TablesAndOtherTargets) {
    EXPECT_EQ(port_kind_label(synth::PortSignal::Unipolar), "0\u20261");
    EXPECT_EQ(port_kind_label(synth::PortSignal::Q), "Q");
    EXPECT_EQ(port_kind_colour(synth::PortSignal::Cents), gui::Color32::rgb(0xA7, 0x8B, 0xFA));
    EXPECT_EQ(port_kind_colour(synth::PortSignal::Gate), gui::Color32::rgb(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(module_kind_tag(NodeKindCode::SampleHoldBank), "S&H");
    EXPECT_EQ(module_kind_tag(NodeKindCode::UnitDelay), "DELAY");
    EXPECT_EQ(module_kind_tag(NodeKindCode::Granular), "SMP");
    EXPECT_EQ(module_kind_tag(NodeKindCode::ContourEnvelope), "ENV");
    EXPECT_EQ(parameter_unit_name(synth::ParameterUnit::Slope), "DecibelsPerOctave");

    synth::Patch d = patch_of({{2, lowpass()}, {4, lfo()}});
    // Cutoff is routed twice to show that parameters are counted, not routes. The third argument
    // names a parameter to leave out: without resonance, cutoff and drive remain, which makes 2;
    // with nothing left out it is 3. Module 4 is a source and no target, so it has 0.
    d.modulations = {route(4, 0, 2, kResonance), route(4, 0, 2, kCutoff), route(4, 0, 2, kCutoff),
                     route(4, 0, 2, ParameterId(ParameterCode::Drive))};
    EXPECT_EQ(routed_parameter_count(d, 2, kResonance), 2u);
    EXPECT_EQ(routed_parameter_count(d, 2, std::nullopt), 3u);
    EXPECT_EQ(routed_parameter_count(d, 4, std::nullopt), 0u);
    std::string name = "stale";  // replaced, not appended to
    port_element_name_into(name, 7, 2, EndpointKind::Output);
    EXPECT_EQ(name, "graph-out:7:2");
    port_element_name_into(name, 7, 0, EndpointKind::Input);
    EXPECT_EQ(name, "graph-in:7:0");
    jack_element_name_into(name, 7, kCutoff);
    EXPECT_EQ(name, "graph-parameter:7:cutoff");
    collapsed_element_name_into(name, 7);
    EXPECT_EQ(name, "graph-modulation-collapsed:7");
    // The two sides of a box number their ports separately, so the side has to be part of the id
    // or input 0 and output 0 would clash.
    EXPECT_NE(port_gui_id(7, 0, EndpointKind::Input), port_gui_id(7, 0, EndpointKind::Output));
}

TEST(AddModuleMenu, EachKindHasItsFamilysColourAndCompositeEntriesGoByName) {
    struct Case {
        std::uint8_t kind;
        std::string_view name;
        std::uint32_t rgb;
        std::uint16_t icon;
    };
    const auto byte = [](NodeKindCode c) { return static_cast<std::uint8_t>(c); };
    // Entries of kind 38 are told apart by name alone. "Stereo output" has the output's icon but
    // not its colour, so the two must be looked up separately. An unknown name under 38 and an
    // unknown kind such as 200 both fall back to the grey and icon of the plain kinds.
    const Case cases[] = {
        {byte(NodeKindCode::Performance), "", 0x94A3B8, 166},
        {byte(NodeKindCode::Constant), "", 0x94A3B8, 166},
        {byte(NodeKindCode::Wavetable), "", 0x38BDF8, 102},
        {byte(NodeKindCode::CombResonator), "", 0x34D399, 103},
        {byte(NodeKindCode::FmOperator), "", 0xA78BFA, 159},
        {byte(NodeKindCode::FunctionGenerator), "", 0xF59E0B, 177},
        {byte(NodeKindCode::SequentialSwitch), "", 0xFB923C, 114},
        {byte(NodeKindCode::MusicalClock), "", 0xF472B6, 124},
        {byte(NodeKindCode::Output), "", 0xEF6C42, 122},
        {38, "Granular", 0xA78BFA, 159},
        {38, "Wavetable", 0x38BDF8, 102},
        {38, "Sample player", 0xA78BFA, 159},
        {38, "Stereo output", 0xFB923C, 122},
        {38, "Spectral morph", 0x38BDF8, 102},
        {38, "Drum kit", 0x94A3B8, 166},
        {200, "", 0x94A3B8, 166},
    };
    for (const Case& c : cases) {
        // Splits 0xRRGGBB into bytes; each cast keeps the low 8 bits. 0xA78BFA gives A7, 8B and
        // FA.
        const gui::Color32 colour =
            gui::Color32::rgb(static_cast<std::uint8_t>(c.rgb >> 16), static_cast<std::uint8_t>(c.rgb >> 8),
                              static_cast<std::uint8_t>(c.rgb));
        // The cast to int makes a failure print the kind as a number, since a std::uint8_t would
        // be printed as a character.
        EXPECT_EQ(module_kind_menu_colour(c.kind, c.name), (MenuColour{colour, c.icon})) << int(c.kind) << c.name;
    }
}

TEST(GraphBoxHover, TheSuffixSaysWhatAClickDoesNow) {
    const ulvar::kit::Catalog english;
    const synth::Patch d = patch_of({{1, oscillator()}, {2, lowpass()}});
    const synth::NodeSpec& osc = d.nodes[0];
    const synth::PortDescriptor& out = osc.kind.outputs()[0];
    const GraphEndpoint osc_out = GraphEndpoint::output(1, 0);
    const GraphEndpoint filter_in = GraphEndpoint::input(2, 0);

    ConnectionDraft idle;
    EXPECT_EQ(draft_role(idle, d, osc_out), DraftRole::None);
    // The same output port is judged against two drafts. One begun at the filter's input can end
    // here, while one begun at this very port has it as its anchor, where a second click cancels.
    const ConnectionDraft from_input = ConnectionDraft::chosen(filter_in);
    const ConnectionDraft from_output = ConnectionDraft::chosen(osc_out);
    EXPECT_EQ(draft_role(from_input, d, osc_out), DraftRole::CanEnd);
    EXPECT_EQ(draft_role(from_output, d, osc_out), DraftRole::Anchor);

    // The part that stays the same whatever the draft; the role adds one more line at the end, or
    // none when there is no draft.
    const std::string head = std::string(out.name) + " \u00b7 " + std::string(port_kind_label(out.signal)) +
                             "\nAudio-rate scalar output; cross-unit mapping is explicit.";
    EXPECT_EQ(port_hover_text(english, osc, out, EndpointKind::Output, DraftRole::None), head);
    EXPECT_EQ(port_hover_text(english, osc, out, EndpointKind::Output, DraftRole::CanEnd),
              head + "\nClick or release here to connect. Scale and offset remain editable.");
    EXPECT_EQ(port_hover_text(english, osc, out, EndpointKind::Output, DraftRole::Anchor),
              head + "\nClick again to cancel the connection.");
    const std::string input =
        port_hover_text(english, d.nodes[1], d.nodes[1].kind.inputs()[0], EndpointKind::Input, DraftRole::None);
    // The unwired value between these two pieces is left open, so a changed default does not break
    // the test.
    EXPECT_NE(input.find("\nUnwired: "), std::string::npos) << input;
    EXPECT_NE(input.find(". Connected cables sum source \u00d7 scale + offset."), std::string::npos) << input;

    const auto* cutoff = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(lowpass()), kCutoff);
    ASSERT_NE(cutoff, nullptr);
    const std::string jack = jack_hover_text(english, d.nodes[1], *cutoff, DraftRole::None);
    // Searching backwards from position 0 can match at the start alone, so this checks the
    // beginning of the text. The base value that follows is not pinned.
    EXPECT_EQ(jack.rfind("#2 " + std::string(cutoff->label) + " \u00b7 cutoff \u00b7 Hertz\nAuthored base: ", 0), 0u)
        << jack;
    EXPECT_TRUE(
        jack.ends_with(". Adds source \u00d7 depth + offset before shared range and smoothing.\nConnect an "
                       "output here; physical depth and offset remain editable."))
        << jack;
    EXPECT_TRUE(jack_hover_text(english, d.nodes[1], *cutoff, DraftRole::Anchor).ends_with("\nClick again to cancel."));
    EXPECT_EQ(collapsed_hover_text(english, 2, 3),
              "3 other parameter targets on #2. Select a dashed modulation route to expand its exact target; this "
              "summary is not a connection target.");
}

// The box edges of every module of a patch, drawn headless each frame.
struct BoxFrames {
    explicit BoxFrames(synth::Patch p, float zoom) : design(std::move(p)) {
        state.sync_with_design(design, 1);
        // Zoom and pan are set after the sync, so the values chosen here are the ones the first
        // frame uses.
        state.zoom = zoom;
        state.pan = {20.0f, 20.0f};
    }
    // Runs one frame: paints each box with its edges, then handles the press from what was
    // recorded. The press flags are not worked out from the events, so a test that depends on them
    // sets them before the frame.
    void frame(std::vector<gui::Event> events = {}) {
        records = {};
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            // Emptied in the callback as well, together with the elements, so that a callback run
            // again within one frame would not add to earlier hits.
            records = {};
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const Rect clip = ui.max_rect();
                origin = clip.min;
                const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
                for (const synth::NodeSpec& module : design.nodes) {
                    const Rect box = state.module_rect(module, clip.min);
                    if (with_content) glyph_allocations += content(ui.painter(), module, box, clip);
                    const BoxEdgeInput in{&design, &state, &module, box, clip, state.zoom, read_only, &catalog};
                    paint_parameter_jacks(ui, in, elements, records);
                }
                // The count is worked out before push_back can grow the list, and the next frame
                // takes a new starting count, so the list's own growth is never charged to the
                // boxes. The exchange also resets the glyph count for the next frame.
                allocations.push_back(orrin::testing::thread_heap_counts().allocations - before -
                                      std::exchange(glyph_allocations, 0));
            });
        });
        // Comes after painting because it needs the hits of this very frame. A read-only graph
        // skips it, so no draft and no edit can arise there.
        if (!read_only) handle_port_press(state, design, records, flags, actions);
    }
    // The compact content below zoom 1 as the canvas draws it; returns what its
    // glyph allocates (the glyph's fill mesh is the GUI's, made anew each
    // frame), counted by drawing the same glyph once more.
    std::uint64_t content(gui::Painter& painter, const synth::NodeSpec& module, Rect box, Rect clip) const {
        const float z = state.zoom;
        // From zoom 1 there is no compact content and so nothing to deduct.
        if (!(z < 1.0f)) return 0;
        const GlyphLook look{gui::Color32::rgb(0x40, 0xC4, 0xFF), false, true, 0.25f};
        // What remains of the box's height once the port area, scaled by the zoom, is taken off.
        const float rail = box.height() - module_height(module.kind).port_area * z;
        const CompactBoxLayout layout = paint_module_box(painter, module, box, clip, z, look, rail);
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        paint_module_glyph(painter, layout.glyph, module.kind, look);
        // Twice, because the glyph was drawn once in the box and once here, and both fall inside
        // the caller's measurement. If a glyph allocates 3 times, the frame counts 6 for it and 6
        // is deducted. This relies on both drawings allocating alike.
        return 2 * (orrin::testing::thread_heap_counts().allocations - before);
    }
    Pos2 at(std::string_view name) const {
        const ElementRecord* e = elements.find(name);
        EXPECT_NE(e, nullptr) << name;
        // Uses the area that takes the pointer, which need not be the painted one. A missing name
        // has already failed the test above; the zero position merely avoids reading through null.
        return e ? e->interact_rect.center() : Pos2{};
    }

    Harness h{{2400.0f, 1600.0f}};
    // The panel's top left corner from the latest frame; module positions and jack geometry are
    // measured from it.
    Pos2 origin;
    synth::Patch design;
    GraphCanvasState state;
    NamedElementList elements;
    PointerRecords records;
    PressFlags flags;
    std::vector<PanelAction> actions;
    ulvar::kit::Catalog catalog;
    bool read_only = false;
    bool with_content = false;
    std::vector<std::uint64_t> allocations;  // of the boxes, per frame, but for their glyphs
    std::uint64_t glyph_allocations = 0;
};

// The patch must contain a module of this code. The result refers into p, so p has to outlive it.
const synth::NodeSpec& first_of(const synth::Patch& p, NodeKindCode code) {
    const auto at = std::ranges::find_if(p.nodes, [&](const synth::NodeSpec& n) { return n.kind.code() == code; });
    EXPECT_NE(at, p.nodes.end());
    return *at;
}

TEST(GraphBoxFrames, HoverClickAndDragFillThePointerRecords) {
    const synth::Patch factory = synth::presets::warm_poly();
    const std::uint32_t osc = first_of(factory, NodeKindCode::Oscillator).id.value;
    for (const bool read_only : {false, true}) {
        BoxFrames f(factory, 0.5f);
        f.read_only = read_only;
        // A first frame without input, since the port's place is known only after it has been
        // drawn.
        f.frame();
        const std::string out = "graph-out:" + std::to_string(osc) + ":0";
        const Pos2 p = f.at(out);
        f.frame({Harness::move(p)});
        EXPECT_EQ(f.records.hovered, GraphEndpoint::output(osc, 0));
        EXPECT_EQ(f.records.clicked, std::nullopt);
        // Press and release come in two frames at the same spot, which makes a click and not a
        // drag.
        f.frame({Harness::press(p)});
        f.frame({Harness::release(p)});
        // A read-only graph still reports what is hovered, but neither clicks nor drags.
        EXPECT_EQ(f.records.clicked, read_only ? std::nullopt : std::optional{GraphEndpoint::output(osc, 0)});
        // A drag from the port.
        f.frame({Harness::press(p)});
        bool started = false;
        for (float dx = 4.0f; dx <= 40.0f; dx += 12.0f) {
            f.frame({Harness::move({p.x + dx, p.y})});
            // Gathered over the moves of 4, 16, 28 and 40, because the records are emptied in each
            // frame and the start may show in just one of them.
            started = started || f.records.drag_start == GraphEndpoint::output(osc, 0);
            if (read_only) {
                EXPECT_EQ(f.records.drag_start, std::nullopt);
            }
        }
        EXPECT_EQ(started, !read_only);
        f.frame({Harness::release({p.x + 40.0f, p.y})});
    }
}

TEST(GraphBoxFrames, ADragFromAnOutputReleasedOnAnInputConnects) {
    const synth::Patch factory = synth::presets::warm_poly();
    const std::uint32_t osc = first_of(factory, NodeKindCode::Oscillator).id.value;
    // Any other module with an input will do; the patch's output is passed over.
    const auto filter = std::ranges::find_if(factory.nodes, [&](const synth::NodeSpec& n) {
        return n.id.value != osc && !n.kind.inputs().empty() && n.kind.code() != NodeKindCode::Output;
    });
    ASSERT_NE(filter, factory.nodes.end());
    BoxFrames f(factory, 0.5f);
    f.frame();
    const Pos2 from = f.at("graph-out:" + std::to_string(osc) + ":0");
    const std::string input = "graph-in:" + std::to_string(filter->id.value) + ":0";
    const Pos2 to = f.at(input);

    f.frame({Harness::move(from), Harness::press(from)});
    // The button stays down from here on, so the following frames must not count as new presses.
    f.flags.pressed = false;
    // Moves a quarter of the way per frame, so the drag passes through intermediate positions; the
    // fourth step ends on the input.
    for (int i = 1; i <= 4; ++i) {
        f.frame({Harness::move({from.x + (to.x - from.x) * static_cast<float>(i) / 4.0f,
                                from.y + (to.y - from.y) * static_cast<float>(i) / 4.0f})});
    }
    // The anchor is the output; the input can end it and says so.
    EXPECT_EQ(draft_anchor_endpoint(f.state.draft, f.design), GraphEndpoint::output(osc, 0));
    EXPECT_EQ(f.records.hovered, GraphEndpoint::input(filter->id.value, 0));
    const auto cable = connection_draft_cable(f.state, f.design, {}, to, f.records.hovered);
    ASSERT_TRUE(cable);
    // 33 points make a path of 32 segments.
    EXPECT_EQ(cable->path.size(), 33u);
    f.flags.released = true;
    f.frame({Harness::release(to)});
    EXPECT_TRUE(f.state.draft.idle());
    EXPECT_EQ(f.actions.size(), 1u);

    // Released over nothing, the drag's draft goes idle without an edit.
    f.actions.clear();
    // The flag keeps its value between frames, so it is put back before the second drag begins.
    f.flags.released = false;
    f.frame({Harness::move(from), Harness::press(from)});
    // Leads 200 above the port, away from the boxes; the release below happens where the third
    // move ended, 90 to the right.
    for (int i = 1; i <= 3; ++i) f.frame({Harness::move({from.x + 30.0f * static_cast<float>(i), from.y - 200.0f})});
    EXPECT_FALSE(f.state.draft.idle());
    f.flags.released = true;
    f.frame({Harness::release({from.x + 90.0f, from.y - 200.0f})});
    EXPECT_TRUE(f.state.draft.idle());
    EXPECT_TRUE(f.actions.empty());
}

TEST(GraphBoxFrames, JacksOnlyWhereAParameterTakesRoutes) {
    synth::Patch d = patch_of({{1, sample_hold()}, {2, lowpass()}, {3, lfo()}});
    // Resonance comes first in this list and gets the jack, which leaves cutoff to the collapsed
    // marker.
    d.modulations = {route(3, 0, 2, kResonance), route(3, 0, 2, kCutoff),
                     // Routes from files that name gone modules or fixed parameters.
                     route(3, 0, 9, kCutoff), route(3, 0, 1, ParameterId(ParameterCode::Phase))};
    for (const float zoom : {0.5f, 1.0f}) {
        BoxFrames f(d, zoom);
        f.frame();
        EXPECT_EQ(f.elements.find("graph-parameter:1:phase"), nullptr);
        EXPECT_NE(f.elements.find("graph-parameter:2:resonance"), nullptr);
        EXPECT_NE(f.elements.find("graph-modulation-collapsed:2"), nullptr);
        // The LFO is a source here and has no route to a parameter of its own, so it needs no
        // marker.
        EXPECT_EQ(f.elements.find("graph-modulation-collapsed:3"), nullptr);
        EXPECT_EQ(f.elements.find("graph-modulation-collapsed:1"), nullptr);
        // The jack sits where routes to it end; others meet the marker.
        EXPECT_FLOAT_EQ(f.at("graph-parameter:2:resonance").y,
                        modulation_jack_geometry(d, f.state, f.origin, 2, kResonance)->y);
        EXPECT_FLOAT_EQ(f.at("graph-modulation-collapsed:2").y,
                        modulation_jack_geometry(d, f.state, f.origin, 2, kCutoff)->y);
        // A route whose module is gone or whose parameter takes no routes has no end point. It
        // must give nullopt and not some made-up position.
        EXPECT_EQ(modulation_jack_geometry(d, f.state, f.origin, 9, kCutoff), std::nullopt);
        EXPECT_EQ(modulation_jack_geometry(d, f.state, f.origin, 1, ParameterId(ParameterCode::Phase)), std::nullopt);
    }
}

// Every box is drawn each frame: once its texts are laid out, a frame of a
// patch's boxes (the compact content's text band below zoom 1) with their
// ports, labels, jacks and markers allocates nothing.
TEST(GraphBoxFrames, ASettledFrameAllocatesNothing) {
    synth::Patch d = synth::presets::warm_poly();
    // The order matters for the first two: the ids count up from 100, so the filter becomes 100
    // and the LFO 101, which the routes below rely on.
    const NodeKind kinds[] = {lowpass(),
                              lfo(),
                              trigger_delay(),
                              NodeKind::function_generator(4, synth::FunctionMode::Gated),
                              NodeKind(NodeKindCode::MultiWaveOscillator),
                              NodeKind(NodeKindCode::Wavefolder),
                              NodeKind(NodeKindCode::ContourEnvelope),
                              NodeKind::wavetable(1),
                              NodeKind(NodeKindCode::Noise),
                              NodeKind(NodeKindCode::Envelope),
                              NodeKind::unison(synth::OscillatorWaveform::Saw, 4),
                              NodeKind(NodeKindCode::Mixer)};
    std::uint32_t id = 100;
    for (const NodeKind& kind : kinds) d.nodes.push_back(module(id++, kind));
    // Two targets on the filter: its jack and the marker of the other one.
    d.modulations.push_back(route(101, 0, 100, kCutoff));
    d.modulations.push_back(route(101, 0, 100, kResonance));
    for (const float zoom : {0.5f, 1.0f}) {
        BoxFrames f(d, zoom);
        f.with_content = true;
        for (int frame = 0; frame < 5; ++frame) f.frame();
        // Makes sure that the marker really was painted; otherwise the zero count would say
        // nothing about it.
        ASSERT_NE(f.elements.find("graph-modulation-collapsed:100"), nullptr);
        // The first two frames fill the GUI's text caches and lists and the kept buffers.
        f.allocations.erase(f.allocations.begin(), f.allocations.begin() + 2);
        // Comparing whole lists makes a failure show the count of each remaining frame.
        EXPECT_EQ(f.allocations, std::vector<std::uint64_t>(f.allocations.size(), 0)) << "zoom " << zoom;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
