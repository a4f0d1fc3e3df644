#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/menu/behavior_keyboard.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Key;
using gui::testing::Harness;
using testing::MenuFrames;
using testing::MenuHeading;
using testing::MenuRow;

std::vector<std::string> reasons(const gui::FullOutput& out) {
    std::vector<std::string> r;
    for (const auto& d : out.discards) r.push_back(d.reason);
    return r;
}

MenuRow probe(std::string label, float width, bool enabled = true) {
    return MenuRow{.label = std::move(label), .enabled = enabled, .width = width};
}

TEST(KitMenu, StepFocusWrapsAndSkipsDisabledEntries) {
    const std::vector<MenuItemEntry> items{{1, 0}, {2, 1}, {3, 1}, {4, 2}};
    struct Case {
        std::uint64_t current;
        std::uint8_t mode;
        bool backwards;
        std::uint64_t want;
    };
    // clang-format off
    const Case cases[] = {
        {0, menu::kModeFirst, false, 2}, {0, menu::kModeLast, false, 3},
        {3, menu::kModeStep, false, 2}, {2, menu::kModeStep, true, 3},   // wrap at both ends
        {2, menu::kModeStep, false, 3}, {0, menu::kModeStep, false, 2},  // none focused: first
        {0, menu::kModeStep, true, 3},  {99, menu::kModeStep, true, 3},  // vanished: last
        {1, menu::kModeStep, false, 2},                                   // a disabled current is no position
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(menu::step_focus(items, c.current, c.mode, c.backwards), c.want)
            << c.current << " mode " << int(c.mode) << (c.backwards ? " back" : "");
    }
    const std::vector<MenuItemEntry> none{{1, 0}, {2, 2}};
    EXPECT_EQ(menu::step_focus(none, 1, menu::kModeStep, false), 0u);
    EXPECT_EQ(menu::step_focus({}, 0, menu::kModeFirst, false), 0u);
}

TEST(KitMenu, RowsAlignToTheWidestRowAndAtLeast232) {
    // A row reporting NaN or infinity is left out of the alignment.
    MenuFrames narrow({{.label = "File",
                        .rows = {probe("a", 180), probe("nan", std::numeric_limits<float>::quiet_NaN()),
                                 probe("inf", std::numeric_limits<float>::infinity())}}});
    narrow.frame();
    narrow.click("File");
    narrow.frame();
    EXPECT_EQ(narrow.seen.at("a").rect.width(), 232.0f);
    EXPECT_EQ(menu::width(narrow.ctx(), narrow.ids.at("File").menu), 232.0f);

    MenuFrames three({{.label = "File", .rows = {probe("a", 180), probe("b", 260), probe("c", 210)}}});
    three.frame();
    three.frame({Harness::move(three.seen.at("File").rect.center())});
    const auto& out = three.click("File");
    // A new menu measures itself invisibly and shows aligned in the same frame.
    EXPECT_EQ(reasons(out), std::vector<std::string>{"align menu row widths"});
    EXPECT_EQ(out.passes, 2u);
    for (const char* row : {"a", "b", "c"}) EXPECT_EQ(three.seen.at(row).rect.width(), 260.0f) << row;
    EXPECT_EQ(three.frame().passes, 1u);  // settled: one pass a frame

    // In an open menu a wider row settles one frame later, through a repaint.
    three.headings[0].rows[1].width = 300.0f;
    const auto& grown = three.frame();
    EXPECT_TRUE(grown.discards.empty());
    EXPECT_EQ(grown.repaint_delay, 0.0);
    EXPECT_EQ(three.seen.at("a").rect.width(), 260.0f);
    EXPECT_EQ(three.seen.at("b").rect.width(), 300.0f);
    three.frame();
    EXPECT_EQ(three.seen.at("a").rect.width(), 300.0f);
    EXPECT_EQ(menu::width(three.ctx(), three.ids.at("File").menu), 300.0f);

    // Changes under half a point are ignored.
    three.headings[0].rows[1].width = 300.4f;
    three.frame();
    EXPECT_EQ(menu_navigation_get(three.ctx(), three.ids.at("File").menu)->width, 300.0f);
}

