// The add-module menu's accent colour and icon number per module kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/ulvar/gui/geometry.hpp"

namespace orrin::vale::workbench {

inline constexpr float kAddModuleMenuWidth = 264.0f;
inline constexpr float kAddModuleMenuScrollHeight = 360.0f;
// The kind byte of entries that are not one module kind.
inline constexpr std::uint8_t kCompositeEntryKind = 38;

struct MenuColour {
    ulvar::gui::Color32 colour;
    std::uint16_t icon = 0;
    friend bool operator==(const MenuColour&, const MenuColour&) = default;
};

// By kind byte; for composite entries (38) by the entry's English name.
MenuColour module_kind_menu_colour(std::uint8_t kind, std::string_view name) noexcept;

}  // namespace orrin::vale::workbench
