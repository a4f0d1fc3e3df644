/*
 * Turns SDL events into the GUI core's input and moves clipboard text between SDL and the program.
 * Translator::translate switches on the event type, maps keys, modifiers and buttons through the
 * helper functions above it, and appends the results to the caller's RawInput. One SDL event can
 * append more than one entry, and their order matters to the reader of the list. The composing_
 * flag lives on between calls, so events have to be passed in the order SDL delivered them.
 */
#include "orrin/ulvar/shell/translate.hpp"

#include <string>

#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::shell {

using gui::Key;

// Maps runs of keys by offset and the rest one by one; a key with no counterpart gives nullopt.
// The offsets hold only while Key lists A to Z, Num0 to Num9, F1 to F12 and F13 to F24 without
// gaps and in that order.
std::optional<Key> key_from_sdl(SDL_Keycode code) {
    // SDL keycodes for letters are lower-case ASCII whether or not Shift is held. SDLK_c is 99 and
    // SDLK_a is 97, so the offset is 2 and the result is Key::A + 2, which is Key::C.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
    // SDL places keypad 0 after keypad 9, so this run starts at 1 and SDLK_KP_0 has its own case
    // in the switch. SDLK_KP_3 gives Num1 + 2, which is Num3.
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (code - SDLK_KP_1));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    // SDL's code for F13 does not follow the one for F12, as other keys lie between them, so one
    // range over F1 to F24 would give wrong keys.
    if (code >= SDLK_F13 && code <= SDLK_F24) return static_cast<Key>(static_cast<int>(Key::F13) + (code - SDLK_F13));
    switch (code) {
        // clang-format off
        case SDLK_DOWN: return Key::ArrowDown;      case SDLK_LEFT: return Key::ArrowLeft;
        case SDLK_RIGHT: return Key::ArrowRight;    case SDLK_UP: return Key::ArrowUp;
        case SDLK_ESCAPE: return Key::Escape;       case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace; case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_SPACE: return Key::Space;         case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;       case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;             case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;   case SDLK_COPY: return Key::Copy;
        case SDLK_CUT: return Key::Cut;             case SDLK_PASTE: return Key::Paste;
        case SDLK_COLON: return Key::Colon;         case SDLK_COMMA: return Key::Comma;
        case SDLK_BACKSLASH: return Key::Backslash; case SDLK_SLASH: case SDLK_KP_DIVIDE: return Key::Slash;
        case SDLK_QUESTION: return Key::QuestionMark; case SDLK_EXCLAIM: return Key::Exclamationmark;
        case SDLK_LEFTBRACKET: return Key::OpenBracket; case SDLK_RIGHTBRACKET: return Key::CloseBracket;
        case SDLK_BACKQUOTE: return Key::Backtick;  case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
        case SDLK_PERIOD: case SDLK_KP_PERIOD: return Key::Period;
        case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
        case SDLK_EQUALS: case SDLK_KP_EQUALS: return Key::Equals;
        case SDLK_SEMICOLON: return Key::Semicolon; case SDLK_QUOTE: return Key::Quote;
        case SDLK_KP_0: return Key::Num0;
        // clang-format on
        default: return std::nullopt;
    }
}

gui::Modifiers modifiers_from_sdl(Uint16 mod) {
    gui::Modifiers m;
    // Each KMOD mask covers the left and the right key, so either one sets the flag.
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.command = m.ctrl;  // the platform's command key is Ctrl here
    return m;
}

std::optional<gui::PointerButton> button_from_sdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return gui::PointerButton::Primary;
        case SDL_BUTTON_RIGHT: return gui::PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE: return gui::PointerButton::Middle;
        case SDL_BUTTON_X1: return gui::PointerButton::Extra1;
        case SDL_BUTTON_X2: return gui::PointerButton::Extra2;
        default: return std::nullopt;
    }
}

