/*
 * Checks how a split pane divides its extent between a primary part, a divider and a secondary
 * part, and how dragging the divider changes the stored size. The limits are tested as a plain
 * calculation; the other tests drive whole frames through one fixture that records the rectangles
 * given to both parts. The stored size belongs to the caller and lives across frames, while
 * clamping acts on what is shown. A drag is played as a move, a press and further moves in
 * separate frames.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::shapes_of;
using testing::WidgetFrames;

TEST(KitSplitPane, LimitsShareTheExtent) {
    struct Case {
        float extent;
        float divider, lo, hi;
    };
    // clang-format off
    const Case cases[] = {
        {400, 8, 120, 192},
        {250, 8, 90.75f, 90.75f},  // 242 shared in proportion to 120 : 200
        {5, 5, 0, 0},
        {-3, 0, 0, 0},
    };
    // clang-format on
    const SplitPane config{.min_primary = 120, .min_secondary = 200};
    // At 400 the divider leaves 392, and keeping 200 for the secondary gives a high limit of 192.
    // At 250 the two minimums no longer fit, so 242 * 120 / 320 = 90.75 becomes both limits. A
    // negative extent gives zeros.
    for (const Case& c : cases) {
        const split_pane::Limits l = split_pane::limits(config, c.extent);
        EXPECT_EQ(l.divider, c.divider) << c.extent;
        EXPECT_EQ(l.lo, c.lo) << c.extent;
        EXPECT_EQ(l.hi, c.hi) << c.extent;
    }
}

struct SplitFrames : WidgetFrames {
    SplitPane config{.salt = 3, .default_size = 150, .min_primary = 120, .min_secondary = 200};
    // NaN stands for no size chosen yet, so the first frame falls back to default_size.
    float stored = std::numeric_limits<float>::quiet_NaN();
    float width = 400;
    gui::Rect primary, secondary;

    const gui::FullOutput& step(std::vector<gui::Event> events = {}) {
        return frame(std::move(events), [&](gui::Ui& ui) {
            gui::Ui region(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {width, 300}}});
            split_pane::show(
                region, config, stored, [&](gui::Ui& p) { primary = p.max_rect(); },
                [&](gui::Ui& s) { secondary = s.max_rect(); });
        });
    }
};

TEST(KitSplitPane, NotANumberShowsTheDefaultWithoutWritingIt) {
    SplitFrames f;
    f.step();
    EXPECT_TRUE(std::isnan(f.stored));
    EXPECT_EQ(f.primary, (gui::Rect{{0, 0}, {150, 300}}));
    EXPECT_EQ(f.secondary, (gui::Rect{{158, 0}, {400, 300}}));
    // Infinity counts as unset too: the default of 150 is shown rather than a clamp to 192.
    f.stored = std::numeric_limits<float>::infinity();
    f.step();
    EXPECT_EQ(f.primary.max.x, 150.0f);
    // Sizes beyond the limits are clamped for this frame only.
    f.stored = 500;
    f.step();
    EXPECT_EQ(f.primary.max.x, 192.0f);
    EXPECT_EQ(f.stored, 500.0f);
}

TEST(KitSplitPane, DragsMeasureFromThePressAndStopAtTheLimits) {
    SplitFrames f;
    f.stored = 150;
    f.step();
    const gui::Pos2 grip{154, 150};
    f.step({Harness::move(grip)});
    f.step({Harness::press(grip)});
    auto out = f.step({Harness::move({184, 150})});
    EXPECT_EQ(f.stored, 180.0f);
    EXPECT_EQ(f.primary.max.x, 180.0f);
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::ResizeHorizontal);
    // Past the limit and back: no drift; the cursor stays outside the divider.
    out = f.step({Harness::move({380, 150})});
    // The offset from the press at 154 is 226, which asks for 376 and is clamped to 192.
    EXPECT_EQ(f.stored, 192.0f);
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::ResizeHorizontal);
    // Ten to the right of the press gives 160. Adding each move to the clamped size would give 192
    // - 216 and end at the low limit of 120.
    f.step({Harness::move({164, 150})});
    EXPECT_EQ(f.stored, 160.0f);
    // The divider paints its dragged state: accent line and the long grip.
    const auto& dragged = f.step({Harness::move({164, 150})});
    const auto lines = shapes_of<gui::LineSegmentShape>(dragged);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().stroke, (gui::Stroke{1.5f, f.theme.accent}));
    EXPECT_EQ(shapes_of<gui::RectShape>(dragged).back().rect.height(), 26.0f);
    f.step({Harness::release({164, 150})});
    out = f.step({Harness::move({300, 150})});
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Default);
    EXPECT_EQ(shapes_of<gui::RectShape>(out).back().rect.height(), 14.0f);

    // A double-click restores the default.
    const gui::Pos2 at{164, 150};
    f.step({Harness::move(at), Harness::press(at), Harness::release(at)});
    f.step({Harness::press(at), Harness::release(at)});
    EXPECT_EQ(f.stored, 150.0f);
    EXPECT_EQ(f.primary.max.x, 150.0f);
}

TEST(KitSplitPane, RightSideGrowsLeftwardAndTightExtentsDoNotMove) {
    SplitFrames f;
    f.config.side = SplitSide::Right;
    f.stored = 150;
    f.step();
    EXPECT_EQ(f.primary, (gui::Rect{{250, 0}, {400, 300}}));
    // The divider lies left of the primary, from 242 to 250, so its middle is 246 and a move of
    // -30 adds 30 to the size.
    const gui::Pos2 grip{246, 150};
    f.step({Harness::move(grip)});
    f.step({Harness::press(grip)});
    f.step({Harness::move({216, 150})});
    f.step({Harness::release({216, 150})});
    EXPECT_EQ(f.stored, 180.0f);
    EXPECT_EQ(f.primary.min.x, 220.0f);

    SplitFrames tight;
    tight.width = 250;
    tight.stored = 100;
    tight.step();
    EXPECT_EQ(tight.primary.max.x, 90.75f);
    const gui::Pos2 at{94.75f, 150};
    tight.step({Harness::move(at)});
    tight.step({Harness::press(at)});
    tight.step({Harness::move({150, 150})});
    tight.step({Harness::release({150, 150})});
    // Both limits are 90.75 here, so the drag has no room and the stored 100 must survive
    // untouched.
    EXPECT_EQ(tight.stored, 100.0f);
    EXPECT_EQ(tight.primary.max.x, 90.75f);

    SplitFrames thin;
    thin.width = 5;
    thin.step();
    EXPECT_EQ(thin.primary.width(), 0.0f);
    EXPECT_EQ(thin.secondary, (gui::Rect{{5, 0}, {5, 300}}));  // the divider takes all 5
}

TEST(KitSplitPane, AnUnfocusedWindowDropsTheDrag) {
    SplitFrames f;
    f.stored = 150;
    f.step();
    const gui::Pos2 grip{154, 150};
    f.step({Harness::move(grip)});
    f.step({Harness::press(grip)});
    // The focus loss comes before the move in the same frame. A drag still alive would store 180.
    f.step({gui::event::WindowFocused{false}, Harness::move({184, 150})});
    EXPECT_EQ(f.stored, 150.0f);
}

}  // namespace
}  // namespace orrin::ulvar::kit
