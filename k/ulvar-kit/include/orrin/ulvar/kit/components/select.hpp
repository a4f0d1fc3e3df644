// The kit's select: the chosen option in a rounded box with a chevron; a
// click opens a popup below it listing the options, optionally with a search
// field that filters them. Arrows move the choice, Enter confirms and closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

struct SelectOption {
    std::optional<std::string_view> secondary{};  // a second line, searched too
    std::string_view label;
    KitIcon icon = kNoIcon;
    bool enabled = true;
};

struct SelectOptions {
    std::optional<float> width{};  // 180 when absent
    std::optional<float> popup_width{};
    std::uint64_t id_salt = 0;
    std::optional<std::string_view> prompt{};  // the kit text "select.prompt" when absent
    std::string* query = nullptr;              // present: the select is searchable
    std::string_view search_placeholder{};
    std::optional<std::string_view> empty_text{};   // "select.empty" when absent
    std::optional<std::string_view> clear_label{};  // "search.clear" when absent
    ControlSize size = ControlSize::Auto;
    KitIcon icon = kNoIcon;
};

inline constexpr float kSelectListMaxHeight = 340.0f;

namespace select {

// The box with its popup. An index beyond the list is shown as the last
// option and written back; an empty list leaves the index alone.
gui::Response show(gui::Ui& ui, const SelectOptions& options, std::size_t& chosen, std::span<const SelectOption> list);
// The same with an optional choice; an index outside the list shows the prompt.
gui::Response popup(gui::Ui& ui, const SelectOptions& options, std::optional<std::size_t>& chosen,
                    std::span<const SelectOption> list);

// The popup's width for a box width and the screen's width.
float popup_width(std::optional<float> wanted, float box_width, float screen_width);
// The query trimmed of white space at both ends and lower-cased.
std::string filter_text(std::string_view query);

struct ListKeys {
    bool changed = false;
    bool confirmed = false;  // Enter: the popup closes
    bool scroll = false;     // an arrow moved the choice: bring it into view
};
// The popup's keys over the enabled matches (candidates, in order).
ListKeys select_list_keys(gui::Context& ctx, std::span<const std::size_t> candidates,
                          std::optional<std::size_t>& chosen);

}  // namespace select

}  // namespace orrin::ulvar::kit
