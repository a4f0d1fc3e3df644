/*
 * Checks the size, placement and events of a stack of toasts in an 800 by 600 harness. The stack
 * cannot be anchored before its size is known, so its first frame runs a measuring pass that is
 * discarded and a second one that is shown. Events come back from the show call in the frame of
 * the release, and the list of toasts stays with the caller. Clicks are aimed by taking a button's
 * id from the accessibility output and then looking up its rectangle.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/components/toast_stack.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;

TEST(KitToastStack, WidthFollowsTheScreenWithinItsBounds) {
    // The screen width less 32 is held between 160 and the requested width: 150 gives the floor of
    // 160, 1440 the full 380, and 400 gives 368.
    EXPECT_EQ(toast_stack_width(150, 380), 160.0f);
    EXPECT_EQ(toast_stack_width(1440, 380), 380.0f);
    EXPECT_EQ(toast_stack_width(400, 380), 368.0f);
}

gui::Rect area_rect(gui::Context& ctx, gui::Id id) {
    const auto state = gui::Area::remembered(ctx, id);
    return state ? gui::Rect{state->pos, state->pos + state->size} : gui::Rect{};
}

TEST(KitToastStack, AnchorsPlaceTheStackMeasuredInItsFirstFrame) {
    const Toast toasts[] = {{.title = "Saved", .message = "All changes are on disk", .id = 1}};
    for (const ToastAnchor anchor : {ToastAnchor::BottomRight, ToastAnchor::TopRight, ToastAnchor::BottomCentre}) {
        Harness h({800, 600});
        const ToastStackConfig config{.anchor = anchor};
        const auto& out = h.run_frame([&](gui::Context& ctx) { ToastStack::show(ctx, config, toasts); });
        ASSERT_EQ(out.discards.size(), 1u);
        EXPECT_EQ(out.discards[0].reason, "measure ulvar_kit::ToastStack before presenting");
        EXPECT_EQ(out.passes, 2u);
        EXPECT_FALSE(out.shapes.empty());
        const gui::Rect r = area_rect(h.ctx(), config.area_id);
        EXPECT_EQ(r.width(), 380.0f);
        switch (anchor) {
            case ToastAnchor::BottomRight:
                EXPECT_EQ(r.max.y, 560.0f);
                // The stack keeps 16 from the right edge and 40 from the bottom: 800 - 16 and 600
                // - 40.
                EXPECT_EQ(r.max.x, 784.0f);
                break;
            case ToastAnchor::TopRight:
                EXPECT_EQ(r.min.y, 54.0f);
                EXPECT_EQ(r.min.x, 404.0f);
                break;
            case ToastAnchor::BottomCentre:
                EXPECT_EQ(r.max.y, 560.0f);
                EXPECT_EQ(r.center().x, 400.0f);
                break;
        }
        // A shown stack costs one pass a frame.
        EXPECT_EQ(h.run_frame([&](gui::Context& ctx) { ToastStack::show(ctx, config, toasts); }).passes, 1u);
    }
    // With no toasts there is nothing to measure, so no pass is discarded.
    Harness h({800, 600});
    const auto& out = h.run_frame([&](gui::Context& ctx) { EXPECT_TRUE(ToastStack::show(ctx, {}, {}).empty()); });
    EXPECT_TRUE(out.shapes.empty());
    EXPECT_TRUE(out.discards.empty());
}

TEST(KitToastStack, ButtonsReportTheirEventsOnceAndMessagesSplitAtLineBreaks) {
    Harness h({800, 600});
    const Toast toasts[] = {{.title = "Deleted", .message = "a\r\nb", .action = "Undo", .id = 42},
                            {.title = "Quiet", .id = 7, .kind = ToastKind::Warning, .dismissible = false}};
    std::vector<ToastEvent> events;
    std::optional<gui::Id> find;
    std::optional<gui::Rect> found;
    const auto build = [&](gui::Context& ctx) {
        // The rectangle comes from the previous frame's response, so a button must have been shown
        // before it can be found.
        if (find) found = gui::previous_response(ctx, *find).transform([](const gui::Response& r) { return r.rect; });
        events = ToastStack::show(ctx, {}, toasts);
    };
    auto out = h.run_frame(build);
    std::vector<std::string> labels;
    gui::Id close = gui::Id::from_raw(1), action = gui::Id::from_raw(1);
    std::size_t closes = 0;
    for (const auto& n : out.platform.accessibility) {
        if (n.role == gui::Role::Label) labels.push_back(n.name);
        if (n.name == "Dismiss notification") close = n.id, ++closes;
        if (n.name == "Undo") action = n.id;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Deleted", "a", "b", "Quiet"}));
    EXPECT_EQ(closes, 1u);  // only the dismissible toast has one
    const auto click = [&](gui::Id id) {
        find = id;
        h.run_frame(build);
        find.reset();
        EXPECT_TRUE(found);
        const gui::Pos2 at = found.value_or(gui::Rect{}).center();
        h.run_frame({Harness::move(at), Harness::press(at)}, build);
        h.run_frame({Harness::release(at)}, build);
        const auto clicked = events;
        // The toast is still in the list here; an event must not repeat just because the toast is
        // shown again.
        h.run_frame(build);
        EXPECT_TRUE(events.empty());
        return clicked;
    };
    // The first value tells the buttons apart, 1 for dismiss and 0 for the action; 42 is the
    // toast's id.
    EXPECT_EQ(click(close), (std::vector<ToastEvent>{{1, 42}}));
    EXPECT_EQ(click(action), (std::vector<ToastEvent>{{0, 42}}));
}

}  // namespace
}  // namespace orrin::ulvar::kit
