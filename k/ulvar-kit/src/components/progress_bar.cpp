/*
 * Draws a progress bar with an optional header row, either filled to a fraction or, when busy,
 * with a sliding segment. The displayed fill eases towards the given fraction, and while it is
 * catching up a sheen can run across it. Header and strip are laid out in a child region; the
 * accessibility report is made before the visibility test, so a bar scrolled out of view is still
 * reported. The returned response covers the strip alone.
 */
#include "orrin/ulvar/kit/components/progress_bar.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "item_spacing.hpp"
#include "orrin/ulvar/kit/animation/cycle.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

namespace {

std::uint8_t radius_of(float r) { return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)); }

// value is the caller's buffer, overwritten here. An explicit value_text wins over the percentage,
// and a busy bar shows no percentage.
void header(gui::Ui& ui, const ProgressBar& bar, const Theme& theme, std::string& value) {
    value.clear();
    if (bar.value_text) {
        value.assign(*bar.value_text);
    } else if (bar.show_percent && !bar.busy) {
        percent_text(bar.fraction, active_kit_language(ui.ctx()), value);
    }
    const gui::Rect row =
        ui.allocate_exact_size({std::max(ui.available_width(), 32.0f), 16.0f}, gui::Sense::hover()).rect;
    gui::Fonts& fonts = *ui.painter().fonts();
    const float cy = row.center().y;
    float reserved = 0.0f;
    if (!value.empty()) {
        const auto v = fonts.layout_no_wrap(value, {11.5f, gui::FontFamily::proportional()});
        paint_galley(ui.painter(), v, theme.muted, {row.max.x - v->width(), cy - v->height() * 0.5f});
        // The value takes its room on the right first; the label gets the rest, at least 16, on
        // one line.
        reserved = v->width() + 8.0f;
    }
    if (bar.label) {
        const auto l = fonts.layout_text(*bar.label, {12.0f, gui::FontFamily::proportional()},
                                         std::max(row.width() - reserved, 16.0f), 1);
        paint_galley(ui.painter(), l, theme.text, {row.min.x, cy - l->height() * 0.5f});
    }
}

}  // namespace

// Rounds to whole percent, so 0.426 gives 43%, and does not cap at 100: 1.5 gives 150%. NaN passes
// through max, leaves no digits and ends as 0.
void percent_text(float fraction, std::uint8_t language, std::string& out) {
    const double p = std::max(std::round(static_cast<double>(fraction) * 100.0), 0.0);
    char digits[32];
    const auto end =
        std::isfinite(p) ? std::to_chars(digits, digits + sizeof digits, p, std::chars_format::fixed, 0).ptr : digits;
    out.assign(digits, end);
    if (out.empty()) out = "0";
    // These languages get a no-break space before the sign, which keeps number and sign on one
    // line.
    const bool spaced = language == static_cast<std::uint8_t>(Language::German) ||
                        language == static_cast<std::uint8_t>(Language::French) ||
                        language == static_cast<std::uint8_t>(Language::Spanish) ||
                        language == static_cast<std::uint8_t>(Language::Russian);
    out += spaced ? "\u00A0%" : "%";
}

