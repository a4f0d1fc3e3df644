// One row of a settings list: an optional icon, a wrapped label and an
// optional description under it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

struct SettingsRowStyle {
    gui::Color32 label;
    gui::Color32 description;  // the icon's colour too
};

namespace settings_row {

struct Layout {
    std::shared_ptr<const gui::Galley> label;
    std::shared_ptr<const gui::Galley> description;  // absent without one
    float icon_column = 0.0f;                        // 26 with an icon
    float text_width = 0.0f;                         // never below 40
    float height = 0.0f;                             // at least 24 with an icon
};

Layout layout(gui::Fonts& fonts, const SettingsRowStyle& style, KitIcon icon, std::string_view label,
              std::optional<std::string_view> description, float width);

gui::Response show(gui::Ui& ui, const SettingsRowStyle& style, KitIcon icon, std::string_view label,
                   std::optional<std::string_view> description, float width);

}  // namespace settings_row
}  // namespace orrin::ulvar::kit
