/*
 * Shows a framed message with a status colour, an icon and optional detail, dismiss and action
 * buttons, arranged by the width on offer. callout_layout measures inside the frame's margins, and
 * the drawing code and both width helpers read its result, so text wrapping and button placement
 * follow the same numbers. Clicks are written into the CalloutResponse that show returns. Nothing
 * here hides a dismissed callout; the caller has to stop showing it.
 */
#include "orrin/ulvar/kit/components/callout.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/dialogs/surface/frame.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// An action_width of 0 stands for no action, since a real one is at least 76. A NaN width becomes
// 1, as do widths below 1.
CalloutLayout callout_layout(const gui::Ui& ui, const CalloutOptions& options, gui::Color32 /*status_color*/,
                             float available) {
    CalloutLayout layout;
    layout.width = std::isnan(available) ? 1.0f : std::max(available, 1.0f);
    layout.dismiss_width = options.dismissible ? 30.0f : 0.0f;
    if (options.action_label) {
        const float label = text_width(ui.painter(), *options.action_label, {12.0f, gui::FontFamily::proportional()});
        layout.action_width = std::max(label + 22.0f, 76.0f);
    }
    const float rest = layout.width - 20.0f - 10.0f - layout.dismiss_width;
    // The action stays beside the text only if 170 remains for it. At width 300 with dismiss and a
    // 76 action, rest is 240 and 240 - 86 = 154, so it moves to its own row; from 316 on it fits.
    // With no action this is true, so users of the flag must also test action_label.
    layout.inline_actions = layout.action_width == 0.0f ||
                            rest - (layout.action_width > 0.0f ? layout.action_width + 10.0f : 0.0f) >= 170.0f;
    // Without a dismiss button this holds from a width of 118, with one from 148.
    layout.wide = rest >= 88.0f;
    return layout;
}

// Subtracts the 24-wide icon cell, the 10 spacing and the buttons. At width 316 with dismiss and
// an inline 76 action, 316 - 34 - 30 - 86 leaves 166.
float callout_text_width(const CalloutLayout& layout) {
    const float actions = layout.inline_actions && layout.action_width > 0.0f ? layout.action_width + 10.0f : 0.0f;
    return std::max(layout.width - 20.0f - 4.0f - 10.0f - layout.dismiss_width - actions, 1.0f);
}

// Gives the action its measured width, cut to the space there is: 76 stays 76 in 200 but becomes
// 50 in 50. Non-finite input yields 0, which flat_button treats as no minimum.
float callout_action_row_width(const CalloutLayout& layout, float available) {
    const float width = std::min(layout.action_width, std::max(available, 1.0f));
    return std::isfinite(available) && std::isfinite(width) && width > 0.0f ? width : 0.0f;
}

// An explicit icon wins over the status. Status 0, 1 and unknown values share the Info icon.
KitIcon callout_icon(KitIcon icon, std::uint8_t status) {
    if (icon != kNoIcon) return icon;
    switch (status) {
        case 2: return KitIcon::Check;
        case 3: return KitIcon::Warning;
        case 4: return KitIcon::AlertCircle;
        default: return KitIcon::Info;
    }
}

