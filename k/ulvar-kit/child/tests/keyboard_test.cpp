// Keys through the server's keymap with libxkbcommon: a dead key composing
// with the next, navigation keys, Ctrl+C, and a keymap change.
#include <gtest/gtest.h>

#include "child_fixture.hpp"

namespace child = orrin::ulvar::kit::child;
namespace gui = orrin::ulvar::gui;
using child::ChildWindow;
using child::testing::ChildWindowTest;
using child::testing::events_of;
using child::testing::poll_until;

namespace {

// The locale is set before the base SetUp runs, so whatever that starts already sees it.
// libxkbcommon picks its compose table by locale name, and turning a dead acute and e into one
// character needs a UTF-8 one.
class ChildKeyboardTest : public ChildWindowTest {
protected:
    void SetUp() override {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ChildWindowTest::SetUp();
    }
    void TearDown() override { ::unsetenv("LC_ALL"); }
};

constexpr std::uint32_t kDeadAcute = 0xFE51;

}  // namespace

TEST_F(ChildKeyboardTest, DeadAcuteThenEComposesAndKeysTranslate) {
    // The spare key is mapped before the window exists, so it belongs to the keymap the window
    // starts with. The second mapping, near the end of the test, covers a change while the window
    // is open.
    const std::uint8_t dead = embedder().map_spare_key(kDeadAcute);
    ASSERT_NE(dead, 0) << "no spare key code";
    const std::uint8_t e = embedder().keycode_of('e');
    const std::uint8_t left = embedder().keycode_of(0xFF51);
    const std::uint8_t control = embedder().keycode_of(0xFFE3);
    const std::uint8_t c = embedder().keycode_of('c');
    ASSERT_TRUE(e && left && control && c);

    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    child::testing::round_trip(*w);
    // X refuses the focus to a window that is not viewable, so the round trip comes before this
    // call, which another client makes.
    embedder().set_focus(w->window_id());
    embedder().tap(dead);
    embedder().tap(e);
    embedder().tap(left);
    embedder().key(control, true);
    embedder().tap(c);
    embedder().key(control, false);
    // Copy comes from the last chord, so once it is there the events of the earlier keys have been
    // collected too.
    const auto events = poll_until(*w, [](const auto& all) { return !events_of<gui::event::Copy>(all).empty(); });
    const auto texts = events_of<gui::event::Text>(events);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "é");
    std::vector<std::pair<gui::Key, bool>> keys;
    for (const auto& k : events_of<gui::event::KeyEvent>(events)) keys.emplace_back(k.key, k.pressed);
    // Neither the dead key nor Control has an entry, while e keeps its own key although its text
    // was composed.
    const std::vector<std::pair<gui::Key, bool>> expected = {{gui::Key::E, true},         {gui::Key::E, false},
                                                             {gui::Key::ArrowLeft, true}, {gui::Key::ArrowLeft, false},
                                                             {gui::Key::C, true},         {gui::Key::C, false}};
    EXPECT_EQ(keys, expected);
    // Index 4 is the press of C, after two entries for E and two for the left arrow.
    const auto ctrl_c = events_of<gui::event::KeyEvent>(events)[4];
    EXPECT_TRUE(ctrl_c.modifiers.ctrl && ctrl_c.modifiers.command);
    EXPECT_EQ(events_of<gui::event::Copy>(events).size(), 1u);

    // A changed keymap reaches the window: the spare key now types 'é' directly.
    const std::uint8_t spare = embedder().map_spare_key(0xE9);
    ASSERT_NE(spare, 0);
    embedder().tap(spare);
    const auto after = poll_until(*w, [](const auto& all) { return !events_of<gui::event::Text>(all).empty(); });
    const auto typed = events_of<gui::event::Text>(after);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].text, "é");
}

TEST_F(ChildKeyboardTest, FocusLossReleasesHeldKeys) {
    const std::uint8_t a = embedder().keycode_of('a');
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    child::testing::round_trip(*w);
    embedder().set_focus(w->window_id());
    embedder().key(a, true);
    // The press has to be seen before the focus moves, so that the window has a held key to
    // release.
    poll_until(*w, [](const auto& all) { return !events_of<gui::event::KeyEvent>(all).empty(); });
    embedder().set_focus(embedder().parent());
    const auto events = poll_until(*w, [](const auto& all) {
        for (const auto& k : events_of<gui::event::KeyEvent>(all))
            if (!k.pressed) return true;
        return false;
    });
    const auto keys = events_of<gui::event::KeyEvent>(events);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().key, gui::Key::A);
    EXPECT_FALSE(keys.back().pressed);
    // Until here the key was down on the server, so the release checked above came from the focus
    // change.
    embedder().key(a, false);
}
