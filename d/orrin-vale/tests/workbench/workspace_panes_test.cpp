// The workspace's panes on the kit's split: the sidebar column, the handle's
// records, drags past the bounds and the sizes kept across a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {
namespace {

namespace kit = ulvar::kit;
using gui::testing::Harness;

// NaN and the infinities serve as stored sizes that no clamp by comparison alone can be relied on
// to repair.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What one frame of the sidebar column handed to its two panes, with the records it left. The
// rects are filled in by the pane callbacks, so they describe the layout as the panes see it.
struct Column {
    gui::Rect monitor;
    gui::Rect inspector;
    NamedElementList elements;
};

// The same id is used for the Ui and for the memory key below it. A test that stores a height
// under another parent id would not reach the column.
const gui::Id kColumnId = gui::id_of("sidebar-column-test");

// Lays the column out once, 300 wide and as high as asked, in the harness of the caller. A height
// stored in that harness beforehand is therefore picked up by this frame.
Column column(Harness& h, float height) {
    Column out;
    h.run_frame([&](gui::Context& ctx) {
        out.elements.clear();
        gui::Ui ui(ctx, kColumnId, gui::LayerId::background(), {{0, 0}, {300, height}});
        workspace_sidebar_column(ui,
                                 {[&](gui::Ui&, gui::Rect r, NamedElementList&) { out.monitor = r; },
                                  [&](gui::Ui&, gui::Rect r, NamedElementList&) { out.inspector = r; }},
                                 out.elements);
    });
    return out;
}

// The handle takes 8 of the 200 points and leaves 192, less than the minima 120 and 100 together.
// Each pane then gets its minimum's share of 220: 192 * 120 / 220 is about 104.7 and 192 * 100 /
// 220 about 87.3. The stored height has no say, be it NaN, in range, too small or huge.
TEST(WorkspacePanes, AShortColumnSharesItsRoomByTheMinimaWhateverIsStored) {
    for (const float stored : {kNaN, 150.0f, 20.0f, 1e30f}) {
        // A new harness for each value, since a frame may write its height back to memory and
        // would spoil the next case.
        Harness h;
        memory_f32_set(h.ctx(), gui::child_id(kColumnId, kMonitorHeightKey), stored);
        const Column c = column(h, 200.0f);
        EXPECT_NEAR(c.monitor.height(), 192.0f * 120.0f / 220.0f, 1e-3) << stored;
        EXPECT_NEAR(c.inspector.height(), 192.0f * 100.0f / 220.0f, 1e-3) << stored;
        EXPECT_NEAR(c.monitor.height(), 104.7f, 0.05f);
        const ElementRecord* handle = c.elements.find("workspace-monitor-resize");
        ASSERT_NE(handle, nullptr);
        EXPECT_FLOAT_EQ(handle->rect.height(), 8.0f);
    }
}

TEST(WorkspacePanes, AStoredMonitorHeightThatIsNotFiniteUsesTheDefault) {
    // 189 is 27 percent of 700. The short and the tall column do not follow that share: they end
    // at 170 and 210.
    EXPECT_EQ(workspace_monitor_default(700.0f), 189.0f);
    EXPECT_EQ(workspace_monitor_default(100.0f), 170.0f);
    EXPECT_EQ(workspace_monitor_default(5000.0f), 210.0f);
    // At 700 points the monitor may range from its minimum of 120 up to 592, which is 700 less the
    // handle's 8 and the inspector's minimum of 100. So 300 is kept, -5 is raised and 1e30 is
    // lowered, while a value that is not finite is dropped for the default instead of being
    // clamped, even +infinity.
    const struct {
        float stored;
        float monitor;
    } cases[] = {{kNaN, 189.0f}, {kInf, 189.0f}, {-kInf, 189.0f}, {300.0f, 300.0f}, {-5.0f, 120.0f}, {1e30f, 592.0f}};
    for (const auto& c : cases) {
        Harness h;
        const gui::Id memory = gui::child_id(kColumnId, kMonitorHeightKey);
        memory_f32_set(h.ctx(), memory, c.stored);
        const Column col = column(h, 700.0f);
        EXPECT_FLOAT_EQ(col.monitor.height(), c.monitor) << c.stored;
        // The frame also writes the height it used back to memory, so a broken or excessive value
        // does not survive its first use.
        EXPECT_EQ(memory_f32_get(h.ctx(), memory), c.monitor) << c.stored;
    }
}

// With only 5 points of width, the minima of 40 and 30 and the requested size of 100 all give way.
// The widths come out as zero, not negative.
TEST(WorkspacePanes, AnExtentBelowTheHandleGivesItAllToTheHandleAndNothingToThePanes) {
    Harness h;
    kit::split_pane::Shown shown;
    h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("narrow"), gui::LayerId::background(), {{0, 0}, {5, 100}});
        float size = 100.0f;
        shown = kit::split_pane::show_panes(
            ui, kit::SplitPane{.salt = 1, .default_size = 50, .min_primary = 40, .min_secondary = 30}, size,
            [](gui::Ui&, gui::Rect) {}, [](gui::Ui&, gui::Rect) {});
    });
    // The handle's rect is optional, so it is checked before the lines below dereference it.
    ASSERT_TRUE(shown.handle_rect);
    EXPECT_FLOAT_EQ(shown.handle_rect->width(), 5.0f);
    EXPECT_FLOAT_EQ(shown.primary.width(), 0.0f);
    EXPECT_FLOAT_EQ(shown.secondary.width(), 0.0f);
}

