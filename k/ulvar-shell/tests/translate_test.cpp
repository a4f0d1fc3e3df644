/*
 * Feeds hand-made SDL events through SDL's real queue into a Translator and compares the GUI
 * events that come out, in order, with an expected list. The small builders fill in only the
 * fields of an SDL event that a test needs. FakeClipboard stands in for the system clipboard, so
 * paste can be tested with any content. The translator lives as long as the test, so what it
 * remembers about a composition carries over from one run() to the next.
 */
#include "orrin/ulvar/shell/translate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui = orrin::ulvar::gui;
using orrin::ulvar::shell::Clipboard;
using orrin::ulvar::shell::Translator;

namespace {

// No value stands for a clipboard without text, which is not the same as an empty text.
struct FakeClipboard final : Clipboard {
    std::optional<std::string> content;
    std::optional<std::string> text() override { return content; }
    void set_text(std::string_view text) override { content = std::string(text); }
};

// SDL's event queue without a video driver.
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // Pushes the events through SDL's queue and translates what comes out.
    gui::RawInput run(std::vector<SDL_Event> events) {
        // Drops whatever is already queued, such as events SDL posts by itself, so that only the
        // test's own events are translated.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error, so the check is for 1 and not for non-zero.
        for (auto& e : events) EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        gui::RawInput raw;
        SDL_Event e;
        while (SDL_PollEvent(&e) == 1) translator.translate(e, raw);
        return raw;
    }

    // Declared before the translator that is built on it, and so destroyed after it. Tests change
    // content later and the translator sees the change.
    FakeClipboard clipboard;
    Translator translator{clipboard};
};

