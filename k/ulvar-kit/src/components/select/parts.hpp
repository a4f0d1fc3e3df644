// The select's box painter and popup, shared by its two sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/select.hpp"

namespace orrin::ulvar::kit::select_detail {

struct SelectBox {
    gui::Id base;
    gui::Rect rect;
    float font_size = 12.0f;
    std::uint8_t radius = 5;
    bool open = false;
    bool hovered = false;
    bool focused = false;
    bool has_choice = false;
    KitIcon icon = kNoIcon;
    // A view, not a copy: the characters must outlive the paint call.
    std::string_view text;
};
void paint_select_box(gui::Ui& ui, const SelectBox& box, const Theme& theme);

struct PopupFrame {
    // Held by reference, so the options must outlive the frame, while the theme below is a copy.
    const SelectOptions& options;
    gui::Id base;
    gui::Id popup_id;
    gui::Rect box;
    float width = 220.0f;
    // Makes show_popup ask for focus in the search field, if there is one.
    bool opened_now = false;
    Theme theme;
};
// Shows the open popup; true when the choice changed.
bool show_popup(gui::Ui& ui, const PopupFrame& frame, std::optional<std::size_t>& chosen,
                std::span<const SelectOption> list);

// The two flags are separate because clicking the row that is already chosen closes the popup
// without a change.
struct OptionRow {
    gui::Response response;
    bool changed = false;
    bool close = false;
};
// With scroll set, the row brings itself into view if it is the choice.
OptionRow select_option_row(gui::Ui& ui, std::size_t index, const SelectOption& option,
                            std::optional<std::size_t>& chosen, const Theme& theme, bool scroll);

}  // namespace orrin::ulvar::kit::select_detail
