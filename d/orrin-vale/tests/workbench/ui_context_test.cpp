/*
 * Checks the helpers that read and write per-context state and turn a frame's input into
 * decisions: interface language, persisted sizes, scope progress, drag cancelling, shortcuts and
 * the keyboard nudge. Each case feeds events to a harness and calls the helpers inside that frame,
 * where the events can be read. Shortcuts and nudges remove what they take from the frame, so the
 * tests call them again to see what is left. Stored values are looked up by id and type together,
 * and a mismatch reads as absent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {
namespace {

namespace kit = ulvar::kit;
using gui::Key;
using gui::Modifiers;
using gui::testing::Harness;

constexpr Modifiers ctrl() { return Modifiers::ctrl_key(); }
// Takes the modifiers by value and returns the changed copy, so calls can be nested, as in
// with_shift(ctrl()).
constexpr Modifiers with_shift(Modifiers m) {
    m.shift = true;
    return m;
}
constexpr Modifiers with_alt(Modifiers m) {
    m.alt = true;
    return m;
}

// Runs one frame of `events` and hands `body` the context inside it.
template <class F>
void in_frame(Harness& h, std::vector<gui::Event> events, F&& body) {
    h.run_frame(std::move(events), [&](gui::Context& ctx) { body(ctx); });
}

TEST(UiContext, WithoutAStoredLanguageTextsAreEnglishAndAnEntryOfAnotherTypeIsAbsent) {
    Harness h;
    EXPECT_EQ(interface_language(h.ctx()), kit::kNoLanguage);
    EXPECT_EQ(kit::kit_text(interface_language(h.ctx()), "window.close"), "Close");
    // A float is planted under the language's own id. Reading it as a language must find nothing
    // and fall back to no language instead of misreading the number.
    h.ctx().memory().insert_temp<float>(kit::fixed_id(kInterfaceLanguageKey), 1.0f);
    EXPECT_EQ(interface_language(h.ctx()), kit::kNoLanguage);
    set_interface_language(h.ctx(), kit::Language::ChineseSimplified);
    EXPECT_EQ(interface_language(h.ctx()), 1);
}

TEST(UiContext, OnlyTheSizesArePersistedAndAnotherTypeUnderTheirIdReadsAbsent) {
    const gui::Id width = kit::fixed_id(kObservationWidthKey);
    std::string saved;
    {
        Harness h;
        // Three entries are written, but the saved text brings back one: the width survives, while
        // the live flag and the capture flag last only as long as their context.
        memory_f32_set(h.ctx(), width, 312.5f);
        set_audio_live_flag(h.ctx(), true);
        memory_flag_set(h.ctx(), gui::child_id(gui::id_of("piano"), kPrimaryCaptureKey), true);
        auto text = h.ctx().memory().save_text();
        ASSERT_TRUE(text);
        saved = *text;
    }
    Harness next;
    ASSERT_TRUE(next.ctx().memory().load_text(saved));
    EXPECT_EQ(next.ctx().memory().size(), 1u);
    // The two reads with a wrong type come first, and the right read after them still returns
    // 312.5, so a mismatch neither converts nor removes the entry.
    EXPECT_FALSE(next.ctx().memory().get_persisted<std::string>(width));
    EXPECT_FALSE(next.ctx().memory().get_temp<double>(width));
    EXPECT_EQ(memory_f32_get(next.ctx(), width), 312.5f);
    EXPECT_FALSE(audio_live_flag(next.ctx()));
    // A size that was not stored reads as absent, not as zero, which leaves the choice of a
    // default to the caller.
    EXPECT_FALSE(memory_f32_get(next.ctx(), kit::fixed_id(kMonitorHeightKey)));
}

TEST(UiContext, TheScopeProgressKeepsItsFirstSeenTimeWhileTheKeyHolds) {
    Harness h;
    const gui::Id scope = gui::id_of("output-scope");
    const ProgressKey a{{1, 2, 3}, 4};
    // Differs from the other key in its last number alone, which must be enough to restart the
    // time.
    const ProgressKey b{{1, 2, 3}, 5};
    const struct {
        std::optional<ProgressKey> key;
        int since_frame;  // the frame whose time is kept
    } steps[] = {{std::nullopt, 0}, {std::nullopt, 0}, {a, 2}, {a, 2}, {b, 4}, {std::nullopt, 5}};
    std::vector<double> times;
    for (const auto& step : steps) {
        in_frame(h, {}, [&](gui::Context& ctx) {
            // The time is added before the update so that a step may refer to its own frame. The
            // new key in frame 2 keeps times[2] and frame 3 returns it again, the other key
            // restarts at times[4], and losing the key restarts at times[5].
            times.push_back(ctx.input_time());
            EXPECT_EQ(scope_progress_update(ctx, scope, step.key), times[static_cast<std::size_t>(step.since_frame)]);
        });
    }
    EXPECT_EQ(scope_progress_get(h.ctx(), scope), (ScopeProgress{std::nullopt, times[5]}));
}

TEST(UiContext, DragsAreCancelledByFocusLossEscapeOrASecondaryPress) {
    const gui::Pos2 p{10.0f, 10.0f};
    const struct {
        const char* what;
        std::vector<gui::Event> events;
        bool cancelled;
    } cases[] = {
        {"nothing", {}, false},
        {"focus lost", {gui::event::WindowFocused{false}}, true},
        {"escape", {Harness::key(Key::Escape)}, true},
        {"escape with shift", {Harness::key(Key::Escape, Modifiers::shift_key())}, true},
        {"secondary press", {Harness::press(p, gui::PointerButton::Secondary)}, true},
        {"primary press", {Harness::press(p)}, false},
        {"primary release", {Harness::press(p), Harness::release(p)}, false},
    };
    // Escape cancels with shift held too, and a press cancels only with the secondary button. In
    // every row the two functions give opposite answers, and a released primary button does not
    // count as a cancel.
    for (const auto& c : cases) {
        Harness h;
        in_frame(h, c.events, [&](gui::Context& ctx) {
            EXPECT_EQ(drag_cancelled(ctx), c.cancelled) << c.what;
            EXPECT_EQ(drag_may_continue(ctx), !c.cancelled) << c.what;
        });
    }
}

TEST(UiContext, TheKeyboardRecordReadsTheFrame) {
    Harness h;
    const gui::Pos2 p{40.0f, 30.0f};
    in_frame(h, {Harness::move({1.0f, 1.0f}), Harness::press(p), gui::event::PointerGone{}, Harness::key(Key::Enter)},
             [&](gui::Context& ctx) {
                 EXPECT_FALSE(escape_pressed_this_frame(ctx));
                 EXPECT_EQ(keyboard_record(ctx), (KeyboardRecord{true, true, true, true, false}));
             });
    // The same harness runs a second frame without a press or Enter. The second and fourth fields
    // drop to false, so they do not carry over from the frame before, and the fifth turns true
    // with Escape.
    in_frame(h, {Harness::move(p), Harness::key(Key::Escape)}, [&](gui::Context& ctx) {
        EXPECT_TRUE(escape_pressed_this_frame(ctx));
        EXPECT_EQ(keyboard_record(ctx), (KeyboardRecord{true, false, true, false, true}));
    });
}

TEST(UiContext, FileAndHistoryShortcutsTestShiftFirstAndConsumeWhatTheyTake) {
    // Ctrl+alt+S still counts as ctrl+S, so extra modifiers do not rule out the plain shortcut.
    // That is why the shift form has to be tested first: otherwise ctrl+shift+S and ctrl+shift+Z
    // would be taken as ctrl+S and ctrl+Z.
    const struct {
        const char* what;
        std::vector<gui::Event> events;
        FileShortcuts file;
        HistoryShortcut history;
    } cases[] = {
        {"ctrl+shift+s", {Harness::key(Key::S, with_shift(ctrl()))}, {true, false, false}, HistoryShortcut::None},
        {"ctrl+s", {Harness::key(Key::S, ctrl())}, {false, true, false}, HistoryShortcut::None},
        {"ctrl+alt+s", {Harness::key(Key::S, with_alt(ctrl()))}, {false, true, false}, HistoryShortcut::None},
        {"s", {Harness::key(Key::S)}, {}, HistoryShortcut::None},
        {"ctrl+o and ctrl+s",
         {Harness::key(Key::O, ctrl()), Harness::key(Key::S, ctrl())},
         {false, true, true},
         HistoryShortcut::None},
        {"ctrl+shift+z", {Harness::key(Key::Z, with_shift(ctrl()))}, {}, HistoryShortcut::Redo},
        {"ctrl+z", {Harness::key(Key::Z, ctrl())}, {}, HistoryShortcut::Undo},
        {"ctrl+z twice", {Harness::key(Key::Z, ctrl()), Harness::key(Key::Z, ctrl())}, {}, HistoryShortcut::Undo},
        {"shift+z", {Harness::key(Key::Z, Modifiers::shift_key())}, {}, HistoryShortcut::None},
    };
    for (const auto& c : cases) {
        Harness h;
        in_frame(h, c.events, [&](gui::Context& ctx) {
            EXPECT_EQ(consume_file_shortcuts(ctx), c.file) << c.what;
            EXPECT_EQ(consume_history_shortcut(ctx), c.history) << c.what;
            // What was taken is gone for every later consumer.
            EXPECT_EQ(consume_file_shortcuts(ctx), FileShortcuts{}) << c.what;
            // This also settles the row with ctrl+Z twice: one call reports a single Undo and
            // takes both presses, so nothing is left for a second step.
            EXPECT_EQ(consume_history_shortcut(ctx), HistoryShortcut::None) << c.what;
        });
    }
    Harness h;
    in_frame(h, {Harness::key(Key::Comma, ctrl())}, [&](gui::Context& ctx) {
        EXPECT_TRUE(consume_settings_shortcut(ctx));
        EXPECT_FALSE(consume_settings_shortcut(ctx));
    });
}

TEST(UiContext, TheKeyboardNudgeStepsAndLeavesModifiedKeysToOthers) {
    // Shift makes the arrow steps finer, 0.002 instead of 0.01, but leaves the page step at 0.05.
    // Alt, ctrl and either command flag make the nudge give up the key, as does a key it does not
    // know.
    const struct {
        Key key;
        Modifiers modifiers;
        std::optional<double> step;
    } cases[] = {
        {Key::ArrowUp, {}, 0.01},
        {Key::ArrowRight, {}, 0.01},
        {Key::ArrowDown, {}, -0.01},
        {Key::ArrowLeft, {}, -0.01},
        {Key::ArrowUp, Modifiers::shift_key(), 0.002},
        {Key::ArrowLeft, Modifiers::shift_key(), -0.002},
        {Key::PageUp, {}, 0.05},
        {Key::PageDown, Modifiers::shift_key(), -0.05},
        {Key::Home, {}, -10.0},
        {Key::End, {}, 10.0},
        {Key::Home, Modifiers::alt_key(), std::nullopt},
        {Key::Home, ctrl(), std::nullopt},
        {Key::Home, Modifiers::command_key(), std::nullopt},
        {Key::Home, Modifiers{.mac_cmd = true}, std::nullopt},
        {Key::Enter, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Harness h;
        in_frame(h, {Harness::key(c.key, c.modifiers)}, [&](gui::Context& ctx) {
            EXPECT_EQ(keyboard_nudge(ctx), c.step) << static_cast<int>(c.key);
            // A key the nudge left is still in the frame for other elements.
            EXPECT_EQ(ctx.input([](const gui::InputState& in) { return in.events.size(); }), c.step ? 0u : 1u);
        });
    }
    // The first key of the list wins; the others stay.
    Harness h;
    // End arrives first, yet the first call answers ArrowDown with -0.01, so the order of the
    // nudge's own list decides and not the order of the events. Each call takes one key: End
    // follows with 10, then nothing is left.
    in_frame(h, {Harness::key(Key::End), Harness::key(Key::ArrowDown)}, [&](gui::Context& ctx) {
        EXPECT_EQ(keyboard_nudge(ctx), -0.01);
        EXPECT_EQ(keyboard_nudge(ctx), 10.0);
        EXPECT_EQ(keyboard_nudge(ctx), std::nullopt);
    });
}

TEST(UiContext, AWindowOfTheHarnessIsNotMaximized) {
    Harness h;
    in_frame(h, {}, [&](gui::Context& ctx) { EXPECT_FALSE(window_maximized(ctx)); });
}

}  // namespace
}  // namespace orrin::vale::workbench
