#include "orrin/ulvar/gui/containers.hpp"

#include <algorithm>
#include <cmath>

#include "ui_core.hpp"

namespace orrin::ulvar::gui {

namespace {

Rect shrink(Rect r, Margin m) {
    Rect out{{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
    out.max = {std::max(out.max.x, out.min.x), std::max(out.max.y, out.min.y)};
    return out;
}

Rect grow(Rect r, Margin m) { return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}}; }

Margin clean_margin(Margin m) {
    const auto c = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return {c(m.left), c(m.right), c(m.top), c(m.bottom)};
}

std::uint8_t add_radius(std::uint8_t r, float spread) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(r) + spread, 0.0f, 255.0f));
}

}  // namespace

// --- Frames -------------------------------------------------------------------

Frame Frame::popup(const Style& style) {
    const Visuals& v = style.visuals;
    return {style.spacing.menu_margin, {}, v.window_fill, v.window_stroke, v.menu_corner_radius, v.popup_shadow};
}

Frame Frame::menu(const Style& style) { return popup(style); }

Frame Frame::window(const Style& style) {
    const Visuals& v = style.visuals;
    return {style.spacing.window_margin, {}, v.window_fill, v.window_stroke, v.window_corner_radius, v.window_shadow};
}

Frame Frame::panel(const Style& style) {
    return {Margin{8.0f, 8.0f, 2.0f, 2.0f}, {}, style.visuals.panel_fill, {}, {}, {}};
}

Shape Frame::shadow_shape(Rect rect) const {
    if (shadow.color.a == 0 || rect.width() <= 0 || rect.height() <= 0) return Shape{NoShape{}};
    const float s = shadow.spread;
    const Rect r{{rect.min.x + shadow.offset.x - s, rect.min.y + shadow.offset.y - s},
                 {rect.max.x + shadow.offset.x + s, rect.max.y + shadow.offset.y + s}};
    const CornerRadius c{add_radius(corner_radius.nw, s), add_radius(corner_radius.ne, s),
                         add_radius(corner_radius.sw, s), add_radius(corner_radius.se, s)};
    return Shape{RectShape{r, c, shadow.color, {}, StrokeKind::Inside, shadow.blur}};
}

Shape Frame::fill_shape(Rect rect) const {
    return Shape{RectShape{rect, corner_radius, fill, stroke, StrokeKind::Inside}};
}

void Frame::begin(Ui& ui, Prepared& p) const {
    p.shadow_slot = ui.painter().add_placeholder();
    p.fill_slot = ui.painter().add_placeholder();
    const Rect outer = ui.available_rect();
    const Rect inner = shrink(shrink(outer, clean_margin(outer_margin)), clean_margin(inner_margin));
    p.content.emplace(ui, UiBuilder{.max_rect = inner, .kind = UiKind::Frame});
}

Response Frame::end(Ui& ui, Prepared& p) const {
    Ui& content = *p.content;
    const Rect framed = grow(content.min_rect(), clean_margin(inner_margin));
    if (ui.is_rect_visible(framed)) {
        ui.painter().set(p.shadow_slot, shadow_shape(framed));
        ui.painter().set(p.fill_slot, fill_shape(framed));
    }
    const Rect outer = grow(framed, clean_margin(outer_margin));
    ui.advance_after(outer);
    const Id id = content.id();
    return ui.interact(framed, id, Sense::hover());
}

// --- Areas --------------------------------------------------------------------

std::optional<AreaState> Area::remembered(Context& ctx, Id id) { return ctx.memory().get_temp<AreaState>(id); }

std::optional<Vec2> Area::remembered_size(Context& ctx, Id id) {
    const auto s = remembered(ctx, id);
    return s ? std::optional<Vec2>(s->size) : std::nullopt;
}