// The workspace row over 1440 x 600 at the origin.
struct Row {
    gui::Rect circuit;
    gui::Rect side;
    NamedElementList elements;
};
const gui::Id kRowId = gui::id_of("workspace-row-test");
// Repeats the chain of ids under which the split keeps its side width: row, split root, key. It
// must follow any change to that chain, or the tests would seed and read a slot the split does not
// use. kRowId has to be defined first, as this initialiser reads it.
const gui::Id kSideMemory = gui::child_id(gui::child_id(kRowId, "workspace-split-root"), kWorkspaceSideWidthKey);

// Runs a single frame with the given events and returns what the panes got. Gestures are built
// from several calls on one harness, which carries pointer state and memory from call to call.
Row row_frame(Harness& h, std::vector<gui::Event> events = {}) {
    Row out;
    h.run_frame(std::move(events), [&](gui::Context& ctx) {
        out.elements.clear();
        gui::Ui ui(ctx, kRowId, gui::LayerId::background(), {{0, 0}, {1440, 600}});
        workspace_split_root(
            ui, {{0, 0}, {1440, 600}},
            {[&](gui::Ui& pane) { out.circuit = pane.max_rect(); }, [&](gui::Ui& pane) { out.side = pane.max_rect(); }},
            out.elements);
    });
    return out;
}

TEST(WorkspacePanes, DraggingTheWorkspaceHandlePastItsBoundsKeepsBothMinima) {
    const WorkspaceSplitWidths widths = workspace_split_widths(1440.0f, std::nullopt);
    // One target is near the right edge, where the side column would shrink to nothing, and one
    // near the left edge, where the circuit would.
    for (const float to : {1439.0f, 1.0f}) {
        Harness h({1440.0f, 600.0f});
        Row r = row_frame(h);
        const ElementRecord* handle = r.elements.find("workspace-sidebar-resize");
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(r.elements.find("workbench-inspector-resize"), nullptr);
        // The aim is the centre of the area that senses the pointer, which need not be the painted
        // rect. The position is copied because handle points into r, and r is overwritten after
        // the drag.
        const gui::Pos2 at = handle->interact_rect.center();
        row_frame(h, {Harness::move(at), Harness::press(at)});
        // Goes halfway first, so the drag spans several frames. From 1132 towards 1439 this is
        // 1285.5.
        row_frame(h, {Harness::move({at.x + (to - at.x) * 0.5f, at.y})});
        row_frame(h, {Harness::move({to, at.y})});
        row_frame(h, {Harness::release({to, at.y})});
        // A frame without input shows the layout that remains after the release.
        r = row_frame(h);
        EXPECT_GE(r.side.width(), 240.0f) << to;
        EXPECT_GE(r.circuit.width(), widths.circuit_floor) << to;
        // The untouched layout meets both minima too, so without this check a drag that did
        // nothing would pass.
        EXPECT_NE(r.circuit.width(), widths.circuit) << "the drag moved the handle";
        const auto stored = memory_f32_get(h.ctx(), kSideMemory);
        ASSERT_TRUE(stored);
        EXPECT_GE(*stored, 240.0f) << to;
    }
}

