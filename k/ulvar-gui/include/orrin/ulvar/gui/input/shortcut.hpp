// Keyboard shortcuts and their text for menus and tooltips.
#pragma once

#include <string>
#include <string_view>

#include "orrin/ulvar/gui/input.hpp"

namespace orrin::ulvar::gui {

struct KeyboardShortcut {
    Modifiers modifiers;
    Key key = Key::Escape;
    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// The key's name: "A", "F5", "Down", "Escape", "Backspace". The core draws no
// key glyphs, so a key's symbol is its name.
std::string_view key_name(Key key);

// The held modifiers in the order Ctrl, Alt, Shift, each followed by "+",
// then the key's name: "Ctrl+Shift+S", "Alt+Down", "Escape".
std::string format_shortcut(const KeyboardShortcut& shortcut);

}  // namespace orrin::ulvar::gui