TEST(KitMenu, ArrowsHomeAndEndMoveFocusAcrossEnabledRows) {
    MenuFrames f({{.label = "File",
                   .rows = {probe("off1", 100, false), probe("b", 100), probe("c", 100), probe("off2", 100, false)}}});
    f.frame();
    f.click("File");
    f.frame();
    EXPECT_EQ(f.focused(), f.id("b"));  // a click opens on the first enabled row
    struct Step {
        Key key;
        const char* want;
    };
    // clang-format off
    const Step steps[] = {{Key::ArrowDown, "c"}, {Key::ArrowDown, "b"}, {Key::ArrowUp, "c"}, {Key::ArrowUp, "b"},
                          {Key::End, "c"}, {Key::Home, "b"}};
    // clang-format on
    for (const Step& s : steps) {
        f.key(s.key);
        EXPECT_EQ(f.focused(), f.id(s.want)) << "after key " << int(s.key);
    }
    EXPECT_TRUE(menu_navigation_get(f.ctx(), f.ids.at("File").menu)->keyboard);

    // Focus on the heading: Down gives the first row, Up the last.
    for (const auto& [key, want] : {std::pair{Key::ArrowDown, "b"}, std::pair{Key::ArrowUp, "c"}}) {
        f.focus = f.seen.at("File").id;
        f.frame();
        f.key(key);
        EXPECT_EQ(f.focused(), f.id(want));
        EXPECT_TRUE(f.open("File"));
    }
}

TEST(KitMenu, AMenuOfDisabledRowsMovesNothingAndKeepsItsPendingFocus) {
    MenuFrames f({{.label = "File", .rows = {probe("x", 100, false), probe("y", 100, false)}}});
    f.frame();
    f.click("File");
    f.frame();
    const std::uint64_t heading = f.id("File");
    for (Key k : {Key::ArrowDown, Key::ArrowUp, Key::Home, Key::End}) {
        f.key(k);
        EXPECT_NE(f.focused(), f.id("x"));
        EXPECT_NE(f.focused(), f.id("y"));
    }
    EXPECT_EQ(menu_navigation_get(f.ctx(), f.ids.at("File").menu)->pending_focus, kFocusFirst);
    // Once a row turns enabled the pending focus is served.
    f.headings[0].rows[1].enabled = true;
    f.frame();
    f.frame();
    EXPECT_EQ(f.focused(), f.id("y"));
    (void)heading;
}

TEST(KitMenu, EscapeAndLeftCloseOnlyTheSubmenuAndGiveFocusBack) {
    MenuFrames f(
        {{.label = "File",
          .rows = {probe("new", 100), MenuRow{.label = "Recent", .submenu = {probe("one", 100), probe("two", 100)}}}}});
    f.frame();
    f.click("File");
    f.frame();
    const gui::Id file_menu = gui::Id::from_raw(f.ids.at("File").menu);
    f.key(Key::ArrowDown);
    EXPECT_EQ(f.focused(), f.id("Recent"));
    // Right on a submenu button opens it on its first row.
    f.key(Key::ArrowRight);
    f.frame();
    f.frame();
    EXPECT_EQ(f.focused(), f.id("one"));
    const gui::Id sub = gui::Id::from_raw(f.ids.at("Recent").menu);
    EXPECT_EQ(gui::menu::open_item(f.ctx(), file_menu), sub);

    f.key(Key::Escape);
    f.frame();
    EXPECT_FALSE(gui::menu::open_item(f.ctx(), file_menu).has_value());
    EXPECT_TRUE(f.open("File"));
    EXPECT_EQ(f.focused(), f.id("Recent"));

    // Hovering the button does not bring back a submenu closed by key; a click does.
    f.frame({Harness::move(f.seen.at("Recent").rect.center())});
    f.frame({Harness::move(f.seen.at("Recent").rect.center() + gui::Vec2{2, 0})});
    EXPECT_EQ(f.bodies["Recent"], 0);
    f.click("Recent");
    f.frame();
    EXPECT_GT(f.bodies["Recent"], 0);

    // Left inside the submenu closes it.
    f.focus = f.seen.at("one").id;
    f.frame();
    f.key(Key::ArrowLeft);
    f.frame();
    EXPECT_FALSE(gui::menu::open_item(f.ctx(), file_menu).has_value());
    EXPECT_EQ(f.focused(), f.id("Recent"));
    EXPECT_TRUE(menu_navigation_get(f.ctx(), sub.value())->closed_by_key);

    // Escape in the bar menu closes the popup and focuses the heading.
    f.key(Key::Escape);
    f.frame();
    EXPECT_FALSE(f.open("File"));
    EXPECT_EQ(f.focused(), f.id("File"));
}

