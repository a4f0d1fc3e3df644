/*
 * Implements an icon-only button and a flat button that can hold a badge, icons, a label and a
 * shortcut, both in immediate mode. Each call allocates its rectangle, reports it for
 * accessibility, and paints only when that rectangle is visible. The flat button has to measure
 * before it allocates: texts are laid out first, flat_button_metrics turns their widths into slots
 * and a total, and paint_button_content later walks the same slots. Measuring and painting must
 * therefore change together. The hover fade is keyed by the response's id; everything else is
 * passed along as arguments.
 */
#include "orrin/ulvar/kit/components/button.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::Rect;

namespace {

// All four channels are equal because the colour is premultiplied: 36 gives white at about 14
// percent opacity (36 / 255).
Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }

gui::Rect shrink(gui::Rect r, float by) { return {{r.min.x + by, r.min.y + by}, {r.max.x - by, r.max.y - by}}; }

// Marks the variants whose focus ring uses the text colour and whose enabled flat face has a
// shadow in both themes.
bool strong_variant(ControlVariant v) { return v == ControlVariant::Primary || v == ControlVariant::Danger; }

void paint_focus_outline(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, const Theme& theme,
                         ControlVariant variant) {
    // The rectangle is pulled in by half the stroke width and the stroke then lies inside it, so
    // the ring covers the band from 0.75 to 2.25 within the button's edge and is not cut by the
    // clip both buttons set.
    painter.rect_stroke(shrink(rect, 0.75f), radius, {1.5f, strong_variant(variant) ? theme.text : theme.accent},
                        gui::StrokeKind::Inside);
}

std::shared_ptr<const gui::Galley> one_line(gui::Ui& ui, std::string_view text, const gui::FontId& font) {
    return ui.painter().fonts()->layout_no_wrap(text, font);
}

}  // namespace

// BadgeKind::None also falls to the muted colour, so it is the callers that test for None before
// drawing a dot.
Color32 badge_color(const Theme& theme, BadgeKind badge) {
    switch (badge) {
        case BadgeKind::Accent: return theme.accent;
        case BadgeKind::Success: return theme.success;
        case BadgeKind::Warning: return theme.warning;
        case BadgeKind::Danger: return theme.danger;
        default: return theme.muted;
    }
}

// The second value is half the icon's side, so 8.0 draws a 16-unit icon. Auto follows the theme:
// Medium's figures when comfortable, otherwise Small's box with a slightly larger icon.
IconButtonMetrics icon_button_metrics(const Theme& theme, IconButtonSize size) {
    switch (size) {
        case IconButtonSize::Auto:
            return theme.comfortable ? IconButtonMetrics{{28, 28}, 8.0f} : IconButtonMetrics{{24, 24}, 7.25f};
        case IconButtonSize::Small: return {{24, 24}, 7.0f};
        case IconButtonSize::Medium: return {{28, 28}, 8.0f};
        case IconButtonSize::Landscape: return {{30, 26}, 7.75f};
        case IconButtonSize::Large: return {{34, 34}, 8.75f};
    }
    // Reached by a value that matches no case; it gets the same figures as Small.
    return {{24, 24}, 7.0f};
}

std::uint8_t icon_button_radius(float height) { return height >= 32.0f ? 7 : 6; }

// Focus counts only while the input state reports focused too. This gates the ring, the focus part
// of the hover fade and the consuming of activation keys.
bool shows_focus(const gui::Ui& ui, const gui::Response& response) {
    return response.has_focus && ui.ctx().input([](const gui::InputState& in) { return in.focused; });
}

// Keyboard focus raises the fade just as the pointer does, while a disabled Ui always aims for 0.
// Both buttons call this only when visible, so the fade is not advanced for a button that is
// scrolled out of view.
float control_hover(gui::Ui& ui, const gui::Response& response, const Theme& theme) {
    const bool target = ui.enabled() && (response.hovered || shows_focus(ui, response));
    return transition(Easing::EaseOutCubic, ui.ctx(), part_id(response.id, "hover"), theme.reduced_motion, true, 0.1f,
                      target ? 1.0f : 0.0f)
        .value;
}

