// The kit's one-line search input: a magnifier lead, the text, a round clear
// button while there is text and a key-cap hint while it is empty. Escape
// clears, then gives up focus; input-method composition keeps its keys. Also
// the list filter and the width rule the kit's fields share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

struct SearchFieldOptions {
    std::optional<float> width{};  // 280 when absent
    std::uint64_t id_salt = 0;
    std::string& text;
    std::string_view placeholder{};
    std::string_view clear_label{};
    std::optional<std::string_view> accessible_label{};  // the placeholder when absent
    std::optional<std::string_view> key_hint{};
    ControlSize size = ControlSize::Auto;
};

struct SearchFieldResponse {
    gui::Response response;  // the inner input's; changed also when cleared
    bool cleared = false;
};

SearchFieldResponse search_field(gui::Ui& ui, const SearchFieldOptions& options);

// The outer width of a control in the UI's available width: `desired`, never
// wider than what is available and never narrower than `minimum` unless the
// available width is; 240 when neither is bounded.
float fit_control_width(const gui::Ui& ui, float desired, float minimum);
// The same rule for a given available width.
float fit_control_width(float available, float desired, float minimum);

// Pushes the text onto the input's undo history, empties it and puts the caret
// at 0, so the input's undo brings it back.
void clear_search_text(gui::Context& ctx, gui::Id input, std::string& text);

// Draws the key-cap badge ending at `right_x`, centred on `cy`; its width.
float paint_key_hint(gui::Painter& painter, const Theme& theme, std::string_view hint, float right_x, float cy);

struct SearchEntry {
    std::string_view label;
    std::optional<std::string_view> secondary{};
};
// Whether the entry's label or secondary text, lower-cased, holds the query.
// The query is used as given: callers lower-case it once per filter.
bool matches_search(std::string_view query, const SearchEntry& entry);

// The field frame's shapes: halo, body, the dark theme's bottom line, border.
struct FieldFrame {
    gui::Rect rect;
    std::uint8_t radius = 5;
    gui::Color32 fill;
    gui::Color32 border;
    float border_width = 1.0f;
    std::optional<std::uint8_t> halo_alpha{};  // none: no halo
    bool bottom_line = false;
};
// The frame's shapes, in `storage` (emptied first) when given one to reuse.
gui::ShapeList field_frame_shapes(const FieldFrame& frame, gui::ShapeList storage = {});
// The field's fill: surface when disabled, else a dark or light well.
gui::Color32 field_fill(const Theme& theme, bool enabled);

}  // namespace orrin::ulvar::kit
