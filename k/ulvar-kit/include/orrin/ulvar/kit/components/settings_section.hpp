// The heading that opens a settings section: an upper-case overline, a title
// row with optional icon and trailing controls, a description and a divider.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

struct SettingsSection {
    std::optional<std::string_view> overline{};
    std::optional<std::string_view> description{};
    std::string_view title{};
    KitIcon icon = static_cast<KitIcon>(kKitIconCount);  // none
    bool divider = false;
    bool prominent = false;
};

// Lays the heading out top to bottom in a child region and returns its response.
gui::Response settings_section(gui::Ui& ui, const SettingsSection& section,
                               std::optional<FunctionRef<void(gui::Ui&)>> trailing = std::nullopt);

}  // namespace orrin::ulvar::kit