TEST(KitMenu, AFieldInsideTheMenuKeepsItsKeysAndASizingPassLeavesKeysAlone) {
    MenuFrames f(
        {{.label = "File", .rows = {MenuRow{.label = "field", .field = true}, probe("a", 100), probe("b", 100)}}});
    f.frame();
    f.click("File");
    f.frame();
    f.focus = f.seen.at("field").id;
    f.frame();
    for (Key k : {Key::ArrowDown, Key::ArrowUp, Key::Home, Key::End}) {
        f.key(k);
        EXPECT_EQ(f.focused(), f.id("field")) << int(k);
    }

    // Down on a focused heading opens a new menu; End in the same frame falls
    // in its sizing pass and stays in the input for later widgets.
    MenuFrames g({{.label = "Edit", .rows = {probe("a", 100), probe("b", 100)}}});
    g.frame();
    g.focus = g.seen.at("Edit").id;
    g.frame();
    std::size_t end_left = 0;
    g.after = [&](gui::Context& c) {
        end_left = c.input([](const gui::InputState& in) { return in.count_presses(Key::End); });
    };
    g.frame({Harness::key(Key::ArrowDown), Harness::key(Key::End)});
    EXPECT_EQ(end_left, 1u);
    EXPECT_EQ(menu_navigation_get(g.ctx(), g.ids.at("Edit").menu)->pending_focus, kFocusFirst);
    g.frame();
    EXPECT_EQ(g.focused(), g.id("a"));
}

TEST(KitMenu, EnsureContrastStepsTowardBlackOnLightBackgrounds) {
    const gui::Color32 white = gui::Color32::rgb(255, 255, 255);
    gui::Color32 want = white;
    int steps = 0;
    const auto ratio = [](gui::Color32 a, gui::Color32 b) {
        const double la = relative_luminance(a), lb = relative_luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    while (ratio(want, white) < 4.5 && steps < 32) {
        want = mix_color(want, gui::Color32::rgb(0, 0, 0), 0.15f);
        ++steps;
    }
    EXPECT_GT(steps, 1);
    EXPECT_EQ(ensure_contrast(white, white), want);
    EXPECT_GE(ratio(ensure_contrast(white, white), white), 4.5);
    // Dark backgrounds push toward white; enough contrast is left alone.
    const gui::Color32 dark = gui::Color32::rgb(20, 20, 20);
    EXPECT_GT(relative_luminance(ensure_contrast(dark, dark)), relative_luminance(dark));
    EXPECT_EQ(ensure_contrast(gui::Color32::rgb(0, 0, 0), white), gui::Color32::rgb(0, 0, 0));
    // The linear segment ends at 0.03928 (byte 10 is on it, byte 11 past it).
    EXPECT_DOUBLE_EQ(relative_luminance(gui::Color32::grey(10)), 10.0 / 255.0 / 12.92);
    EXPECT_DOUBLE_EQ(relative_luminance(gui::Color32::grey(11)), std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4));
    EXPECT_DOUBLE_EQ(relative_luminance(white), 1.0);
}

}  // namespace
}  // namespace orrin::ulvar::kit