// A press ignores how far the fade has come and goes straight to a tint of the hover fill, so it
// shows at once even on a quick click.
Color32 button_background(const ControlColors& colors, float hover, bool pressed, bool dark) {
    return pressed ? tint_color(colors.hover_fill, dark, 0.08f) : mix_color(colors.fill, colors.hover_fill, hover);
}

// Having no label, this button reports its tooltip where flat_button reports its label, so an
// empty tooltip leaves assistive technology without a name for it.
gui::Response button(gui::Ui& ui, const IconButtonOptions& options) {
    const Theme theme = theme_for_ui(ui);
    const IconButtonMetrics m = icon_button_metrics(theme, options.size);
    gui::Response r = ui.allocate_exact_size(m.size, gui::Sense::click_and_focus());
    gui::a11y::report(ui, r, gui::Role::Button, options.tooltip, options.selected);
    if (ui.is_rect_visible(r.rect)) {
        const float h = control_hover(ui, r, theme);
        const ControlColors colors = control_palette(theme, options.variant, options.selected);
        // Only an unselected Quiet button fades its icon with hover; the others take the palette's
        // label colour directly.
        const Color32 icon_color = options.variant == ControlVariant::Quiet && !options.selected
                                       ? mix_color(theme.muted, theme.text, h)
                                       : colors.label;
        const bool pressed = ui.enabled() && r.pointer_down_on;
        const Color32 background = button_background(colors, h, pressed, theme.dark);
        const auto radius = gui::CornerRadius::same(icon_button_radius(m.size.y));
        // Intersecting with the Ui's own clip keeps a half-scrolled button from painting over its
        // parent's edge.
        gui::Painter p = ui.painter().with_clip(gui::rect_intersect(r.rect, ui.clip_rect()));
        // A fully transparent fill also skips the highlight, which would otherwise float over the
        // bare surface.
        if (background.a != 0) {
            p.rect_filled(r.rect, radius, background);
            if (ui.enabled() && strong_variant(options.variant)) {
                paint_gradient_round_rect(p, r.rect, radius, background, background);
                paint_top_highlight(p, r.rect, radius, white_at(theme.dark ? 24 : 36));
            } else if (ui.enabled() && options.variant == ControlVariant::Secondary) {
                paint_top_highlight(p, r.rect, radius, white_at(theme.dark ? 14 : 88));
            }
        }
        if (colors.outline) p.rect_stroke(r.rect, radius, {1.0f, *colors.outline}, gui::StrokeKind::Inside);
        const gui::Pos2 c = r.rect.center();
        const Rect square{{c.x - m.icon_half, c.y - m.icon_half}, {c.x + m.icon_half, c.y + m.icon_half}};
        paint_icon(options.icon, p, square, icon_color);
        if (options.badge != BadgeKind::None) {
            // The dot sits on the icon's top right corner but at least 4 from the button's edges,
            // so its outer disc fits. In a 24-wide button with a half icon of 7.25, x is min(24 -
            // 4, 12 + 7.25 + 0.5) = 19.75.
            const gui::Pos2 dot{std::min(r.rect.max.x - 4.0f, square.max.x + 0.5f),
                                std::max(r.rect.min.y + 4.0f, square.min.y + 0.5f)};
            // This disc in the surface colour leaves a rim of 1.25 around the badge, parting it
            // from the icon.
            p.circle(dot, 4.0f, theme.surface, {});
            p.circle(dot, 2.75f, badge_color(theme, options.badge), {});
        }
        if (shows_focus(ui, r)) paint_focus_outline(p, r.rect, radius, theme, options.variant);
    }
    if (!options.tooltip.empty()) gui::on_hover_text(ui, r, options.tooltip);
    return r;
}