namespace {

gui::Pos2 pos(Sint32 x, Sint32 y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

// Returns true when raw was changed and false when the event was left alone; no path that returns
// false has written anything. The event is taken by non-const reference because one case frees a
// string it owns.
bool Translator::translate(SDL_Event& e, gui::RawInput& raw) {
    auto& events = raw.events;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const auto key = key_from_sdl(e.key.keysym.sym);
            if (!key) return false;
            const bool pressed = e.type == SDL_KEYDOWN;
            // Key events carry the modifiers of the moment they were made. Button and wheel events
            // have no such field, so those cases ask SDL_GetModState instead.
            const gui::Modifiers mods = modifiers_from_sdl(e.key.keysym.mod);
            events.push_back(gui::event::KeyEvent{*key, pressed, e.key.repeat != 0, mods});
            // The clipboard event follows the key event of the same press, so both are in the
            // list. Auto-repeat also counts as pressed: holding Ctrl+V pastes again with each
            // repeat. Ctrl+Alt+C stays a plain key event.
            if (pressed && mods.command && !mods.alt) {
                if (*key == Key::C) {
                    events.push_back(gui::event::Copy{});
                } else if (*key == Key::X) {
                    events.push_back(gui::event::Cut{});
                } else if (*key == Key::V) {
                    // Text from other programs that is not UTF-8 pastes nothing.
                    if (auto text = clipboard_->text(); text && valid_utf8(*text))
                        events.push_back(gui::event::Paste{std::move(*text)});
                }
            }
            return true;
        }
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT: {
            std::string text;
            if (e.type == SDL_TEXTEDITING) {
                text = e.edit.text;
            } else if (e.editExt.text != nullptr) {
                // The extended event owns a heap string that the receiver has to free. It is
                // copied first, and the pointer is then cleared so that a second look at the same
                // event neither reads nor frees it again.
                text = e.editExt.text;
                SDL_free(e.editExt.text);
                e.editExt.text = nullptr;
            }
            // An empty text means that the composition has ended or was cancelled, so the next
            // SDL_TEXTINPUT is ordinary typing.
            composing_ = !text.empty();
            events.push_back(gui::event::Ime{gui::ImeKind::Preedit, std::move(text)});
            return true;
        }
        case SDL_TEXTINPUT:
            // Text that ends a composition goes out as Commit, followed by an empty Preedit to
            // clear the unfinished text. If an empty edit event came first, composing_ is already
            // false and the same text goes out as Text.
            if (composing_) {
                composing_ = false;
                events.push_back(gui::event::Ime{gui::ImeKind::Commit, e.text.text});
                events.push_back(gui::event::Ime{gui::ImeKind::Preedit, std::string()});
            } else {
                events.push_back(gui::event::Text{e.text.text});
            }
            return true;
        case SDL_MOUSEMOTION: events.push_back(gui::event::PointerMoved{pos(e.motion.x, e.motion.y)}); return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto button = button_from_sdl(e.button.button);
            if (!button) return false;
            events.push_back(
                gui::event::PointerButtonEvent{pos(e.button.x, e.button.y), *button, e.type == SDL_MOUSEBUTTONDOWN,
                                               modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
            return true;
        }
        case SDL_MOUSEWHEEL: {
            float x = e.wheel.preciseX, y = e.wheel.preciseY;
            // A flipped wheel reports both axes reversed, so they are turned back before the sign
            // change of x below. A flipped (1, 2) becomes (-1, -2) here and is sent as (1, -2).
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            // Positive y scrolls up; the core takes positive x as a scroll to the left.
            events.push_back(gui::event::Wheel{
                {-x, y}, gui::MouseWheelUnit::Line, modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST: {
                    const bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // The state is kept in raw as well as sent as an event, so it can be read
                    // without walking the list.
                    raw.focused = focused;
                    events.push_back(gui::event::WindowFocused{focused});
                    return true;
                }
                case SDL_WINDOWEVENT_LEAVE: events.push_back(gui::event::PointerGone{}); return true;
                case SDL_WINDOWEVENT_MAXIMIZED: raw.maximized = true; return true;
                case SDL_WINDOWEVENT_RESTORED: raw.maximized = false; return true;
                default: return false;
            }
        default: return false;
    }
}

// Gives nullopt for no text, a failed read, an empty string or invalid UTF-8, so a returned string
// is non-empty and valid.
std::optional<std::string> SdlClipboard::text() {
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) return std::nullopt;
    // SDL hands over an allocated buffer, so the text is copied before SDL_free releases it.
    std::string text(raw);
    SDL_free(raw);
    if (text.empty() || !valid_utf8(text)) return std::nullopt;
    return text;
}

// A string_view need not end in a zero byte, which SDL's C interface requires, hence the temporary
// string. Text with a zero byte inside is cut there.
void SdlClipboard::set_text(std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }

}  // namespace orrin::ulvar::shell
