/*
 * Gives keys their display names and builds the text of a shortcut from them.
 */
#include "orrin/ulvar/gui/input/shortcut.hpp"

#include <array>
#include <cstddef>

namespace orrin::ulvar::gui {

namespace {

// clang-format off
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home", "End",
    "PageUp", "PageDown",
    "Copy", "Cut", "Paste",
    ":", ",", "\\", "/", "|", "?", "!", "[", "]", "{", "}", "`", "-", ".", "+", "=", ";", "'",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
    "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33",
    "F34", "F35",
};
// clang-format on

}  // namespace

// Indexes kNames by the enum value, so the table must follow the order of Key exactly. A name left
// out at the end would compile and yield an empty string.
std::string_view key_name(Key key) { return kNames[static_cast<std::size_t>(key)]; }

// The three command-like flags share one prefix, so ctrl and command together still give a single
// "Ctrl+". With shift and the key S the result is "Ctrl+Shift+S".
std::string format_shortcut(const KeyboardShortcut& shortcut) {
    std::string out;
    const Modifiers m = shortcut.modifiers;
    if (m.ctrl || m.command || m.mac_cmd) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    out += key_name(shortcut.key);
    return out;
}

}  // namespace orrin::ulvar::gui
