/*
 * Checks how single menu rows look, respond and size themselves. Rows drawn alone go through a
 * widget harness whose build callback stores each row's response; the tests then read its
 * rectangle, the painted shapes and the accessibility nodes. A row's position is known only after
 * a first frame, so pointer events are sent in later frames. The registration test uses a whole
 * menu instead, where rows share one navigation record that holds their ids, enabled flags and
 * common width.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "menu_fixture.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::shapes_of;
using testing::WidgetFrames;

// Gives null when the frame has no node for the id, so callers that dereference at once rely on
// the row having been drawn. The pointer is into the output passed in and lasts no longer than it.
const gui::AccessNode* node_of(const gui::FullOutput& out, gui::Id id) {
    for (const auto& n : out.platform.accessibility) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

bool has_text_in(const gui::FullOutput& out, gui::Color32 color) {
    return std::ranges::any_of(shapes_of<gui::TextShape>(out),
                               [&](const gui::TextShape& t) { return t.color == color; });
}

TEST(KitMenuItem, MetricsTickAndDestructiveLooks) {
    EXPECT_EQ(static_cast<int>(KitIcon::Check), 131);
    // 254 is 64 more than 150 + 40. The same 64 on top of 100 + 20 would give only 184, so the
    // first result shows the floor of 200.
    EXPECT_EQ(menu_item_wanted_width(100, 20), 200.0f);
    EXPECT_EQ(menu_item_wanted_width(150, 40), 254.0f);

    WidgetFrames f;
    gui::Response r;
    MenuItem item = MenuItem::from_label("Delete sound");
    item.destructive = true;
    item.icon = KitIcon::Trash;
    const auto& out = f.frame([&](gui::Ui& ui) { r = menu_item(ui, item); });
    EXPECT_EQ(r.rect.height(), 28.0f);
    EXPECT_GE(r.rect.width(), 200.0f);
    EXPECT_TRUE(has_text_in(out, f.theme.danger));
    EXPECT_FALSE(node_of(out, r.id)->selected);

    // Disabled: muted at half strength, never danger, never clicked.
    item.enabled = false;
    // Taken from the previous frame, because every build overwrites the response.
    const gui::Pos2 at = r.rect.center();
    f.frame({Harness::move(at)}, [&](gui::Ui& ui) { r = menu_item(ui, item); });
    const auto& off =
        f.frame({Harness::press(at), Harness::release(at)}, [&](gui::Ui& ui) { r = menu_item(ui, item); });
    EXPECT_FALSE(r.clicked());
    EXPECT_FALSE(r.enabled);
    EXPECT_FALSE(has_text_in(off, f.theme.danger));
    const gui::Color32 m = f.theme.muted;
    // Halves all four bytes, alpha included, and rounds halves up: 101 gives 50.5 and so 51.
    const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.5f)); };
    EXPECT_TRUE(has_text_in(off, gui::Color32{half(m.r), half(m.g), half(m.b), half(m.a)}));

    // A ticked row draws the check mark in place of its icon and reports selected.
    WidgetFrames a, b;
    MenuItem ticked = MenuItem::from_label("Grid");
    ticked.icon = KitIcon::Home;
    ticked.ticked = true;
    MenuItem check = MenuItem::from_label("Grid");
    check.icon = KitIcon::Check;
    gui::Response ra, rb;
    // Each look is drawn in its own new harness, so no state left by one can alter the other's
    // shapes.
    const gui::FullOutput out_a = a.frame([&](gui::Ui& ui) { ra = menu_item(ui, ticked); });
    EXPECT_TRUE(node_of(out_a, ra.id)->selected);
    const gui::FullOutput out_b = b.frame([&](gui::Ui& ui) { rb = menu_item(ui, check); });
    EXPECT_EQ(out_a.shapes, out_b.shapes);
}

TEST(KitMenuItem, RowsRegisterWithTheMenuAndTakeTheWidestWidth) {
    testing::MenuFrames f(
        {{.label = "File",
          .rows = {testing::MenuRow{.label = "Open"}, testing::MenuRow{.label = "Close", .enabled = false},
                   testing::MenuRow{.label = "A rather long entry in this menu"}}}});
    f.frame();
    f.click("File");
    f.frame();
    const auto nav = menu_navigation_get(f.ctx(), f.ids.at("File").menu);
    ASSERT_TRUE(nav.has_value());
    ASSERT_EQ(nav->items.size(), 3u);
    // The second number is the enabled flag. Disabled rows are registered too, in drawing order,
    // so the list mirrors the menu and navigation has to skip them itself.
    EXPECT_EQ(nav->items[0], (MenuItemEntry{f.id("Open"), 1}));
    EXPECT_EQ(nav->items[1], (MenuItemEntry{f.id("Close"), 0}));
    const float w = f.seen.at("Open").rect.width();
    EXPECT_GE(w, kMenuMinWidth);
    EXPECT_EQ(f.seen.at("Close").rect.width(), w);
    EXPECT_EQ(f.seen.at("A rather long entry in this menu").rect.width(), w);
    EXPECT_EQ(nav->width, w);
}

TEST(KitMenuRow, DisabledRowsShowTheirReasonAndEnabledRowsThePointingHand) {
    WidgetFrames f;
    gui::Response on, off;
    const auto build = [&](gui::Ui& ui) {
        on = menu_row(ui, KitIcon::Home, f.theme.accent, "Home", true, "Go home");
        off = menu_row(ui, KitIcon::Trash, f.theme.danger, "Delete", false, "Nothing selected");
    };
    f.frame(build);
    EXPECT_EQ(on.rect.height(), kMenuRowHeight);
    EXPECT_EQ(f.frame({Harness::move(on.rect.center())}, build).platform.cursor, gui::CursorIcon::PointingHand);
    // Counts text on the tooltip layer only, so the row's own label never adds to it.
    const auto tooltip_texts = [&](const gui::FullOutput& out) {
        return std::ranges::count_if(out.shapes, [](const gui::ClippedShape& s) {
            return s.layer.order == gui::Order::Tooltip && std::holds_alternative<gui::TextShape>(s.shape.kind);
        });
    };
    f.frame({Harness::move(off.rect.center())}, build);
    // The pointer stays over the row without further move events, so these empty frames only let
    // time pass.
    for (int i = 0; i < 6; ++i) f.frame(build);  // past the tooltip delay
    const auto& shown = f.frame(build);
    EXPECT_NE(shown.platform.cursor, gui::CursorIcon::PointingHand);
    EXPECT_GT(tooltip_texts(shown), 0);
    // Without a hover text a disabled row shows nothing.
    WidgetFrames g;
    g.frame([&](gui::Ui& ui) { off = menu_row(ui, KitIcon::Trash, g.theme.danger, "Delete", false); });
    g.frame({Harness::move(off.rect.center())},
            [&](gui::Ui& ui) { off = menu_row(ui, KitIcon::Trash, g.theme.danger, "Delete", false); });
    // Waits as many frames as the case above, so the zero comes from the missing hover text and
    // not from too short a wait.
    for (int i = 0; i < 6; ++i)
        g.frame([&](gui::Ui& ui) { menu_row(ui, KitIcon::Trash, g.theme.danger, "Delete", false); });
    EXPECT_EQ(
        tooltip_texts(g.frame([&](gui::Ui& ui) { menu_row(ui, KitIcon::Trash, g.theme.danger, "Delete", false); })), 0);
}

}  // namespace
}  // namespace orrin::ulvar::kit
