/*
 * Measures a settings row first and paints it afterwards. layout shapes the label and the optional
 * description and works out the height; show allocates exactly that height and paints the same
 * galleys beside the icon. The fixed sizes in the two functions have to agree, or the text no
 * longer fits its measured space.
 */
#include "orrin/ulvar/kit/components/settings_row.hpp"

#include <algorithm>

#include "item_spacing.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit::settings_row {

// The colours apply when the galleys are painted.
Layout layout(gui::Fonts& fonts, const SettingsRowStyle& /*style*/, KitIcon icon, std::string_view label,
              std::optional<std::string_view> description, float width) {
    Layout l;
    // An icon value outside the known range means no icon, and then no column is reserved for it.
    const bool has_icon = static_cast<std::size_t>(icon) < kKitIconCount;
    l.icon_column = has_icon ? 26.0f : 0.0f;
    // The text keeps at least 40 even if the row is narrower. A width of 50 with an icon leaves
    // 24, which becomes 40, so the text can reach past the row.
    l.text_width = std::max(width - l.icon_column, 40.0f);
    l.label = fonts.layout_text(label, {13.0f, gui::FontFamily::proportional()}, l.text_width);
    float h = l.label->height();
    if (description) {
        l.description = fonts.layout_text(*description, {11.0f, gui::FontFamily::proportional()}, l.text_width);
        // The extra 2 is the gap that show sets between the label and the description.
        h += l.description->height() + 2.0f;
    }
    l.height = has_icon ? std::max(h, 24.0f) : h;
    return l;
}

gui::Response show(gui::Ui& ui, const SettingsRowStyle& style, KitIcon icon, std::string_view label,
                   std::optional<std::string_view> description, float width) {
    const Layout l = layout(*ui.painter().fonts(), style, icon, label, description, width);
    const gui::Response response = ui.allocate_exact_size({std::max(width, 0.0f), l.height}, gui::Sense::hover());
    gui::Ui row(ui,
                gui::UiBuilder{.max_rect = response.rect, .layout = gui::Layout::left_to_right(gui::Align::Center)});
    // The spacing of 10 and the 16 wide icon space add up to the 26 of icon_column, so the text
    // starts where layout assumed.
    set_item_spacing_cached(row, {10.0f, row.spacing().item_spacing.y});
    if (l.icon_column > 0.0f) {
        const gui::Pos2 c = row.allocate_space({16.0f, 16.0f}).center();
        paint_icon(icon, row.painter(), {{c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}}, style.description);
    }
    row.with_layout(gui::Layout::top_down(), [&](gui::Ui& column) {
        column.set_width(l.text_width);
        set_item_spacing_cached(column, {column.spacing().item_spacing.x, 2.0f});
        paint_galley(column.painter(), l.label, style.label, column.allocate_space(l.label->size()).min);
        if (l.description) {
            paint_galley(column.painter(), l.description, style.description,
                         column.allocate_space(l.description->size()).min);
        }
    });
    return response;
}

}  // namespace orrin::ulvar::kit::settings_row