TEST(WorkspacePanes, TheThreeSizesWrittenInOneRunAreReadBackAfterARestart) {
    const gui::Id browser_memory = gui::child_id(gui::id_of("browser-test"), kBrowserWidthKey);
    // Draws the row, the column and the browser one after another in one harness, so that their
    // three sizes share one memory and are saved together.
    const auto all = [&](Harness& h) {
        struct Sizes {
            float side, monitor, browser;
        } s{};
        s.side = row_frame(h).side.width();
        s.monitor = column(h, 700.0f).monitor.height();
        h.run_frame([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("browser-test"), gui::LayerId::background(), {{0, 0}, {1400, 600}});
            // Here the caller reads the stored width and passes it in, with NaN for nothing
            // stored. The row and the column look theirs up themselves.
            float width = memory_f32_get(ctx, browser_memory).value_or(kNaN);
            browser_split_body(
                ui, width, [&](gui::Ui& pane) { s.browser = pane.max_rect().width(); }, [](gui::Ui&) {},
                browser_memory);
        });
        return s;
    };
    // The text outlives the block below, whose end destroys the first harness. Nothing but this
    // string carries the sizes over.
    std::string saved;
    float side = 0, monitor = 0, browser = 0;
    {
        Harness h({1440.0f, 600.0f});
        memory_f32_set(h.ctx(), kSideMemory, 333.0f);
        memory_f32_set(h.ctx(), gui::child_id(kColumnId, kMonitorHeightKey), 222.0f);
        memory_f32_set(h.ctx(), browser_memory, 230.0f);
        const auto s = all(h);
        side = s.side;
        monitor = s.monitor;
        browser = s.browser;
        auto text = h.ctx().memory().save_text();
        ASSERT_TRUE(text);
        saved = *text;
    }
    // The seeded values must have been used in the first run. Otherwise two runs that both fell
    // back to the defaults would agree and prove nothing.
    EXPECT_FLOAT_EQ(side, 333.0f);
    EXPECT_FLOAT_EQ(monitor, 222.0f);
    EXPECT_FLOAT_EQ(browser, 230.0f);
    Harness next({1440.0f, 600.0f});
    ASSERT_TRUE(next.ctx().memory().load_text(saved));
    const auto again = all(next);
    EXPECT_FLOAT_EQ(again.side, side);
    EXPECT_FLOAT_EQ(again.monitor, monitor);
    EXPECT_FLOAT_EQ(again.browser, browser);
}

TEST(WorkspacePanes, PaneFramesAreWidenedToWholePixelsAndRecordTheirBounds) {
    // At 2 pixels per point the grid is half a point. The minimum is rounded down and the maximum
    // up: 10.2 becomes 10.0, 3.7 becomes 3.5, 20.1 becomes 20.5 and 9.01 becomes 9.5, so the frame
    // never loses any of its room.
    const gui::Rect r = pixel_aligned({{10.2f, 3.7f}, {20.1f, 9.01f}}, 2.0f);
    EXPECT_EQ(r, (gui::Rect{{10.0f, 3.5f}, {20.5f, 9.5f}}));
    // The maximum lies below the minimum here, yet rounding outwards turns 1.5 to 1.2 into 1 to 2,
    // a rect of one whole pixel.
    EXPECT_EQ(pixel_aligned({{1.5f, 1.5f}, {1.2f, 1.2f}}, 1.0f), (gui::Rect{{1.0f, 1.0f}, {2.0f, 2.0f}}));
    Harness h;
    NamedElementList elements;
    h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("panes"), gui::LayerId::background(), {{0, 0}, {400, 600}});
        workspace_monitor_pane(ui, {{0.3f, 0.3f}, {300.6f, 200.2f}}, ScopeInput{std::nullopt, false}, elements);
        const FunctionRef<void(gui::Ui&)> details = [](gui::Ui&) {};
        workspace_inspector_pane(ui, {{0, 210}, {300, 600}}, &details, elements);
    });
    const ElementRecord* scope = elements.find("output-oscilloscope");
    ASSERT_NE(scope, nullptr);
    // The record holds the widened frame, not the rect passed in: 0.3 went down to 0, 300.6 up to
    // 301 and 200.2 up to 201.
    EXPECT_EQ(scope->rect, (gui::Rect{{0.0f, 0.0f}, {301.0f, 201.0f}}));
    const ElementRecord* inspector = elements.find("sound-module-inspector-panel");
    ASSERT_NE(inspector, nullptr);
    // Edges already on whole pixels stay where they are.
    EXPECT_EQ(inspector->rect, (gui::Rect{{0.0f, 210.0f}, {300.0f, 600.0f}}));
}

}  // namespace
}  // namespace orrin::vale::workbench
