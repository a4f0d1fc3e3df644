/*
 * Checks the macro strip from its pure helpers up to whole pointer gestures. Patches with chosen
 * routes and values are drawn headless, and the tests then look up elements by name, search the
 * painted text or count the recorded actions. A fader reports a gesture as a begin, live values
 * and an end, and the tests rely on that bracket staying balanced. Elements can be found or
 * clicked once a frame has drawn them, so a frame comes before the first lookup.
 */
#include "orrin/vale/workbench/panels/macro_strip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace pa = panel_actions;
using ulvar::gui::testing::Harness;

// The factory patch with its macros replaced: ids 1, 2, 3, the routed ones
// taking the first macro's first route.
synth::Patch patch_with_macros(std::vector<bool> routed, synth::MappingValue value) {
    synth::Patch patch = synth::presets::warm_poly();
    // Taken by copy before the clear below, which destroys the macro that owns it.
    const synth::MacroRoute route = patch.macros.at(0).routes.at(0);
    patch.macros.clear();
    for (std::size_t i = 0; i < routed.size(); ++i) {
        synth::MacroSpec macro;
        // The id follows the position whether or not the macro is routed: {false, true, false}
        // gives ids 1, 2 and 3 with a route on 2 alone. A missing fader therefore never shifts the
        // ids of the others.
        macro.id = static_cast<std::uint32_t>(i + 1);
        macro.name = "Brightness";
        macro.value = value;
        if (routed[i]) macro.routes.push_back(route);
        patch.macros.push_back(macro);
    }
    return patch;
}

struct Counts {
    int begins = 0, lives = 0, ends = 0;
};
// Tallies the three gesture actions and passes over other kinds, so the totals say nothing about
// order or about further actions in the list.
Counts count(const std::vector<PanelAction>& actions) {
    Counts c;
    for (const PanelAction& a : actions) {
        c.begins += std::holds_alternative<pa::BeginGesture>(a) ? 1 : 0;
        c.lives += std::holds_alternative<pa::LiveValue>(a) ? 1 : 0;
        c.ends += std::holds_alternative<pa::EndGesture>(a) ? 1 : 0;
    }
    return c;
}

TEST(MacroStrip, OnlyMacrosWithRoutesGetFaders) {
    for (const bool any_routed : {false, true}) {
        // The middle macro is the one that varies. With false no macro has a route, which also
        // shows that the launcher and the viewport do not depend on there being a fader.
        testing::PanelFixture f(patch_with_macros({false, any_routed, false}, synth::MappingValue::binary32(0.5f)));
        MacroPanelState state;
        const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            macro_strip(ui, PanelView{f.session()}, state, output);
        };
        f.frame(panel);
        f.frame(panel);
        EXPECT_EQ(f.elements().find("sound-macro:1"), nullptr);
        EXPECT_EQ(f.elements().find("sound-macro:2") != nullptr, any_routed);
        EXPECT_EQ(f.elements().find("sound-macro:3"), nullptr);
        const ElementRecord* launcher = f.element("macro-editor-open");
        ASSERT_NE(launcher, nullptr);
        ASSERT_NE(f.element("sound-macro-viewport"), nullptr);
        // 28 square, 12 in from the right edge of the 1280 wide panel.
        EXPECT_EQ(launcher->rect.width(), 28.0f);
        // The anchor is already set while the editor is still closed, so it comes from drawing the
        // strip and not from the click below.
        ASSERT_TRUE(state.editor_anchor.has_value());
        EXPECT_FALSE(state.editor_open);
        f.click("macro-editor-open", panel);
        EXPECT_TRUE(state.editor_open);
    }
}

// The strip's label when nothing is routed, and a fader's texts over a stored
// value out of range: the value text and the hover both clamp it to 100.
TEST(MacroStrip, TheLabelWithoutRoutesAndAClampedValuesTexts) {
    for (const bool routed : {false, true}) {
        // The session holds 0.5 and the working patch 1.7. Reading "100%" further down thus proves
        // two things: the working patch wins over the session, whose value would read 50%, and 1.7
        // is clamped to 1.
        testing::PanelFixture f(patch_with_macros({routed}, synth::MappingValue::binary32(0.5f)));
        // The document refuses 1.7; a working design shown in its place can hold it.
        const synth::Patch working = patch_with_macros({routed}, synth::MappingValue::binary64(1.7));
        MacroPanelState state;
        const auto build = [&](ulvar::gui::Context& ctx) {
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                PanelOutput output;
                macro_strip(ui, PanelView{f.session(), &working}, state, output);
            });
        };
        f.harness().run_frame(build);
        const ulvar::gui::FullOutput& out = f.harness().run_frame(build);
        EXPECT_EQ(testing::painted(out, "Edit macros and routes"), !routed);
        // Without a route there is no fader, hence no texts or tooltip to look for.
        if (!routed) continue;
        EXPECT_TRUE(testing::painted(out, "Brightness"));
        EXPECT_TRUE(testing::painted(out, "100%"));
        // Rest the pointer on the fader's track until its tooltip shows.
        const ulvar::gui::Pos2 at{48.0f, 23.0f};
        f.harness().run_frame({Harness::move(at)}, build);
        // The pointer moved once and now rests for ten frames without events, as the tooltip does
        // not have to appear in the frame of the move.
        for (int i = 0; i < 10; ++i) f.harness().run_frame(build);
        // The search is limited to the tooltip layer, so text painted by the strip itself cannot
        // satisfy it.
        EXPECT_TRUE(testing::painted(f.harness().run_frame(build), "Brightness: 100.0%", ulvar::gui::Order::Tooltip));
    }
}