// Auto gives Medium's figures in a comfortable theme, otherwise Small's with 14.5 in place of the
// final 14.
FlatButtonSize flat_button_size(const Theme& theme, ControlSize size) {
    switch (size) {
        case ControlSize::Auto:
            return theme.comfortable ? FlatButtonSize{12, 13, 28, 16} : FlatButtonSize{9, 12, 24, 14.5f};
        case ControlSize::Small: return {9, 12, 24, 14};
        case ControlSize::Medium: return {12, 13, 28, 16};
        case ControlSize::Large: return {15, 13.5f, 34, 17};
    }
    return {9, 12, 24, 14};
}

// Pure arithmetic on measured widths. Label 40, leading icon 14, inset 9 and height 24 give a
// leading slot of 6.5 + 14 = 20.5, content 60.5, insets 7 and 9, and a width of 76.5.
FlatButtonMetrics flat_button_metrics(const FlatButtonContent& in) {
    FlatButtonMetrics m;
    // The gap separates an icon from the label, so without a label the icon takes only its own
    // width.
    const float gap = in.has_label ? 6.5f : 0.0f;
    const float icon_slot = gap + in.icon;
    m.leading_slot = in.has_leading_icon ? icon_slot : 0.0f;
    m.trailing_slot = in.has_trailing_icon ? icon_slot : 0.0f;
    m.badge_slot = in.has_badge ? 13.0f : 0.0f;
    m.shortcut_slot = in.has_shortcut ? in.shortcut_width + 12.0f : 0.0f;
    m.content =
        (in.has_label ? in.label_width : 0.0f) + m.badge_slot + m.leading_slot + m.shortcut_slot + m.trailing_slot;
    // A side where an icon stands next to a label gets an inset 2 smaller, but not below 6; a side
    // without such an icon keeps the full inset.
    const float tight = std::max(in.inset - 2.0f, 6.0f);
    const bool left_tight = in.has_leading_icon && in.has_label;
    const bool right_tight = in.has_label && in.has_trailing_icon;
    m.left_inset = left_tight ? tight : in.inset;
    m.right_inset = right_tight ? tight : in.inset;
    // Full width ignores both the minimum and the content, so a long label may have to be clipped.
    // In either case the button is at least as wide as it is high.
    m.width = in.full_width ? std::max(in.height, in.available_width)
                            : std::max(in.height, std::max(in.min_width, m.content + m.left_inset + m.right_inset));
    return m;
}

// Order matters: the shadow lies under the fill, the highlight on top of it, and the outline last.
// A transparent background still gets its outline, and a disabled button keeps only fill and
// outline.
void paint_button_face(gui::Painter& painter, Rect rect, gui::CornerRadius radius, Color32 background,
                       std::optional<Color32> outline, const Theme& theme, ControlVariant variant, bool enabled) {
    if (background.a != 0) {
        if (enabled) {
            if (strong_variant(variant) || (variant == ControlVariant::Secondary && !theme.dark)) {
                paint_shadow(
                    painter, rect, radius,
                    theme.dark ? gui::Shadow{{0, 1}, 4, 0, {0, 0, 0, 64}} : gui::Shadow{{0, 1}, 3, 0, {0, 0, 0, 13}});
            }
            painter.rect_filled(rect, radius, background);
            if (strong_variant(variant)) {
                paint_top_highlight(painter, rect, radius, white_at(theme.dark ? 24 : 36));
            } else if (variant == ControlVariant::Secondary) {
                paint_top_highlight(painter, rect, radius, white_at(theme.dark ? 14 : 90));
            }
        } else {
            painter.rect_filled(rect, radius, background);
        }
    }
    if (outline) painter.rect_stroke(rect, radius, {1.0f, *outline}, gui::StrokeKind::Inside);
}

