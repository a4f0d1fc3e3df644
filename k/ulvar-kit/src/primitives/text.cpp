/*
 * Measures, shortens and places single lines of text. Every layout goes through one_line, which
 * takes its fonts from the painter, so a painter without fonts fails the check there. Painting is
 * a separate last step that hands a finished galley to the painter.
 */
#include "orrin/ulvar/kit/primitives/text.hpp"

#include <cmath>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::kit {

namespace {

gui::Fonts& fonts_of(const gui::Painter& painter) {
    check(painter.fonts() != nullptr, "text laid out through a painter without fonts");
    return *painter.fonts();
}

std::shared_ptr<const gui::Galley> one_line(const gui::Painter& painter, std::string_view text,
                                            const gui::FontId& font) {
    return fonts_of(painter).layout_no_wrap(text, font);
}

// Byte offsets of each character's end; a stray byte counts as one.
std::vector<std::size_t> character_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = p[i] < 0x80 ? 1 : utf8_sequence(p + i, p + text.size());
        // An invalid sequence still advances by one byte, so the loop always ends.
        i += n == 0 ? 1 : n;
        ends.push_back(i);
    }
    return ends;
}

}  // namespace

float text_width(const gui::Painter& painter, std::string_view text, const gui::FontId& font) {
    return one_line(painter, text, font)->width();
}

// Shortens to one line rather than breaking into several; the flag in the result tells whether
// text was cut. An ellipsis wider than max_width is returned all the same.
WrappedText layout_wrapped_text(const gui::Painter& painter, std::string_view text, const gui::FontId& font,
                                float max_width) {
    auto whole = one_line(painter, text, font);
    const float limit = max_width + 0.5f;
    if (whole->width() <= limit) return {std::move(whole), false};
    whole.reset();
    auto ellipsis = one_line(painter, "\u2026", font);
    if (ellipsis->width() > max_width) return {std::move(ellipsis), true};
    const std::vector<std::size_t> ends = character_ends(text);
    std::shared_ptr<const gui::Galley> best = std::move(ellipsis);
    std::size_t lo = 0, hi = ends.size();
    // Binary search for the most characters that fit with the ellipsis. best always holds the
    // layout for lo characters, starting with the bare ellipsis for 0. mid rounds up so that lo =
    // mid makes progress: with lo = 3 and hi = 4, rounding down would give 3 forever.
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        auto candidate = one_line(painter, std::string(text.substr(0, ends[mid - 1])) + "\u2026", font);
        if (candidate->width() <= limit) {
            best = std::move(candidate);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return {std::move(best), true};
}

void paint_galley(gui::Painter& painter, std::shared_ptr<const gui::Galley> galley, gui::Color32 color, gui::Pos2 pos) {
    painter.text(pos, std::move(galley), color);
}

gui::Rect layout_text(gui::Painter& painter, gui::Pos2 pos, Anchor anchor, std::string_view text,
                      const gui::FontId& font, gui::Color32 color) {
    auto galley = one_line(painter, text, font);
    const gui::Vec2 size = galley->size();
    // pos is the anchor point, not the corner: centred at 100 with a width of 40, the text starts
    // at 80.
    auto place = [](float at, float extent, Align a) {
        return a == Align::Min ? at : a == Align::Center ? at - extent * 0.5f : at - extent;
    };
    const gui::Pos2 min{place(pos.x, size.x, anchor.x), place(pos.y, size.y, anchor.y)};
    const gui::Rect box{min, {min.x + size.x, min.y + size.y}};
    // Empty text paints nothing, but its box is still returned.
    if (!text.empty()) paint_galley(painter, std::move(galley), color, min);
    return box;
}

}  // namespace orrin::ulvar::kit
