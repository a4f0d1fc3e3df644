// Laid-out text: what a layout job asks for and the immutable galley it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/text/font.hpp"

namespace orrin::ulvar::gui {

// A run of a job's text with its font and, when it has one, its own colour.
struct LayoutSection {
    std::size_t begin = 0;  // byte range of the job's text
    std::size_t end = 0;
    FontId font;
    std::optional<Color32> color;  // absent: the colour the text is painted with
    friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
    // Rows wrap at this width in points; infinite keeps each line on one row.
    float wrap_width = std::numeric_limits<float>::infinity();
    std::uint32_t max_rows = std::numeric_limits<std::uint32_t>::max();
    // Wrap between any two characters instead of at spaces.
    bool break_anywhere = false;
    // Ends the last row when rows or width ran out; 0 for none.
    char32_t overflow_character = U'\u2026';
    friend bool operator==(const LayoutJob&, const LayoutJob&) = default;

    // One section over the whole text.
    static LayoutJob simple(std::string text, FontId font, std::optional<Color32> color = std::nullopt,
                            float wrap_width = std::numeric_limits<float>::infinity());
};

// One glyph: its rectangle in points relative to the text's position, on
// whole physical pixels, and its rectangle in the font atlas (0..1).
struct Glyph {
    Rect rect;
    Rect uv;
    std::optional<Color32> color;  // absent: the colour the text is painted with
    friend constexpr bool operator==(const Glyph&, const Glyph&) = default;
};

// The result of one layout job, shared and never changed after layout.
struct Galley {
    std::vector<Glyph> glyphs;
    // The bounding rectangle relative to the position (min at 0, 0).
    Rect rect;
    std::uint32_t rows = 0;
    bool elided = false;  // rows or width ran out and text was dropped
    float pixels_per_point = 1.0f;
    // Caret positions of the first row in points: the x before each of its
    // characters, then the x after the last. Text editing places its caret
    // and selection by them.
    std::vector<float> caret_x;
    // The laid-out text, whole (what was dropped for lack of room included),
    // so that a painted text can be read back.
    std::string text;
    friend bool operator==(const Galley&, const Galley&) = default;
    float width() const { return rect.width(); }
    float height() const { return rect.height(); }
    Vec2 size() const { return {rect.width(), rect.height()}; }
};

}  // namespace orrin::ulvar::gui
