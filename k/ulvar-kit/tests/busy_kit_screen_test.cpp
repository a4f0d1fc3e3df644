/*
 * Checks that kit screens stop using the heap once they have settled. Each check runs the same
 * build function for a number of warm-up frames, so that first-time work is done, and then
 * measures one more frame. The heap is watched by a guard around the frame, by a guard inside the
 * build function, or by comparing the thread's counters before and after. Other checks make sure
 * that the measured frame really drew what it should, since an empty frame would pass too.
 */
#include <cstdint>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace orrin::ulvar::kit {
namespace {

// The whole screen, its menu open and its modal shown, settles into frames of
// one pass that touch the heap neither to allocate nor to free.
TEST(KitBusyScreen, SettledFrameRunsOnePassWithoutAllocating) {
    gui::testing::Harness h({1440, 900}, 1.0 / 60.0);
    install_fonts(h.ctx());
    testing::BusyScreen screen;
    Theme theme = Theme::dark_palette();
    const auto build = [&](gui::Context& ctx) {
        set_theme(theme, ctx);
        screen.build(ctx);
    };
    // At 1/60 s a frame this is two thirds of a second of screen time, so what is only built or
    // animated at the start is out of the way before the measured frame.
    for (int i = 0; i < 40; ++i) h.run_frame(build);
    // A pointer, so that the result can be read after the guard's block has closed. The checks
    // below then run outside the guard and cannot disturb its counts.
    const gui::FullOutput* out = nullptr;
    {
        orrin::testing::AllocationGuard guard;
        out = &h.run_frame(build);
    }
    EXPECT_EQ(out->passes, 1u);
    EXPECT_TRUE(out->discards.empty());
    EXPECT_TRUE(screen.menu_open);
    EXPECT_TRUE(screen.modal_shown);
    // The panes alone hold 200 widgets, so a low count would mean that the frame left out much of
    // the screen.
    EXPECT_GT(out->shapes.size(), 400u);
}

}  // namespace
}  // namespace orrin::ulvar::kit

namespace orrin::ulvar::kit {
namespace {

// The window chrome and panes allocate nothing once settled, apart from the
// rest of the screen.
TEST(KitBusyScreen, SettledChromeAllocatesNothing) {
    gui::testing::Harness h({1440, 900}, 1.0 / 60.0);
    install_fonts(h.ctx());
    float side = 300.0f;
    bool guard_frame = false;
    const auto build = [&](gui::Context& ctx) {
        set_theme(Theme::dark_palette(), ctx);
        // Declared before the two Ui objects, so it is destroyed after them and covers their
        // destructors as well. set_theme above and the harness's own frame work stay outside it.
        std::optional<orrin::testing::AllocationGuard> guard;
        if (guard_frame) guard.emplace();
        gui::Ui title(ctx, gui::id_of("title"), gui::LayerId::background(), {{0, 0}, {1440, 34}});
        window_controls(title, style_metrics(ctx), false, true, window_control_labels(10));
        gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 34}, {1440, 900}});
        status_bar(root, {.line = {.readout = "CPU 4 %", .message = "Ready", .id_salt = 11}, .rounded_bottom = true});
        split_pane::show(
            root, {.salt = 1, .default_size = 300, .min_primary = 100, .min_secondary = 100}, side,
            [](gui::Ui& left) {
                // The salt tells the five bars apart, as their labels are the same.
                for (std::uint64_t i = 0; i < 5; ++i)
                    progress_bar(left, {.label = "Render", .salt = i, .fraction = 0.4f});
            },
            [](gui::Ui& right) { status_pill(right, "Live", Emphasis::Success); });
        window_frame_interaction(ctx);
        paint_root_hairline(ctx);
    };
    for (int i = 0; i < 10; ++i) h.run_frame(build);
    // The build function holds this flag by reference, so the next frame is the first to create
    // the guard.
    guard_frame = true;
    // A second pass would run the whole build function again within the frame.
    EXPECT_EQ(h.run_frame(build).passes, 1u);
}

}  // namespace
}  // namespace orrin::ulvar::kit

namespace orrin::ulvar::kit {
namespace {

// Allocations of a settled frame with the kit's File menu open on `rows` rows.
std::uint64_t open_menu_allocations(int rows) {
    // A harness of its own for each call, so the runs with 40 rows and with 1 row start from the
    // same state.
    gui::testing::Harness h({800, 600}, 1.0 / 60.0);
    install_fonts(h.ctx());
    // Made once and shared by all rows and both calls, so building the item is not part of the
    // measured frame.
    static const MenuItem row = MenuItem::from_label("Menu row");
    bool opened = false;
    const auto build = [&](gui::Context& ctx) {
        set_theme(Theme::dark_palette(), ctx);
        gui::Ui region(ctx, gui::id_of("bar"), gui::LayerId::background(), {{0, 0}, {400, 30}});
        // Only a starting value; the heading's real id replaces it while the bar is built.
        gui::Id file = gui::Id::from_raw(1);
        gui::menu::bar(region, [&](gui::Ui& bar) {
            menu_bar(bar, [&](gui::Ui& headings) {
                file = menu_bar_menu(headings, "File",
                                     [&](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                                         menu_content(m, ids, [&](gui::Ui& r) {
                                             for (int i = 0; i < rows; ++i) menu_item(r, row);
                                         });
                                     })
                           .response.id;
            });
        });
        // exchange returns the old value, so this opens the popup on the first build and not
        // again. It has to follow the bar, because the popup's id derives from the heading's id.
        if (!std::exchange(opened, true)) gui::popup::open(ctx, gui::child_id(file, "popup"));
    };
    for (int i = 0; i < 10; ++i) h.run_frame(build);
    // With the menu closed no rows would be drawn, and the counts for 40 rows and for 1 would
    // match without proving anything.
    EXPECT_TRUE(gui::any_popup_open(h.ctx()));
    const auto before = orrin::testing::thread_heap_counts();
    h.run_frame(build);
    // The result need not be 0. A cost that does not depend on the rows is the same in both calls
    // and cancels when they are compared.
    return orrin::testing::thread_heap_counts().allocations - before.allocations;
}

// A settled menu row reads the menu's record in place: more rows cost no
// allocations.
TEST(KitBusyScreen, SettledMenuRowsAllocateNothing) { EXPECT_EQ(open_menu_allocations(40), open_menu_allocations(1)); }

}  // namespace
}  // namespace orrin::ulvar::kit