void Area::begin(Context& ctx, Prepared& p) const {
    Rect bounds = bounds_.value_or(ctx.screen_rect());
    // Bounds that are not a finite rectangle give way to the screen.
    if (!bounds.finite() || bounds.max.x < bounds.min.x || bounds.max.y < bounds.min.y) bounds = ctx.screen_rect();
    const auto state = remembered(ctx, id_);
    p.sizing = !state && sizing_;
    const Vec2 size = state ? state->size : Vec2{};
    Pos2 pos = state ? state->pos : bounds.min;
    if (fixed_) pos = *fixed_;
    if (anchor_) {
        const auto [align, offset] = *anchor_;
        const float fx = align_factor(align.x), fy = align_factor(align.y);
        pos = {bounds.min.x + bounds.width() * fx + offset.x - size.x * fx,
               bounds.min.y + bounds.height() * fy + offset.y - size.y * fy};
    }
    if (!pos.finite()) pos = bounds.min;
    // Inside the bounds where it fits; a larger area keeps its top-left corner in.
    pos.x = std::clamp(pos.x, bounds.min.x, std::max(bounds.min.x, bounds.max.x - size.x));
    pos.y = std::clamp(pos.y, bounds.min.y, std::max(bounds.min.y, bounds.max.y - size.y));
    p.pos = pos;
    const Rect max_rect{pos, {std::max(bounds.max.x, pos.x), std::max(bounds.max.y, pos.y)}};
    p.ui.emplace(ctx, id_, layer(), max_rect,
                 UiBuilder{.layout = layout_, .kind = kind_, .menu = menu_, .sizing_pass = p.sizing});
}

Response Area::end(Context& ctx, Prepared& p) const {
    Ui& ui = *p.ui;
    const Rect used = rect_union({p.pos, p.pos}, ui.min_rect());
    const Rect rect{p.pos, used.max};
    ctx.memory().insert_temp<AreaState>(id_, AreaState{p.pos, {rect.width(), rect.height()}});
    if (!p.sizing) {
        ctx.note_layer_rect(layer(), interactable_.value_or(rect));
        if (kind_ == UiKind::Popup || kind_ == UiKind::Menu) ctx.ui_core().menu_areas.push_back(id_);
    }
    return ui.interact(rect, id_, Sense::hover());
}

// --- Popups -------------------------------------------------------------------

namespace popup {

void open(Context& ctx, Id id) { ctx.ui_core().set_open_popup(ctx.viewport(), id); }

void close(Context& ctx, Id id) {
    if (is_open(ctx, id)) ctx.ui_core().set_open_popup(ctx.viewport(), std::nullopt);
}

void toggle(Context& ctx, Id id) { is_open(ctx, id) ? close(ctx, id) : open(ctx, id); }

bool is_open(Context& ctx, Id id) { return ctx.ui_core().open_popup(ctx.viewport()) == id; }

void close_all(Context& ctx) { ctx.ui_core().set_open_popup(ctx.viewport(), std::nullopt); }

void close_on_escape_or_click_outside(Context& ctx, Id id, Rect popup_rect, Rect anchor_rect) {
    const auto [escape, clicked, pos] = ctx.input([](const InputState& in) {
        return std::tuple{in.count_presses(Key::Escape) > 0, in.pointer.button_clicked(PointerButton::Primary),
                          in.pointer.interact_pos};
    });
    if (escape) {
        close(ctx, id);
        return;
    }
    if (!clicked || !pos) return;
    // A click in another menu or popup area (a submenu) is not outside.
    const ui_detail::Core& core = ctx.ui_core();
    if (core.layer_under_pointer) {
        const Id under = core.layer_under_pointer->id;
        const auto& areas = core.last_menu_areas;
        if (under != id && std::find(areas.begin(), areas.end(), under) != areas.end()) return;
    }
    if (!popup_rect.contains(*pos) && !anchor_rect.contains(*pos)) close(ctx, id);
}

}  // namespace popup

bool any_popup_open(Context& ctx) { return ctx.ui_core().open_popup(ctx.viewport()).has_value(); }

// --- Menus --------------------------------------------------------------------

namespace menu {

std::optional<Id> open_item(Context& ctx, Id menu) {
    const auto state = ctx.memory().get_temp<MenuState>(state_id(menu));
    if (!state || !state->open_item) return std::nullopt;
    // Shown in this pass or the one before; otherwise the item went stale.
    if (state->shown_pass + 1 < ctx.pass_number()) {
        ctx.memory().update<MenuState>(state_id(menu), [](MenuState& s) { s.open_item.reset(); });
        return std::nullopt;
    }
    return state->open_item;
}

void set_open_item(Context& ctx, Id menu, std::optional<Id> item) {
    const std::uint64_t pass = ctx.pass_number();
    ctx.memory().update<MenuState>(state_id(menu), [&](MenuState& s) {
        s.open_item = item;
        s.shown_pass = std::max(s.shown_pass, pass);
    });
}

void mark_shown(Context& ctx, Id menu) {
    const std::uint64_t pass = ctx.pass_number();
    ctx.memory().update<MenuState>(state_id(menu), [&](MenuState& s) {
        if (s.shown_pass + 1 < pass) s.open_item.reset();
        s.shown_pass = pass;
    });
}

void move_to_top(Context& ctx, Id menu) { ctx.move_layer_to_top(layer(menu)); }

std::optional<EnclosingMenu> enclosing(const Ui& ui) {
    for (const UiStackEntry* e = &ui.stack(); e != nullptr; e = e->parent) {
        if (e->menu) return EnclosingMenu{e->id, e->menu->bar};
    }
    for (const UiStackEntry* e = &ui.stack(); e != nullptr; e = e->parent) {
        if (e->kind == UiKind::Menu || e->kind == UiKind::Popup) return EnclosingMenu{e->id, false};
    }
    return std::nullopt;
}

bool inside_menu(const Ui& ui) {
    const auto m = enclosing(ui);
    return m && !m->bar;
}

MenuArea menu_area(const Ui& ui, Id menu, Pos2 pos) {
    return {Area(menu)
                .order(Order::Foreground)
                .kind(UiKind::Menu)
                .menu(MenuConfig{false})
                .layout(Layout::top_down_justified())
                .fixed_pos(pos),
            Frame::menu(ui.style())};
}

}  // namespace menu

