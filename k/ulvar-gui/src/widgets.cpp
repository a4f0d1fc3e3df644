/*
 * Lays out, places and paints labels, separators and buttons, and picks the fonts and state
 * colours that the choice and drag value widgets use too. The label and the button lay their text
 * out first, since its size decides the space they ask the Ui for. Painting follows from the
 * response that comes back and is skipped for a rectangle out of view, while the accessibility
 * report is made either way. No state is kept here between frames.
 */
#include "orrin/ulvar/gui/widgets.hpp"

#include <algorithm>
#include <string>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace orrin::ulvar::gui {

namespace {

std::shared_ptr<const Galley> layout_line(Ui& ui, std::string_view text, const FontId& font, float wrap_width,
                                          std::uint32_t max_rows) {
    return ui.ctx().fonts().layout_text(text, font, wrap_width, max_rows);
}

}  // namespace

// An override font beats the style's table. A text style missing from the table falls back to the
// Body entry, and a table without Body still yields a usable font, so callers need no check.
FontId font_for(const Style& style, TextStyle text_style) {
    if (style.override_font) return *style.override_font;
    if (auto it = style.text_styles.find(text_style); it != style.text_styles.end()) return it->second;
    if (auto it = style.text_styles.find(TextStyle::Body); it != style.text_styles.end()) return it->second;
    return FontId{12.5f, FontFamily::proportional()};
}

// The order of the tests is the priority: a disabled widget looks inert even under the pointer, a
// press beats hovering, and hovering or focus beats `open`. A button whose menu is open therefore
// looks hovered while the pointer is on it. The result refers into `style`, which must outlive its
// use.
const WidgetVisuals& widget_visuals(const Style& style, const Response& response, bool open) {
    const Widgets& w = style.visuals.widgets;
    if (!response.enabled || !response.sense.interactive()) return w.noninteractive;
    if (response.pointer_down_on || response.dragged) return w.active;
    if (response.hovered || response.has_focus) return w.hovered;
    if (open) return w.open;
    return w.inactive;
}

Response label(Ui& ui, std::string_view text, const LabelOptions& options) {
    FontId font = font_for(ui.style(), options.text_style);
    if (options.size) font.size = clean_size(*options.size, font.size);
    const float avail = ui.available_width();
    float wrap = std::numeric_limits<float>::infinity();
    std::uint32_t rows = std::numeric_limits<std::uint32_t>::max();
    if (options.wrap == LabelWrap::Wrap) wrap = avail;
    // Truncating is wrapping at the available width with a limit of one row. A mode that is
    // neither Wrap nor Truncate keeps the infinite width and sets no row limit.
    if (options.wrap == LabelWrap::Truncate) {
        wrap = avail;
        rows = 1;
    }
    const auto galley = layout_line(ui, text, font, wrap, rows);
    Response r = ui.allocate_exact_size(galley->size(), options.sense);
    if (ui.is_rect_visible(r.rect)) {
        const Color32 color = options.color.value_or(ui.style().visuals.text_color());
        ui.painter().text(r.rect.min, galley, color);
    }
    a11y::report(ui, r, Role::Label, text);
    return r;
}

Response separator(Ui& ui) {
    constexpr float kRoom = 6.0f;
    const bool horizontal = ui.layout().horizontal();
    const Vec2 avail = ui.available_size();
    // In a horizontal layout the request has no height of its own. The line is drawn along the
    // rectangle handed back, so it is as tall as what the layout grants.
    Response r = ui.allocate_at_least(horizontal ? Vec2{kRoom, 0.0f} : Vec2{avail.x, kRoom}, Sense::hover());
    const Stroke stroke = ui.style().visuals.widgets.noninteractive.bg_stroke;
    if (ui.is_rect_visible(r.rect)) {
        const Pos2 c = r.rect.center();
        if (horizontal) {
            ui.painter().line_segment({c.x, r.rect.min.y}, {c.x, r.rect.max.y}, stroke);
        } else {
            ui.painter().line_segment({r.rect.min.x, c.y}, {r.rect.max.x, c.y}, stroke);
        }
    }
    return r;
}

Response button(Ui& ui, const ButtonOptions& options) {
    const Style& style = ui.style();
    const FontId font = font_for(style, TextStyle::Button);
    const auto text = layout_line(ui, options.text, font, std::numeric_limits<float>::infinity(), 1);
    std::shared_ptr<const Galley> trailing;
    if (!options.trailing.empty()) {
        trailing = layout_line(ui, options.trailing, font, std::numeric_limits<float>::infinity(), 1);
    }
    const Vec2 pad = style.spacing.button_padding;
    // With padding 4, text 40 wide, icon spacing 6 and a trailing text of 20, the width is 8 + 40
    // + 6 + 20 = 74. A minimum size can widen the button but not shrink it below its content.
    Vec2 size{pad.x * 2.0f + text->width(), std::max(style.spacing.interact_size.y, text->height() + pad.y * 2.0f)};
    if (trailing) size.x += style.spacing.icon_spacing + trailing->width();
    if (options.min_size) {
        size.x = std::max(size.x, clean_size(options.min_size->x, 0.0f));
        size.y = std::max(size.y, clean_size(options.min_size->y, 0.0f));
    }
    Response r = ui.allocate_at_least(size, Sense::click_and_focus());
    if (ui.is_rect_visible(r.rect)) {
        const WidgetVisuals& v = widget_visuals(style, r, options.open);
        Painter& p = ui.painter();
        // A frameless button still gets its frame while hovered, pressed, open or selected, so it
        // shows a reaction.
        const bool framed = options.frame || r.hovered || r.pointer_down_on || options.open || options.selected;
        if (framed) {
            // The expansion grows the painted frame beyond the allocated rectangle, so a change of
            // state moves no neighbour.
            const Rect frame{{r.rect.min.x - v.expansion, r.rect.min.y - v.expansion},
                             {r.rect.max.x + v.expansion, r.rect.max.y + v.expansion}};
            Color32 fill = v.fill;
            Stroke stroke = v.bg_stroke;
            if (options.selected) {
                fill = style.visuals.selection.bg_fill;
                stroke = style.visuals.selection.stroke;
            }
            p.rect(RectShape{frame, v.corner_radius, fill, stroke, StrokeKind::Inside});
        }
        const Color32 color = options.selected ? style.visuals.selection.stroke.color : v.fg_stroke.color;
        const float y = r.rect.center().y - text->height() * 0.5f;
        p.text({r.rect.min.x + pad.x, y}, text, color);
        // Placed from the right edge, so extra width opens a gap between the two texts. In a
        // button 100 wide with padding 4, a trailing text of 20 starts at 76.
        if (trailing) p.text({r.rect.max.x - pad.x - trailing->width(), y}, trailing, color);
        // The ring needs both the widget's focus and the input's `focused` flag. It follows the
        // allocated rectangle, not the expanded frame.
        if (r.has_focus && ui.ctx().input([](const InputState& in) { return in.focused; })) {
            p.rect_stroke(r.rect, v.corner_radius, style.visuals.highlight_stroke, StrokeKind::Outside);
        }
    }
    a11y::report(ui, r, Role::Button, options.text, options.selected);
    return r;
}

}  // namespace orrin::ulvar::gui