TEST(MacroStrip, WidthsClampAndTheContentAddsTheSpacing) {
    Harness harness({800.0f, 600.0f});
    harness.run_frame({}, [&](ulvar::gui::Context& ctx) {
        ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
            // An empty name and 300 wide letters press against the lower and the upper bound;
            // "Brightness" is an ordinary name that must lie within them too.
            for (const std::string& name : {std::string(), std::string(300, 'W'), std::string("Brightness")}) {
                const float w = macro_fader_width(ui, name);
                EXPECT_GE(w, kMacroFaderMinWidth) << name.size();
                EXPECT_LE(w, kMacroFaderMaxWidth) << name.size();
            }
            EXPECT_EQ(macro_fader_width(ui, std::string(300, 'W')), kMacroFaderMaxWidth);
        });
    });
    const std::vector<float> four(4, 160.0f);
    // Four faders of 160 take 640; the other 42 is spacing, which fits 14 for each of the three
    // gaps between them.
    EXPECT_EQ(macro_strip_content_width(four), 682.0f);
    // No faders means no gaps either, so the width is 0 and not a negative spacing.
    EXPECT_EQ(macro_strip_content_width({}), 0.0f);
    EXPECT_EQ(macro_fader_hover_text("Brightness", 0.5), "Brightness: 50.0%");
}

TEST(MacroStrip, SnapInwardRoundsTowardsTheInside) {
    // With a scale of 2 the edges land on halves. The minimum rounds up: 10.2 * 2 = 20.4 becomes
    // 21, or 10.5. The maximum rounds down: 20.7 * 2 = 41.4 becomes 41, or 20.5. In y, 3.6 goes up
    // to 4.0 but 3.9 down to 3.5, which would turn the rectangle inside out, so the maximum is
    // lifted to 4.0.
    const ulvar::gui::Rect r = snap_inward({{10.2f, 3.6f}, {20.7f, 3.9f}}, 2.0f);
    EXPECT_EQ(r.min.x, 10.5f);
    EXPECT_EQ(r.max.x, 20.5f);
    EXPECT_EQ(r.min.y, 4.0f);
    EXPECT_EQ(r.max.y, 4.0f);  // raised to the minimum
}

TEST(MacroFader, AClickADragAndAMoveToTheStoredValue) {
    testing::PanelFixture f;
    MacroPanelState state;
    // The callback captures this by reference, so an assignment between frames changes what the
    // next frame draws. The test thereby plays the owner of the value, which the fader reports on
    // but does not write.
    synth::MappingValue value = synth::MappingValue::binary64(1.7);
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_fader(ui, state, 1, value, "Brightness", 160.0f, output);
    };
    f.frame(panel);
    const ElementRecord* fader = f.element("sound-macro:1");
    ASSERT_NE(fader, nullptr);
    // Copied, so the positions below do not depend on the element record after further frames have
    // run.
    const ulvar::gui::Rect rect = fader->rect;
    const float y = rect.center().y;

    // A click on the track: begin, one live value and the end by the release.
    const ulvar::gui::Pos2 at{rect.min.x + rect.width() * 0.25f, y};
    // Press and release go into separate frames, so the fader sees the button held before it sees
    // it let go.
    f.frame({Harness::move(at), Harness::press(at)}, panel);
    f.frame({Harness::release(at)}, panel);
    // Taking the actions also empties the list; the counts for the next gesture start from zero.
    std::vector<PanelAction> clicked = f.take_actions();
    Counts c = count(clicked);
    EXPECT_EQ(c.begins, 1);
    EXPECT_EQ(c.lives, 1);
    EXPECT_EQ(c.ends, 1);
    for (const PanelAction& a : clicked) {
        if (const auto* live = std::get_if<pa::LiveValue>(&a)) {
            EXPECT_EQ(live->value.kind, ControlValue::kMacroDouble);
            // The index is the macro id handed to macro_fader above.
            EXPECT_EQ(live->value.index, 1u);
            // Storing the reported value completes the round trip: the next frames draw the
            // clicked position instead of 1.7.
            value = synth::MappingValue::binary64(live->value.value);
        }
    }

    // A drag over three frames: one begin, a live value per moved frame, one end.
    f.frame({Harness::move({rect.min.x + 20, y}), Harness::press({rect.min.x + 20, y})}, panel);
    f.frame({Harness::move({rect.min.x + 50, y})}, panel);
    f.frame({Harness::move({rect.min.x + 80, y})}, panel);
    f.frame({Harness::release({rect.min.x + 80, y})}, panel);
    c = count(f.take_actions());
    EXPECT_EQ(c.begins, 1);
    // At least two, for the moves to 50 and 80. The press at 20 may add one, since it is away from
    // the quarter point left by the click.
    EXPECT_GE(c.lives, 2);
    EXPECT_EQ(c.ends, 1);

    // Pressing where the stored value already is: only the begin and end.
    value = synth::MappingValue::binary32(0.0f);
    // The left end of the track stands for 0, the value just stored. The move 10 further left is
    // clamped to 0 as well, so no step of this gesture changes anything.
    const ulvar::gui::Pos2 left{rect.min.x - 5.0f + 5.0f, y};
    f.frame({Harness::move(left), Harness::press(left)}, panel);
    f.frame({Harness::move({left.x - 10.0f, y})}, panel);
    f.frame({Harness::release({left.x - 10.0f, y})}, panel);
    c = count(f.take_actions());
    EXPECT_EQ(c.lives, 0);
    // Compared with each other and not with 1: what matters is that no gesture stays open when the
    // value did not move.
    EXPECT_EQ(c.begins, c.ends);
}

}  // namespace
}  // namespace orrin::vale::workbench
