// Host keys as GUI events: shortcut detection, lower-casing, clipboard
// commands, the virtual key table and UTF-16 pairing.
#include <array>
#include <utility>

#include "orrin/base/utf8.hpp"
#include "orrin/plugin/view/plug_view.hpp"

namespace orrin::plugin::view {
namespace {

constexpr std::int16_t kKeyInsert = 21;
constexpr std::int16_t kKeyDelete = 22;

// Codes 4 and 19 both mean Enter. An unlisted code gives nullopt, which lets map_key fall back to
// the letter.
std::optional<gui::Key> virtual_key(std::int16_t code) {
    using K = gui::Key;
    switch (code) {
        case 1: return K::Backspace;
        case 2: return K::Tab;
        case 4: return K::Enter;
        case 6: return K::Escape;
        case 9: return K::End;
        case 10: return K::Home;
        case 11: return K::ArrowLeft;
        case 12: return K::ArrowUp;
        case 13: return K::ArrowRight;
        case 14: return K::ArrowDown;
        case 15: return K::PageUp;
        case 16: return K::PageDown;
        case 19: return K::Enter;
        case kKeyInsert: return K::Insert;
        case kKeyDelete: return K::Delete;
        default: return std::nullopt;
    }
}

// Other letters produce no KeyEvent and reach a widget as text alone.
std::optional<gui::Key> letter_key(std::optional<char32_t> lower) {
    if (!lower) return std::nullopt;
    switch (*lower) {
        case U'a': return gui::Key::A;
        case U'c': return gui::Key::C;
        case U'v': return gui::Key::V;
        case U'x': return gui::Key::X;
        case U'y': return gui::Key::Y;
        case U'z': return gui::Key::Z;
        default: return std::nullopt;
    }
}

void push_utf8(char32_t cp, std::vector<gui::Event>& out) {
    std::string s;
    append_utf8(s, cp);
    out.emplace_back(gui::event::Text{std::move(s)});
}

// Refuses the control ranges 0 to 31 and 127 to 159, so an Enter that also arrives as character 13
// adds no text to its key event.
bool printable(char32_t cp) { return cp >= 32 && (cp < 127 || cp >= 160); }

// Takes one UTF-16 unit per call and keeps a high half in s until its partner arrives. 0xD83D
// stores the half and emits nothing; 0xDE00 then gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
void text_step(char16_t unit, std::int16_t modifiers, Surrogates& s, std::vector<gui::Event>& out) {
    // A chord with Alt or Ctrl types nothing, and it also drops a waiting half without a
    // replacement character.
    if ((modifiers & (kAlternateKey | kControlKey)) != 0) {
        s.pending = false;
        s.high = 0;
        return;
    }
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (s.pending) {
        const std::uint16_t high = s.high;
        s.pending = false;
        s.high = 0;
        if (low) {
            push_utf8(0x10000 + ((static_cast<char32_t>(high) - 0xD800) * 0x400) + (unit - 0xDC00), out);
            return;
        }
        // The half had no partner, so it becomes U+FFFD and the current unit is still handled
        // below: 0xD83D followed by 'a' gives U+FFFD and then 'a'.
        push_utf8(0xFFFD, out);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        s.pending = true;
        s.high = unit;
        return;
    }
    const char32_t cp = low ? char32_t{0xFFFD} : char32_t{unit};
    if (printable(cp)) push_utf8(cp, out);
}

}  // namespace

// Besides plain letters it accepts the ASCII control characters that Ctrl with a letter produces,
// such as 3 for Ctrl+C. Surrogate halves are no characters of their own and give nullopt.
std::optional<char32_t> lower_key(char16_t key) {
    switch (key) {
        case 1: return U'a';
        case 3: return U'c';
        case 22: return U'v';
        case 24: return U'x';
        case 25: return U'y';
        case 26: return U'z';
        default: break;
    }
    if (key >= 0xD800 && key <= 0xDFFF) return std::nullopt;
    if (key >= u'A' && key <= u'Z') return static_cast<char32_t>(key - u'A' + u'a');
    return static_cast<char32_t>(key);
}

Shortcut detect_shortcut(char16_t key, std::int16_t modifiers, bool pressed) {
    if (!pressed || (modifiers & kControlKey) == 0) return Shortcut::None;
    const auto lower = lower_key(key);
    if (lower == U'y') return Shortcut::Redo;
    if (lower == U'z') return (modifiers & kShiftKey) != 0 ? Shortcut::Redo : Shortcut::Undo;
    return Shortcut::None;
}

// The command flag mirrors Ctrl, so tests on m.command below are tests for Ctrl.
gui::Modifiers gui_modifiers(std::int16_t modifiers) {
    gui::Modifiers m;
    m.alt = (modifiers & kAlternateKey) != 0;
    m.ctrl = (modifiers & kControlKey) != 0;
    m.shift = (modifiers & kShiftKey) != 0;
    m.mac_cmd = false;
    m.command = m.ctrl;
    return m;
}

// Paste is kept apart from map_key because its text arrives later: on_key notes the target widget
// instead of queueing an event.
bool is_paste_request(char16_t key, std::int16_t key_code, std::int16_t modifiers, bool pressed) {
    const gui::Modifiers m = gui_modifiers(modifiers);
    if (!pressed || m.alt) return false;
    return (lower_key(key) == U'v' && m.command) || (key_code == kKeyInsert && m.shift);
}

// A clipboard command replaces the KeyEvent of its press, while the release still sends one. Text
// comes after the key event, so one call can add several events.
void map_key(char16_t key, std::int16_t key_code, std::int16_t modifiers, bool pressed, Surrogates& surrogates,
             std::vector<gui::Event>& out) {
    const gui::Modifiers m = gui_modifiers(modifiers);
    const auto lower = lower_key(key);
    bool clipboard = false;
    if (pressed && !m.alt) {
        if (m.ctrl && (key_code == kKeyInsert || lower == U'c')) {
            out.emplace_back(gui::event::Copy{});
            clipboard = true;
        } else if (m.ctrl && lower == U'x') {
            out.emplace_back(gui::event::Cut{});
            clipboard = true;
        } else if (key_code == kKeyDelete && m.shift) {
            out.emplace_back(gui::event::Cut{});
            clipboard = true;
        }
    }
    if (!clipboard) {
        std::optional<gui::Key> k = virtual_key(key_code);
        // The virtual key has precedence; the letter is tried only when the code is not in the
        // table.
        if (!k) k = letter_key(lower);
        if (k) out.emplace_back(gui::event::KeyEvent{*k, pressed, false, m});
    }
    if (pressed) text_step(key, modifiers, surrogates, out);
}

}  // namespace orrin::plugin::view
