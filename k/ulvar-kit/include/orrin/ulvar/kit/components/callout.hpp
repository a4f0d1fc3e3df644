// An inline notice box: a tinted card with a status icon, a message, an
// optional detail line and optional action and dismiss buttons, laid out in
// one row when there is room and stacked otherwise. It keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

struct CalloutOptions {
    std::optional<std::string_view> action_label{};
    std::optional<std::string_view> hover_text{};
    std::string_view message{};
    std::string_view detail{};  // empty: none
    std::string_view dismiss_label{};
    std::uint64_t id_salt = 0;
    KitIcon icon = static_cast<KitIcon>(kKitIconCount);  // none: the status's icon
    std::uint8_t status = 0;                             // 0 neutral, 1 accent, 2 success, 3 warning, 4 danger
    bool dismissible = false;
};

struct CalloutResponse {
    gui::Response response;
    bool action_clicked = false;
    bool dismissed = false;
};

struct CalloutLayout {
    float width = 1.0f;
    float gap = 10.0f;
    float icon_width = 20.0f;
    float dismiss_width = 0.0f;
    float action_width = 0.0f;
    bool inline_actions = true;
    bool wide = true;
};

CalloutLayout callout_layout(const gui::Ui& ui, const CalloutOptions& options, gui::Color32 status_color,
                             float available);
// The width of the wide layout's text column.
float callout_text_width(const CalloutLayout& layout);
// The least width of an action button on its own row: the action's width
// within the available width, 0 (its own width) when that is not finite.
float callout_action_row_width(const CalloutLayout& layout, float available);
// The icon shown: the given one, or for none the status's.
KitIcon callout_icon(KitIcon icon, std::uint8_t status);

namespace callout {
CalloutResponse show(gui::Ui& ui, const CalloutOptions& options);
}  // namespace callout

}  // namespace orrin::ulvar::kit
