#include <cmath>
#include <string_view>
#include <variant>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

bool contains_rect(const gui::Rect& outer, const gui::Rect& inner) noexcept {
    const auto inside = [&](gui::Pos2 p) {
        return outer.min.x <= p.x && p.x <= outer.max.x && outer.min.y <= p.y && p.y <= outer.max.y;
    };
    return inside(inner.min) && inside(inner.max);
}

bool finite_rect(const gui::Rect& r) noexcept {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

// The shortest binary32 text; an integral value without its ".0".
void write_number(json::Writer& writer, float value) {
    const NumberText text = number_text(value);
    std::string_view view = text.view();
    if (view.ends_with(".0")) view.remove_suffix(2);
    writer.raw(view);
}

void write_rect(json::Writer& writer, const gui::Rect& r) {
    writer.begin_array();
    for (const float v : {r.min.x, r.min.y, r.max.x, r.max.y}) write_number(writer, v);
    writer.end_array();
}

}  // namespace

void collect_painted_texts(const gui::Shape& shape, gui::Rect clip, gui::Rect screen, std::vector<PaintedText>& out) {
    if (const auto* list = std::get_if<gui::ShapeList>(&shape.kind)) {
        for (const gui::Shape& member : *list) collect_painted_texts(member, clip, screen, out);
        return;
    }
    const auto* text = std::get_if<gui::TextShape>(&shape.kind);
    if (!text) return;
    const gui::Rect layout = text->galley ? text->galley->rect : gui::Rect{};
    const float left = layout.min.x + text->pos.x;
    const float top = layout.min.y + text->pos.y;
    const gui::Rect rect{{left, top}, {left + (layout.max.x - layout.min.x), top + (layout.max.y - layout.min.y)}};
    out.push_back(
        {text->galley ? text->galley->text : std::string(), rect, clip, painted_fully_visible(rect, clip, screen)});
}

bool painted_fully_visible(const gui::Rect& rect, const gui::Rect& clip, const gui::Rect& screen) noexcept {
    return contains_rect(clip, rect) && contains_rect(screen, rect);
}

std::vector<PaintedText> painted_text_snapshot(std::span<const gui::ClippedShape> shapes) {
    const gui::Rect screen{{0.0f, 0.0f}, {1280.0f, 820.0f}};
    std::vector<PaintedText> out;
    for (const gui::ClippedShape& shape : shapes) collect_painted_texts(shape.shape, shape.clip, screen, out);
    return out;
}

std::optional<std::string> painted_text_json(const PaintedText& text) {
    if (!finite_rect(text.rect) || !finite_rect(text.clip)) return std::nullopt;
    json::Writer writer(json::Layout::Compact);
    writer.begin_object();
    writer.key("text");
    writer.string(text.text);
    writer.key("rect");
    write_rect(writer, text.rect);
    writer.key("clip");
    write_rect(writer, text.clip);
    writer.key("fully_visible");
    writer.boolean(text.fully_visible);
    writer.end_object();
    auto written = std::move(writer).finish();
    if (!written) return std::nullopt;
    return std::move(*written);
}

}  // namespace orrin::vale::app
