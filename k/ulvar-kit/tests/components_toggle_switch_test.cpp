/*
 * Checks a toggle switch by clicking it, pressing keys and reading the painted knob, track and
 * text. The builder lambdas hold the value by reference, so the widget flips the test's own
 * variable, and the response is read after the frame. Positions are measured from the response's
 * rectangle, which a first frame must supply before the pointer can be aimed. Press and release go
 * into separate frames so that both states can be seen.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::compact;
using testing::shapes_of;
using testing::WidgetFrames;

// The knob is the last white circle.
gui::CircleShape knob(const gui::FullOutput& out) {
    // Later matches overwrite earlier ones, so a white circle painted after the knob would be
    // taken instead.
    gui::CircleShape found;
    for (const auto& c : shapes_of<gui::CircleShape>(out)) {
        if (c.fill == gui::Color32::rgb(255, 255, 255)) found = c;
    }
    return found;
}

TEST(KitToggleSwitch, ClickOrKeyFlipsOnceAndTheKnobSlidesOverAFifthOfASecond) {
    for (const bool reduced : {false, true}) {
        WidgetFrames f(0.04);
        f.theme = compact(Theme::dark_palette(), reduced);
        bool value = false;
        gui::Response r;
        bool later_saw_space = false;
        const auto build = [&](gui::Ui& ui) {
            r = toggle_switch(ui, {.label = "Sync", .value = value});
            // Read after the switch in the same frame, as a later widget would, to prove that the
            // switch consumes the key.
            later_saw_space = ctx_key_pressed(ui.ctx(), gui::Key::Space);
        };
        f.frame(build);
        const gui::Pos2 at = r.rect.center();
        f.frame({Harness::move(at), Harness::press(at)}, build);
        const auto& clicked = f.frame({Harness::release(at)}, build);
        EXPECT_TRUE(value);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(clicked.platform.accessibility.back().selected, true);
        EXPECT_EQ(clicked.platform.accessibility.back().role, gui::Role::CheckBox);
        const float x0 = r.rect.min.x;
        // With reduced motion the knob is at its end, 26 in, in the very frame of the click.
        if (reduced) {
            EXPECT_EQ(knob(clicked).center.x, x0 + 26.0f);
        } else {
            EXPECT_LT(knob(clicked).center.x, x0 + 26.0f);
            const auto& mid = f.frame(build);
            // changed is a signal for one frame; the value stays flipped.
            EXPECT_FALSE(r.changed);
            EXPECT_GT(knob(mid).center.x, x0 + 12.0f);
            EXPECT_LT(knob(mid).center.x, x0 + 26.0f);
            // Frames are 0.04 s apart, so the one measured below is the fourth after the click.
            f.frame(build);
            f.frame(build);
            EXPECT_EQ(knob(f.frame(build)).center.x, x0 + 26.0f);  // 0.16 s after the click
        }
        // Space on the focused switch flips it back and no later widget sees it.
        f.focus = r.id;
        // This frame runs with the new focus before the key arrives.
        f.frame(build);
        f.frame({Harness::key(gui::Key::Space)}, build);
        EXPECT_FALSE(value);
        EXPECT_TRUE(r.changed);
        EXPECT_FALSE(later_saw_space);
        f.frame({Harness::key(gui::Key::Enter)}, build);
        EXPECT_TRUE(value);
    }
}

TEST(KitToggleSwitch, WidthLabelPlacementAndHoverText) {
    // clang-format off
    const struct { const char* what; std::string_view label; bool show; bool shows_text; bool hover_text; } cases[] = {
        {"shown label", "Notify", true, true, false},
        {"empty shown label", "", true, false, false},
        {"hidden label", "Notify", false, false, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        WidgetFrames f;
        f.theme = compact(Theme::light_palette(), true);
        bool value = false;
        gui::Response r;
        const auto build = [&](gui::Ui& ui) {
            r = toggle_switch(ui, {.label = c.label, .value = value, .show_label = c.show});
        };
        const auto& first = f.frame(build);
        const auto texts = shapes_of<gui::TextShape>(first);
        EXPECT_EQ(texts.size(), c.shows_text ? 1u : 0u) << c.what;
        if (c.shows_text) {
            ASSERT_EQ(texts.size(), 1u);
            // 49 is 35 to the end of the track, 8 of gap and 6 after the text.
            EXPECT_EQ(r.rect.width(), texts[0].galley->width() + 49.0f) << c.what;
            EXPECT_EQ(texts[0].pos.x, r.rect.min.x + 35.0f + 8.0f) << c.what;  // 8 right of the track
        } else {
            EXPECT_EQ(r.rect.width(), kToggleSwitchBareWidth) << c.what;
        }
        // The name stays available to accessibility even when the label is not painted.
        EXPECT_EQ(first.platform.accessibility.back().name, c.label) << c.what;
        // Hover past the tooltip delay: only the hidden label comes up as text.
        f.frame({Harness::move(r.rect.center())}, build);
        // The tooltip appears after a delay, so the highest count over ten frames is kept rather
        // than a single frame's.
        std::size_t most = 0;
        for (int i = 0; i < 10; ++i) most = std::max(most, shapes_of<gui::TextShape>(f.frame(build)).size());
        EXPECT_EQ(most, (c.shows_text ? 1u : 0u) + (c.hover_text ? 1u : 0u)) << c.what;
    }
}

TEST(KitToggleSwitch, KnobShrinksWhilePressedAndLargeCentresTheTrack) {
    WidgetFrames f;
    f.theme = compact(Theme::dark_palette(), true);
    bool value = false;
    gui::Response r;
    const auto build = [&](gui::Ui& ui) {
        r = toggle_switch(ui, {.label = "Big", .value = value, .size = ControlSize::Large});
    };
    const auto& rest = f.frame(build);
    EXPECT_EQ(r.rect.height(), 34.0f);
    const auto rects = shapes_of<gui::RectShape>(rest);
    ASSERT_FALSE(rects.empty());
    // The track is 32 by 18; in a row 34 high that leaves 8 above and below.
    EXPECT_EQ(rects[0].rect, (gui::Rect{{r.rect.min.x + 3, r.rect.min.y + 8}, {r.rect.min.x + 35, r.rect.min.y + 26}}));
    EXPECT_EQ(rects[0].corner_radius, gui::CornerRadius::same(9));
    EXPECT_EQ(knob(rest).radius, 7.0f);
    const gui::Pos2 at = r.rect.center();
    f.frame({Harness::move(at)}, build);
    const auto hovered = shapes_of<gui::RectShape>(f.frame(build));
    ASSERT_GE(hovered.size(), 3u);  // track, its border, the hover ring
    // The ring's rectangle is 1 outside the track on every side, and its stroke lies outside that.
    EXPECT_EQ(hovered[2].rect,
              (gui::Rect{{r.rect.min.x + 2, r.rect.min.y + 7}, {r.rect.min.x + 36, r.rect.min.y + 27}}));
    EXPECT_EQ(hovered[2].stroke, (gui::Stroke{1.0f, gui::linear_multiply(f.theme.accent, 0.35f)}));
    EXPECT_EQ(hovered[2].stroke_kind, gui::StrokeKind::Outside);
    f.frame({Harness::press(at)}, build);
    // The knob is measured one frame after the press, and in the frame of the release it is back
    // at 7.
    EXPECT_EQ(knob(f.frame(build)).radius, 6.0f);
    EXPECT_EQ(knob(f.frame({Harness::release(at)}, build)).radius, 7.0f);
    EXPECT_TRUE(value);
}

}  // namespace
}  // namespace orrin::ulvar::kit
