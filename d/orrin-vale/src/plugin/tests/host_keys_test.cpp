/*
 * Checks how a raw host key report turns into an editor command, a GUI modifier set and a host
 * result code. The tables and calls go straight to the conversion functions, with no view or host
 * behind them. In the last test a lambda plays the handler, so the route from key report through
 * the handler's answer to the returned code can be followed.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/base/error.hpp"
#include "orrin/plugin/host_keys/host_keys.hpp"

namespace orrin::plugin {
namespace {

using ulvar::gui::Modifiers;

TEST(HostKeys, ControlShortcutsOnKeyDownOnly) {
    struct Case {
        char16_t character;
        std::int16_t bits;
        bool pressed;
        HostKeyCommand command;
    };
    const Case cases[] = {
        {u'z', kHostControl, true, HostKeyCommand::undo},
        {u'Z', kHostControl, true, HostKeyCommand::undo},
        {u'z', kHostControl | kHostShift, true, HostKeyCommand::redo},
        {u'Z', kHostControl | kHostShift, true, HostKeyCommand::redo},
        {u'y', kHostControl, true, HostKeyCommand::redo},
        {u'Y', kHostControl | kHostAlternate, true, HostKeyCommand::redo},
        {u'z', kHostControl, false, HostKeyCommand::key},  // the release
        {u'z', kHostCommand, true, HostKeyCommand::key},   // Command without Control
        {u'z', 0, true, HostKeyCommand::key},
        {u'x', kHostControl, true, HostKeyCommand::key},
    };
    for (const Case& c : cases) {
        const HostKeyInput input = host_key_input(c.character, 44, c.bits, c.pressed);
        // The cast prints a readable letter, since standard streams do not output char16_t as
        // text; the letters in the table are ASCII, so nothing is lost.
        EXPECT_EQ(input.command, c.command) << char(c.character) << " bits " << c.bits << " down " << c.pressed;
        EXPECT_EQ(input.character, c.character);
        EXPECT_EQ(input.key_code, 44);
        EXPECT_EQ(input.modifier_bits, c.bits);
        EXPECT_EQ(input.pressed, c.pressed);
    }
}

TEST(HostKeys, ModifierBitsBecomeTheGuiModifiers) {
    EXPECT_EQ(host_modifiers(0), Modifiers::none());
    EXPECT_EQ(host_modifiers(kHostShift), Modifiers::shift_key());
    EXPECT_EQ(host_modifiers(kHostAlternate), Modifiers::alt_key());
    EXPECT_EQ(host_modifiers(kHostControl), Modifiers::ctrl_key());  // command mirrors Control
    EXPECT_EQ(host_modifiers(kHostCommand), Modifiers::none());
    // With all four bits set, the Command bit still adds nothing: command is true because Control
    // is held, and mac_cmd stays false.
    EXPECT_EQ(host_modifiers(kHostShift | kHostAlternate | kHostCommand | kHostControl),
              (Modifiers{.alt = true, .ctrl = true, .shift = true, .mac_cmd = false, .command = true}));
}

TEST(HostKeys, TheCoordinatorsAnswerIsTheResult) {
    HostKeyInput seen;
    auto consume = [&](bool answer) {
        // The answer is captured by value because consume's parameter is gone when the handler
        // runs; seen outlives the handler, so a reference is enough.
        return [&seen, answer](const HostKeyInput& input) -> Result<bool, std::string> {
            seen = input;
            return answer;
        };
    };
    EXPECT_EQ(host_key_event(consume(true), u'z', 0, kHostControl, true), vst::kResultTrue);
    EXPECT_EQ(seen.command, HostKeyCommand::undo);
    EXPECT_EQ(host_key_event(consume(false), u'a', 0, 0, true), vst::kResultFalse);
    // A handler error carries no bool, so it must come out as the same code as a declined key.
    const auto refuse = [](const HostKeyInput&) -> Result<bool, std::string> {
        return fail(std::string("view is detached"));
    };
    EXPECT_EQ(host_key_event(refuse, u'z', 0, kHostControl, true), vst::kResultFalse);
}

}  // namespace
}  // namespace orrin::plugin