// Moves x from left to right over badge, leading icon and label, then places the trailing icon and
// shortcut from the right edge. The metrics must have been computed from this same content, or the
// parts will overlap.
void paint_button_content(gui::Painter& painter, Rect rect, const ButtonContent& content, Color32 label_color) {
    const FlatButtonMetrics& m = content.metrics;
    const float cy = rect.center().y;
    const bool has_label = content.label != nullptr;
    const bool has_trailing = content.trailing_icon != kNoIcon;
    const bool has_leading = content.leading_icon != kNoIcon;
    float x = 0.0f;
    // With something at its right end, a full-width button starts its content at the left inset;
    // otherwise the content is centred as a block.
    if (content.full_width && (content.shortcut || has_trailing)) {
        x = rect.min.x + m.left_inset;
    } else {
        // The nudge is half the 2-unit difference between the tight left inset and the plain right
        // one. At the natural width of 76.5 with content 60.5, 38.25 - 30.25 - 1 gives 7, exactly
        // the left inset.
        const float nudge = has_leading && !has_trailing && has_label ? -1.0f : 0.0f;
        x = std::max(rect.min.x + m.left_inset, rect.center().x - m.content / 2.0f + nudge);
    }
    const float icon = content.icon;
    if (content.badge) {
        painter.circle({x + 3.5f, cy}, 3.2f, *content.badge, {});
        x += m.badge_slot;
    }
    if (has_leading) {
        paint_icon(content.leading_icon, painter, {{x, cy - icon / 2.0f}, {x + icon, cy + icon / 2.0f}}, label_color);
        x += m.leading_slot;
    }
    // Right bound for the label: what the trailing slots leave, plus one unit of slack. The max
    // with x keeps the clip rectangle from turning inside out when the button is too narrow.
    const float limit = std::max(x, rect.max.x - m.right_inset - m.trailing_slot - m.shortcut_slot + 1.0f);
    if (has_label) {
        gui::Painter clipped =
            painter.with_clip(gui::rect_intersect(painter.clip(), Rect{{x, rect.min.y}, {limit, rect.max.y}}));
        clipped.text({x, cy - content.label->height() / 2.0f}, content.label, label_color);
    }
    x = std::min(limit, x + std::min(m.content, limit - x));
    float shortcut_right = rect.max.x - m.right_inset;
    if (has_trailing) {
        const float edge = rect.max.x - m.right_inset - icon / 2.0f;
        // Outside full width the icon also stays right of x, so in a cramped button it moves
        // outward rather than over the label.
        const float icx = content.full_width ? edge : std::max(x + icon / 2.0f, edge);
        paint_icon(content.trailing_icon, painter,
                   {{icx - icon / 2.0f, cy - icon / 2.0f}, {icx + icon / 2.0f, cy + icon / 2.0f}}, label_color);
        shortcut_right = icx - icon / 2.0f - 6.0f;
    }
    if (content.shortcut) {
        // Right-aligned, yet at least 6 past x. With label 40, shortcut 20 and insets 9 the width
        // is 90: the label ends at 49 and the shortcut runs from 61 to 81, the 12 between them
        // being the extra in shortcut_slot.
        const float left = std::max(x + 6.0f, shortcut_right - content.shortcut->width());
        painter.text({left, cy - content.shortcut->height() / 2.0f}, content.shortcut, scale_color(label_color, 0.72f));
    }
}

