/*
 * Flattens painted shapes into a list of their texts, each with its placed rectangle, its clip and
 * a visibility flag. The snapshot walks the clipped shapes in order, and nested shape lists are
 * unfolded recursively under the clip of the outermost shape.
 */
#include <variant>

#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

// Edges count as inside, so a rect equal to outer passes.
bool contains_rect(const gui::Rect& outer, const gui::Rect& inner) noexcept {
    const auto inside = [&](gui::Pos2 p) {
        return outer.min.x <= p.x && p.x <= outer.max.x && outer.min.y <= p.y && p.y <= outer.max.y;
    };
    return inside(inner.min) && inside(inner.max);
}

}  // namespace

void collect_painted_texts(const gui::Shape& shape, gui::Rect clip, gui::Rect screen, std::vector<PaintedText>& out) {
    if (const auto* list = std::get_if<gui::ShapeList>(&shape.kind)) {
        for (const gui::Shape& member : *list) collect_painted_texts(member, clip, screen, out);
        return;
    }
    const auto* text = std::get_if<gui::TextShape>(&shape.kind);
    if (!text) return;
    // Text without a galley is still recorded, with an empty string.
    const gui::Rect layout = text->galley ? text->galley->rect : gui::Rect{};
    const float left = layout.min.x + text->pos.x;
    const float top = layout.min.y + text->pos.y;
    // Layout (2,3)-(12,8) painted at (100,50) gives (102,53)-(112,58): the origin moves, the size
    // stays.
    const gui::Rect rect{{left, top}, {left + (layout.max.x - layout.min.x), top + (layout.max.y - layout.min.y)}};
    out.push_back(
        {text->galley ? text->galley->text : std::string(), rect, clip, painted_fully_visible(rect, clip, screen)});
}

bool painted_fully_visible(const gui::Rect& rect, const gui::Rect& clip, const gui::Rect& screen) noexcept {
    return contains_rect(clip, rect) && contains_rect(screen, rect);
}

std::vector<PaintedText> painted_text_snapshot(std::span<const gui::ClippedShape> shapes, gui::Vec2 screen) {
    const gui::Rect area{{0.0f, 0.0f}, {screen.x, screen.y}};
    std::vector<PaintedText> out;
    for (const gui::ClippedShape& shape : shapes) collect_painted_texts(shape.shape, shape.clip, area, out);
    return out;
}

}  // namespace orrin::vale::app
