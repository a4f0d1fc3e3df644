/*
 * Lays out, drives and paints the closed select box, and holds two small helpers for the popup's
 * width and filter text. show clamps a plain index into the list and hands it to popup, which
 * works on an optional index. popup allocates the box, handles the click, runs the popup body and
 * paints the box last, so the border and chevron match the open state left by this frame's input.
 * That state lives in the gui context under an id derived from the ui and the options' salt.
 */
#include <algorithm>
#include <cmath>

#include "components/select/parts.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

namespace select_detail {

void paint_select_box(gui::Ui& ui, const SelectBox& box, const Theme& theme) {
    // The transition comes before the visibility test, so the hover value is still updated while
    // the box is out of view. A disabled box always aims for 0, even when the pointer is over it.
    const float h = transition(Easing::EaseOutCubic, ui.ctx(), gui::child_id(box.base, "hover"), theme.reduced_motion,
                               true, 0.1f, ui.enabled() && (box.hovered || box.open) ? 1.0f : 0.0f)
                        .value;
    if (!ui.is_rect_visible(box.rect)) return;
    gui::Painter p = ui.painter().with_clip(gui::rect_intersect(box.rect, ui.clip_rect()));
    if (!ui.enabled()) p.multiply_opacity(0.45f);
    const Color32 rest = theme.dark ? mix_color(theme.raised, theme.secondary, 0.42f) : theme.raised;
    const Color32 hover = theme.dark ? mix_color(theme.raised, theme.secondary, 0.88f) : theme.secondary;
    const Color32 fill = mix_color(rest, hover, h);
    const bool ringed = box.focused || box.open;
    const gui::Stroke border =
        ringed ? gui::Stroke{1.5f, theme.accent}
               : gui::Stroke{1.0f, theme.dark ? Color32{26, 26, 26, 26} : mix_color(theme.border, theme.text, 0.08f)};
    const auto radius = gui::CornerRadius::same(box.radius);
    if (!theme.dark && ui.enabled()) {
        paint_shadow(p, box.rect, radius, gui::Shadow{{0.0f, 1.0f}, 3.0f, 0.0f, Color32{0, 0, 0, 13}});
    }
    if (ringed && ui.enabled()) paint_focus_ring(p, box.rect, radius, theme.accent);
    p.rect_filled(box.rect, radius, fill);
    if (ui.enabled()) {
        // Four equal channels give white at alpha a in premultiplied form, here a faint top edge
        // in dark themes and a stronger one in light themes.
        const std::uint8_t a = theme.dark ? 10 : 75;
        paint_top_highlight(p, box.rect, radius, Color32{a, a, a, a});
    }
    // The painter is clipped to the box, so the stroke has to lie inside the rectangle. The 1.5
    // wide border then grows inwards and isn't cut.
    p.rect_stroke(box.rect, radius, border, gui::StrokeKind::Inside);

    const Color32 ink = box.has_choice ? theme.text : theme.muted;
    const float cy = box.rect.center().y;
    float x = box.rect.min.x + 10.0f;
    if (box.icon != kNoIcon) {
        paint_icon(box.icon, p, {{x, cy - 7.5f}, {x + 15.0f, cy + 7.5f}}, ink);
        x += 21.0f;
    }
    // Text runs from x to 26 before the right edge, which clears the chevron. A 180 wide box has
    // 144 of room without an icon and 123 with one. The floor of 8 keeps the room positive in very
    // narrow boxes.
    const float room = std::max(std::max(x, box.rect.max.x - 26.0f) - x, 8.0f);
    const WrappedText text = layout_wrapped_text(p, box.text, {box.font_size, gui::FontFamily::proportional()}, room);
    if (text.galley) {
        // Clips to the text's own room, so a galley that is still too wide can't run under the
        // chevron.
        gui::Painter tp = p.with_clip(gui::rect_intersect(p.clip(), {{x, box.rect.min.y}, {x + room, box.rect.max.y}}));
        paint_galley(tp, text.galley, ink, {x, cy - text.galley->height() * 0.5f});
    }
    const float cx = box.rect.max.x - 14.0f;
    paint_icon(box.open ? KitIcon::ChevronUp : KitIcon::ChevronDown, p,
               {{cx - 7.0f, cy - 7.0f}, {cx + 7.0f, cy + 7.0f}}, theme.muted);
}

}  // namespace select_detail