gui::Response progress_bar(gui::Ui& ui, const ProgressBar& bar) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const gui::Id id = gui::child_id(ui.id(), bar.salt);
    const float shown = bar.busy ? 0.0f
                                 : transition(Easing::EaseOutCubic, ctx, state_id(id, kFillKey), theme.reduced_motion,
                                              false, 0.14f, bar.fraction)
                                       .value;
    const gui::Color32 fill = progress_color(theme, bar.emphasis);
    gui::Ui region(ui, gui::UiBuilder{.layout = gui::Layout::top_down()});
    set_item_spacing_cached(region, {region.spacing().item_spacing.x, 5.0f});
    // Kept per thread so its capacity is reused between bars and frames.
    thread_local std::string value;
    if (bar.label || bar.value_text) header(region, bar, theme, value);

    const float height = std::isfinite(bar.bar_height) ? std::max(bar.bar_height, 0.0f) : 0.0f;
    const gui::Response r =
        region.allocate_exact_size({std::max(region.available_width(), 32.0f), height}, gui::Sense::hover());
    // Done before the early returns below, so hidden and empty bars take up their space too.
    ui.end_child(region);
    thread_local std::string access;
    percent_text(bar.fraction, kNoLanguage, access);
    ctx.report_access(r.id, gui::Role::ProgressIndicator, bar.label.value_or(std::string_view{}), r.enabled, false,
                      access);
    if (!ui.is_rect_visible(r.rect)) return r;

    gui::Painter& painter = ui.painter();
    const gui::Rect rect = r.rect;
    const float width = rect.width();
    const std::uint8_t radius = radius_of(height * 0.5f);
    painter.rect_filled(rect, gui::CornerRadius::same(radius),
                        mix_color(theme.surface, theme.border, theme.dark ? 0.42f : 0.48f));
    const bool moving = ui.enabled() && !theme.reduced_motion;
    float start = 0.0f;
    float end = 0.0f;
    if (bar.busy) {
        const float p = cycle_animation(ctx, state_id(id, "busy"), theme.reduced_motion, ui.enabled(), 1.2f);
        // The segment is 0.3 wide and slides in from before 0 and out past 1: p 0.5 gives 0.35 to
        // 0.65, while p 0 gives nothing. A bar that may not move shows that same middle segment.
        const float s = moving ? p * 1.3f - 0.3f : 0.35f;
        start = std::max(s, 0.0f);
        end = std::min(s + 0.3f, 1.0f);
    } else {
        end = std::isfinite(shown) ? std::clamp(shown, 0.0f, 1.0f) : 0.0f;
    }
    const float g = std::max(end - start, 0.0f) * width;
    // A started bar is at least as wide as it is high, so its rounded ends fit: a fraction of 0.01
    // on a 200 by 6 strip gives 6, not 2.
    const float fill_width = bar.busy ? g : std::max(g, std::min(width, height));
    const gui::Rect fill_rect{{rect.min.x + start * width, rect.min.y},
                              {rect.min.x + start * width + fill_width, rect.max.y}};
    const bool sheen = !bar.busy && moving && shown >= 0.01f && shown < 0.995f &&
                       std::fabs(shown - bar.fraction) > 0.002f && fill_width > 14.0f && g > 0.5f;
    const float q = bar.busy ? 0.0f : cycle_animation(ctx, state_id(id, "sheen"), theme.reduced_motion, sheen, 1.35f);
    // The minimum width above must not show on an empty bar, hence the test on g.
    if (g <= 0.5f) return r;
    if (height >= 5.0f) {
        const gui::Rect glow{{fill_rect.min.x - 1.5f, fill_rect.min.y - 1.5f},
                             {fill_rect.max.x + 1.5f, fill_rect.max.y + 1.5f}};
        painter.rect_filled(glow, gui::CornerRadius::same(radius_of(static_cast<float>(radius) + 1.5f)),
                            gui::linear_multiply(fill, 0.18f));
    }
    painter.rect_filled(fill_rect, gui::CornerRadius::same(radius), fill);
    if (sheen) {
        const float band = std::clamp(0.34f * fill_width, 16.0f, 72.0f);
        // q moves the band from just left of the fill to just past its right end, and clipping to
        // the fill hides the overhang. A fill of 100 starting at 0 has a band of 34 whose left
        // edge travels from -34 to 100.
        const float x = fill_rect.min.x - band + (fill_width + band) * q;
        gui::Painter clipped = painter.with_clip(gui::rect_intersect(painter.clip(), fill_rect));
        const std::uint8_t a = theme.dark ? 64 : 96;
        clipped.rect_filled({{x, rect.min.y}, {x + band, rect.max.y}}, gui::CornerRadius::same(radius),
                            gui::Color32{a, a, a, a});
        // Marks the leading 4 units of the fill.
        const float cap = std::max(fill_rect.max.x - 4.0f, fill_rect.min.x);
        clipped.rect_filled({{cap, rect.min.y}, {cap + std::min(fill_width, 4.0f), rect.max.y}}, {},
                            gui::Color32{90, 90, 90, 90});
    }
    return r;
}

}  // namespace orrin::ulvar::kit
