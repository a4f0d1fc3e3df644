/*
 * Stacks a section heading in a child region: overline, title row, description and divider, each
 * but the title optional. Prominent sections size the title row from the text, while the others
 * use a fixed row with an optional icon. Trailing controls share the title row in both forms. The
 * returned response senses hover over the whole region.
 */
#include "orrin/ulvar/kit/components/settings_section.hpp"

#include <algorithm>
#include <string>

#include "item_spacing.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

namespace {

// The trailing controls, right-aligned in what the row has left.
void trailing_content(gui::Ui& row, gui::Rect rest, FunctionRef<void(gui::Ui&)> trailing) {
    // With a right to left layout the first control the callback adds sits at the right edge, and
    // later ones go to its left.
    row.scope(gui::UiBuilder{.max_rect = rest, .layout = gui::Layout::right_to_left()},
              [&](gui::Ui& right) { trailing(right); });
}

}  // namespace

gui::Response settings_section(gui::Ui& ui, const SettingsSection& section,
                               std::optional<FunctionRef<void(gui::Ui&)>> trailing) {
    const Theme theme = theme_for_ui(ui);
    gui::Ui region(ui, gui::UiBuilder{.layout = gui::Layout::top_down()});
    const float width = std::max(region.available_width(), 0.0f);
    // Equal minimum and maximum widths pin the region, so it takes the full width even when its
    // text is short.
    region.set_min_width(width);
    region.set_max_width(width);
    set_item_spacing_cached(region, {region.spacing().item_spacing.x, section.prominent ? 4.0f : 2.0f});

    if (section.overline) {
        const std::string upper = unicode::upper_case(*section.overline);
        gui::label(region, upper, {.size = 10.5f, .color = section.prominent ? theme.muted : theme.accent_strong});
    }
    if (section.prominent) {
        region.with_layout(gui::Layout::left_to_right(), [&](gui::Ui& row) {
            // The title is shaped before anything is placed, because the row's height depends on
            // it: 28, or the galley's height if that is larger.
            const auto galley =
                row.painter().fonts()->layout_no_wrap(section.title, text_style_font(row.style(), 22.0f));
            const float height = std::max(28.0f, galley->height());
            row.set_min_height(height);
            paint_galley(row.painter(), galley, theme.text, row.allocate_space(galley->size()).min);
            if (trailing) {
                const gui::Rect rest = row.available_rect();
                // The controls get only the title row's height, measured from the top of the row,
                // rather than all the height the region has left. They then line up with the
                // title.
                trailing_content(row, {rest.min, {rest.max.x, row.max_rect().min.y + height}}, *trailing);
            }
        });
    } else {
        // The height is settled before the content is known: 28 leaves space for controls, 22 is
        // enough for a title alone. The width is kept at 1 or more.
        const gui::Rect rect = region.allocate_space({std::max(width, 1.0f), trailing ? 28.0f : 22.0f});
        gui::Ui row(region, gui::UiBuilder{.max_rect = rect, .layout = gui::Layout::left_to_right()});
        // An icon value out of range draws nothing and takes no space, so the title moves to the
        // left edge.
        if (static_cast<std::size_t>(section.icon) < kKitIconCount) {
            const gui::Pos2 c = row.allocate_space({14.0f, 14.0f}).center();
            paint_icon(section.icon, row.painter(), {{c.x - 6.75f, c.y - 6.75f}, {c.x + 6.75f, c.y + 6.75f}},
                       theme.accent_strong);
            row.add_space(2.0f);
        }
        // The row's height is fixed, so the title extends on one line instead of wrapping. The
        // controls get what remains to its right.
        gui::label(row, section.title, {.size = 15.5f, .color = theme.text, .wrap = gui::LabelWrap::Extend});
        if (trailing) trailing_content(row, row.available_rect(), *trailing);
    }
    if (section.description) gui::label(region, *section.description, {.size = 12.5f, .color = theme.muted});
    if (section.divider) {
        region.add_space(6.0f);
        // The strip is one unit high and the line runs through its middle, so a stroke of width 1
        // fills it exactly.
        const gui::Rect strip = region.allocate_space({width, 1.0f});
        region.painter().line_segment({strip.min.x, strip.center().y}, {strip.max.x, strip.center().y},
                                      {1.0f, theme.border});
    }
    ui.end_child(region);
    // Nothing more is added to the region after this point, so min_rect covers everything from the
    // overline to the divider.
    return ui.interact(region.min_rect(), region.id(), gui::Sense::hover());
}

}  // namespace orrin::ulvar::kit
