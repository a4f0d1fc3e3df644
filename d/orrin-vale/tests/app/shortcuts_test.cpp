/*
 * Feeds key presses through the file and history shortcut consumers in a single harness frame and
 * compares the actions they append. Both consumers write to the same list, the file one first, so
 * its order shows who took what. A shortcut that is unavailable must still take its event out of
 * the input; otherwise a refused redo could be picked up as an undo.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/shortcuts.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
using gui::Key;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

gui::Modifiers ctrl_shift() {
    gui::Modifiers m = gui::Modifiers::ctrl_key();
    m.shift = true;
    return m;
}

// The actions the two consumers queue for one frame of events.
Actions queued(std::vector<gui::Event> events, bool can_undo, bool can_redo, std::size_t* left = nullptr) {
    Harness h;
    Actions out;
    h.run_frame(std::move(events), [&](gui::Context& ctx) {
        queue_file_shortcuts(ctx, out);
        queue_history_shortcuts(ctx, out, can_undo, can_redo);
        // Counted after both consumers have run, so 0 means the key press was taken even when no
        // action came of it.
        if (left) *left = ctx.input([](const gui::InputState& in) { return in.events.size(); });
    });
    return out;
}

TEST(Shortcuts, RedoWithNothingToRedoQueuesNothingAndNeitherUndoes) {
    std::size_t left = 9;
    EXPECT_EQ(queued({Harness::key(Key::Z, ctrl_shift())}, true, false, &left), Actions{});
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(queued({Harness::key(Key::Z, ctrl_shift())}, true, true), (Actions{a::Redo{}}));
    EXPECT_EQ(queued({Harness::key(Key::Z, gui::Modifiers::ctrl_key())}, false, true, &left), Actions{});
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(queued({Harness::key(Key::Z, gui::Modifiers::ctrl_key())}, true, true), (Actions{a::Undo{}}));
}

TEST(Shortcuts, SaveAsQueuesOnlySaveAsAndEachFileShortcutItsAction) {
    EXPECT_EQ(queued({Harness::key(Key::S, ctrl_shift())}, true, true), (Actions{a::SaveSoundAs{}}));
    EXPECT_EQ(queued({Harness::key(Key::S, gui::Modifiers::ctrl_key())}, true, true), (Actions{a::SaveSound{}}));
    // Both keys arrive in one frame: the file consumer must take Ctrl+O and leave Ctrl+Z for the
    // history consumer.
    EXPECT_EQ(
        queued({Harness::key(Key::O, gui::Modifiers::ctrl_key()), Harness::key(Key::Z, gui::Modifiers::ctrl_key())},
               true, true),
        (Actions{a::OpenSound{}, a::Undo{}}));
    EXPECT_EQ(queued({Harness::key(Key::O)}, true, true), Actions{});
}

}  // namespace
}  // namespace orrin::vale::app
