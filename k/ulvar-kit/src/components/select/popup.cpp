/*
 * Shows a select's popup: an optional search field above a scrolling list of options. show_popup
 * filters the options, lets select_list_keys move or confirm the choice, then draws the matching
 * rows with select_option_row, which handles clicks. The keys run before the rows so that a new
 * choice is highlighted and scrolled to in the same pass. Both write the caller's chosen index and
 * report change and closing separately, and show_popup merges those flags and closes the popup
 * after its content has run.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/select/parts.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

namespace {

Color32 white(std::uint8_t a) { return {a, a, a, a}; }

gui::Frame popup_frame(const Theme& theme) {
    gui::Frame f;
    f.inner_margin = gui::Margin::same(5.0f);
    // The highlight that show_popup paints over this frame uses the same radius of 10; change them
    // together.
    f.corner_radius = gui::CornerRadius::same(10);
    f.fill = theme.raised;
    f.stroke = theme.dark ? gui::Stroke{1.0f, white(28)} : gui::Stroke{1.0f, theme.border};
    f.shadow = theme.dark ? gui::Shadow{{0.0f, 18.0f}, 44.0f, 0.0f, Color32{0, 0, 0, 168}}
                          : gui::Shadow{{0.0f, 14.0f}, 36.0f, 0.0f, Color32{0, 0, 0, 36}};
    return f;
}

}  // namespace

namespace select {

// The candidates are option indices in display order, and chosen holds one of those indices or
// nothing. Enter is tested first, so it wins over an arrow pressed in the same frame.
ListKeys select_list_keys(gui::Context& ctx, std::span<const std::size_t> candidates,
                          std::optional<std::size_t>& chosen) {
    ListKeys out;
    // Leaves the choice untouched and protects front() and the modulo below from an empty list.
    if (candidates.empty()) return out;
    // A choice that is filtered out or disabled is not among the candidates and is treated like no
    // choice.
    const auto at = chosen ? std::ranges::find(candidates, *chosen) : candidates.end();
    if (ctx_key_pressed(ctx, gui::Key::Enter)) {
        // Enter keeps a choice that is still listed and otherwise takes the first candidate. With
        // {2, 5, 7}, a choice of 5 stays and is confirmed without a change, while a choice of 9
        // becomes 2.
        const std::size_t pick = at != candidates.end() ? *at : candidates.front();
        out.changed = chosen != pick;
        chosen = pick;
        out.confirmed = true;
        return out;
    }
    int step = 0;
    if (ctx_key_pressed(ctx, gui::Key::ArrowDown)) {
        step = 1;
    } else if (ctx_key_pressed(ctx, gui::Key::ArrowUp)) {
        step = -1;
    } else {
        return out;
    }
    // Reached only when an arrow was pressed and there is a candidate to step to, so other frames
    // leave focus movement alone.
    ctx.cancel_focus_move();
    const std::size_t n = candidates.size();
    std::size_t q = 0;
    if (at == candidates.end()) {
        // With no listed choice, Down enters the list at the top and Up at the bottom.
        q = step > 0 ? 0 : n - 1;
    } else {
        const auto p = static_cast<std::size_t>(at - candidates.begin());
        // Wraps at both ends. With {2, 5, 7}, Down from 7 gives (2 + 1) % 3 = 0, so 2; Up from 2
        // gives (0 + 3 - 1) % 3 = 2, so 7.
        q = step > 0 ? (p + 1) % n : (p + n - 1) % n;
    }
    // A lone candidate steps onto itself: no change is reported, but the row is still scrolled
    // into view.
    out.changed = chosen != candidates[q];
    chosen = candidates[q];
    out.scroll = true;
    return out;
}

}  // namespace select

namespace select_detail {

// Space, scrolling and the accessibility report are handled even for a row outside the visible
// part; only the painting depends on visibility.
OptionRow select_option_row(gui::Ui& ui, std::size_t index, const SelectOption& option,
                            std::optional<std::size_t>& chosen, const Theme& theme, bool scroll) {
    OptionRow out;
    const float h = option.secondary ? 40.0f : 28.0f;
    const gui::Vec2 size{ui.available_width(), h};
    // Both branches allocate the same size, so a disabled option takes the same room in the list
    // as an enabled one.
    gui::Response r = option.enabled ? ui.allocate_exact_size(size, gui::Sense::click_and_focus())
                                     : ui.add_enabled_ui(false, [&](gui::Ui& off) {
                                           return off.allocate_exact_size(size, gui::Sense::click_and_focus());
                                       });
    const bool is_choice = chosen == index;
    // Must come before the visibility test, since the row to scroll to may well be out of view.
    if (scroll && is_choice) ui.scroll_to_rect(r.rect);
    gui::a11y::report(ui, r, gui::Role::SelectableLabel, option.label, is_choice);
    // Stays false for a row that is not painted, because the text is measured while painting.
    bool truncated = false;
    if (ui.is_rect_visible(r.rect)) {
        const gui::Rect rect = r.rect;
        gui::Painter p = ui.painter().with_clip(gui::rect_intersect(rect, ui.clip_rect()));
        if (!option.enabled) p.multiply_opacity(0.45f);
        const bool focused = shows_focus(ui, r);
        const auto radius = gui::CornerRadius::same(6);
        // Hover and focus take the full tint and win over the weaker tint of the chosen row.
        if (r.hovered || focused) {
            p.rect_filled(rect, radius, theme.accent_tint);
        } else if (is_choice) {
            p.rect_filled(rect, radius, scale_color(theme.accent_tint, 0.55f));
        }
        if (focused) {
            p.rect_stroke({{rect.min.x + 0.5f, rect.min.y + 0.5f}, {rect.max.x - 0.5f, rect.max.y - 0.5f}},
                          gui::CornerRadius::same(5), {1.0f, theme.accent}, gui::StrokeKind::Inside);
        }
        const Color32 ink = is_choice ? theme.accent_strong : theme.text;
        const float cy = rect.center().y;
        float x = rect.min.x + 8.0f;
        if (option.icon != kNoIcon) {
            paint_icon(option.icon, p, {{x, cy - 7.5f}, {x + 15.0f, cy + 7.5f}}, ink);
            x += 22.0f;
        }
        // The right 24 points are kept for the check mark, which spans 5.75 to 20.25 points from
        // the edge. In a row from 0 to 206 with an icon, x is 30 and room is 206 - 24 - 30 = 152.
        const float room = std::max(rect.max.x - 24.0f - x, 8.0f);
        // The text is laid out on one line without wrapping, so this narrower clip is what stops a
        // long label from running under the check mark.
        gui::Painter tp =
            p.with_clip(gui::rect_intersect(p.clip(), {{x, rect.min.y}, {rect.max.x - 24.0f, rect.max.y}}));
        const auto label = tp.fonts()->layout_no_wrap(option.label, {13.0f, gui::FontFamily::proportional()});
        truncated = label->width() > room;
        // Two-line rows use fixed offsets that belong to the 40 point height above; a single line
        // is centred instead.
        if (option.secondary) {
            paint_galley(tp, label, ink, {x, rect.min.y + 5.0f});
            const auto second = tp.fonts()->layout_no_wrap(*option.secondary, {11.0f, gui::FontFamily::proportional()});
            truncated = truncated || second->width() > room;
            paint_galley(tp, second, theme.muted, {x, rect.min.y + 22.0f});
        } else {
            paint_galley(tp, label, ink, {x, cy - label->height() * 0.5f});
        }
        if (is_choice) {
            const float cx = rect.max.x - 13.0f;
            paint_icon(KitIcon::Check, p, {{cx - 7.25f, cy - 7.25f}, {cx + 7.25f, cy + 7.25f}}, theme.accent_strong);
        }
    }
    // is_choice was taken before this point, so the row was painted with the choice as it stood
    // before the click.
    if (option.enabled && r.clicked()) {
        if (!is_choice) {
            chosen = index;
            out.changed = true;
        }
        // Set even when the clicked row was already the choice, so the popup still closes.
        out.close = true;
    }
    // Offers the full text on hover when either line was cut, with both lines included.
    if (truncated) {
        std::string hover(option.label);
        if (option.secondary) {
            hover += '\n';
            hover += *option.secondary;
        }
        gui::on_hover_text(ui, r, hover);
    }
    out.response = r;
    return out;
}

// Returns whether the choice changed, not whether the popup closed: Enter on the current choice
// closes it and returns false.
bool show_popup(gui::Ui& ui, const PopupFrame& pf, std::optional<std::size_t>& chosen,
                std::span<const SelectOption> list) {
    gui::Context& ctx = ui.ctx();
    const SelectOptions& o = pf.options;
    const gui::Frame frame = popup_frame(pf.theme);
    bool changed = false;
    bool close = false;
    // Read before the area is shown, so it tells whether the popup was already known when this
    // pass began.
    const bool sizing = !gui::Area::remembered(ctx, pf.popup_id);
    auto shown =
        gui::Area(pf.popup_id)
            .order(gui::Order::Foreground)
            .kind(gui::UiKind::Popup)
            .fixed_pos({pf.box.min.x, pf.box.max.y + ui.spacing().item_spacing.y})
            .show(ctx, [&](gui::Ui& area) {
                frame.show(area, [&](gui::Ui& inner) {
                    // Equal minimum and maximum fix the content width: the default 220 gives 206,
                    // and a narrow 90 is raised to 80.
                    const float content = std::max(pf.width - 14.0f, 80.0f);
                    inner.set_min_width(content);
                    inner.set_max_width(content);
                    with_scoped_theme(inner, pf.theme, [&](gui::Ui& body) {
                        std::string filter;
                        if (o.query) {
                            body.add_space(2.0f);
                            body.horizontal([&](gui::Ui& row) {
                                // Shared by the field and the focus request below; both must use
                                // this salt and the same row id to mean the same input.
                                const std::uint64_t salt = gui::child_id(pf.base, "search").value();
                                const std::string_view clear =
                                    o.clear_label ? *o.clear_label : kit_text(active_kit_language(ctx), "search.clear");
                                search_field(row, SearchFieldOptions{
                                                      .width = std::max(row.available_width() - 4.0f, 72.0f),
                                                      .id_salt = salt,
                                                      .text = *o.query,
                                                      .placeholder = o.search_placeholder,
                                                      .clear_label = clear,
                                                      .size = ControlSize::Small,
                                                  });
                                // Served once the field is shown: a new popup's first pass is invisible.
                                const gui::Id pending = gui::child_id(pf.base, "search-focus");
                                // The wish for focus is kept in the context because opened_now may
                                // be gone by the time a visible pass can serve it. Clearing the
                                // flag afterwards makes it a single request, so the user can move
                                // focus away.
                                if (pf.opened_now) ctx_temp_flag_set(ctx, pending, true);
                                if (!row.is_sizing_pass() && ctx_temp_flag_get(ctx, pending) == 1) {
                                    ctx_request_focus(ctx, part_id(id_with(row.id(), salt), "input"));
                                    ctx_temp_flag_set(ctx, pending, false);
                                }
                            });
                            body.add_space(3.0f);
                            gui::separator(body);
                            body.add_space(2.0f);
                            // Taken after the field has been shown, so the list is filtered by the
                            // query as it stands after the field has run.
                            filter = select::filter_text(*o.query);
                        }
                        // The matches are the rows to draw, the candidates those the keys may
                        // reach. If options 0, 2 and 3 match and 2 is disabled, matches is {0, 2,
                        // 3} and candidates is {0, 3}.
                        std::vector<std::size_t> matches;
                        std::vector<std::size_t> candidates;
                        for (std::size_t i = 0; i < list.size(); ++i) {
                            if (!matches_search(filter, {list[i].label, list[i].secondary})) continue;
                            matches.push_back(i);
                            if (list[i].enabled) candidates.push_back(i);
                        }
                        const select::ListKeys keys = select::select_list_keys(ctx, candidates, chosen);
                        changed = keys.changed;
                        close = keys.confirmed;
                        if (matches.empty()) {
                            body.add_space(8.0f);
                            const std::string_view empty =
                                o.empty_text ? *o.empty_text : kit_text(active_kit_language(ctx), "select.empty");
                            gui::label(body, empty, {.size = 12.0f, .color = pf.theme.muted});
                            body.add_space(8.0f);
                            // Leaves just this innermost lambda; the layer order and the closing
                            // checks below still run.
                            return;
                        }
                        // The id comes from the select's own base, so the scroll position is not
                        // tied to the popup's layout.
                        gui::ScrollArea::vertical()
                            .id(hash_str(pf.base.value(), "options-scroll"))
                            .max_height(kSelectListMaxHeight)
                            .show(body, [&](gui::Ui& rows) {
                                rows.set_item_spacing({rows.spacing().item_spacing.x, 2.0f});
                                for (const std::size_t i : matches) {
                                    const OptionRow row =
                                        select_option_row(rows, i, list[i], chosen, pf.theme, keys.scroll);
                                    // Merged with the earlier value, so a later row without a
                                    // click does not erase a change made by a key or another row.
                                    changed = changed || row.changed;
                                    close = close || row.close;
                                }
                            });
                    });
                });
            });
    ctx.move_layer_to_top({gui::Order::Foreground, pf.popup_id});
    // Skipped on the popup's first pass and while the parent is invisible.
    if (!sizing && !ui.is_invisible()) {
        // Uses the popup's own layer after its content, so the highlight lies on top of the frame.
        gui::Painter top = ctx.painter({gui::Order::Foreground, pf.popup_id}, ctx.screen_rect());
        const std::uint8_t a = pf.theme.dark ? 24 : 150;
        paint_top_highlight(top, shown.response.rect, gui::CornerRadius::same(10), white(a));
    }
    // A confirmed or clicked option closes the popup directly; otherwise Escape and outside clicks
    // are checked, with both the popup's rect and the box it hangs from passed along.
    if (close) {
        gui::popup::close(ctx, pf.popup_id);
    } else {
        gui::popup::close_on_escape_or_click_outside(ctx, pf.popup_id, shown.response.rect, pf.box);
    }
    return changed;
}

}  // namespace select_detail

}  // namespace orrin::ulvar::kit