// --- Modal overlay ------------------------------------------------------------

Area Modal::area() const {
    Area a(id_);
    a.order(Order::Foreground).kind(UiKind::Modal).anchor(anchor_.first, anchor_.second);
    if (bounds_) a.constrain_to(*bounds_);
    return a;
}

void Modal::begin(Context& ctx, Prepared& p) const {
    ui_detail::Core& core = ctx.ui_core();
    const Rect screen = ctx.screen_rect();
    const LayerId me = layer();
    // Topmost: no other modal of this pass or the last is painted above it.
    p.top = true;
    for (const auto* list : {&core.last_modals, &core.modals}) {
        for (const LayerId& other : *list) {
            if (!(other == me) && ctx.layer_above(other, me)) p.top = false;
        }
    }
    core.modals.push_back(me);
    Area a = area();
    a.interactable_rect(screen);
    a.begin(ctx, p.area);
    Ui& ui = *p.area.ui;
    // The backdrop covers the screen on the modal's own layer, beneath the card.
    Ui backdrop(ctx, child_id(id_, "backdrop"), me, screen, UiBuilder{.sizing_pass = ui.is_sizing_pass()});
    if (!backdrop.is_invisible() && backdrop_.a > 0) backdrop.painter().rect_filled(screen, {}, backdrop_);
    p.backdrop = backdrop.interact(screen, backdrop.id(), Sense::click_only());
    const auto card = Area::remembered(ctx, id_);
    if (card && core.pointer && rect_from_min_size(card->pos, card->size).contains(*core.pointer)) {
        p.backdrop.hovered = false;
        p.backdrop.clicks = {};
        p.backdrop.double_clicked = false;
    }
    frame_.value_or(Frame::window(ui.style())).begin(ui, p.frame_prepared);
}

Response Modal::end(Context& ctx, Prepared& p) const {
    Ui& ui = *p.area.ui;
    frame_.value_or(Frame::window(ui.style())).end(ui, p.frame_prepared);
    Area a = area();
    a.interactable_rect(ctx.screen_rect());
    return a.end(ctx, p.area);
}

// --- Panels -------------------------------------------------------------------

Rect available_screen_rect(Context& ctx) { return ctx.ui_core().available; }

void Panel::begin(Context& ctx, Prepared& p) const {
    const auto style_ptr = ctx.style();
    const Style& style = *style_ptr;
    const Frame frame = frame_.value_or(Frame::panel(style));
    const Rect rect = take(ctx, frame);
    p.ui.emplace(ctx, id_, LayerId::background(), shrink(rect, clean_margin(frame.inner_margin)),
                 UiBuilder{.kind = UiKind::Panel, .clip = rect});
    Ui& ui = *p.ui;
    ui.painter().add(frame.shadow_shape(rect));
    ui.painter().add(frame.fill_shape(rect));
    if (separator()) {
        ui.painter().line_segment(rect.min, {rect.max.x, rect.min.y}, style.visuals.widgets.noninteractive.bg_stroke);
    }
    p.response = ui.interact(rect, id_, Sense::hover());
}

Rect BottomPanel::take(Context& ctx, const Frame& frame) const {
    Rect& avail = ctx.ui_core().available;
    const float fallback = ctx.style()->spacing.interact_size.y + frame.inner_margin.top + frame.inner_margin.bottom;
    const float h = std::min(clean_size(height_.value_or(fallback), fallback), avail.height());
    const Rect rect{{avail.min.x, avail.max.y - h}, avail.max};
    avail.max.y = rect.min.y;
    return rect;
}