namespace select {

// The screen limit wins over the wanted width. With nothing wanted, a 180 wide box gives 220, or
// 176 on a 200 wide screen. The 140 is a floor for that limit, not for the result, so a wanted
// width of 100 stays 100.
float popup_width(std::optional<float> wanted, float box_width, float screen_width) {
    float w = wanted.value_or(std::max(box_width, 220.0f));
    // std::min would return a NaN first argument unchanged, so NaN is replaced before the limit is
    // applied.
    if (std::isnan(w)) w = std::max(box_width, 220.0f);
    return std::min(w, std::max(screen_width - 24.0f, 140.0f));
}

// Trims the six ASCII whitespace characters from both ends and lowers the case, so "  Foo "
// becomes "foo". A query of whitespace alone gives an empty string; inner spaces stay.
std::string filter_text(std::string_view query) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = query.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = query.find_last_not_of(kSpace);
    return unicode::lower_case(query.substr(first, last - first + 1));
}

gui::Response show(gui::Ui& ui, const SelectOptions& options, std::size_t& chosen, std::span<const SelectOption> list) {
    std::optional<std::size_t> current;
    // With three options, a chosen of 7 becomes 2. The test after popup compares with the caller's
    // value, so this correction is written back and marked as a change even without a click. An
    // empty list passes no selection.
    if (!list.empty()) current = std::min(chosen, list.size() - 1);
    gui::Response r = popup(ui, options, current, list);
    if (current && *current != chosen) {
        chosen = *current;
        r.mark_changed();
    }
    return r;
}

gui::Response popup(gui::Ui& ui, const SelectOptions& options, std::optional<std::size_t>& chosen,
                    std::span<const SelectOption> list) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const ControlMetrics m = control_metrics(theme, options.size);
    const gui::Id base = id_with(ui.id(), options.id_salt);
    const gui::Id popup_id = gui::child_id(base, "popup");
    // A box that becomes disabled closes its popup at once, since the popup body below runs only
    // while enabled.
    if (!ui.enabled()) gui::popup::close(ctx, popup_id);

    float width = options.width.value_or(180.0f);
    if (std::isnan(width)) width = 180.0f;
    // The floor of 72 is applied last and wins over the available width: with 50 available the box
    // is still 72 wide. NaN has to be gone by now, as it would pass through both calls.
    width = std::max(std::min(width, ui.available_width()), 72.0f);
    gui::Response r = ui.allocate_exact_size({width, m.height}, gui::Sense::click_and_focus());

    // An index past the end counts as no choice and leads to the prompt, but chosen itself is left
    // alone.
    const bool has_choice = chosen && *chosen < list.size();
    std::string_view text;
    KitIcon icon = options.icon;
    if (has_choice) {
        const SelectOption& o = list[*chosen];
        text = o.label;
        // An option's own icon takes precedence over the one set for the whole box.
        if (o.icon != kNoIcon) icon = o.icon;
    } else {
        text = options.prompt ? *options.prompt : kit_text(active_kit_language(ctx), "select.prompt");
    }
    gui::a11y::report(ui, r, gui::Role::ComboBox, text, false);

    bool opened_now = false;
    if (ui.enabled() && r.clicked()) {
        // The state is read before the toggle, so opened_now is true only for the click that opens
        // the popup. That click also clears the query, so each opening by click starts unfiltered.
        const bool was_open = gui::popup::is_open(ctx, popup_id);
        gui::popup::toggle(ctx, popup_id);
        opened_now = !was_open;
        if (opened_now && options.query) options.query->clear();
    }
    bool changed = false;
    if (ui.enabled() && gui::popup::is_open(ctx, popup_id)) {
        const float pw = popup_width(options.popup_width, width, ctx.screen_rect().width());
        changed = select_detail::show_popup(ui, {options, base, popup_id, r.rect, pw, opened_now, theme}, chosen, list);
    }
    // Read again because the popup may have closed since the click was handled.
    const bool open = gui::popup::is_open(ctx, popup_id);
    select_detail::paint_select_box(
        ui,
        {base, r.rect, m.font_size, static_cast<std::uint8_t>(options.size == ControlSize::Large ? 6 : 5), open,
         r.hovered, shows_focus(ui, r), has_choice, icon, text},
        theme);
    if (changed) r.mark_changed();
    return r;
}

}  // namespace select

}  // namespace orrin::ulvar::kit