SDL_Event key(SDL_Keycode code, bool down = true, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_input(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds the text in a fixed array; a longer text would be cut to fit, with its
    // terminator kept.
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

SDL_Event editing(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    return e;
}

SDL_Event editing_ext(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    // Unlike the plain editing event, this one carries a pointer. By SDL's contract the receiver
    // releases it with SDL_free, so it has to come from SDL's own allocator and not be a literal.
    e.editExt.text = SDL_strdup(text);
    return e;
}

SDL_Event button(Uint8 b, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// The parameters are in another order than the event's fields: repeat comes last here because few
// tests set it, but third in KeyEvent.
gui::Event key_event(gui::Key k, bool pressed = true, gui::Modifiers m = {}, bool repeat = false) {
    return gui::event::KeyEvent{k, pressed, repeat, m};
}

}  // namespace

TEST_F(TranslateTest, FixedKeysKeepTheirNumbers) {
    // clang-format off
    const std::vector<std::pair<SDL_Keycode, int>> table = {
        {SDLK_DOWN, 0}, {SDLK_LEFT, 1}, {SDLK_RIGHT, 2}, {SDLK_UP, 3}, {SDLK_ESCAPE, 4}, {SDLK_TAB, 5},
        {SDLK_BACKSPACE, 6}, {SDLK_RETURN, 7}, {SDLK_SPACE, 8}, {SDLK_INSERT, 9}, {SDLK_DELETE, 10},
        {SDLK_HOME, 11}, {SDLK_END, 12}, {SDLK_PAGEUP, 13}, {SDLK_PAGEDOWN, 14},
    };
    // clang-format on
    for (const auto& [code, number] : table) {
        const auto raw = run({key(code), key(code, false)});
        // The number is cast straight to gui::Key, so moving an enumerator fails the test even if
        // the mapping by name is still right.
        EXPECT_EQ(raw.events, (std::vector<gui::Event>{key_event(static_cast<gui::Key>(number)),
                                                       key_event(static_cast<gui::Key>(number), false)}))
            << "SDL key " << code;
    }
    EXPECT_EQ(orrin::ulvar::shell::key_from_sdl(SDLK_q), gui::Key::Q);
    EXPECT_EQ(orrin::ulvar::shell::key_from_sdl(SDLK_7), gui::Key::Num7);
    EXPECT_EQ(orrin::ulvar::shell::key_from_sdl(SDLK_F24), gui::Key::F24);
    // A key without a counterpart gives no value instead of some default key.
    EXPECT_EQ(orrin::ulvar::shell::key_from_sdl(SDLK_CAPSLOCK), std::nullopt);
}

TEST_F(TranslateTest, RepeatsModifiersAndClipboardCommands) {
    clipboard.content = "pasted";
    const gui::Modifiers ctrl = gui::Modifiers::ctrl_key();
    // Covers both Ctrl keys, a held key that repeats, and the release of V, which must not paste a
    // second time.
    const auto raw = run({key(SDLK_a, true, KMOD_NONE, true), key(SDLK_c, true, KMOD_LCTRL),
                          key(SDLK_x, true, KMOD_RCTRL), key(SDLK_v, true, KMOD_LCTRL), key(SDLK_v, false, KMOD_LCTRL),
                          key(SDLK_b, true, KMOD_LSHIFT | KMOD_LALT)});
    EXPECT_TRUE(ctrl.command) << "Ctrl is mirrored as the command key";
    // The key press itself is always reported first and the clipboard command follows it, so a
    // widget can still see Ctrl+C as a key. Shift and Alt on B set the first and third modifier
    // flags.
    EXPECT_EQ(raw.events, (std::vector<gui::Event>{
                              key_event(gui::Key::A, true, {}, true),
                              key_event(gui::Key::C, true, ctrl),
                              gui::event::Copy{},
                              key_event(gui::Key::X, true, ctrl),
                              gui::event::Cut{},
                              key_event(gui::Key::V, true, ctrl),
                              gui::event::Paste{"pasted"},
                              key_event(gui::Key::V, false, ctrl),
                              key_event(gui::Key::B, true, {true, false, true, false, false}),
                          }));
}

TEST_F(TranslateTest, PasteOfInvalidUtf8OrEmptyClipboardBringsNothing) {
    // The bytes 0xff 0xfe are not UTF-8. In both cases the press of V is still reported and only
    // the Paste event is left out.
    for (const std::optional<std::string>& content :
         {std::optional<std::string>("\xff\xfe"), std::optional<std::string>()}) {
        clipboard.content = content;
        const auto raw = run({key(SDLK_v, true, KMOD_LCTRL)});
        EXPECT_EQ(raw.events, (std::vector<gui::Event>{key_event(gui::Key::V, true, gui::Modifiers::ctrl_key())}));
    }
}

TEST_F(TranslateTest, InputMethodCompositionEndsWithAnEmptyPreedit) {
    using gui::ImeKind;
    // The first "a" comes with no composition open and is plain text. "n" opens one and the
    // extended event continues it with "ni", so "你" becomes a Commit followed by an empty Preedit.
    // That closes the composition, which is why "b" is plain text again. "x" opens another, and
    // the empty editing text cancels it without a Commit.
    const auto raw = run({text_input("a"), editing("n"), editing_ext("ni"), text_input("你"), text_input("b"),
                          editing("x"), editing("")});
    EXPECT_EQ(raw.events, (std::vector<gui::Event>{
                              gui::event::Text{"a"},
                              gui::event::Ime{ImeKind::Preedit, "n"},
                              gui::event::Ime{ImeKind::Preedit, "ni"},
                              gui::event::Ime{ImeKind::Commit, "你"},
                              gui::event::Ime{ImeKind::Preedit, ""},
                              gui::event::Text{"b"},
                              gui::event::Ime{ImeKind::Preedit, "x"},
                              gui::event::Ime{ImeKind::Preedit, ""},
                          }));
    // The cancelled composition must also be forgotten inside the translator, or the next text
    // would be taken for a commit.
    EXPECT_FALSE(translator.composing());
}

TEST_F(TranslateTest, PointerWheelButtonsAndFocus) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseX = 0.0f;
    // Only the precise field is filled and the whole-number one stays 0, so the expected 1.5 can
    // come from nowhere else.
    wheel.wheel.preciseY = 1.5f;
    SDL_Event flipped = wheel;
    // SDL sets this when the system has reversed the scroll direction; the translator is expected
    // to turn the sign back, from 1.5 to −1.5.
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    std::vector<SDL_Event> events = {motion, wheel, flipped};
    // SDL numbers the buttons left 1, middle 2, right 3 and the two extra ones 4 and 5, so the
    // expected list below has Middle before Secondary.
    for (Uint8 b = 1; b <= 5; ++b) {
        events.push_back(button(b, true, 5, 6));
        events.push_back(button(b, false, 5, 6));
    }
    events.push_back(window(SDL_WINDOWEVENT_FOCUS_LOST));
    events.push_back(window(SDL_WINDOWEVENT_LEAVE));
    const auto raw = run(events);

    // Positions arrive unscaled: pixel (12, 34) of the event is point (12, 34) of the GUI.
    std::vector<gui::Event> expected = {
        gui::event::PointerMoved{{12, 34}},
        gui::event::Wheel{{-0.0f, 1.5f}, gui::MouseWheelUnit::Line, {}},
        gui::event::Wheel{{0.0f, -1.5f}, gui::MouseWheelUnit::Line, {}},
    };
    // clang-format off
    for (const auto b : {gui::PointerButton::Primary, gui::PointerButton::Middle, gui::PointerButton::Secondary,
                         gui::PointerButton::Extra1, gui::PointerButton::Extra2}) {
        // clang-format on
        expected.push_back(gui::event::PointerButtonEvent{{5, 6}, b, true, {}});
        expected.push_back(gui::event::PointerButtonEvent{{5, 6}, b, false, {}});
    }
    // Losing the focus and the pointer leaving the window are separate events, reported in the
    // order they came.
    expected.push_back(gui::event::WindowFocused{false});
    expected.push_back(gui::event::PointerGone{});
    EXPECT_EQ(raw.events, expected);
    // The focus is also kept as a state in the input, besides the event, and both must agree.
    EXPECT_FALSE(raw.focused);
}