gui::Response flat_button(gui::Ui& ui, const FlatButtonOptions& options) {
    const Theme theme = theme_for_ui(ui);
    const FlatButtonSize row = flat_button_size(theme, options.size);
    const auto radius = gui::CornerRadius::same(options.size == ControlSize::Large ? 6 : 5);
    const ControlColors colors = control_palette(theme, options.variant, options.selected);
    // Disabled Primary and Danger labels turn muted; other variants keep their palette colour.
    const Color32 label_color = ui.enabled() || !strong_variant(options.variant) ? colors.label : theme.muted;

    const gui::Style& style = ui.style();
    gui::FontFamily family = gui::FontFamily::proportional();
    // Only the family comes from the style, with the override ahead of the Button text style; the
    // size always comes from the row.
    if (style.override_font) {
        family = style.override_font->family;
    } else if (auto it = style.text_styles.find(gui::TextStyle::Button); it != style.text_styles.end()) {
        family = it->second.family;
    }
    ButtonContent content;
    content.icon = row.icon;
    content.full_width = options.full_width;
    content.leading_icon = options.leading_icon;
    content.trailing_icon = options.trailing_icon;
    // An empty label leaves the galley null, which both measuring and painting read as having no
    // label.
    if (!options.label.empty()) content.label = one_line(ui, options.label, {row.font_size, std::move(family)});
    if (options.shortcut) {
        content.shortcut =
            one_line(ui, shortcut_text(ui.ctx(), *options.shortcut), {11.0f, gui::FontFamily::proportional()});
    }
    if (options.badge != BadgeKind::None) {
        // On a Primary or Danger fill the dot takes the label colour instead of its status colour.
        content.badge = strong_variant(options.variant) ? label_color : badge_color(theme, options.badge);
    }
    content.metrics = flat_button_metrics({
        .has_label = content.label != nullptr,
        .has_badge = options.badge != BadgeKind::None,
        .has_leading_icon = options.leading_icon != kNoIcon,
        .has_trailing_icon = options.trailing_icon != kNoIcon,
        .has_shortcut = content.shortcut != nullptr,
        .label_width = content.label ? content.label->width() : 0.0f,
        .shortcut_width = content.shortcut ? content.shortcut->width() : 0.0f,
        .icon = row.icon,
        .inset = row.inset,
        .min_width = gui::clean_size(options.min_width, 0.0f),
        .height = row.height,
        .full_width = options.full_width,
        .available_width = ui.available_width(),
    });

    gui::Response r = ui.allocate_exact_size({content.metrics.width, row.height}, options.sense);
    gui::a11y::report(ui, r, gui::Role::Button, options.label, options.selected);
    if (ui.is_rect_visible(r.rect)) {
        const float h = control_hover(ui, r, theme);
        const bool pressed = ui.enabled() && r.pointer_down_on;
        gui::Painter p = ui.painter().with_clip(gui::rect_intersect(r.rect, ui.clip_rect()));
        paint_button_face(p, r.rect, radius, button_background(colors, h, pressed, theme.dark), colors.outline, theme,
                          options.variant, ui.enabled());
        paint_button_content(p, r.rect, content, label_color);
        if (shows_focus(ui, r)) paint_focus_outline(p, r.rect, radius, theme, options.variant);
    }
    // Outside the visibility test, so a click is handled the same way whether or not the button
    // was painted.
    consume_activation_keys(ui, r);
    return r;
}

std::string shortcut_text(gui::Context& /*ctx*/, const gui::KeyboardShortcut& shortcut) {
    // Indexed by the key's enum value, so this relies on the first four keys being down, left,
    // right and up in that order.
    static constexpr std::array<std::string_view, 4> kArrows = {"\u2193", "\u2190", "\u2192", "\u2191"};
    const std::string_view name = gui::key_name(shortcut.key);
    const auto k = static_cast<std::size_t>(shortcut.key);
    const std::string_view glyph = k < kArrows.size() ? kArrows[k] : name;
    std::string t = gui::format_shortcut(shortcut);
    if (glyph == name) return t;
    // The core's symbol for a key is its name, so one ending test covers both.
    if (t.ends_with(name)) t.replace(t.size() - name.size(), name.size(), glyph);
    return t;
}

// The results are dropped because the calls are made for their effect on the input: the Space or
// Enter that clicked this button should not also reach another control. A click without visible
// focus leaves the keys alone.
void consume_activation_keys(gui::Ui& ui, const gui::Response& response) {
    if (!response.clicked() || !shows_focus(ui, response)) return;
    ctx_key_pressed(ui.ctx(), gui::Key::Space);
    ctx_key_pressed(ui.ctx(), gui::Key::Enter);
}

}  // namespace orrin::ulvar::kit