Rect CentralPanel::take(Context& ctx, const Frame&) const { return ctx.ui_core().available; }

// --- Scroll areas -------------------------------------------------------------

void ScrollArea::begin(Ui& ui, Prepared& p) const {
    p.id = id_.value_or(child_id(ui.id(), salt_));
    p.state = ui.ctx().memory().get_temp<ScrollState>(p.id).value_or(ScrollState{});
    const Rect avail = ui.available_rect();
    const float max_h = std::min(clean_size(max_height_, avail.height()), avail.height());
    const float min_scrolled = clean_size(min_scrolled_, 0.0f);
    const float content = p.state.content_height;
    p.overflow = content > max_h;
    float h = shrink_ ? std::max(std::min(content, max_h), std::min(content, min_scrolled)) : max_h;
    h = clean_size(h, 0.0f);
    p.state.viewport_height = h;
    p.state.offset = std::clamp(p.state.offset, 0.0f, std::max(content - h, 0.0f));
    const ScrollStyle& bars = ui.spacing().scroll;
    const float reserve = content > h ? (bars.floating ? bars.floating_allocated_width
                                                       : bars.bar_width + bars.bar_inner_margin + bars.bar_outer_margin)
                                      : 0.0f;
    // Narrowed to the content's width once it is known.
    float width = avail.width();
    if (shrink_ && p.state.content_width > 0.0f) width = std::min(width, p.state.content_width + reserve);
    p.viewport = rect_from_min_size(avail.min, {width, h});
    const float top = p.viewport.min.y - p.state.offset;
    const Rect content_rect{{p.viewport.min.x, top},
                            {std::max(p.viewport.max.x - reserve, p.viewport.min.x), top + std::max(content, h)}};
    p.content.emplace(ui, UiBuilder{.max_rect = content_rect,
                                    .layout = Layout::top_down(),
                                    .id = p.id,
                                    .kind = UiKind::ScrollArea,
                                    .clip = p.viewport});
}

