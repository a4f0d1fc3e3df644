/*
 * Paints a small rounded label sized from its laid-out text, deriving background, border and text
 * from one emphasis colour, and reports it to accessibility as a label.
 */
#include "orrin/ulvar/kit/components/status_pill.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

gui::Response status_pill(gui::Ui& ui, std::string_view text, Emphasis emphasis) {
    const gui::Color32 c = emphasis_color(theme_for_ui(ui), emphasis);
    const auto galley = ui.painter().fonts()->layout_no_wrap(text, {11.0f, gui::FontFamily::proportional()}, c);
    // Rounding up keeps the size whole, and the floor of 20 evens out the height of short text: a
    // 30.4 by 13 galley gives a pill of 45 by 20.
    const gui::Vec2 size{std::ceil(galley->width() + 14.0f), std::max(std::ceil(galley->height() + 6.0f), 20.0f)};
    const gui::Response r = ui.allocate_exact_size(size, gui::Sense::hover());
    gui::Painter& painter = ui.painter();
    painter.rect_filled(r.rect, gui::CornerRadius::same(6), gui::from_rgba_unmultiplied(c.r, c.g, c.b, 20));
    painter.rect_stroke(r.rect, gui::CornerRadius::same(6), {1.0f, gui::from_rgba_unmultiplied(c.r, c.g, c.b, 44)},
                        gui::StrokeKind::Inside);
    if (!galley->glyphs.empty()) {
        // One row: the layout's centre is its first row's.
        const float row = galley->rows > 1 ? galley->height() / static_cast<float>(galley->rows) : galley->height();
        // Zero for a single row. Two rows totalling 26 give 13 - 6.5 = 6.5, clamped to 1.5, so
        // taller text is nudged down slightly.
        const float shift = std::clamp(galley->height() * 0.5f - row * 0.5f, -1.5f, 1.5f);
        const gui::Pos2 centre = r.rect.center();
        paint_galley(painter, galley, c,
                     {centre.x - galley->width() * 0.5f, centre.y - galley->height() * 0.5f + shift});
    }
    ui.ctx().report_access(r.id, gui::Role::Label, text, r.enabled, false, std::nullopt);
    return r;
}

}  // namespace orrin::ulvar::kit
