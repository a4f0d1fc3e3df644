/*
 * Pins down the small records that carry menu state from frame to frame: their defaults, the ids
 * they are stored under, and what their accessors do when nothing is stored. The records live in
 * the context's temporary storage under ids derived from the menu or bar id. One context is shared
 * by the whole test, so later checks depend on the writes before them.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/menu/behavior_state.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;

TEST(KitMenuRecords, DefaultsIdsAndBarReadsWrites) {
    const MenuNavigation nav;
    EXPECT_TRUE(nav.items.empty());
    EXPECT_EQ(nav.pass, 0u);
    EXPECT_EQ(nav.widest, 0.0f);
    EXPECT_EQ(nav.width, 0.0f);
    EXPECT_FALSE(nav.keyboard);
    EXPECT_FALSE(nav.closed_by_key);
    EXPECT_EQ(nav.pending_focus, 2);
    const MenuBarNavigation bar_nav;
    EXPECT_EQ(bar_nav.switch_stage, 2);
    EXPECT_FALSE(bar_nav.pointer.has_value());

    Harness h;
    gui::Context& ctx = h.ctx();
    const std::uint64_t menu = gui::id_of("file").value();
    EXPECT_EQ(menu::navigation_id(menu), gui::child_id(gui::Id::from_raw(menu), "ulvar-menu-navigation"));
    EXPECT_EQ(menu::root_heading_id(menu), gui::child_id(menu::navigation_id(menu), "root-heading"));
    EXPECT_EQ(menu::bar_complete_id(menu),
              gui::child_id(gui::child_id(gui::Id::from_raw(menu), "ulvar-menu-bar-navigation"), "complete"));

    // A navigation record beside an application float under the same id.
    ctx_insert_temp<float>(ctx, menu::navigation_id(menu), 3.5f);
    // Storage is told apart by type as well as id: the float under this id is not taken for a
    // record, and it survives the record's insertion below.
    EXPECT_FALSE(menu_navigation_get(ctx, menu).has_value());
    ctx_insert_temp(ctx, menu::navigation_id(menu), MenuNavigation{.items = {{7, 1}, {8, 0}}, .width = 260.0f});
    EXPECT_EQ(menu_navigation_get(ctx, menu)->items.size(), 2u);
    EXPECT_EQ(ctx_get_temp<float>(ctx, menu::navigation_id(menu)), 3.5f);
    EXPECT_EQ(menu_root_heading_get(ctx, menu), 0u);
    menu_root_heading_put(ctx, menu, 42);
    EXPECT_EQ(menu_root_heading_get(ctx, menu), 42u);

    const std::uint64_t bar = gui::id_of("bar").value();
    EXPECT_FALSE(menu_bar_navigation_get(ctx, bar, false, 5));
    EXPECT_FALSE(menu_bar_navigation_read(ctx, bar).has_value());  // nothing written
    // Clearing returns the hover target and stage held before. With no record it returns the
    // defaults, 0 and 2, and leaves a record behind, as the next read shows.
    EXPECT_EQ(menu_bar_navigation_clear(ctx, bar), (HoverSwitch{0, 2}));
    EXPECT_TRUE(menu_bar_navigation_read(ctx, bar).has_value());
    menu_bar_navigation_put(ctx, bar, MenuBarNavigation{.hover_target = 9, .switch_stage = 1, .pending_open = 5});
    EXPECT_EQ(menu_bar_navigation_clear(ctx, bar), (HoverSwitch{9, 1}));
    // A refused request must leave the pending open in place. It also outlived the clear above, so
    // the matching request for 5 can still take it.
    EXPECT_FALSE(menu_bar_navigation_get(ctx, bar, true, 5));  // inside a menu: not taken
    EXPECT_FALSE(menu_bar_navigation_get(ctx, bar, false, 6));
    EXPECT_TRUE(menu_bar_navigation_get(ctx, bar, false, 5));
    EXPECT_FALSE(menu_bar_navigation_get(ctx, bar, false, 5));  // taken once
    gui::Response r;
    r.id = gui::Id::from_raw(11);
    r.enabled = false;
    menu_bar_navigation_update(ctx, bar, r);
    menu_bar_navigation_update(ctx, bar, r);  // no deduplication
    EXPECT_EQ(menu_bar_navigation_read(ctx, bar)->headings, (std::vector<MenuItemEntry>{{11, 0}, {11, 0}}));
    // The completed list is a separate record, so headings gathered by the updates do not appear
    // in it.
    EXPECT_FALSE(menu_bar_complete_get(ctx, bar).has_value());
    ctx_insert_temp(ctx, menu::bar_complete_id(bar), MenuBarComplete{{{1, 1}}});
    EXPECT_EQ(menu_bar_complete_get(ctx, bar), (std::vector<MenuItemEntry>{{1, 1}}));
}

}  // namespace
}  // namespace orrin::ulvar::kit