namespace callout {

CalloutResponse show(gui::Ui& ui, const CalloutOptions& options) {
    const Theme theme = theme_for_ui(ui);
    const bool dark = theme.dark;
    const gui::Color32 c = status_color(theme, options.status);
    const bool neutral = options.status == 0;
    const gui::Color32 fill = neutral ? theme.surface : mix_color(theme.raised, c, dark ? 0.09f : 0.055f);
    const gui::Color32 stroke =
        neutral ? mix_color(theme.surface, theme.border, 0.35f) : mix_color(fill, c, dark ? 0.18f : 0.14f);
    const gui::Color32 detail_color = mix_color(theme.text, theme.muted, 0.62f);
    const KitIcon icon = callout_icon(options.icon, options.status);

    gui::Frame frame = gui::Frame::none();
    frame.inner_margin = {13.0f, 13.0f, 10.0f, 10.0f};
    frame.fill = fill;
    frame.stroke = {1.0f, stroke};
    frame.corner_radius = gui::CornerRadius::same(8);

    CalloutResponse out;
    // This and the next lambda write to out by reference, which works because they run before show
    // returns.
    const auto dismiss = [&](gui::Ui& row) {
        if (button(row, {.tooltip = options.dismiss_label,
                         .icon = KitIcon::Close,
                         .variant = ControlVariant::Quiet,
                         .size = IconButtonSize::Small})
                .clicked()) {
            out.dismissed = true;
        }
    };
    // Dereferences action_label unchecked, so both call sites test it first.
    const auto action = [&](gui::Ui& row, float width) {
        const float min_width = std::isfinite(width) && width > 0.0f ? width : 0.0f;
        if (flat_button(row, {.label = *options.action_label,
                              .min_width = min_width,
                              .variant = options.status == 4 ? ControlVariant::DangerSoft : ControlVariant::Secondary,
                              .size = ControlSize::Small})
                .clicked()) {
            out.action_clicked = true;
        }
    };
    const auto texts = [&](gui::Ui& column) {
        gui::label(column, options.message, {.size = 13.0f, .color = theme.text});
        if (!options.detail.empty()) gui::label(column, options.detail, {.size = 12.0f, .color = detail_color});
    };

    // The salt keeps the ids of the inner buttons apart when several callouts share a parent.
    gui::Response framed = ui.push_id(options.id_salt, [&](gui::Ui& scoped) {
        return frame
            .show(
                scoped,
                [&](gui::Ui& inner) {
                    // Read inside the frame, so its margins are already taken off before the
                    // layout is chosen.
                    const float available = inner.available_width();
                    const CalloutLayout layout = callout_layout(inner, options, c, available);
                    if (layout.wide) {
                        inner.horizontal([&](gui::Ui& row) {
                            row.set_item_spacing({10.0f, row.spacing().item_spacing.y});
                            const gui::Rect area = row.allocate_exact_size({24.0f, 22.0f}, gui::Sense::hover()).rect;
                            const gui::Pos2 m = area.center();
                            if (!neutral) {
                                row.painter().circle(m, 11.0f,
                                                     gui::from_rgba_unmultiplied(c.r, c.g, c.b, dark ? 28 : 22), {});
                            }
                            paint_icon(icon, row.painter(), {{m.x - 7.75f, m.y - 7.75f}, {m.x + 7.75f, m.y + 7.75f}},
                                       c);
                            row.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& column) {
                                // The fixed width makes long text wrap instead of pushing the
                                // buttons out of the row.
                                column.set_width(callout_text_width(layout));
                                column.set_item_spacing({column.spacing().item_spacing.x, 3.0f});
                                texts(column);
                            });
                            const bool inline_action = layout.inline_actions && options.action_label;
                            if (options.dismissible || inline_action) {
                                // Items run from the right edge inward, so dismiss, added first,
                                // ends up outermost with the action to its left.
                                row.scope(gui::UiBuilder{.layout = gui::Layout::right_to_left(gui::Align::Center)},
                                          [&](gui::Ui& right) {
                                              right.set_item_spacing({6.0f, right.spacing().item_spacing.y});
                                              if (options.dismissible) dismiss(right);
                                              if (inline_action) action(right, 0.0f);
                                          });
                            }
                        });
                    } else {
                        // Narrow form: icon and dismiss share a row, and the text goes below at
                        // full width.
                        inner.horizontal([&](gui::Ui& row) {
                            const gui::Rect square = row.allocate_exact_size({18.0f, 18.0f}, gui::Sense::hover()).rect;
                            paint_icon(icon, row.painter(), square, c);
                            if (options.dismissible) {
                                row.scope(gui::UiBuilder{.layout = gui::Layout::right_to_left(gui::Align::Center)},
                                          dismiss);
                            }
                        });
                        inner.add_space(4.0f);
                        gui::label(inner, options.message, {.size = 13.0f, .color = theme.text});
                        if (!options.detail.empty()) {
                            inner.add_space(2.0f);
                            gui::label(inner, options.detail, {.size = 12.0f, .color = detail_color});
                        }
                    }
                    // Covers the narrow form as well: a rest below 88 can never leave 170, so an
                    // action there is never inline and always lands in this row.
                    if (!layout.inline_actions && options.action_label) {
                        inner.add_space(8.0f);
                        inner.horizontal(
                            [&](gui::Ui& row) { action(row, callout_action_row_width(layout, available)); });
                    }
                })
            .response;
    });
    const std::uint8_t white = dark ? 12 : 95;
    // Painted after the frame because its rectangle is known only once the content has been laid
    // out; the radius must match the frame's 8.
    paint_top_highlight(ui.painter(), framed.rect, gui::CornerRadius::same(8), {white, white, white, white});
    if (options.hover_text && !options.hover_text->empty()) gui::on_hover_text(ui, framed, *options.hover_text);
    out.response = framed;
    return out;
}

}  // namespace callout
}  // namespace orrin::ulvar::kit
