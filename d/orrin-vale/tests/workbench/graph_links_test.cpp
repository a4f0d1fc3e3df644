/*
 * Checks how links and module bodies are drawn and how an oscillator's numerical construction is
 * chosen. For links it covers the cable's path, from a sampled curve to a detour around boxes,
 * then colours, moving signal dots and hover text. For modules it paints a body in a headless
 * harness and compares the resulting layout. The construction tests go from node to index, from
 * button to new index and from index to edit, and then drive the real selector with simulated
 * clicks. Many expected values are exact, because rounding and evaluation order are part of what
 * is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/cable.hpp"
#include "orrin/vale/workbench/graph/paint/construction.hpp"
#include "orrin/vale/workbench/graph/paint/node_body.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
namespace node_graph = ulvar::data_kit::node_graph;
namespace edits = sound_design::edits;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

TEST(GraphCablePath, AStraightCurveUnlessABoxIsInTheWay) {
    // Same height, 60 apart: |dx| / 2 = 30 gives the 45-point handles.
    const Pos2 from{100.0f, 200.0f};
    const Pos2 to{160.0f, 200.0f};
    std::vector<Pos2> plain;
    paint_cable_into(plain, from, to, 1.0f, ModuleRects{});
    // 32 equal steps of the curve parameter give 33 points, both ends included.
    ASSERT_EQ(plain.size(), 33u);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const float t = static_cast<float>(i) / 32.0f;
        const float u = 1.0f - t;
        // The handles cross: 100 + 45 = 145 and 160 - 45 = 115. At t = 0.5 the sum is 12.5 +
        // 54.375 + 43.125 + 20 = 130, midway between the ends. The comparison below has no
        // tolerance, so even a different order of terms could break it.
        const float x = u * u * u * 100.0f + 3.0f * u * u * t * 145.0f + 3.0f * u * t * t * 115.0f + t * t * t * 160.0f;
        EXPECT_EQ(plain[i].x, x) << i;
        EXPECT_EQ(plain[i].y, 200.0f) << i;
    }
    // A box only touching the curve within its 1-point border is not in the way.
    const Rect grazing{{120.0f, 199.0f}, {140.0f, 260.0f}};
    std::vector<Pos2> path;
    paint_cable_into(path, from, to, 1.0f, ModuleRects{{1, grazing}});
    EXPECT_EQ(path.size(), 33u);

    struct Case {
        const char* what;
        float from_y, to_y;
        float expected;  // the detour's height
    };
    // Boxes span 150..260 together; e = 18 × 0.5 = 9 gives 141 above, 269 below.
    const ModuleRects boxes{{1, {{120.0f, 150.0f}, {140.0f, 250.0f}}}, {2, {{400.0f, 180.0f}, {500.0f, 260.0f}}}};
    // From 190 the way up is 49 and the way down 79. From 205 both are 64, which is the tie.
    for (const Case c :
         {Case{"nearer the top", 190.0f, 190.0f, 141.0f}, Case{"nearer the bottom", 240.0f, 230.0f, 269.0f},
          Case{"a tie goes above", 205.0f, 205.0f, 141.0f}}) {
        // The path still holds points from the previous call, so the function must replace its
        // content and not append to it.
        paint_cable_into(path, {100.0f, c.from_y}, {160.0f, c.to_y}, 0.5f, boxes);
        // Six corners: 9 out from the start, up or down to the detour, across, back to the end's
        // height and 9 in. That puts the vertical parts at 100 + 9 = 109 and 160 - 9 = 151.
        const std::vector<Pos2> expected{{100.0f, c.from_y},   {109.0f, c.from_y}, {109.0f, c.expected},
                                         {151.0f, c.expected}, {151.0f, c.to_y},   {160.0f, c.to_y}};
        EXPECT_EQ(path, expected) << c.what;
    }
}

TEST(GraphCablePath, CanvasCablesTakeTheDetourAroundABoxBetweenTheirModules) {
    // 147 waited for this: the cable's path from the synchronised state.
    synth::Patch d = patch_of({{1, lfo()}, {2, lowpass()}, {3, lowpass()}});
    d.cables = {cable(1, 0, 3, 0)};
    GraphCanvasState state;
    // The sync comes first, so that the zoom, pan and positions set below are the ones in force
    // when the rectangles are computed.
    state.sync_with_design(d, 1);
    state.zoom = 1.0f;
    state.pan = {};
    // Module 2 stands between the other two and starts 40 higher, so a direct cable from 1 to 3
    // would run into it.
    state.positions = {{1, {0.0f, 0.0f}}, {2, {400.0f, -40.0f}}, {3, {800.0f, 0.0f}}};
    ModuleRects rects;
    state.module_rects_into(rects, d, {});
    CablePath path;
    ASSERT_TRUE(cable_endpoints_into(path, d.cables[0], rects, 1.0f));
    // Six points mean the detour was taken, since a plain curve has 33. Stopping here also keeps
    // the index below in range.
    ASSERT_EQ(path.path.size(), 6u);
    EXPECT_FLOAT_EQ(path.path[2].y, -40.0f - 18.0f);  // above module 2's top
    EXPECT_EQ(path.path.front(), path.from);
    EXPECT_EQ(path.path.back(), path.to);
}

TEST(GraphLinkColours, SignalClassesHalosRoutesAndAccents) {
    EXPECT_EQ(signal_colour(0), Color32::rgb(0x40, 0xC4, 0xFF));
    for (const std::uint8_t c : {1, 2, 3}) EXPECT_EQ(signal_colour(c), Color32::rgb(0xA7, 0x8B, 0xFA));
    EXPECT_EQ(signal_colour(5), Color32::rgb(0xF5, 0x9E, 0x0B));
    // Class 4 has no colour of its own: it gets the same one as an arbitrary high class such as
    // 200.
    EXPECT_EQ(signal_colour(4), signal_colour(200));
    // 0x40 × 0.84 = 53.76 → 54, 0xC4 × 0.84 = 164.64 → 165, 255 × 0.84 = 214.2 → 214.
    EXPECT_EQ(cable_colour(0), (Color32{54, 165, 214, 214}));
    // The halo is 0.16 of the cable colour in all four channels: 54 × 0.16 = 8.64 → 9, 165 × 0.16
    // = 26.4 → 26, 214 × 0.16 = 34.24 → 34.
    EXPECT_EQ(cable_halo_colour(cable_colour(0)), (Color32{9, 26, 34, 34}));
    EXPECT_EQ(cable_widths(true).line, 2.4f);
    EXPECT_EQ(cable_widths(true).halo, 5.0f);
    EXPECT_EQ(cable_widths(false).halo, 3.6f);
    EXPECT_EQ(route_width(true), 2.5f);

    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Oscillator), true),
              Color32::rgb(0x2D, 0xD4, 0xBF));
    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Oscillator), false),
              Color32::rgb(0x21, 0x94, 0x91));
    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Filter), false),
              Color32::rgb(0xB5, 0x6E, 0x08));
    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Lfo), false),
              Color32::rgb(0x7B, 0x61, 0xBE));
    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Output), false),
              Color32::rgb(0x26, 0x93, 0x74));
    EXPECT_EQ(indexed_accent_colour(static_cast<std::size_t>(NodeKindCode::Mixer), false),
              Color32::rgb(0x47, 0x73, 0xBE));
    EXPECT_EQ(indexed_accent_colour(0, true), Color32::rgb(0x60, 0xA5, 0xFA));
    EXPECT_EQ(indexed_accent_colour(38, true), Color32::rgb(0x60, 0xA5, 0xFA));
}

TEST(GraphSignalDots, TwoDotsHalfACycleApartAlongTheLength) {
    for (const std::uint32_t link : {0u, 3u, 37u + 2u}) {
        const auto f = signal_dot_fractions(0.3f, link);
        // The second dot may have wrapped past the end. With 0.8 and 0.3 the difference is -0.5,
        // and adding 1 before the remainder brings it back to 0.5.
        EXPECT_NEAR(std::fmod(f[1] - f[0] + 1.0f, 1.0f), 0.5f, 1e-5f) << link;
        EXPECT_GE(f[0], 0.0f);
        EXPECT_LT(f[0], 1.0f);
    }
    // The link's number shifts the phase, so link 2 is already at 0.38 at time zero.
    EXPECT_NEAR(signal_dot_fractions(0.0f, 2)[0], 0.38f, 1e-6f);
    for (const float bad : {NAN, INFINITY, -0.25f}) {
        // A NaN result would fail too, because both comparisons with NaN are false.
        for (const float f : signal_dot_fractions(bad, 1)) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << bad;
    }

    const std::vector<Pos2> line{{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 30.0f}};
    // The line is 10 + 30 = 40 long, so half is 20: all of the first segment and 10 down the
    // second. Counting by segment instead of length would give another point.
    EXPECT_EQ(point_along(line, 0.5f), (Pos2{10.0f, 10.0f}));
    EXPECT_EQ(point_along(line, 0.0f), (Pos2{0.0f, 0.0f}));
    EXPECT_EQ(point_along(line, 1.0f), (Pos2{10.0f, 30.0f}));
    const std::vector<Pos2> tiny{{5.0f, 5.0f}, {5.0f, 5.0005f}};
    // A total length of about 0.0005 counts as no length, and the first point is returned whatever
    // the fraction.
    EXPECT_EQ(point_along(tiny, 0.7f), (Pos2{5.0f, 5.0f}));
    EXPECT_EQ(point_along(std::span(line).first(1), 0.7f), (Pos2{0.0f, 0.0f}));
    EXPECT_FALSE(point_along({}, 0.5f).has_value());

    const Color32 link = cable_colour(0);
    EXPECT_EQ(signal_dot_colours(link, false).dot, link);
    // This halo is 0.22 of the link colour: 54 × 0.22 = 11.88 → 12, 165 × 0.22 = 36.3 → 36, 214 ×
    // 0.22 = 47.08 → 47.
    EXPECT_EQ(signal_dot_colours(link, false).halo, (Color32{12, 36, 47, 47}));
    // Each channel moves 45 % of the way to 255: 54 + 0.45 × 201 = 144.45 → 144, and 214 + 0.45 ×
    // 41 = 232.45 → 232.
    EXPECT_EQ(signal_dot_colours(link, true).dot, (Color32{144, 206, 232, 232}));
}

TEST(GraphRouteHover, TheTextNamesTheRouteAndItsUnit) {
    synth::Patch d = patch_of({{2, lowpass()}, {4, lfo()}, {6, NodeKind(NodeKindCode::StateVariableFilter)}});
    d.modulations = {route(4, 0, 2, ParameterId(ParameterCode::Cutoff)),
                     route(4, 0, 6, ParameterId(ParameterCode::Quality))};
    d.modulations[0].scale = synth::MappingValue::binary32(0.5f);
    const ulvar::kit::Catalog english;
    // Routes are indexed from 0 but numbered from 1 in the text, while #4 and #2 are module ids.
    EXPECT_EQ(route_hover_text(english, d, 0),
              "Modulation 1: #4 output0 \u2192 #2 Cutoff \u00b7 cutoff\nDepth 0.5 \u00b7 offset 0 (Hertz)\nClick to "
              "inspect the actual parameter and physical mapping.");
    const std::string q = route_hover_text(english, d, 1);
    // Only the parts around the parameter's display name are checked here, so that name can change
    // without breaking the test.
    EXPECT_TRUE(q.starts_with("Modulation 2: #4 output0 \u2192 #6 ")) << q;
    EXPECT_NE(q.find("\u00b7 quality\n"), std::string::npos) << q;
    EXPECT_NE(q.find("(QualityFactor)\n"), std::string::npos) << q;
}

// One node body painted headless; the painted galley and the layout.
struct BodyFrame {
    // Runs one whole frame and returns the layout. The callbacks write to a local by reference,
    // which works because they run before run_frame returns. The huge second rectangle keeps
    // clipping out of the results.
    NodeBodyLayout paint(Rect node, float zoom, NodeBodyTexts texts) {
        NodeBodyLayout out;
        h.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                gui::Painter painter = ui.painter();
                const NodeBodyInput in{node, {{-1e6f, -1e6f}, {1e6f, 1e6f}}, zoom, 30.0f, texts, {}, gui::TextureId{}};
                out = paint_node_body(ctx, painter, in);
            });
        });
        return out;
    }
    // Lays out a label as the body is expected to, 8 narrower and 2 lower than the node. It takes
    // the fonts of the same harness, so the galleys can be compared by value.
    std::shared_ptr<const gui::Galley> label(std::string_view text, float size, Rect node) {
        return node_graph::layout_label(h.ctx().fonts(), text, size, {}, node.width() - 8.0f, node.height() - 2.0f);
    }
    // One harness serves all paints of a test, so its context and fonts carry over from frame to
    // frame.
    gui::testing::Harness h;
};

TEST(GraphNodeBody, BelowZoomOneTheTitleFitsAndTheIconNeedsRoom) {
    BodyFrame f;
    const Rect narrow{{10.0f, 10.0f}, {110.0f, 60.0f}};
    auto b = f.paint(narrow, 0.5f, {"Osc", "O", ""});
    ASSERT_NE(b.title, nullptr);
    EXPECT_EQ(*b.title, *f.label("Osc", 12.0f, narrow));
    EXPECT_FALSE(b.icon.has_value());
    // Without an icon the title has the whole node as its band.
    EXPECT_EQ(b.band, narrow);

    const Rect large{{10.0f, 10.0f}, {210.0f, 110.0f}};
    b = f.paint(large, 0.5f, {"Osc", "O", ""});
    ASSERT_NE(b.title, nullptr);
    EXPECT_EQ(*b.title, *f.label("Osc", 13.0f, large));
    ASSERT_TRUE(b.icon.has_value());
    EXPECT_FLOAT_EQ(b.band.height(), b.title->height() + 2.0f);
    EXPECT_FLOAT_EQ(b.icon->width(), 152.0f);  // 0.76 × 200
    // The icon is centred on the whole node, not on the space left below the title band.
    EXPECT_EQ(b.icon->center(), large.center());

    // 60 wide: the title gives way to the alternative title, then to it shortened.
    const Rect tiny{{10.0f, 10.0f}, {70.0f, 30.0f}};  // one row
    b = f.paint(tiny, 0.5f, {"A very long oscillator title", "Osc", ""});
    ASSERT_NE(b.title, nullptr);
    EXPECT_EQ(*b.title, *f.label("Osc", 12.0f, tiny));
    b = f.paint(tiny, 0.5f, {"A very long oscillator title", "Oscillator bank", ""});
    ASSERT_NE(b.title, nullptr);
    EXPECT_TRUE(b.title->elided);
    EXPECT_EQ(*b.title, *f.label("Oscillator bank", 12.0f, tiny));

    // Nothing shows in a box without room, and nothing breaks on broken input.
    EXPECT_EQ(f.paint({{0.0f, 0.0f}, {8.0f, 40.0f}}, 0.5f, {"Osc", "O", ""}).title, nullptr);
    EXPECT_EQ(f.paint({{NAN, 0.0f}, {80.0f, 40.0f}}, 0.5f, {"Osc", "O", ""}).title, nullptr);
}

TEST(GraphNodeBody, FromZoomOneAHeaderBand) {
    BodyFrame f;
    const Rect node{{0.0f, 0.0f}, {450.0f, 300.0f}};
    const auto b = f.paint(node, 1.5f, {"Osc", "O", "sub"});
    // The 30 that BodyFrame passes in, times the zoom of 1.5, gives a band 45 high. The title size
    // scales the same way, 13 × 1.5 = 19.5.
    EXPECT_EQ(b.band, (Rect{{0.0f, 0.0f}, {450.0f, 45.0f}}));
    EXPECT_FLOAT_EQ(b.title_size, 19.5f);
    ASSERT_TRUE(b.icon.has_value());
    EXPECT_EQ(*b.icon, (Rect{{36.0f - 22.5f, 22.5f - 12.0f}, {36.0f + 22.5f, 22.5f + 12.0f}}));
}

// Builds the four valid constructions as a ladder, where each index keeps what the one below it
// has: 1 adds accurate phase, 2 adds 64-bit tuning and 3 adds 64-bit precision. Other combinations
// are invalid, as the death test below shows.
synth::NodeSpec oscillator_at(std::uint8_t index) {
    synth::NodeSpec n = module(5, oscillator());
    n.oscillator_phase_law = index >= 1 ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;
    n.oscillator_tuning_law = index >= 2 ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
    n.oscillator_precision = index == 3 ? synth::Numerics::Binary64 : synth::Numerics::Original;
    return n;
}

TEST(OscillatorConstruction, ButtonsChooseIndicesAndIndicesChooseEdits) {
    using B = ConstructionButton;
    for (std::uint8_t i = 0; i < 4; ++i) EXPECT_EQ(oscillator_construction_index(oscillator_at(i)), i);
    struct Case {
        std::uint8_t from;
        B button;
        std::uint8_t to;
    };
    // A button moves only as far as it must. Original timing drops everything to 0, and original
    // precision from 3 keeps the accurate timing and gives 1. Precise from 0 brings accurate
    // timing along and gives 2, while accurate timing from 2 changes nothing.
    for (const Case c : {Case{3, B::TimingOriginal, 0}, Case{0, B::TimingAccurate, 1}, Case{2, B::TimingAccurate, 2},
                         Case{0, B::PrecisionOriginal, 0}, Case{3, B::PrecisionOriginal, 1},
                         Case{0, B::PrecisionPrecise, 2}, Case{1, B::PrecisionNative64, 3}}) {
        EXPECT_EQ(construction_choice(c.from, c.button), c.to) << int(c.from) << " " << int(c.button);
    }

    const synth::NodeSpec native = oscillator_at(3);
    const auto to_original = construction_edit(native, 0);
    ASSERT_TRUE(to_original.has_value());
    const auto* replace = std::get_if<edits::ReplaceNode>(&*to_original);
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(oscillator_construction_index(replace->node), 0);
    EXPECT_EQ(replace->node.id, native.id);
    // Id and kind must survive the replacement, otherwise links to this module would no longer fit
    // it.
    EXPECT_EQ(replace->node.kind, native.kind);

    const auto to_native = construction_edit(oscillator_at(0), 3);
    ASSERT_TRUE(to_native.has_value());
    // Going to index 3 is a different kind of edit: it selects a numeric law for module 5 instead
    // of replacing the node.
    EXPECT_EQ(std::get<edits::SelectNumericLaw>(*to_native),
              (edits::SelectNumericLaw{edits::NumericLaw::Oscillator, synth::NodeId{5}, 1}));
    const auto to_precise = construction_edit(oscillator_at(1), 2);
    ASSERT_TRUE(to_precise.has_value());
    EXPECT_EQ(oscillator_construction_index(std::get<edits::ReplaceNode>(*to_precise).node), 2);
    // Choosing the construction already in place gives no edit.
    EXPECT_FALSE(construction_edit(oscillator_at(2), 2).has_value());
}

// Clicks along the selector's row from left to right: the five buttons in
// order give nothing (the chosen "Timing: Original"), index 1, nothing (the
// chosen "Precision: Original"), index 2 and native 64-bit.
TEST(OscillatorConstruction, ClicksAlongTheRowChooseEachButtonsIndex) {
    gui::testing::Harness h;
    // The edits are caught but never applied, so each click starts from index 0.
    const synth::NodeSpec node = oscillator_at(0);
    std::optional<sound_design::SoundEdit> got;
    const auto frame = [&](std::vector<gui::Event> events) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                if (auto e = oscillator_construction_selector(ui, node, 1200.0f)) got = std::move(e);
            });
        });
    };
    // An empty frame first, so the row has been laid out before the pointer arrives.
    frame({});
    std::vector<std::string> seen;
    bool left_of_everything_is_quiet = true;
    for (float x = 4.0f; x < 1000.0f; x += 6.0f) {
        got.reset();
        const Pos2 p{x, 20.0f};
        // Press and release go into separate frames, and the pointer then moves far below the row,
        // so no hover or press is left over for the next position.
        frame({gui::testing::Harness::move(p), gui::testing::Harness::press(p)});
        frame({gui::testing::Harness::release(p)});
        frame({gui::testing::Harness::move({x, 600.0f})});
        std::string what = "none";
        if (got) {
            if (const auto* r = std::get_if<edits::ReplaceNode>(&*got)) {
                what = "index " + std::to_string(oscillator_construction_index(r->node));
            } else if (std::holds_alternative<edits::SelectNumericLaw>(*got)) {
                what = "native";
            }
        }
        if (seen.empty() && what != "none" && x < 30.0f) left_of_everything_is_quiet = false;
        // Buttons are wider than the step of 6, so neighbouring clicks repeat a result. Only
        // changes are recorded, and a "none" in between does not reset the last entry.
        if (what != "none" && (seen.empty() || seen.back() != what)) seen.push_back(what);
    }
    EXPECT_TRUE(left_of_everything_is_quiet);  // the chosen "Timing: Original"
    EXPECT_EQ(seen, (std::vector<std::string>{"index 1", "index 2", "native"}));
}

TEST(OscillatorConstructionDeathTest, AnInvalidCombinationStops) {
    synth::NodeSpec broken = oscillator_at(0);
    broken.oscillator_precision = synth::Numerics::Binary64;
    EXPECT_DEATH(oscillator_construction_index(broken),
                 "compiled ordinary oscillator has a valid numerical construction");
    // Start again from a valid node, so that 64-bit tuning without accurate phase is the only
    // thing wrong in the second case.
    broken = oscillator_at(0);
    broken.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    EXPECT_DEATH(oscillator_construction_index(broken),
                 "compiled ordinary oscillator has a valid numerical construction");
}

}  // namespace
}  // namespace orrin::vale::workbench
