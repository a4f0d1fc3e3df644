// Base widgets the kit and the toolkit's menus build on: labels, separators
// and buttons. Each reports itself to the accessibility layer every frame.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/style.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui {

// The font of a text style in the style: the override font, else the style's
// entry, else Body's, else the proportional family at 12.5.
FontId font_for(const Style& style, TextStyle text_style);

enum class LabelWrap : std::uint8_t {
    Wrap,      // rows wrap at the available width
    Truncate,  // one row, shortened with "…" to the available width
    Extend,    // one row as long as the text
};

struct LabelOptions {
    TextStyle text_style = TextStyle::Body;
    std::optional<float> size{};  // overrides the text style's size
    std::optional<Color32> color{};
    LabelWrap wrap = LabelWrap::Wrap;
    Sense sense = Sense::hover();
};

Response label(Ui& ui, std::string_view text, const LabelOptions& options = {});

// A line across the region (a row in a vertical layout, a column in a
// horizontal one), with 6 points of room.
Response separator(Ui& ui);

struct ButtonOptions {
    std::string_view text;
    bool selected = false;        // the selection's look
    bool open = false;            // the look of a widget whose menu is open
    std::string_view trailing{};  // right-aligned text, such as "⏵"
    std::optional<Vec2> min_size{};
    bool frame = true;  // false: fill only while hovered, pressed, open or selected
};

Response button(Ui& ui, const ButtonOptions& options);
inline Response button(Ui& ui, std::string_view text) { return button(ui, ButtonOptions{.text = text}); }

// The look of a widget in its state.
const WidgetVisuals& widget_visuals(const Style& style, const Response& response, bool open = false);

}  // namespace orrin::ulvar::gui
