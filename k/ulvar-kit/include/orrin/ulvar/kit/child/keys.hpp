// X keysyms and modifier masks into the GUI's keys and modifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/ulvar/gui/input.hpp"

namespace orrin::ulvar::kit::child {

// X modifier mask bits.
inline constexpr std::uint16_t kShiftMask = 1 << 0;
inline constexpr std::uint16_t kControlMask = 1 << 2;
inline constexpr std::uint16_t kMod1Mask = 1 << 3;
inline constexpr std::uint16_t kMod4Mask = 1 << 6;

// The GUI key of a keysym; `character` is the keysym's Unicode character (0
// when it has none), which names the key of every keysym outside the fixed
// table (navigation, editing, function keys and their keypad forms).
std::optional<gui::Key> key_from_keysym(std::uint32_t keysym, char32_t character) noexcept;

// Shift, Control (also the command modifier) and Alt from Mod1.
gui::Modifiers modifiers_from_x(std::uint16_t mask) noexcept;

}  // namespace orrin::ulvar::kit::child
