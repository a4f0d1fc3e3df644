// One row of a kit menu: an icon column (or a tick), the label and the
// keyboard shortcut at the right. It takes part in the menu's width
// alignment and keyboard navigation.
#pragma once

#include <optional>
#include <string>

#include "orrin/ulvar/gui/input/shortcut.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

inline constexpr float kMenuItemHeight = 28.0f;
inline constexpr float kMenuItemMinWidth = 200.0f;
inline constexpr float kMenuItemLabelSize = 13.0f;
inline constexpr float kMenuItemShortcutSize = 12.0f;

struct MenuItem {
    std::string label;
    std::optional<gui::KeyboardShortcut> shortcut{};
    bool enabled = true;
    bool ticked = false;       // shows the check mark in place of the icon
    bool destructive = false;  // icon and label in `danger` while enabled
    KitIcon icon = kNoIcon;

    // Enabled, not ticked, not destructive, without shortcut or icon.
    static MenuItem from_label(std::string label) { return MenuItem{.label = std::move(label)}; }
};

// The width a row wants for its label and shortcut widths: at least 200.
float menu_item_wanted_width(float label_width, float shortcut_width);

// Draws the row (a disabled one inside a disabled region) and returns its response.
gui::Response menu_item(gui::Ui& ui, const MenuItem& item);

}  // namespace orrin::ulvar::kit
