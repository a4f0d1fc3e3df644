// The one line of status in the window's bottom bar: a marker and the message
// at the left, a compact monospace readout at the right.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

struct StatusLine {
    std::optional<std::string_view> detail{};   // a second line of the hover text
    std::optional<std::string_view> readout{};  // absent: the parts joined
    std::string_view message{};
    std::span<const std::string_view> readout_parts{};
    std::uint64_t id_salt = 0;  // of the readout's region
    std::uint8_t kind = 0;      // neutral, accent, success, warning, danger
};

// The readout: `readout`, else the non-empty parts joined with " · ".
void status_readout_text(const StatusLine& line, std::string& out);

// Where the line's pieces go in a row `width` wide, given the laid-out widths
// of the readout and the message.
struct StatusLineGeometry {
    float readout = 0.0f;  // width the readout shows in, at most half the row
    float gap = 0.0f;
    float message_start = 0.0f;  // from the row's left edge
    float message_end = 0.0f;
    float available = 0.0f;   // message width it may take
    float chip = 0.0f;        // chip width; drawn only above 20
    bool hover_text = false;  // the message alone does not fit
};
StatusLineGeometry status_line_geometry(float width, float readout_width, float message_width, std::uint8_t kind);

// The kind's colour and the message's colour in the theme.
gui::Color32 status_kind_color(const Theme& theme, std::uint8_t kind);
gui::Color32 status_message_color(const Theme& theme, std::uint8_t kind);

// Allocates the row (min(available height, 29) high), draws the line and
// attaches the hover text; the response senses hover only.
gui::Response status_line(gui::Ui& ui, const StatusLine& line, const Theme& theme);

}  // namespace orrin::ulvar::kit
