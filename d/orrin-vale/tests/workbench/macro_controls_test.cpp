/*
 * Checks the macro panel's helper functions by value and its widgets by driving a GUI harness
 * frame by frame. The helper tests call the placement, text, range and route-target functions
 * directly. The widget tests hand over a closure that rebuilds the panel in each frame, feed it
 * pointer or key events, then read back rectangles, values and recorded actions. Panel state and
 * control values outlive a frame, so what one frame writes is what the next one draws. Pointer
 * positions come from rectangles laid out earlier, so a frame without events has to run before the
 * first click or drag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
// Non-finite inputs for the range tests, where they must end in a defined value or an empty result
// and not spread into a control.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MacroEditorWindow, OpensBesideANonEmptyAnchorElseNearTheCorner) {
    const Rect screen{{0, 0}, {1280, 820}};
    struct Case {
        std::optional<Rect> anchor;
        Pos2 expected;
    };
    // With a usable anchor, x is the anchor's right edge less 440 but at least 12, and y is its
    // bottom edge plus 8: for the last case 1000 - 440 = 560 and 60 + 8 = 68. An anchor without
    // width or height counts as no anchor at all.
    for (const Case& c : {
             Case{std::nullopt, {28, 24}}, Case{Rect{{100, 40}, {100, 60}}, {28, 24}},  // zero width
             Case{Rect{{100, 60}, {200, 60}}, {28, 24}},                                // zero height
             Case{Rect{{200, 40}, {300, 60}}, {12, 68}},                                // max(12, 300 - 440)
             Case{Rect{{900, 40}, {1000, 60}}, {560, 68}},                              // right-aligned below
         }) {
        const Pos2 at = macro_editor_default_position(c.anchor, screen);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
    // The fallback is an offset from the screen's own minimum corner, not from zero: 50 + 28 = 78
    // and 30 + 24 = 54.
    const Pos2 shifted = macro_editor_default_position(std::nullopt, Rect{{50, 30}, {900, 700}});
    EXPECT_EQ(shifted.x, 78.0f);
    EXPECT_EQ(shifted.y, 54.0f);
}

TEST(MacroEditorWindow, TheWindowOpensAtItsDefaultPositionWhileOpenAndClosingEndsTheGesture) {
    struct Case {
        std::optional<Rect> anchor;
        Pos2 expected;
    };
    for (const Case& c : {Case{Rect{{100, 40}, {100, 60}}, {28, 24}}, Case{Rect{{200, 40}, {300, 60}}, {12, 68}}}) {
        // A new fixture and state for each case, so the placement of the first window cannot carry
        // over to the second.
        testing::PanelFixture f;
        MacroPanelState state;
        std::vector<PanelAction> output_sink;
        state.editor_anchor = c.anchor;
        // The state is captured by reference, so setting editor_open between two frames takes
        // effect in the next one.
        const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            macro_editor_window(ui, state, output, [](ulvar::gui::Ui&) {});
        };
        f.frame(panel);
        EXPECT_EQ(f.elements().find("macro-editor-window"), nullptr);
        state.editor_open = true;
        // Two frames run before the rectangle is read, so the position is that of a window already
        // laid out once.
        f.frame(panel);
        f.frame(panel);
        const ElementRecord* window = f.element("macro-editor-window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->rect.min.x, c.expected.x);
        EXPECT_EQ(window->rect.min.y, c.expected.y);
        EXPECT_TRUE(f.take_actions().empty());

        // The close control ends the macro gesture and the window.
        state.gesture.switch_gesture(output_sink, GestureTarget::of_index(3));
        const Pos2 close{window->rect.max.x - 14.0f, window->rect.min.y + 14.0f};
        // Press and release go into separate frames, as a real click would arrive.
        f.frame({ulvar::gui::testing::Harness::move(close), ulvar::gui::testing::Harness::press(close)}, panel);
        f.frame({ulvar::gui::testing::Harness::release(close)}, panel);
        EXPECT_FALSE(state.editor_open);
        EXPECT_EQ(f.take_actions(), std::vector<PanelAction>{panel_actions::EndGesture{GestureTarget::of_index(3)}});
    }
}

TEST(MacroRouteTarget, AKindWithoutTheParameterOrAPhaseDropsTheTarget) {
    const synth::Patch patch = synth::presets::warm_poly();
    const synth::ParameterId cutoff(synth::ParameterCode::Cutoff);
    const synth::NodeSpec* filter = nullptr;
    const synth::NodeSpec* other = nullptr;
    // Splits the nodes by whether their kind has the parameter. There is no break, so each pointer
    // ends on the last node of its sort; the assertion below makes sure that the preset supplied
    // both.
    for (const synth::NodeSpec& node : patch.nodes) {
        const bool has = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node.kind), cutoff);
        (has ? filter : other) = &node;
    }
    ASSERT_TRUE(filter && other);
    MacroPanelState state;
    EXPECT_FALSE(check_route_target(state, filter));  // nothing chosen
    state.route_target = cutoff;
    EXPECT_TRUE(check_route_target(state, filter));
    EXPECT_EQ(state.route_target, cutoff);
    // A refusal also has a side effect: it clears the chosen target. That is why the target is set
    // again before the null node is tried.
    EXPECT_FALSE(check_route_target(state, other));
    EXPECT_EQ(state.route_target, std::nullopt);
    state.route_target = cutoff;
    EXPECT_FALSE(check_route_target(state, nullptr));
    EXPECT_EQ(state.route_target, std::nullopt);

    // Phase and discrete parameters are never targets, wherever they exist.
    int refused = 0;
    for (const synth::NodeSpec& node : patch.nodes) {
        for (const auto& row : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
            if (row.parameter == synth::ParameterId(synth::ParameterCode::Phase) ||
                row.scale == synth::ParameterScale::Discrete) {
                // Set anew for each row, because the refusal before it has emptied the field and
                // an empty target would be refused for the wrong reason.
                state.route_target = row.parameter;
                EXPECT_FALSE(check_route_target(state, &node)) << row.label;
                ++refused;
            }
        }
    }
    // Without this floor the loop would also pass if no row had matched and nothing had been
    // checked.
    EXPECT_GE(refused, 2);
}

TEST(MacroRouteTarget, TheAddButtonAppendsTheRouteAtTheCurrentDepthOnlyWithAValidTarget) {
    testing::PanelFixture f;
    // A copy of the session's document, so the macro and the filter pointer refer to data that
    // this test owns.
    const synth::Patch patch = f.session().current().patch()->document;
    ASSERT_FALSE(patch.macros.empty());
    const synth::ParameterId cutoff(synth::ParameterCode::Cutoff);
    const synth::NodeSpec* filter = nullptr;
    for (const synth::NodeSpec& node : patch.nodes) {
        if (synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node.kind), cutoff)) filter = &node;
    }
    ASSERT_NE(filter, nullptr);
    MacroPanelState state;
    std::vector<PanelAction> actions;
    add_macro_route(f.session(), state, patch.macros[0], filter, actions);  // no target
    EXPECT_TRUE(actions.empty());
    state.route_target = cutoff;
    // The flag selects which of the state's two depth fields is used; here the 64-bit one must
    // reach the route, and as a binary64 value.
    state.binary64 = true;
    state.new_route_depth_64 = 0.75;
    add_macro_route(f.session(), state, patch.macros[0], filter, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto& list = std::get<panel_actions::EditList>(actions[0]);
    EXPECT_EQ(list.label, "Add macro route");
    // The edit carries the whole macro and not just the new route, so the expected value is the
    // old macro with one route at the end. A lost or reordered route would fail the comparison
    // too.
    synth::MacroSpec expected = patch.macros[0];
    expected.routes.push_back({{filter->id, cutoff}, synth::MappingValue::binary64(0.75)});
    EXPECT_EQ(list.edits, std::vector<sound_design::SoundEdit>{sound_design::edits::ReplaceMacro{expected}});
    // Adding does not use up the choice: the target stays set afterwards.
    EXPECT_EQ(state.route_target, cutoff);
}

TEST(MacroSliderText, PercentTextsAndTyping) {
    EXPECT_EQ(macro_percent_text(0.25, true), "25%");
    EXPECT_EQ(macro_percent_text(0.0, false), "0%");
    // The hover text keeps one decimal: 0.3333 is 33.33 percent and is shown as 33.3%.
    EXPECT_EQ(macro_percent_hover_text(0.25), "25.0%");
    EXPECT_EQ(macro_percent_hover_text(0.3333), "33.3%");
    // Typed text is read as a percentage with or without the sign, so "12.5" becomes 12.5 / 100 =
    // 0.125. Spaces around it and a doubled sign are tolerated.
    EXPECT_EQ(parse_macro_percent("25%"), 0.25);
    EXPECT_EQ(parse_macro_percent(" 50 %% "), 0.5);
    EXPECT_EQ(parse_macro_percent("12.5"), 0.125);
    // Refused are texts without a number, text after the sign, and a number that is not finite
    // even though it parses as one.
    for (const char* refused : {"abc", "", "%", "25%x", "nan%"}) {
        EXPECT_EQ(parse_macro_percent(refused), std::nullopt) << refused;
    }
}

TEST(FaderRangeOps, ClampUnitAndSteps) {
    const FaderRange r = FaderRange::of(0.0, 200.0);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.clamp_to_range(kInf), 200.0);
    EXPECT_EQ(r.clamp_to_range(-kInf), 0.0);
    // NaN has no nearer end and falls to the minimum. The range from 5 to 9 shows that this is the
    // range's own minimum and not a plain zero.
    EXPECT_EQ(r.clamp_to_range(kNaN), 0.0);
    EXPECT_EQ(FaderRange::of(5.0, 9.0).clamp_to_range(kNaN), 5.0);
    // The unit value is the share of the span, (50 - 0) / 200 = 0.25, and values outside the range
    // stop at its ends.
    EXPECT_EQ(r.to_unit(50.0), 0.25);
    EXPECT_EQ(r.to_unit(-3.0), 0.0);
    EXPECT_EQ(r.from_unit(0.5), 100.0);
    EXPECT_EQ(r.from_unit(-1.0), 0.0);
    EXPECT_EQ(r.from_unit(2.0), 200.0);
    // Unlike clamping, mapping back from a NaN unit gives no value, so a caller has to handle the
    // empty result.
    EXPECT_EQ(r.from_unit(kNaN), std::nullopt);
    // The keyboard's steps: Up +0.01, with Shift +0.002, the ends.
    EXPECT_DOUBLE_EQ(*r.step_value(10.0, 0.01), 12.0);
    EXPECT_DOUBLE_EQ(*r.step_value(10.0, 0.002), 10.4);
    // Steps past an end stop there: 10 - 10 * 200 is far below 0, and 190 + 0.1 * 200 = 210 comes
    // back as 200.
    EXPECT_EQ(r.step_value(10.0, -10.0), 0.0);
    EXPECT_EQ(r.step_value(190.0, 0.1), 200.0);
    EXPECT_EQ(r.step_value(10.0, 0.0), std::nullopt);
    EXPECT_EQ(r.step_value(10.0, kInf), std::nullopt);

    // A zero span takes no steps and maps everything to its one value.
    const FaderRange flat = FaderRange::of(5.0, 5.0);
    EXPECT_TRUE(flat.valid());
    EXPECT_EQ(flat.step_value(5.0, 0.01), std::nullopt);
    // Zero is returned here without a division by the span, which would be 0 / 0.
    EXPECT_EQ(flat.to_unit(5.0), 0.0);
    EXPECT_EQ(flat.from_unit(0.5), 5.0);
    EXPECT_FALSE(FaderRange::of(2.0, 1.0).valid());
    EXPECT_FALSE(FaderRange::of(-kInf, 1.0).valid());
    // Both ends are finite, but their distance of 2e308 is above the largest double, about
    // 1.8e308. Checking the ends alone would let this range through.
    EXPECT_FALSE(FaderRange::of(-1e308, 1e308).valid());  // the span overflows
    EXPECT_FALSE(FaderRange::of(kNaN, 1.0).valid());
}

TEST(MacroSlider, ADragIsOneGestureAndAClickEndsAtItsRelease) {
    namespace pa = panel_actions;
    using ulvar::gui::testing::Harness;
    testing::PanelFixture f;
    MacroPanelState state;
    synth::MappingValue value = synth::MappingValue::binary32(0.0f);
    bool percent = false;
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_slider(ui, state, 4, value, percent, output);
    };
    f.frame(panel);
    const ElementRecord* track = f.element("macro:4");
    ASSERT_NE(track, nullptr);
    // Copied out of the record, since later frames rebuild the elements while these coordinates
    // serve the whole test.
    const ulvar::gui::Rect rect = track->rect;
    const float y = rect.center().y;
    f.frame({Harness::move({rect.min.x + 20, y}), Harness::press({rect.min.x + 20, y})}, panel);
    f.frame({Harness::move({rect.min.x + 40, y})}, panel);
    f.frame({Harness::move({rect.min.x + 60, y})}, panel);
    f.frame({Harness::release({rect.min.x + 60, y})}, panel);
    // One more frame without input, so that anything recorded after the release would be caught as
    // well.
    f.frame(panel);
    const std::vector<PanelAction> dragged = f.take_actions();
    const GestureTarget four = GestureTarget::of_index(4);
    // The least a drag can give is a begin, two live values and an end.
    ASSERT_GE(dragged.size(), 4u);
    EXPECT_EQ(dragged.front(), PanelAction(pa::BeginGesture{four}));
    EXPECT_EQ(dragged.back(), PanelAction(pa::EndGesture{four}));
    int begins = 0;
    int ends = 0;
    int lives = 0;
    for (const PanelAction& action : dragged) {
        begins += std::holds_alternative<pa::BeginGesture>(action) ? 1 : 0;
        ends += std::holds_alternative<pa::EndGesture>(action) ? 1 : 0;
        if (const auto* live = std::get_if<pa::LiveValue>(&action)) {
            ++lives;
            // The live value is reported as single precision because the macro's value is
            // binary32; the drag must not widen it.
            EXPECT_EQ(live->value.kind, ControlValue::kMacroSingle);
            EXPECT_EQ(live->value.index, 4u);
        }
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(lives, 2);
    EXPECT_FALSE(value.is_binary64());
    EXPECT_GT(value.binary32_value(), 0.0f);

    // A click: begin and the value at the press, the end at the release.
    f.frame({Harness::move({rect.max.x - 20, y}), Harness::press({rect.max.x - 20, y})}, panel);
    f.frame({Harness::release({rect.max.x - 20, y})}, panel);
    const std::vector<PanelAction> stepped = f.take_actions();
    // The pointer does not move between press and release, so the release must add no second
    // value, which would make four actions.
    ASSERT_EQ(stepped.size(), 3u);
    EXPECT_EQ(stepped[0], PanelAction(pa::BeginGesture{four}));
    EXPECT_TRUE(std::holds_alternative<pa::LiveValue>(stepped[1]));
    EXPECT_EQ(stepped[2], PanelAction(pa::EndGesture{four}));

    // A binary64 value stays binary64; percent mode records its own name.
    value = synth::MappingValue::binary64(0.5);
    percent = true;
    f.frame({Harness::move({rect.min.x + 20, y}), Harness::press({rect.min.x + 20, y})}, panel);
    f.frame({Harness::release({rect.min.x + 20, y})}, panel);
    EXPECT_NE(f.elements().find("sound-macro:4"), nullptr);
    for (const PanelAction& action : f.take_actions()) {
        if (const auto* live = std::get_if<pa::LiveValue>(&action)) {
            EXPECT_EQ(live->value.kind, ControlValue::kMacroDouble);
        }
    }
    EXPECT_TRUE(value.is_binary64());
}

// One fader in a central panel, driven frame by frame.
struct Fader {
    ulvar::gui::testing::Harness h{{640.0f, 200.0f}};
    // The fader writes its result here, so it persists and becomes the starting point of the next
    // frame.
    double value = 100.0;
    double minimum = 0.0;
    double maximum = 200.0;
    ulvar::gui::Response last;
    int changes = 0;
    void frame(std::vector<ulvar::gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                last = value_fader({value, minimum, maximum, 7, 50.0, std::nullopt, "Level", "50%"}, ui);
                // Counts the frames that report a change, which lets a test tell an ignored input
                // from one that wrote the same value again.
                changes += last.changed ? 1 : 0;
            });
        });
    }
    // Press and release at the track's centre.
    void click() {
        // Uses the rectangle of the previous frame, so frame() must have run at least once before
        // a click.
        const Pos2 at = last.rect.center();
        frame({ulvar::gui::testing::Harness::move(at), ulvar::gui::testing::Harness::press(at)});
        frame({ulvar::gui::testing::Harness::release(at)});
    }
    // A key reaches the fader only while it has focus, which a click gives it.
    void key(ulvar::gui::Key key, ulvar::gui::Modifiers modifiers = {}) {
        frame({ulvar::gui::testing::Harness::key(key, modifiers)});
    }
};

TEST(ValueFader, AFocusedFaderStepsByTheKeyboardWithinItsRange) {
    using ulvar::gui::Key;
    Fader f;
    f.frame();
    EXPECT_EQ(f.last.rect.height(), kFaderHeight);
    EXPECT_GE(f.last.rect.width(), kFaderMinimumWidth);
    // The fader starts at 100, which is also the value at its centre. Moving it away first makes
    // the effect of the click visible.
    f.value = 30.0;
    f.click();  // the centre: half the range, and focus
    EXPECT_DOUBLE_EQ(f.value, 100.0);
    f.key(Key::ArrowUp);
    // One arrow step is a hundredth of the span, 0.01 * 200 = 2; with Shift it is a fifth of that,
    // 0.4.
    EXPECT_DOUBLE_EQ(f.value, 102.0);
    f.key(Key::ArrowUp, ulvar::gui::Modifiers::shift_key());
    EXPECT_DOUBLE_EQ(f.value, 102.4);
    f.key(Key::Home);
    EXPECT_EQ(f.value, 0.0);
    const int changes = f.changes;
    f.key(Key::ArrowDown);  // already at the end: nothing written
    EXPECT_EQ(f.changes, changes);
    f.key(Key::End);
    EXPECT_EQ(f.value, 200.0);
}

TEST(ValueFader, AFlatRangeIgnoresInputAndAnInvalidOneOnlyHovers) {
    using ulvar::gui::Key;
    // The first range is valid but has no span, the second is reversed and invalid. Both must hold
    // the value at 5 through a click, a drag and keys.
    for (const auto& [minimum, maximum] : {std::pair{5.0, 5.0}, std::pair{9.0, 1.0}}) {
        Fader f;
        f.minimum = minimum;
        f.maximum = maximum;
        f.value = 5.0;
        f.frame();
        f.click();
        const Pos2 at = f.last.rect.center();
        // The press carries no move of its own: the click before has left the pointer at the
        // centre.
        f.frame({ulvar::gui::testing::Harness::press(at)});
        f.frame({ulvar::gui::testing::Harness::move({at.x + 80.0f, at.y})});
        f.frame({ulvar::gui::testing::Harness::release({at.x + 80.0f, at.y})});
        f.key(Key::ArrowUp);
        f.key(Key::End);
        EXPECT_EQ(f.value, 5.0) << minimum << ".." << maximum;
        EXPECT_EQ(f.changes, 0);
        // Only the reversed range loses its click and drag sense; the flat one is not held to that
        // here.
        if (minimum > maximum) {
            EXPECT_FALSE(f.last.sense.interactive());
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