void ScrollArea::end(Ui& ui, Prepared& p) const {
    Context& ctx = ui.ctx();
    ui_detail::Core& core = ctx.ui_core();
    Ui& content = *p.content;
    const Rect vp = p.viewport;
    const float h = vp.height();
    const float top = vp.min.y - p.state.offset;
    const float content_h = std::max(content.min_rect().max.y - top, 0.0f);
    ScrollState next = p.state;
    next.content_height = content_h;
    next.content_width = std::max(content.min_rect().max.x - vp.min.x, 0.0f);

    const auto [wheel, pointer] = ctx.input([](const InputState& in) {
        return std::pair{in.smooth_scroll_delta.y, in.pointer.latest_pos};
    });
    const bool layer_ok = !core.layer_under_pointer || *core.layer_under_pointer == ui.layer();
    const bool hovered = pointer && vp.contains(*pointer) && layer_ok && !ui.is_invisible();
    if (hovered && wheel != 0.0f && std::isfinite(wheel)) next.offset -= wheel;
    for (const auto& req : core.scroll_requests) {
        if (req.area != p.id) continue;
        // Where the rectangle sits in the content, from its top.
        const float r0 = req.rect.min.y - top, r1 = req.rect.max.y - top;
        if (req.align) {
            next.offset = r0 - (h - (r1 - r0)) * align_factor(*req.align);
        } else if (r0 < next.offset) {
            next.offset = r0;
        } else if (r1 > next.offset + h) {
            next.offset = r1 - h;
        }
    }
    // The bar: laid out after the content so that it takes the pointer from
    // the rows beneath it.
    const ScrollStyle& bars = ui.spacing().scroll;
    const bool overflow = content_h > h && h > 0.0f && !ui.is_invisible();
    const float x1 = vp.max.x - bars.bar_outer_margin;
    const float len = std::clamp(h * h / std::max(content_h, h), std::min(bars.handle_min_length, h), h);
    const float travel = std::max(content_h - h, 0.0f);
    const auto handle_top = [&](float offset) { return vp.min.y + (travel > 0 ? offset / travel : 0.0f) * (h - len); };
    bool bar_active = false;
    next.bar_grab.reset();
    if (overflow) {
        const Rect bar{{x1 - bars.bar_width, vp.min.y}, {x1, vp.max.y}};
        const Response r = ui.interact(bar, child_id(p.id, "scroll-bar"), Sense{.click = true, .drag = true});
        bar_active = r.hovered || r.dragged || r.pointer_down_on;
        if ((r.dragged || r.pointer_down_on) && r.interact_pos && h > len) {
            if (p.state.bar_grab) {
                next.bar_grab = p.state.bar_grab;
            } else {
                const float origin = r.press_origin.value_or(*r.interact_pos).y;
                const float y0 = handle_top(p.state.offset);
                next.bar_grab = origin >= y0 && origin <= y0 + len ? origin - y0 : len * 0.5f;
            }
            next.offset = (r.interact_pos->y - *next.bar_grab - vp.min.y) / (h - len) * travel;
        }
    }
    next.offset = std::clamp(next.offset, 0.0f, travel);
    if (!std::isfinite(next.offset)) next.offset = 0.0f;
    if (next.offset != p.state.offset || next.content_height != p.state.content_height ||
        next.content_width != p.state.content_width) {
        ctx.request_repaint();
    }
    ctx.memory().insert_temp<ScrollState>(p.id, next);

    // Thin while dormant, wide while the pointer is near or the bar is held.
    if (overflow) {
        const bool near =
            bar_active || (pointer && hovered && pointer->x >= vp.max.x - bars.bar_width - bars.bar_outer_margin);
        const float width = bars.floating && !near ? bars.floating_width : bars.bar_width;
        const float y0 = handle_top(next.offset);
        const float handle_opacity = near      ? bars.interact_handle_opacity
                                     : hovered ? bars.active_handle_opacity
                                               : bars.dormant_handle_opacity;
        const float bg_opacity = near      ? bars.interact_background_opacity
                                 : hovered ? bars.active_background_opacity
                                           : bars.dormant_background_opacity;
        const Visuals& v = ui.style().visuals;
        const Color32 fg = bars.foreground_color ? v.widgets.inactive.fg_stroke.color : v.widgets.inactive.fill;
        const auto radius = static_cast<std::uint8_t>(std::clamp(width * 0.5f, 0.0f, 255.0f));
        Painter painter = ui.painter().with_clip(vp);
        if (bg_opacity > 0.0f) {
            painter.rect_filled({{x1 - width, vp.min.y}, {x1, vp.max.y}}, CornerRadius::same(radius),
                                gamma_multiply(v.extreme_bg_color, bg_opacity));
        }
        if (handle_opacity > 0.0f) {
            painter.rect_filled({{x1 - width, y0}, {x1, y0 + len}}, CornerRadius::same(radius),
                                gamma_multiply(fg, handle_opacity));
        }
    }
    ui.advance_after(vp);
}

// --- Tooltips -----------------------------------------------------------------

void show_tooltip_text(Ui& ui, const Response& response, std::string_view text, const TooltipOptions& options) {
    if (!response.hovered || text.empty() || ui.is_invisible()) return;
    Context& ctx = ui.ctx();
    ui_detail::Core& core = ctx.ui_core();
    if (core.tip_id != response.id) {
        core.tip_id = response.id;
        core.tip_since = core.time;
    }
    core.tip_seen = true;
    const double delay = ui.style().tooltip_delay;
    const double waited = core.time - core.tip_since;
    // A small allowance for the frame clock's rounding.
    if (waited + 1e-6 < delay) {
        ctx.request_repaint_after(delay - waited);
        return;
    }
    const float gap = clean_size(options.gap, 0.0f);
    Pos2 pos{response.rect.min.x, response.rect.max.y + gap};
    if (options.at_pointer && core.pointer) pos = {core.pointer->x + gap, core.pointer->y + gap};
    const Style& style = ui.style();
    Area(child_id(response.id, "tooltip"))
        .order(Order::Tooltip)
        .kind(UiKind::Tooltip)
        .sizing_pass(false)
        .fixed_pos(pos)
        .show(ctx, [&](Ui& tip) {
            Frame::popup(style).show(tip, [&](Ui& inner) {
                if (options.min_width) inner.set_min_width(*options.min_width);
                if (options.wrap) inner.set_max_width(style.spacing.tooltip_width);
                label(inner, text, LabelOptions{.wrap = options.wrap ? LabelWrap::Wrap : LabelWrap::Extend});
            });
        });
}

Response& on_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options) {
    if (response.enabled) show_tooltip_text(ui, response, text, options);
    return response;
}

Response& on_disabled_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options) {
    if (!response.enabled) show_tooltip_text(ui, response, text, options);
    return response;
}

}  // namespace orrin::ulvar::gui
