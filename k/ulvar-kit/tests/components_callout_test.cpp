/*
 * Runs real callouts through frames and checks their layout, painted shapes, accessible names and
 * click results. CalloutFrames keeps the options a test edits between frames; each frame computes
 * callout_layout and then shows the callout with the same options, leaving layout and response for
 * the assertions. A widget's rectangle takes two frames to find, so the tests that click a button
 * call rect_of before sending pointer events.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/callout.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::shapes_of;
using testing::WidgetFrames;

// One callout whose content is `width` wide (the frame adds 13 on each side).
struct CalloutFrames {
    WidgetFrames f;
    CalloutOptions options{.message = "Update ready", .dismiss_label = "Dismiss"};
    CalloutResponse r;
    CalloutLayout layout;
    float action_width = 0.0f;  // what the layout should give the action
    std::optional<gui::Id> watch;
    gui::Rect watched;

    // The region starts at x = 10, so content 300 wide spans 23 to 323. The watched rectangle is
    // read before callout::show and therefore describes an earlier frame. The output comes back by
    // reference, and the tests here read it before running another frame.
    const gui::FullOutput& frame(float width, std::vector<gui::Event> events = {}) {
        return f.frame(std::move(events), [&](gui::Ui& ui) {
            if (watch) {
                if (auto prev = gui::previous_response(ui.ctx(), *watch)) watched = prev->rect;
            }
            gui::Ui region(ui, gui::UiBuilder{.max_rect = gui::Rect{{10, 10}, {10 + width + 26, 290}}});
            layout = callout_layout(region, options, {}, width);
            if (options.action_label) {
                // Expected action width: the measured label plus 22, but at least 76. A label 60
                // wide gives 82, one 40 wide gives 76. Measuring here keeps font metrics out of
                // the assertions.
                const float label =
                    text_width(region.painter(), *options.action_label, {12.0f, gui::FontFamily::proportional()});
                action_width = std::max(label + 22.0f, 76.0f);
            }
            r = callout::show(region, options);
        });
    }
    // The rectangle of the widget named `name`, from the next frame.
    gui::Rect rect_of(float width, std::string_view name) {
        // The first frame supplies the id through the accessibility nodes, the second fetches the
        // rectangle. Without a match the result is a default Rect; with duplicate names the last
        // node wins. The id stays watched in later frames.
        const auto& out = frame(width);
        watch.reset();
        for (const auto& n : out.platform.accessibility) {
            if (n.name == name) watch = n.id;
        }
        watched = {};
        frame(width);
        return watched;
    }
};

TEST(KitCallout, LayoutByWidth) {
    CalloutFrames c;
    c.frame(300);
    EXPECT_TRUE(c.layout.wide);
    EXPECT_TRUE(c.layout.inline_actions);
    EXPECT_EQ(c.layout.action_width, 0.0f);
    EXPECT_EQ(callout_text_width(c.layout), 266.0f);
    c.frame(110);
    EXPECT_FALSE(c.layout.wide);  // rest 80 < 88
    c.frame(118);
    EXPECT_TRUE(c.layout.wide);  // rest 88
    c.options.dismissible = true;
    c.frame(300);
    EXPECT_EQ(c.layout.dismiss_width, 30.0f);
    EXPECT_EQ(callout_text_width(c.layout), 236.0f);
    c.options.dismissible = false;

    // An action goes inline only while 170 stay beside it: W - 30 - (action + 10) >= 170.
    c.options.action_label = "Retry";
    // At 240 an inline action could be at most 30 wide, and it is at least 76, so it has to go on
    // its own row.
    c.frame(240);
    const float aw = c.action_width;
    EXPECT_EQ(c.layout.action_width, aw);
    EXPECT_FALSE(c.layout.inline_actions);
    // Exactly 170 remain beside the action, which is still enough. One point less moves it below,
    // and the text gets the full W - 34 back.
    c.frame(aw + 210.0f);
    EXPECT_TRUE(c.layout.inline_actions);
    EXPECT_EQ(callout_text_width(c.layout), aw + 210.0f - 34.0f - aw - 10.0f);
    c.frame(aw + 209.0f);
    EXPECT_FALSE(c.layout.inline_actions);
    EXPECT_EQ(callout_text_width(c.layout), aw + 209.0f - 34.0f);

    // Widths that are not finite.
    const CalloutLayout wide = {.width = std::numeric_limits<float>::infinity(), .action_width = 82.0f};
    // A row width that is not finite yields 0; a finite one yields the smaller of itself and the
    // stored action width.
    EXPECT_EQ(callout_action_row_width(wide, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(callout_action_row_width(wide, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(callout_action_row_width(wide, 240.0f), 82.0f);
    EXPECT_EQ(callout_action_row_width(wide, 50.0f), 50.0f);
    WidgetFrames f;
    f.frame([&](gui::Ui& ui) {
        const CalloutOptions o{.action_label = "Retry"};
        const auto inf = callout_layout(ui, o, {}, std::numeric_limits<float>::infinity());
        EXPECT_TRUE(inf.wide && inf.inline_actions);
        // NaN falls back to a width of 1, too narrow for either arrangement, while infinity allows
        // both.
        const auto nan = callout_layout(ui, o, {}, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(nan.width, 1.0f);
        EXPECT_FALSE(nan.wide || nan.inline_actions);
    });
}

TEST(KitCallout, ActionOnItsOwnRowTakesItsWidthBelowTheText) {
    CalloutFrames c;
    c.options.action_label = "Retry";
    c.options.detail = "The download stopped.";
    const gui::Rect button = c.rect_of(240, "Retry");
    const float aw = c.action_width;
    EXPECT_EQ(button.width(), aw);
    EXPECT_EQ(button.min.x, 10.0f + 13.0f);
    EXPECT_NEAR(c.r.response.rect.max.y - 10.0f, button.max.y, 0.5f);
    // Beside the text when there is room, at its own width.
    const gui::Rect inline_button = c.rect_of(aw + 260.0f, "Retry");
    EXPECT_LT(inline_button.max.y, c.r.response.rect.max.y - 10.0f);
    EXPECT_NEAR(inline_button.max.x, 10.0f + 13.0f + aw + 260.0f, 0.5f);
    // A click reports the action.
    c.frame(240, {Harness::move(button.center())});
    c.frame(240, {Harness::press(button.center()), Harness::release(button.center())});
    EXPECT_TRUE(c.r.action_clicked);
    EXPECT_FALSE(c.r.dismissed);
}

TEST(KitCallout, IconsCircleDetailAndDismiss) {
    // clang-format off
    const struct { KitIcon icon; std::uint8_t status; KitIcon shown; } icons[] = {
        {kNoIcon, 0, KitIcon::Info}, {kNoIcon, 1, KitIcon::Info}, {kNoIcon, 2, KitIcon::Check},
        {kNoIcon, 3, KitIcon::Warning}, {kNoIcon, 4, KitIcon::AlertCircle}, {KitIcon::Bell, 3, KitIcon::Bell},
    };
    // clang-format on
    for (const auto& c : icons) EXPECT_EQ(callout_icon(c.icon, c.status), c.shown);

    CalloutFrames c;
    c.options.status = 3;
    const auto& warning = c.frame(300);
    // The status circle behind the icon (the icon may draw dots of its own).
    const auto halos = [](const gui::FullOutput& out) {
        int n = 0;
        for (const auto& circle : shapes_of<gui::CircleShape>(out)) n += circle.radius == 11.0f;
        return n;
    };
    EXPECT_EQ(halos(warning), 1);
    EXPECT_EQ(shapes_of<gui::TextShape>(warning).size(), 1u);  // no detail line
    c.options.status = 0;
    c.options.detail = "Details";
    const auto& neutral = c.frame(300);
    EXPECT_EQ(halos(neutral), 0);
    EXPECT_EQ(shapes_of<gui::TextShape>(neutral).size(), 2u);
    c.options.status = 3;
    // 100 - 30 = 70 is under the 88 a wide layout needs, so the callout stacks and drops the
    // circle that status 3 drew at 300.
    const auto& stacked = c.frame(100);
    EXPECT_EQ(halos(stacked), 0);
    const auto texts = shapes_of<gui::TextShape>(stacked);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_GE(texts[0].pos.y, 10.0f + 10.0f + 18.0f + 4.0f - 0.5f);  // below the icon row and 4 points

    // Hidden without `dismissible`, even with a label; a click dismisses.
    const auto count = [](const gui::FullOutput& out, std::string_view name) {
        int n = 0;
        for (const auto& node : out.platform.accessibility) n += node.name == name;
        return n;
    };
    EXPECT_EQ(count(c.frame(300), "Dismiss"), 0);
    c.options.dismissible = true;
    EXPECT_EQ(count(c.frame(300), "Dismiss"), 1);
    const gui::Rect dismiss = c.rect_of(300, "Dismiss");
    EXPECT_NEAR(dismiss.max.x, 10.0f + 13.0f + 300.0f, 0.5f);
    c.frame(300, {Harness::move(dismiss.center())});
    c.frame(300, {Harness::press(dismiss.center()), Harness::release(dismiss.center())});
    EXPECT_TRUE(c.r.dismissed);
}

}  // namespace
}  // namespace orrin::ulvar::kit
