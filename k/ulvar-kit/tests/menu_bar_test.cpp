/*
 * Drives a three-menu bar frame by frame through MenuFrames and checks which menu is open and
 * where the keyboard focus sits. A typical test draws one frame so that the widgets have
 * positions, sends a click, pointer move or key, and then reads the open state, the focus and the
 * pass counts the fixture recorded. The last test replaces the scripted input with seeded random
 * input and changing rows.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu_fixture.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Key;
using gui::testing::Harness;
using testing::MenuFrames;
using testing::MenuHeading;
using testing::MenuRow;

// The non-zero width is what makes the fixture draw a probe row instead of a real menu item.
MenuRow probe(std::string label, bool enabled = true) {
    return MenuRow{.label = std::move(label), .enabled = enabled, .width = 100.0f};
}

// e3 is disabled and last in its menu, so a search for the last usable row has to step back to e2.
std::vector<MenuHeading> three_menus() {
    return {{.label = "File", .rows = {probe("f1"), probe("f2")}},
            {.label = "Edit", .rows = {probe("e1"), probe("e2"), probe("e3", false)}},
            {.label = "View", .rows = {probe("v1")}}};
}

// Each discarded pass leaves a record with its reason, so this tells why a frame was run again and
// not just that it was.
bool has_reason(const gui::FullOutput& out, std::string_view reason) {
    return std::ranges::any_of(out.discards, [&](const gui::DiscardRecord& d) { return d.reason == reason; });
}

// File opened with a click, then the pointer resting on it.
void open_file(MenuFrames& f) {
    // The first frame is needed before the click, which looks up the heading's recorded rectangle.
    f.frame();
    f.click("File");
    f.frame();
    ASSERT_TRUE(f.open("File"));
}

TEST(KitMenuBar, HoveringAnotherHeadingMovesTheOpenMenuInTheSameFrame) {
    MenuFrames f(three_menus());
    open_file(f);
    const auto& out = f.frame({Harness::move(f.seen.at("Edit").rect.center())});
    EXPECT_TRUE(f.open("Edit"));
    EXPECT_FALSE(f.open("File"));
    // The first pass measures Edit's menu and is discarded; the second shows it. The user
    // therefore sees no frame with a missing or wrongly sized menu.
    EXPECT_EQ(out.passes, 2u);
    EXPECT_TRUE(has_reason(out, kMeasureHoveredMenuReason));
    EXPECT_EQ(f.bodies["Edit"], 2);  // measured, then shown
    // A switch by hovering puts the focus on the heading, not on the first row as the arrow keys
    // do below.
    EXPECT_EQ(f.focused(), f.id("Edit"));
    // The hovered menu's rows are drawn in this frame's shown pass.
    EXPECT_TRUE(f.seen.at("e1").rect.width() > 0.0f);

    // A press or a key in the same frame keeps the open menu where it is.
    f.frame({Harness::move(f.seen.at("View").rect.center()), Harness::key(Key::F5)});
    EXPECT_TRUE(f.open("Edit"));
    EXPECT_FALSE(f.open("View"));
}

TEST(KitMenuBar, OnTheLastAllowedPassTheMoveWaitsForTheEndOfTheBar) {
    MenuFrames f(three_menus());
    open_file(f);
    // With one pass allowed there is no second pass to show a newly measured menu. The switch
    // still takes effect in this frame, but Edit's body first runs in the next one.
    f.ctx().set_max_passes(1);
    const auto& out = f.frame({Harness::move(f.seen.at("Edit").rect.center())});
    EXPECT_EQ(out.passes, 1u);
    EXPECT_TRUE(f.open("Edit"));
    EXPECT_FALSE(f.open("File"));
    EXPECT_EQ(f.bodies["Edit"], 0);  // shown from the next frame
    f.frame();
    EXPECT_GT(f.bodies["Edit"], 0);
}

TEST(KitMenuBar, HoveringHeadingsWithNoMenuOpenOpensNothing) {
    MenuFrames f(three_menus());
    f.frame();
    for (const char* h : {"File", "Edit", "View", "Edit"}) f.frame({Harness::move(f.seen.at(h).rect.center())});
    EXPECT_FALSE(gui::any_popup_open(f.ctx()));
    // body_runs adds up over the whole test, so zero also rules out a menu that opened briefly in
    // an earlier frame.
    EXPECT_EQ(f.body_runs, 0);
}

TEST(KitMenuBar, LeftAndRightWalkTheHeadingsAndCarryAnOpenMenu) {
    MenuFrames f(three_menus());
    f.frame();
    f.click("View");
    f.frame();
    // Focus is placed on the heading by hand, so that the arrow starts from the bar and not from a
    // row.
    f.focus = f.seen.at("View").id;
    f.frame();
    f.key(Key::ArrowRight);
    // View is the last heading, so Right wraps to File. The focus moves at once; the two frames
    // that follow let the menu open and hand the focus to its first row.
    EXPECT_EQ(f.focused(), f.id("File"));
    f.frame();
    f.frame();
    EXPECT_TRUE(f.open("File"));
    EXPECT_FALSE(f.open("View"));
    EXPECT_EQ(f.focused(), f.id("f1"));

    // From a row, Left goes to the previous heading's menu (wrapping).
    f.key(Key::ArrowLeft);
    f.frame();
    f.frame();
    EXPECT_TRUE(f.open("View"));
    EXPECT_EQ(f.focused(), f.id("v1"));

    // Without an open menu only the focus moves.
    f.key(Key::Escape);
    f.frame();
    ASSERT_FALSE(gui::any_popup_open(f.ctx()));
    // Escape closes the menu and gives the focus back to its heading, which is where the next
    // arrow starts.
    ASSERT_EQ(f.focused(), f.id("View"));
    f.key(Key::ArrowRight);
    f.frame();
    EXPECT_EQ(f.focused(), f.id("File"));
    EXPECT_FALSE(gui::any_popup_open(f.ctx()));
}

TEST(KitMenuBar, UpOpensOnTheLastEnabledRowAndDownOnTheFirst) {
    for (const auto& [key, want] : {std::pair{Key::ArrowUp, "e2"}, std::pair{Key::ArrowDown, "e1"}}) {
        MenuFrames f(three_menus());
        f.frame();
        // Focusing the heading instead of clicking it keeps the menu closed, so the arrow key is
        // what opens it.
        f.focus = f.seen.at("Edit").id;
        f.frame();
        f.key(key);
        f.frame();
        EXPECT_TRUE(f.open("Edit"));
        EXPECT_EQ(f.focused(), f.id(want));
    }
}

TEST(KitMenuBar, AHeadingDisabledAfterAHoverSwitchIsUndoneInTheSameFrame) {
    MenuFrames f(three_menus());
    open_file(f);
    f.key(Key::ArrowDown);
    const std::uint64_t before = f.focused();
    ASSERT_EQ(before, f.id("f2"));
    // The pointer reaches Edit in a frame with a key, so nothing moves yet.
    const gui::Pos2 edit = f.seen.at("Edit").rect.center();
    f.frame({Harness::move(edit), Harness::key(Key::F5)});
    ASSERT_TRUE(f.open("File"));
    // Edit was still enabled when last drawn, so the bar starts the switch and finds out during
    // the pass that its target is disabled.
    f.headings[1].enabled = false;
    // One pixel of movement is enough for a new hover, this time without a key that would hold the
    // switch back.
    const auto& out = f.frame({Harness::move(edit + gui::Vec2{1, 0})});
    EXPECT_TRUE(has_reason(out, kHoverTargetDisabledReason));
    EXPECT_TRUE(f.open("File"));
    EXPECT_FALSE(f.open("Edit"));
    // The undo restores the focused row f2 as well, not just the open menu.
    EXPECT_EQ(f.focused(), before);
}

TEST(KitMenuBar, AFocusedHeadingIsRingedOnlyWhileClosedAndNotHovered) {
    MenuFrames f(three_menus());
    f.frame({Harness::move({700, 500})});
    f.focus = f.seen.at("Edit").id;
    f.frame();
    // Reads Edit's rectangle after the frame passed as the argument has run, so shapes and
    // rectangle belong to the same frame.
    const auto ring_of = [&](const gui::FullOutput& out) {
        const gui::Rect r = f.seen.at("Edit").rect;
        for (const auto& s : out.shapes) {
            const auto* rect = std::get_if<gui::RectShape>(&s.shape.kind);
            // The ring is a 1-wide stroke inset by 0.75: a heading starting at x 10 has its ring
            // at 10.75. Colour and inset together tell it from other rectangles.
            if (rect && rect->stroke.width == 1.0f && rect->stroke.color == f.theme.accent_strong &&
                rect->rect.min.x == r.min.x + 0.75f && rect->rect.max.y == r.max.y - 0.75f) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(ring_of(f.frame()));
    EXPECT_FALSE(ring_of(f.frame({Harness::move(f.seen.at("Edit").rect.center())})));
    f.frame({Harness::move({700, 500})});
    f.key(Key::ArrowDown);
    EXPECT_FALSE(ring_of(f.frame()));  // open
}

}  // namespace
}  // namespace orrin::ulvar::kit

namespace orrin::ulvar::kit {
namespace {

TEST(KitMenuBar, RandomRowsKeysAndPointerKeepFocusOnLiveWidgets) {
    // A fixed seed gives the same sequence in each run, so a failing frame number can be
    // reproduced.
    std::mt19937 rng(113);
    MenuFrames f(three_menus());
    f.headings[0].rows.push_back(MenuRow{.label = "Recent", .submenu = {probe("r1"), probe("r2")}});
    f.frame();
    const Key keys[] = {Key::ArrowDown, Key::ArrowUp, Key::ArrowLeft, Key::ArrowRight,
                        Key::Home,      Key::End,     Key::Escape,    Key::Enter};
    int open_frames = 0;
    for (int i = 0; i < 400; ++i) {
        // Rows appear, vanish and change their enabled state between frames.
        for (MenuHeading& h : f.headings) {
            for (MenuRow& r : h.rows) {
                if (rng() % 5 == 0) r.enabled = !r.enabled;
            }
            // A menu keeps at least one row. The random rows are named after the heading and the
            // frame number, which keeps the labels used as map keys distinct.
            if (rng() % 7 == 0 && h.rows.size() > 1) {
                h.rows.pop_back();
            } else if (rng() % 7 == 0) {
                h.rows.push_back(probe(h.label + std::to_string(i)));
            }
        }
        std::vector<gui::Event> events;
        // A quarter of the frames move the pointer, a quarter click and half press a key.
        const int kind = static_cast<int>(rng() % 4);
        // Mostly over the bar and where its menus open.
        const gui::Pos2 at{static_cast<float>(rng() % 300), static_cast<float>(rng() % 2 ? rng() % 20 : rng() % 200)};
        if (kind == 0) events.push_back(Harness::move(at));
        if (kind == 1) events = {Harness::move(at), Harness::press(at), Harness::release(at)};
        if (kind >= 2) events.push_back(Harness::key(keys[rng() % std::size(keys)]));
        // Without this, rows removed earlier would still be in the map and a focus left on one of
        // them would pass as live.
        f.seen.clear();
        f.frame(std::move(events));
        if (gui::any_popup_open(f.ctx())) ++open_frames;
        const std::uint64_t focus = f.focused();
        // Zero stands for no focus, which is allowed.
        if (focus == 0) continue;
        const bool live = std::ranges::any_of(f.seen, [&](const auto& s) { return s.second.id.value() == focus; });
        ASSERT_TRUE(live) << "frame " << i << " focus on a widget not drawn";
    }
    // Guards against an empty success: if menus hardly opened in the 400 frames, the focus check
    // would prove little.
    EXPECT_GT(open_frames, 100);
}

}  // namespace
}  // namespace orrin::ulvar::kit
