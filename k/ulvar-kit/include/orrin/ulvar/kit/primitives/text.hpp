// Text helpers every widget uses: measuring, shortening with an ellipsis and
// painting laid-out text. Pure functions of their arguments and the context's
// fonts (reached through the painter).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace orrin::ulvar::kit {

// The width of the text on one line in the font.
float text_width(const gui::Painter& painter, std::string_view text, const gui::FontId& font);

struct WrappedText {
    std::shared_ptr<const gui::Galley> galley;
    bool shortened = false;
};
// One line that fits `max_width` (with half a point of slack), shortened to
// its longest prefix followed by "…" when it does not fit.
WrappedText layout_wrapped_text(const gui::Painter& painter, std::string_view text, const gui::FontId& font,
                                float max_width);

// Adds the galley with its top-left corner at `pos`; `color` paints what has
// no colour of its own.
void paint_galley(gui::Painter& painter, std::shared_ptr<const gui::Galley> galley, gui::Color32 color, gui::Pos2 pos);

enum class Align : std::uint8_t { Min, Center, Max };
// Which point of the text's box lies on the position.
struct Anchor {
    Align x = Align::Min;
    Align y = Align::Min;
};
// Lays the text out on one line, puts its box's anchor point on `pos`,
// paints it (nothing for empty text) and returns the box.
gui::Rect layout_text(gui::Painter& painter, gui::Pos2 pos, Anchor anchor, std::string_view text,
                      const gui::FontId& font, gui::Color32 color);

// The same for a value, laid out as its display form (what `<<` writes).
template <class T>
requires(!std::convertible_to<const T&, std::string_view>) && requires(std::ostream& out, const T& value) {
    out << value;
}
gui::Rect layout_text(gui::Painter& painter, gui::Pos2 pos, Anchor anchor, const T& value, const gui::FontId& font,
                      gui::Color32 color) {
    std::ostringstream text;
    text << value;
    return layout_text(painter, pos, anchor, std::string_view(text.view()), font, color);
}

}  // namespace orrin::ulvar::kit
