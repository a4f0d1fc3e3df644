/*
 * Implements the widgets that pick something: a checkbox, a selectable label, and a combo box with
 * the entries of its list. A combo box runs in two halves: `begin` loads the state kept under its
 * id, handles clicks and keys and paints the closed box, and `end` stores that state for the next
 * frame. Between the halves the entries go through `ComboList::entry`, which records the chosen
 * one and applies the highlight that the arrow keys moved. Skipping `end` would lose the changes
 * made to the state in that frame.
 */
#include "orrin/ulvar/gui/widgets/choice.hpp"

#include <algorithm>
#include <limits>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {

namespace {

// Without a width limit the text is not wrapped, and the limit of one row keeps these widgets a
// single line high.
std::shared_ptr<const Galley> one_row(Ui& ui, std::string_view text, TextStyle text_style) {
    return ui.ctx().fonts().layout_text(text, font_for(ui.style(), text_style), std::numeric_limits<float>::infinity(),
                                        1);
}

void focus_ring(Ui& ui, const Response& r, const WidgetVisuals& v) {
    if (r.has_focus && ui.ctx().input([](const InputState& in) { return in.focused; })) {
        ui.painter().rect_stroke(r.rect, v.corner_radius, ui.style().visuals.highlight_stroke, StrokeKind::Outside);
    }
}

// A selectable label; `highlighted` gives it the hovered look (the entry the
// arrow keys moved to).
Response selectable_label(Ui& ui, bool selected, bool highlighted, std::string_view text) {
    const Style& style = ui.style();
    const auto galley = one_row(ui, text, TextStyle::Button);
    const Vec2 pad = style.spacing.button_padding;
    const Vec2 size{galley->width() + pad.x * 2.0f,
                    std::max(style.spacing.interact_size.y, galley->height() + pad.y * 2.0f)};
    Response r = ui.allocate_at_least(size, Sense::click_and_focus());
    if (ui.is_rect_visible(r.rect)) {
        // The highlight goes into a copy, so the response returned still tells where the pointer
        // really is. A disabled label stays inert even when highlighted, because `widget_visuals`
        // tests for that first.
        Response look = r;
        look.hovered |= highlighted;
        const WidgetVisuals& v = widget_visuals(style, look);
        // Selection hides the hovered look. A label that is neither selected, hovered, highlighted
        // nor pressed gets no background.
        if (selected) {
            ui.painter().rect(RectShape{r.rect, v.corner_radius, style.visuals.selection.bg_fill,
                                        style.visuals.selection.stroke, StrokeKind::Inside});
        } else if (look.hovered || r.pointer_down_on) {
            ui.painter().rect(RectShape{r.rect, v.corner_radius, v.weak_fill, v.bg_stroke, StrokeKind::Inside});
        }
        const Color32 color = selected ? style.visuals.selection.stroke.color : v.fg_stroke.color;
        ui.painter().text({r.rect.min.x + pad.x, r.rect.center().y - galley->height() * 0.5f}, galley, color);
        focus_ring(ui, r, v);
    }
    a11y::report(ui, r, Role::SelectableLabel, text, selected);
    return r;
}

}  // namespace

