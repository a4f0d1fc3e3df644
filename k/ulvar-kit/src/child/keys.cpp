/*
 * Translates X key input into gui::Key values and the X modifier mask into gui::Modifiers. A key
 * is looked up by keysym first, which covers function, cursor and editing keys, and then by the
 * character that the caller supplies with it. Nothing is stored between calls, and a key without a
 * counterpart comes back as nullopt.
 */
#include "orrin/ulvar/kit/child/keys.hpp"

namespace orrin::ulvar::kit::child {

using gui::Key;

namespace {

// Adds to the enumerator's number, so gui::Key has to declare A to Z, Num0 to Num9 and F1 to F35
// as consecutive runs in that order. Reordering them would silently yield wrong keys.
Key offset(Key first, std::uint32_t by) { return static_cast<Key>(static_cast<std::uint32_t>(first) + by); }

std::optional<Key> key_from_character(char32_t c) noexcept {
    // Both letter cases give one key: 'c' and 'C' are each offset 2 from Key::A.
    if (c >= U'a' && c <= U'z') return offset(Key::A, c - U'a');
    if (c >= U'A' && c <= U'Z') return offset(Key::A, c - U'A');
    if (c >= U'0' && c <= U'9') return offset(Key::Num0, c - U'0');
    switch (c) {
        case U' ': return Key::Space;
        case U':': return Key::Colon;
        case U',': return Key::Comma;
        case U'\\': return Key::Backslash;
        case U'/': return Key::Slash;
        case U'|': return Key::Pipe;
        case U'?': return Key::QuestionMark;
        case U'!': return Key::Exclamationmark;
        case U'[': return Key::OpenBracket;
        case U']': return Key::CloseBracket;
        case U'{': return Key::OpenCurlyBracket;
        case U'}': return Key::CloseCurlyBracket;
        case U'`': return Key::Backtick;
        case U'-': return Key::Minus;
        case U'.': return Key::Period;
        case U'+': return Key::Plus;
        case U'=': return Key::Equals;
        case U';': return Key::Semicolon;
        case U'\'': return Key::Quote;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<Key> key_from_keysym(std::uint32_t keysym, char32_t character) noexcept {
    constexpr std::uint32_t kF1 = 0xFFBE, kF35 = 0xFFE0;
    // 0xFFC9 minus kF1 is 11, which lands on F12.
    if (keysym >= kF1 && keysym <= kF35) return offset(Key::F1, keysym - kF1);
    switch (keysym) {
        case 0xFF51:
        case 0xFF96: return Key::ArrowLeft;  // Left, KP_Left
        case 0xFF52:
        case 0xFF97: return Key::ArrowUp;  // Up, KP_Up
        case 0xFF53:
        case 0xFF98: return Key::ArrowRight;  // Right, KP_Right
        case 0xFF54:
        case 0xFF99: return Key::ArrowDown;  // Down, KP_Down
        case 0xFF0D:
        case 0xFF8D: return Key::Enter;  // Return, KP_Enter
        case 0xFF1B: return Key::Escape;
        case 0xFF09:
        case 0xFE20: return Key::Tab;  // Tab, ISO_Left_Tab
        case 0xFF08: return Key::Backspace;
        case 0xFF63:
        case 0xFF9E: return Key::Insert;  // Insert, KP_Insert
        case 0xFFFF:
        case 0xFF9F: return Key::Delete;  // Delete, KP_Delete
        case 0xFF50:
        case 0xFF95: return Key::Home;  // Home, KP_Home
        case 0xFF57:
        case 0xFF9C: return Key::End;  // End, KP_End
        case 0xFF55:
        case 0xFF9A: return Key::PageUp;  // Prior, KP_Prior
        case 0xFF56:
        case 0xFF9B: return Key::PageDown;  // Next, KP_Next
        default: break;
    }
    // With no case above, the character decides; 0 matches nothing and gives nullopt.
    return key_from_character(character);
}

gui::Modifiers modifiers_from_x(std::uint16_t mask) noexcept {
    gui::Modifiers m;
    m.shift = (mask & kShiftMask) != 0;
    m.ctrl = (mask & kControlMask) != 0;
    // Shortcuts that test command therefore respond to Ctrl here.
    m.command = m.ctrl;
    m.alt = (mask & kMod1Mask) != 0;
    return m;
}

}  // namespace orrin::ulvar::kit::child