Response checkbox(Ui& ui, bool& checked, std::string_view text) {
    const Style& style = ui.style();
    const auto galley = one_row(ui, text, TextStyle::Body);
    const float icon = style.spacing.icon_width;
    // Without text there is no gap either, so a bare checkbox is exactly as wide as its icon.
    const float gap = text.empty() ? 0.0f : style.spacing.icon_spacing;
    const Vec2 size{icon + gap + galley->width(), std::max(style.spacing.interact_size.y, galley->height())};
    Response r = ui.allocate_exact_size(size, Sense::click_and_focus());
    // The flip comes before painting, so the tick matches the new value in the same frame.
    if (r.clicked()) {
        checked = !checked;
        r.mark_changed();
    }
    if (ui.is_rect_visible(r.rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        const float c = r.rect.center().y;
        const Rect box{{r.rect.min.x, c - icon * 0.5f}, {r.rect.min.x + icon, c + icon * 0.5f}};
        ui.painter().rect(RectShape{box, v.corner_radius, v.weak_fill, v.bg_stroke, StrokeKind::Inside});
        if (checked) {
            // A tick inside the box.
            const float k = style.spacing.icon_width_inner * 0.5f;
            const Pos2 m = box.center();
            std::vector<Pos2> points = ui.ctx().spare_points(3);
            // The y axis points down. With k = 4 the points lie at (-4, 0), (-1, 3) and (4, -3)
            // from the centre: a short stroke down, then a long one up to the right.
            points.assign({{m.x - k, m.y}, {m.x - k * 0.25f, m.y + k * 0.75f}, {m.x + k, m.y - k * 0.75f}});
            ui.painter().add(Shape{PathShape{std::move(points), false, {}, v.fg_stroke}});
        }
        if (!text.empty()) {
            ui.painter().text({box.max.x + gap, c - galley->height() * 0.5f}, galley, v.fg_stroke.color);
        }
        focus_ring(ui, r, v);
    }
    a11y::report(ui, r, Role::CheckBox, text, checked);
    return r;
}

// Nothing is stored or toggled here: the caller reads the click from the response and passes the
// new `selected` next frame.
Response selectable(Ui& ui, bool selected, std::string_view text) {
    return selectable_label(ui, selected, false, text);
}

bool ComboList::entry(std::string_view text, bool selected) {
    // An entry is known by its place in the order of calls. The highlight is kept as such an index
    // between frames, so entries that change order move it to another text.
    const std::size_t i = index_++;
    // If several entries are passed as selected, the last one is recorded.
    if (selected) state_.selected = i;
    const bool highlighted = state_.highlight == i;
    const Response r = selectable_label(ui_, selected, highlighted, text);
    // Runs in each frame in which the entry is highlighted, which keeps it in view while the arrow
    // keys move on.
    if (highlighted) ui_.scroll_to_rect(r.rect);
    const bool chosen = r.clicked() || (enter_ && highlighted);
    chosen_ |= chosen;
    return chosen;
}

Response ComboBox::begin(Ui& ui, Prepared& p) {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = options_.id;
    const Id list = popup_id(id);
    // The state comes from an earlier frame, or is blank the first time. The entry count and the
    // chosen index used below are thus those last stored.
    p.state = ctx.memory().get_temp<ComboBoxState>(id).value_or(ComboBoxState{});
    const auto galley = one_row(ui, options_.selected_text, TextStyle::Button);
    const Vec2 pad = style.spacing.button_padding;
    const float icon = style.spacing.icon_width;
    const float natural = galley->width() + pad.x * 2.0f + style.spacing.icon_spacing + icon;
    const float width = clean_size(options_.width.value_or(std::max(natural, style.spacing.interact_size.x)), natural);
    const float height = std::max(style.spacing.interact_size.y, galley->height() + pad.y * 2.0f);
    const Rect rect = ui.allocate_space({width, height});
    // The space is taken first and the interaction made under the caller's own id, because the
    // popup, the focus and the stored state are all keyed by it.
    Response r = ui.interact(rect, id, Sense::click_and_focus());

    // `clicked` is also true for keyboard activation. The two are told apart because a pointer
    // click toggles the list, while a key may open it but must leave an open list to the entries.
    const bool pointer_click = r.clicked() && r.hovered && ctx.input([](const InputState& in) {
        return in.pointer.button_clicked(PointerButton::Primary);
    });
    // Read before the click is handled. Otherwise the Enter press that opens the list would also
    // count as choosing the highlighted entry in the same frame.
    const bool was_open = popup::is_open(ctx, list);
    if (pointer_click) {
        popup::toggle(ctx, list);
    } else if (r.clicked() && !was_open) {
        // Enter or Space from the keyboard opens the list at the chosen entry.
        popup::open(ctx, list);
        p.state.highlight = p.state.selected;
    }
    p.open = popup::is_open(ctx, list);
    if (p.open && r.has_focus) {
        ctx.set_focus_lock_filter(id, EventFilter{.vertical_arrows = true});
        // The arrow presses are consumed even when the count is 0, but Enter is merely counted.
        const auto [down, up, enter] = ctx.input_mut([](InputState& in) {
            return std::tuple{in.consume_key({}, Key::ArrowDown), in.consume_key({}, Key::ArrowUp),
                              in.count_presses(Key::Enter) > 0};
        });
        p.enter = was_open && enter;
        if (p.state.count > 0) {
            const std::size_t last = p.state.count - 1;
            // Starts from the highlight, else the chosen entry, else the first. The limit matters
            // when the list has shrunk: a highlight of 7 with 5 entries left becomes 4.
            std::size_t at = std::min(p.state.highlight.value_or(p.state.selected.value_or(0)), last);
            // With nothing highlighted or chosen yet, the first Down goes to the first entry.
            const bool had = p.state.highlight.has_value();
            // With nothing highlighted or chosen, two Down presses give 0 and then 1. With entry 2
            // chosen and no highlight, one press gives 3. Neither direction wraps around at the
            // ends.
            for (std::size_t i = 0; i < down; ++i) at = had || i > 0 || p.state.selected ? std::min(at + 1, last) : 0;
            for (std::size_t i = 0; i < up; ++i) at = at > 0 ? at - 1 : 0;
            if (down + up > 0) p.state.highlight = at;
        }
    } else if (r.has_focus) {
        ctx.set_focus_lock_filter(id, EventFilter{});
    }
    p.list_width = std::max(rect.width() - style.spacing.menu_margin.left - style.spacing.menu_margin.right, 0.0f);
    // Must follow the key handling, which still needs the old choice as its starting point. If no
    // entry is passed as selected this time, the choice stays empty.
    if (p.open) p.state.selected.reset();  // the entries record it again

    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r, p.open);
        ui.painter().rect(RectShape{rect, v.corner_radius, v.weak_fill, v.bg_stroke, StrokeKind::Inside});
        // A width set by the caller may be smaller than the text, so the text is cut at the box.
        Painter clipped = ui.painter().with_clip(rect_intersect(ui.clip_rect(), rect));
        clipped.text({rect.min.x + pad.x, rect.center().y - galley->height() * 0.5f}, galley, v.fg_stroke.color);
        // A triangle pointing down (up while open) at the right end.
        const float k = style.spacing.icon_width_inner * 0.5f;
        const Pos2 c{rect.max.x - pad.x - icon * 0.5f, rect.center().y};
        const float dir = p.open ? -1.0f : 1.0f;
        std::vector<Pos2> points = ctx.spare_points(3);
        // With k = 4 and the list closed, the corners are (-4, -2), (4, -2) and (0, 2) from the
        // centre. A `dir` of -1 mirrors them vertically.
        points.assign({{c.x - k, c.y - dir * k * 0.5f}, {c.x + k, c.y - dir * k * 0.5f}, {c.x, c.y + dir * k * 0.5f}});
        ui.painter().add(Shape{PathShape{std::move(points), true, v.fg_stroke.color, {}}});
        focus_ring(ui, r, v);
    }
    return r;
}

void ComboBox::end(Ui& ui, Prepared& p, Response& r) {
    Context& ctx = ui.ctx();
    // A response marked as changed by now means a choice was made, so the list closes.
    if (r.changed) popup::close(ctx, popup_id(options_.id));
    // Checked against the popup itself, so the highlight goes whichever way the list was closed,
    // and the next opening starts afresh.
    if (!popup::is_open(ctx, popup_id(options_.id))) p.state.highlight.reset();
    ctx.memory().insert_temp<ComboBoxState>(options_.id, p.state);
    a11y::report(ui, r, Role::ComboBox, options_.label, false, options_.selected_text);
}

}  // namespace orrin::ulvar::gui
