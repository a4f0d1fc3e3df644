/*
 * Turns rectangles, margins and remembered state into the toolkit's containers: frames, floating
 * areas, popups, menus, modals, panels, scroll areas, windows, grids, collapsing sections and
 * tooltips. Most of them work in two halves that share a Prepared value: begin picks a rectangle
 * and opens a child Ui, the caller adds content, and end measures that content, paints what
 * depends on its size and stores the measure under the container's id. Because sizes become known
 * at the end, a pass is laid out from the measures of the pass before, and code that sees a change
 * asks for another repaint. Windows, modals and tooltips are built on Area, which keeps its
 * position and size in temporary memory. Popups, panels, modals and tooltips also share fields of
 * the context's core, so the order in which they are begun matters.
 */
#include "orrin/ulvar/gui/containers.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/a11y.hpp"
#include "ui_core.hpp"

namespace orrin::ulvar::gui {

namespace {

// Margins wider than the rectangle would turn it inside out, so the far corner is held at the near
// one: a width of 10 with 8 on both sides gives 8 to 8, a width of zero.
Rect shrink(Rect r, Margin m) {
    Rect out{{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
    out.max = {std::max(out.max.x, out.min.x), std::max(out.max.y, out.min.y)};
    return out;
}

// Undoes `shrink` as long as that did not have to clamp. The end halves use it to get from the
// measured content back to the outline.
Rect grow(Rect r, Margin m) { return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}}; }

// A NaN or infinite side becomes 0, since one such value would spread through every rectangle
// computed from it. Negative sides pass unchanged.
Margin clean_margin(Margin m) {
    const auto c = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return {c(m.left), c(m.right), c(m.top), c(m.bottom)};
}

// The sum is clamped before the cast because converting a float outside the range of the integer
// type is undefined: 250 with a spread of 10 gives 255, and 3 with a spread of -5 gives 0.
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

// Window::begin insets its content by `window_margin` and Window::end grows the measured content
// by this frame's inner margin, so the two have to stay the same or the outline drifts from the
// content.
Frame Frame::window(const Style& style) {
    const Visuals& v = style.visuals;
    return {style.spacing.window_margin, {}, v.window_fill, v.window_stroke, v.window_corner_radius, v.window_shadow};
}

Frame Frame::panel(const Style& style) {
    return {Margin{8.0f, 8.0f, 2.0f, 2.0f}, {}, style.visuals.panel_fill, {}, {}, {}};
}

// The shadow is the framed rectangle moved by the offset and widened by the spread on each side,
// with the corners widened alike. A frame from x 10 to 110 with offset 2 and spread 3 casts a
// shadow from 9 to 115. An empty rectangle or a fully transparent colour gives an empty shape.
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

// The frame's size is unknown until its content has been laid out, yet its shapes must lie beneath
// that content. Two slots are therefore reserved first, shadow before fill, and `end` fills them
// in.
void Frame::begin(Ui& ui, Prepared& p) const {
    p.shadow_slot = ui.painter().add_placeholder();
    p.fill_slot = ui.painter().add_placeholder();
    const Rect outer = ui.available_rect();
    // The outer margin comes off first, then the inner one; `end` adds them back in the opposite
    // order.
    const Rect inner = shrink(shrink(outer, clean_margin(outer_margin)), clean_margin(inner_margin));
    p.content.emplace(ui, UiBuilder{.max_rect = inner, .kind = UiKind::Frame});
}

// Needs the Prepared that `begin` filled, since it reads the content Ui from it. The response
// covers the painted frame, while the parent is advanced past the outer margin as well.
Response Frame::end(Ui& ui, Prepared& p) const {
    Ui& content = *p.content;
    const Rect framed = grow(content.min_rect(), clean_margin(inner_margin));
    // Outside the visible part the slots stay empty placeholders; layout and interaction below go
    // on as usual.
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

// Empty until the area has been through `end` once, so a caller has to cope with an unknown size
// on the first pass.
std::optional<Vec2> Area::remembered_size(Context& ctx, Id id) {
    const auto s = remembered(ctx, id);
    return s ? std::optional<Vec2>(s->size) : std::nullopt;
}

// The position is chosen in rising priority: the corner of the bounds, the remembered position, a
// fixed position, an anchor. The result is then clamped into the bounds using the size measured in
// the previous pass.
void Area::begin(Context& ctx, Prepared& p) const {
    Rect bounds = bounds_.value_or(ctx.screen_rect());
    // Bounds that are not a finite rectangle give way to the screen.
    if (!bounds.finite() || bounds.max.x < bounds.min.x || bounds.max.y < bounds.min.y) bounds = ctx.screen_rect();
    const auto state = remembered(ctx, id_);
    // A sizing pass happens just when nothing is remembered yet and the area asks for one; `end`
    // then stores a size, so the next pass is a normal one.
    p.sizing = !state && sizing_;
    const Vec2 size = state ? state->size : Vec2{};
    Pos2 pos = state ? state->pos : bounds.min;
    if (fixed_) pos = *fixed_;
    if (anchor_) {
        const auto [align, offset] = *anchor_;
        const float fx = align_factor(align.x), fy = align_factor(align.y);
        // The same factor picks a point in the bounds and the matching point of the area. With
        // bounds from 0 to 800, a factor of 0.5, no offset and a remembered width of 200, x is 400
        // - 100 = 300. While the size is still unknown it counts as zero and x is 400.
        pos = {bounds.min.x + bounds.width() * fx + offset.x - size.x * fx,
               bounds.min.y + bounds.height() * fy + offset.y - size.y * fy};
    }
    // Checked before the clamps, because std::clamp hands a NaN straight through.
    if (!pos.finite()) pos = bounds.min;
    // Inside the bounds where it fits; a larger area keeps its top-left corner in.
    pos.x = std::clamp(pos.x, bounds.min.x, std::max(bounds.min.x, bounds.max.x - size.x));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. For an area 400 high in bounds from 0 to 300 the limits become 0 and 0.
    pos.y = std::clamp(pos.y, bounds.min.y, std::max(bounds.min.y, bounds.max.y - size.y));
    p.pos = pos;
    // The content may reach as far as the far corner of the bounds; after the clamp above the
    // position can't lie beyond it, except for the guard kept here for the rectangle's order.
    const Rect max_rect{pos, {std::max(bounds.max.x, pos.x), std::max(bounds.max.y, pos.y)}};
    p.ui.emplace(ctx, id_, layer(), max_rect,
                 UiBuilder{.layout = layout_, .kind = kind_, .menu = menu_, .sizing_pass = p.sizing});
}

// Stores what the next `begin` reads, so position and size always come from a finished pass. The
// union with the position alone keeps an empty area at zero size, and content that strays left of
// or above the position does not move the origin.
Response Area::end(Context& ctx, Prepared& p) const {
    Ui& ui = *p.ui;
    const Rect used = rect_union({p.pos, p.pos}, ui.min_rect());
    const Rect rect{p.pos, used.max};
    ctx.memory().insert_temp<AreaState>(id_, AreaState{p.pos, {rect.width(), rect.height()}});
    if (!p.sizing) {
        // A caller can claim more of the layer than the area measures: the modal passes the whole
        // screen. Skipped for a sizing pass, which has nothing on screen to claim.
        ctx.note_layer_rect(layer(), interactable_.value_or(rect));
        if (kind_ == UiKind::Popup || kind_ == UiKind::Menu) ctx.ui_core().menu_areas.push_back(id_);
    } else {
        // The sizing pass painted nothing: the next frame shows the area.
        ctx.request_repaint();
    }
    return ui.interact(rect, id_, Sense::hover());
}

// --- Popups -------------------------------------------------------------------

namespace popup {

// Each viewport has one slot for its open popup, so opening one replaces whichever was open.
void open(Context& ctx, Id id) { ctx.ui_core().set_open_popup(ctx.viewport(), id); }

void close(Context& ctx, Id id) {
    // The test keeps a late close from an already replaced popup from shutting the one that took
    // its slot.
    if (is_open(ctx, id)) ctx.ui_core().set_open_popup(ctx.viewport(), std::nullopt);
}

void toggle(Context& ctx, Id id) { is_open(ctx, id) ? close(ctx, id) : open(ctx, id); }

// An empty slot compares unequal to every id, so no separate check for "none open" is needed.
bool is_open(Context& ctx, Id id) { return ctx.ui_core().open_popup(ctx.viewport()) == id; }

void close_all(Context& ctx) { ctx.ui_core().set_open_popup(ctx.viewport(), std::nullopt); }

// Escape wins over a click in the same pass. A click on the anchor is left alone because the
// anchor usually toggles the popup itself: closing here first would let that toggle open it again.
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
    // Looks in the finished list `last_menu_areas`, as `menu_areas` is still being filled by
    // Area::end during this pass. The popup's own id is left out so that a click on its layer is
    // judged by the rectangles below.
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

// Reading can also write: a stale item is cleared on the way. With `shown_pass` at 10 the item
// still counts in pass 11 and is dropped in pass 12. Adding 1 on the left avoids subtracting from
// an unsigned pass number that may be 0.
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
        // Stamping the pass keeps a just opened item from looking stale before `mark_shown` runs
        // for this menu. The max leaves a newer stamp in place.
        s.shown_pass = std::max(s.shown_pass, pass);
    });
}

// A menu that was away for at least one whole pass comes back without its old open item. The
// comparison must come before the new stamp, which would otherwise always make the gap zero.
void mark_shown(Context& ctx, Id menu) {
    const std::uint64_t pass = ctx.pass_number();
    ctx.memory().update<MenuState>(state_id(menu), [&](MenuState& s) {
        if (s.shown_pass + 1 < pass) s.open_item.reset();
        s.shown_pass = pass;
    });
}

void move_to_top(Context& ctx, Id menu) { ctx.move_layer_to_top(layer(menu)); }

// Two walks up the stack. An entry that carries a menu configuration wins, even over a nearer
// popup without one; failing that, the nearest Ui of kind Menu or Popup counts as a menu that is
// not a bar.
std::optional<EnclosingMenu> enclosing(const Ui& ui) {
    for (const UiStackEntry* e = &ui.stack(); e != nullptr; e = e->parent) {
        if (e->menu) return EnclosingMenu{e->id, e->menu->bar};
    }
    for (const UiStackEntry* e = &ui.stack(); e != nullptr; e = e->parent) {
        if (e->kind == UiKind::Menu || e->kind == UiKind::Popup) return EnclosingMenu{e->id, false};
    }
    return std::nullopt;
}

// A menu bar does not count as inside, so its entries can be told from those of a dropped-down
// menu.
bool inside_menu(const Ui& ui) {
    const auto m = enclosing(ui);
    return m && !m->bar;
}

// The area uses the menu's own id, the one `move_to_top` raises and `enclosing` reports. The
// explicit configuration lets `enclosing` find it in its first walk. The position is a wish:
// Area::begin still moves it into the bounds.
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
    // Called by both `begin` and `end`, so the two halves work on equal areas with the same id and
    // layer without keeping an Area in between.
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
    // Both lists are needed: a modal begun later in this pass is not in `modals` yet and is known
    // from the last pass alone, while one that just appeared is in the current list. The last list
    // may also hold this modal, hence the test against itself.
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
    // On the sizing pass the card is not painted, and the backdrop is built as a sizing pass too,
    // so the screen does not darken before the card appears.
    if (!backdrop.is_invisible() && backdrop_.a > 0) backdrop.painter().rect_filled(screen, {}, backdrop_);
    // Registered before the frame and its content, so that widgets placed on the card later take
    // the pointer from it.
    p.backdrop = backdrop.interact(screen, backdrop.id(), Sense::click_only());
    const auto card = Area::remembered(ctx, id_);
    // The backdrop spans the card too, so a click on an empty part of the card would read as a
    // click beside it. Hover and clicks are removed while the pointer is within the card as
    // measured in the last pass; on the first pass there is no card to compare with.
    if (card && core.pointer && rect_from_min_size(card->pos, card->size).contains(*core.pointer)) {
        p.backdrop.hovered = false;
        p.backdrop.clicks = {};
        p.backdrop.double_clicked = false;
    }
    frame_.value_or(Frame::window(ui.style())).begin(ui, p.frame_prepared);
}

// The frame has to end first: that advances the area's Ui over the card, and Area::end measures
// that Ui. The whole screen is claimed for the modal's layer, while the returned response still
// has the card's rectangle.
Response Modal::end(Context& ctx, Prepared& p) const {
    Ui& ui = *p.area.ui;
    frame_.value_or(Frame::window(ui.style())).end(ui, p.frame_prepared);
    Area a = area();
    a.interactable_rect(ctx.screen_rect());
    return a.end(ctx, p.area);
}

// --- Panels -------------------------------------------------------------------

Rect available_screen_rect(Context& ctx) { return ctx.ui_core().available; }

// `take` decides the rectangle and, for a bottom panel, cuts it from the room left for later ones.
// Panels are thus laid out in the order they are begun, on the background layer.
void Panel::begin(Context& ctx, Prepared& p) const {
    const auto style_ptr = ctx.style();
    const Style& style = *style_ptr;
    const Frame frame = frame_.value_or(Frame::panel(style));
    const Rect rect = take(ctx, frame);
    // The content is inset by the inner margin but clipped to the full panel, so it may paint into
    // the margin and not past the panel's edge.
    p.ui.emplace(ctx, id_, LayerId::background(), shrink(rect, clean_margin(frame.inner_margin)),
                 UiBuilder{.kind = UiKind::Panel, .clip = rect});
    Ui& ui = *p.ui;
    // The size is already settled here, so the shapes go in directly, before any content, with no
    // need for the slots that Frame::begin reserves.
    ui.painter().add(frame.shadow_shape(rect));
    ui.painter().add(frame.fill_shape(rect));
    if (separator()) {
        ui.painter().line_segment(rect.min, {rect.max.x, rect.min.y}, style.visuals.widgets.noninteractive.bg_stroke);
    }
    // Placed before the content so that the panel's hover area lies beneath the widgets added
    // later.
    p.response = ui.interact(rect, id_, Sense::hover());
}

// Takes a strip off the bottom of the shared rectangle. With 600 points free and a height of 24
// the panel gets 576 to 600 and leaves 0 to 576, so the next bottom panel sits on top of this one.
// The height is capped at what is left.
Rect BottomPanel::take(Context& ctx, const Frame& frame) const {
    Rect& avail = ctx.ui_core().available;
    const float fallback = ctx.style()->spacing.interact_size.y + frame.inner_margin.top + frame.inner_margin.bottom;
    const float h = std::min(clean_size(height_.value_or(fallback), fallback), avail.height());
    const Rect rect{{avail.min.x, avail.max.y - h}, avail.max};
    avail.max.y = rect.min.y;
    return rect;
}

// Uses the remaining room without reducing it, so bottom panels must be begun before it; one begun
// afterwards would be cut out of the same space and overlap.
Rect CentralPanel::take(Context& ctx, const Frame&) const { return ctx.ui_core().available; }

// --- Scroll areas -------------------------------------------------------------

namespace {

// Axis 0 is x and 1 is y, so `1 - d` names the direction across a bar.
float& along(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float along(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// What a bar needs of its axis.
struct Axis {
    float offset = 0.0f;
    float content = 0.0f;
    float view = 0.0f;
    // How far along the handle the pointer holds it; empty while the bar is not held.
    std::optional<float> grab;
};

// Returns a copy: changes made to it reach the scroll state when `end` writes them back.
Axis axis_of(const ScrollState& s, int axis) {
    return axis == 0 ? Axis{s.offset_x, s.content_width, s.viewport_width, s.bar_grab_x}
                     : Axis{s.offset, s.content_height, s.viewport_height, s.bar_grab};
}

// The room a bar takes across its axis.
float bar_room(const ScrollStyle& bars) {
    // A floating bar lies over the content and takes just its allotted width; a solid one needs
    // its full width and both margins.
    return bars.floating ? bars.floating_allocated_width
                         : bars.bar_width + bars.bar_inner_margin + bars.bar_outer_margin;
}

}  // namespace

// Lays the viewport out from the content size that `end` stored last time. On a first pass that
// size is zero, unless the caller supplied a known height.
void ScrollArea::begin(Ui& ui, Prepared& p) const {
    p.id = id_.value_or(child_id(ui.id(), salt_));
    p.state = ui.ctx().memory().get_temp<ScrollState>(p.id).value_or(ScrollState{});
    const Rect avail = ui.available_rect();
    const Vec2 avail_size{avail.width(), avail.height()};
    const Vec2 content{p.state.content_width, known_height_.value_or(p.state.content_height)};
    const float room = bar_room(ui.spacing().scroll);
    Vec2 size;
    std::array<bool, 2> overflow{};
    for (int d = 0; d < 2; ++d) {
        const float avail_d = along(avail_size, d);
        // The configured maximum can lower the available length but not exceed it.
        const float max_d = std::min(clean_size(along(max_size_, d), avail_d), avail_d);
        if (!axis_[d]) {
            along(size, d) = avail_d;
            continue;
        }
        const float min_scrolled = clean_size(along(min_scrolled_, d), 0.0f);
        const float c = along(content, d);
        overflow[d] = c > max_d;
        // When shrinking, the view follows the content up to the maximum but does not go below the
        // smaller of content and `min_scrolled`. With a minimum of 64, content of 40 gives 40;
        // content of 500 gives 300 where the maximum is 300, and 64 where it is 50. Without
        // shrinking the maximum is used whatever the content.
        const float s = shrink_[d] ? std::max(std::min(c, max_d), std::min(c, min_scrolled)) : max_d;
        along(size, d) = clean_size(s, 0.0f);
    }
    // A bar across an axis takes room from the other one.
    Vec2 reserve{};
    // The overflow of one axis costs room on the other: content too tall needs a vertical bar,
    // which takes width.
    if (axis_[1] && content.y > size.y) reserve.x = room;
    if (axis_[0] && content.x > size.x) reserve.y = room;
    // An axis that does not scroll narrows to the content once it is known.
    if (!axis_[0] && shrink_[0] && content.x > 0.0f) size.x = std::min(size.x, content.x + reserve.x);
    // Zero means nothing is measured yet, and the view then keeps its full extent. The reserve is
    // added so that the bar gets its own room: content of 180 with 10 reserved and 300 available
    // gives 190.
    if (!axis_[1] && shrink_[1] && content.y > 0.0f) size.y = std::min(size.y, content.y + reserve.y);
    p.overflow = overflow[0] || overflow[1];
    p.state.viewport_width = size.x;
    p.state.viewport_height = size.y;
    // The content may have shrunk or the view grown since the offset was stored. With content 1000
    // and a view of 300 an offset of 900 comes back to 700; content that fits gives 0.
    p.state.offset_x = axis_[0] ? std::clamp(p.state.offset_x, 0.0f, std::max(content.x - size.x, 0.0f)) : 0.0f;
    p.state.offset = axis_[1] ? std::clamp(p.state.offset, 0.0f, std::max(content.y - size.y, 0.0f)) : 0.0f;
    p.viewport = rect_from_min_size(avail.min, size);
    // Scrolling moves the content's origin against the offset: a viewport starting at 100 with an
    // offset of 250 puts the origin at -150, and the clip hides the rest.
    const Pos2 origin{p.viewport.min.x - p.state.offset_x, p.viewport.min.y - p.state.offset};
    // Along a scrolling axis the content gets its full length, at least that of the view. Across
    // it, the content stops short of the room kept for the bar.
    const float right = axis_[0] ? origin.x + std::max(content.x, size.x) : p.viewport.max.x - reserve.x;
    const float bottom = axis_[1] ? origin.y + std::max(content.y, size.y) : p.viewport.max.y - reserve.y;
    const Rect content_rect{origin, {std::max(right, origin.x), std::max(bottom, origin.y)}};
    p.content.emplace(ui, UiBuilder{.max_rect = content_rect,
                                    .layout = Layout::top_down(),
                                    .id = p.id,
                                    .kind = UiKind::ScrollArea,
                                    .clip = p.viewport});
}

// A gap lies between rows and not after the last: 3 rows of 20 with a gap of 4 make 3 * 24 - 4 =
// 68. The product is taken in double because float loses whole points in very long lists.
float ScrollArea::list_height(float row_height, std::size_t rows, float gap) {
    if (rows == 0) return 0.0f;
    const double stride = static_cast<double>(clean_size(row_height, 0.0f)) + gap;
    return static_cast<float>(static_cast<double>(rows) * stride - gap);
}

// Call it between `begin` and `end`, as it reads the content Ui and the clamped offset. The range
// is half open. With a stride of 24, an offset of 50 and a view of 100, `first` is 2, `end` is 7
// and `skip` is 48; rows cut by an edge are included.
ScrollArea::RowRange ScrollArea::visible_rows(const Prepared& p, float row_height, std::size_t rows) {
    RowRange out;
    const double gap = p.content->spacing().item_spacing.y;
    const double stride = static_cast<double>(clean_size(row_height, 0.0f)) + gap;
    if (rows == 0) return out;
    out.total = list_height(row_height, rows, static_cast<float>(gap));
    // Rows without height can't be found by division, so the whole list counts as visible. The
    // negated test catches a NaN stride too.
    if (!(stride > 0.0)) {
        out.end = rows;
        return out;
    }
    const double top = p.state.offset;
    const double bottom = top + p.viewport.height();
    const auto index = [&](double v) {
        // Clamping before the cast matters, since converting a negative or too large double to an
        // unsigned integer is undefined. It also caps the index at the row count.
        return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(rows)));
    };
    out.first = index(std::floor(top / stride));
    out.end = std::max(out.first, index(std::ceil(bottom / stride)));
    // The space above the first visible row, to be left empty so that the row lands where it would
    // in the full list.
    out.skip = static_cast<float>(static_cast<double>(out.first) * stride);
    return out;
}

// Measures the content, then moves the offset by wheel, scroll requests and bar drag in that
// order. Requests and drags assign the offset, so a later one overrides an earlier. The result is
// clamped, painted on the bars and stored; the content itself moves in the next pass.
void ScrollArea::end(Ui& ui, Prepared& p) const {
    Context& ctx = ui.ctx();
    ui_detail::Core& core = ctx.ui_core();
    Ui& content = *p.content;
    const Rect vp = p.viewport;
    const Vec2 view{vp.width(), vp.height()};
    // Must use the offset the content was laid out with, not the one being worked out, or the
    // measured size would change with every scroll.
    const Pos2 origin{vp.min.x - p.state.offset_x, vp.min.y - p.state.offset};
    ScrollState next = p.state;
    next.content_width = std::max(content.min_rect().max.x - origin.x, 0.0f);
    next.content_height = std::max(content.min_rect().max.y - origin.y, 0.0f);
    if (!axis_[0]) next.content_width = std::max(content.min_rect().max.x - vp.min.x, 0.0f);

    const auto [wheel, pointer] = ctx.input([](const InputState& in) {
        return std::pair{in.smooth_scroll_delta, in.pointer.latest_pos};
    });
    // A window or popup covering this area keeps the wheel from scrolling what lies beneath it.
    const bool layer_ok = !core.layer_under_pointer || *core.layer_under_pointer == ui.layer();
    const bool hovered = pointer && vp.contains(*pointer) && layer_ok && !ui.is_invisible();
    // No clamp yet: the wheel may push the offset past either end, and the loop over the bars
    // brings it back.
    if (hovered && wheel.finite()) {
        if (axis_[0]) next.offset_x -= wheel.x;
        if (axis_[1]) next.offset -= wheel.y;
    }
    for (const auto& req : core.scroll_requests) {
        if (req.area != p.id) continue;
        for (int d = 0; d < 2; ++d) {
            if (!axis_[d]) continue;
            float& offset = d == 0 ? next.offset_x : next.offset;
            const float h = along(view, d);
            // Where the rectangle sits in the content, from its start.
            const float r0 = along(req.rect.min, d) - along(origin, d), r1 = along(req.rect.max, d) - along(origin, d);
            const auto& align = d == 0 ? req.align_x : req.align_y;
            if (align) {
                // Spreads the free part of the view by the factor. A rectangle from 400 to 420 in
                // a view of 100 with a factor of 0.5 gives 400 - 80 * 0.5 = 360, which leaves 40
                // free on both sides.
                offset = r0 - (h - (r1 - r0)) * align_factor(*align);
            } else if (r0 < offset) {
                // Without an alignment the view moves just far enough to reach the nearer edge,
                // and a rectangle already in view leaves the offset alone.
                offset = r0;
            } else if (r1 > offset + h) {
                offset = r1 - h;
            }
        }
    }
    // The bars: laid out after the content so that they take the pointer
    // from the rows beneath them.
    const ScrollStyle& bars = ui.spacing().scroll;
    const Visuals& v = ui.style().visuals;
    const Color32 fg = bars.foreground_color ? v.widgets.inactive.fg_stroke.color : v.widgets.inactive.fill;
    Painter painter = ui.painter().with_clip(vp);
    bool changed = false;
    for (int d = 0; d < 2; ++d) {
        if (!axis_[d]) continue;
        // `before` is how the pass was laid out and `now` what the next one will use; their
        // difference decides on the repaint.
        const Axis before = axis_of(p.state, d);
        Axis now = axis_of(next, d);
        const float h = along(view, d);
        const float content_d = now.content;
        // Judged by the content just measured, not by the remembered size `begin` had to use.
        const bool overflow = content_d > h && h > 0.0f && !ui.is_invisible();
        // The bar runs along the far edge across the axis: the right edge for
        // the vertical bar, the bottom edge for the horizontal one.
        const float edge = (d == 0 ? vp.max.y : vp.max.x) - bars.bar_outer_margin;
        const float start = along(vp.min, d);
        // The handle is to the bar as the view is to the content: a view of 200 on content of 800
        // gives 50. Taking the smaller of the minimum length and `h` keeps the clamp's limits in
        // order for a tiny view.
        const float len = std::clamp(h * h / std::max(content_d, h), std::min(bars.handle_min_length, h), h);
        const float travel = std::max(content_d - h, 0.0f);
        const auto handle_start = [&](float offset) {
            // Maps an offset to a handle position: with a handle of 50 on a bar of 200 and 600 to
            // scroll, an offset of 300 puts the handle 75 from the start.
            return start + (travel > 0 ? offset / travel : 0.0f) * (h - len);
        };
        const auto bar_rect = [&](float a0, float a1, float width) {
            return d == 0 ? Rect{{a0, edge - width}, {a1, edge}} : Rect{{edge - width, a0}, {edge, a1}};
        };
        bool bar_active = false;
        // Cleared first and set again while the bar is held, so letting go forgets the grab point
        // without extra code.
        now.grab.reset();
        if (overflow) {
            // The pointer area has the full bar width even when a floating bar is painted thin, so
            // the bar can be reached before it widens.
            const Response r =
                ui.interact(bar_rect(start, start + h, bars.bar_width),
                            child_id(p.id, d == 0 ? "scroll-bar-x" : "scroll-bar"), Sense{.click = true, .drag = true});
            bar_active = r.hovered || r.dragged || r.pointer_down_on;
            // With `h > len` the handle has room to move, which also keeps the division below from
            // dividing by zero.
            if ((r.dragged || r.pointer_down_on) && r.interact_pos && h > len) {
                if (before.grab) {
                    now.grab = before.grab;
                } else {
                    // The grab point is fixed once, from where the press began, so movement since
                    // the press is not lost. A press on the handle keeps its distance from the
                    // handle's start; a press beside it centres the handle on the pointer.
                    const float at = along(r.press_origin.value_or(*r.interact_pos), d);
                    const float s0 = handle_start(before.offset);
                    now.grab = at >= s0 && at <= s0 + len ? at - s0 : len * 0.5f;
                }
                // The inverse of `handle_start`: on a bar starting at 0, a pointer at 95 with a
                // grab of 20 gives 75 of 150 points, and so an offset of 300 out of 600.
                now.offset = (along(*r.interact_pos, d) - *now.grab - start) / (h - len) * travel;
            }
        }
        now.offset = std::clamp(now.offset, 0.0f, travel);
        // Comes after the clamp because a NaN passes through it unchanged.
        if (!std::isfinite(now.offset)) now.offset = 0.0f;
        // A changed content size counts as well, as the next `begin` will lay out the view from
        // it.
        changed |= now.offset != before.offset || now.content != before.content;
        if (d == 0) {
            next.offset_x = now.offset;
            next.bar_grab_x = now.grab;
        } else {
            next.offset = now.offset;
            next.bar_grab = now.grab;
        }
        // Skipping comes after the write-back, so an axis that no longer overflows still gets its
        // offset reset to 0.
        if (!overflow) continue;
        // Thin while dormant, wide while the pointer is near or the bar is held.
        const bool near = bar_active || (pointer && hovered && along(*pointer, 1 - d) >= edge - bars.bar_width);
        const float width = bars.floating && !near ? bars.floating_width : bars.bar_width;
        const float s0 = handle_start(now.offset);
        const float handle_opacity = near      ? bars.interact_handle_opacity
                                     : hovered ? bars.active_handle_opacity
                                               : bars.dormant_handle_opacity;
        const float bg_opacity = near      ? bars.interact_background_opacity
                                 : hovered ? bars.active_background_opacity
                                           : bars.dormant_background_opacity;
        const auto radius = static_cast<std::uint8_t>(std::clamp(width * 0.5f, 0.0f, 255.0f));
        if (bg_opacity > 0.0f) {
            painter.rect_filled(bar_rect(start, start + h, width), CornerRadius::same(radius),
                                gamma_multiply(v.extreme_bg_color, bg_opacity));
        }
        if (handle_opacity > 0.0f) {
            painter.rect_filled(bar_rect(s0, s0 + len, width), CornerRadius::same(radius),
                                gamma_multiply(fg, handle_opacity));
        }
    }
    // The loop passes over axes that do not scroll, yet `begin` may narrow the view to their
    // content, so their size is compared here.
    if (!axis_[0]) changed |= next.content_width != p.state.content_width;
    if (!axis_[1]) changed |= next.content_height != p.state.content_height;
    if (changed) ctx.request_repaint();
    ctx.memory().insert_temp<ScrollState>(p.id, next);
    p.state = next;
    // The parent is advanced by the viewport alone: scrolled content must not enlarge the layout
    // around it.
    ui.advance_after(vp);
}

// --- Windows ------------------------------------------------------------------

namespace {

// Without bounds of its own a window keeps to what the panels left of the
// screen (below a title bar, above a status bar), where its own title bar
// can be reached; the whole screen when they left no room.
Rect usable_bounds(Context& ctx, const std::optional<Rect>& bounds) {
    // Room left by the panels must have a positive size to be used. Bounds given by the caller may
    // be empty but must be finite and in order; otherwise the screen takes their place.
    if (!bounds) {
        const Rect left = available_screen_rect(ctx);
        return left.finite() && left.max.x > left.min.x && left.max.y > left.min.y ? left : ctx.screen_rect();
    }
    const Rect b = *bounds;
    if (!b.finite() || b.max.x < b.min.x || b.max.y < b.min.y) return ctx.screen_rect();
    return b;
}

float title_height(const Style& style) { return style.spacing.interact_size.y; }

}  // namespace

// Reads the position and bounds from Prepared, so `begin` has to settle both before the first
// call. Building it again in `end` gives an equal area.
Area Window::area(const Prepared& p) const {
    Area a(id_);
    a.order(Order::Middle).kind(UiKind::Area).fixed_pos(p.state.pos).constrain_to(p.bounds);
    return a;
}

// Fits the remembered size and position to the bounds, opens the area, and lays out title bar,
// close control, rule and content in that order. A window without a size follows its content until
// the user resizes it.
void Window::begin(Context& ctx, Prepared& p) const {
    p.bounds = usable_bounds(ctx, bounds_);
    const Rect b = p.bounds;
    const auto remembered = Window::remembered(ctx, id_);
    WindowState st =
        remembered.value_or(WindowState{default_pos_.value_or(Pos2{b.min.x + 16.0f, b.min.y + 16.0f}), default_size_});
    if (st.size) {
        // Inside [minimum, maximum], and no larger than the bounds.
        const Vec2 lo{clean_size(min_size_.x, 0.0f), clean_size(min_size_.y, 0.0f)};
        // A maximum below the minimum is raised to it, so the minimum wins and the clamp's limits
        // stay in order.
        const Vec2 hi{std::max(clean_size(max_size_.x, b.width()), lo.x),
                      std::max(clean_size(max_size_.y, b.height()), lo.y)};
        Vec2 size{clean_size(st.size->x, lo.x), clean_size(st.size->y, lo.y)};
        // The bounds are applied last and beat even the minimum: a minimum of 300 in bounds 250
        // wide gives 250.
        size = {std::min(std::clamp(size.x, lo.x, hi.x), b.width()),
                std::min(std::clamp(size.y, lo.y, hi.y), b.height())};
        st.size = size;
    }
    if (!st.pos.finite()) st.pos = b.min;
    // A window without a size counts as zero here, which merely keeps its corner inside;
    // Area::begin then clamps it again with the measured size.
    const Vec2 size = st.size.value_or(Vec2{});
    st.pos = {std::clamp(st.pos.x, b.min.x, std::max(b.min.x, b.max.x - size.x)),
              std::clamp(st.pos.y, b.min.y, std::max(b.min.y, b.max.y - size.y))};
    p.state = st;

    // A press anywhere on the window raises it.
    ui_detail::Core& core = ctx.ui_core();
    if (core.pointer_state.button_pressed(PointerButton::Primary) && core.layer_under_pointer &&
        *core.layer_under_pointer == layer()) {
        ctx.move_layer_to_top(layer());
    }

    area(p).begin(ctx, p.area);
    Ui& ui = *p.area.ui;
    const Style& style = ui.style();
    // The frame is painted at the end, around the window's size (or what the
    // content measured): content beyond the size is cut, not grown into.
    p.frame.shadow_slot = ui.painter().add_placeholder();
    p.frame.fill_slot = ui.painter().add_placeholder();
    const Margin m = clean_margin(style.spacing.window_margin);
    const Rect outer = st.size ? rect_from_min_size(st.pos, *st.size) : ui.max_rect();
    const Rect inner = shrink(outer, m);
    p.frame.content.emplace(ui, UiBuilder{.max_rect = inner, .kind = UiKind::Frame, .clip = inner});
    Ui& f = *p.frame.content;
    const float bar_h = title_height(style);
    const auto title =
        ctx.fonts().layout_text(title_, font_for(style, TextStyle::Body), std::numeric_limits<float>::infinity(), 1);
    const float gap = style.spacing.item_spacing.x;
    // Without a set size the bar must hold the title, a gap and the close control, a square as
    // wide as the bar is high.
    float inner_w = st.size ? inner.width() : title->width() + gap + bar_h;
    // A window that follows its content spans its title bar over the width
    // the content took in the pass before.
    if (!st.size) inner_w = std::max(inner_w, st.content_width);
    // The title bar moves the window; the close control sits at its right end.
    const Rect bar = f.allocate_space({inner_w, bar_h});
    p.title_bar = f.interact(bar, child_id(id_, "title"), Sense::click_and_drag());
    // Without an `open_` flag to clear there is no close control, and the title may use the full
    // bar.
    const float s = open_ != nullptr ? std::min(bar_h, bar.width()) : 0.0f;
    if (f.is_rect_visible(bar)) {
        // A long title stops short of the close control.
        const Rect room{bar.min, {std::max(bar.max.x - s, bar.min.x), bar.max.y}};
        f.painter()
            .with_clip(rect_intersect(f.clip_rect(), room))
            .text({bar.min.x, bar.center().y - title->height() * 0.5f}, title,
                  style.visuals.widgets.noninteractive.fg_stroke.color);
    }
    if (open_ != nullptr) {
        const Rect close{{bar.max.x - s, bar.min.y}, {bar.max.x, bar.min.y + s}};
        // Placed after the title bar, whose right end it overlaps, so that it takes the press
        // there and a click on it does not start a move.
        p.close = f.interact(close, child_id(id_, "close"), Sense::click_only());
        if (f.is_rect_visible(close)) {
            const WidgetVisuals& v = widget_visuals(style, p.close);
            const Pos2 c = close.center();
            const float r = s * 0.25f;
            f.painter().line_segment({c.x - r, c.y - r}, {c.x + r, c.y + r}, v.fg_stroke);
            f.painter().line_segment({c.x - r, c.y + r}, {c.x + r, c.y - r}, v.fg_stroke);
        }
        a11y::report(f, p.close, Role::Button, "Close");
    }
    // The rule spans the window's final width, known at the end, so a slot is reserved here and
    // just its height on the screen is fixed now.
    p.rule = f.painter().add_placeholder();
    p.rule_y = f.allocate_space({inner_w, 6.0f}).center().y;
    const Rect avail = f.available_rect();
    p.content.emplace(f, UiBuilder{.max_rect = avail, .layout = Layout::top_down(), .clip = avail});
}

// Ends the layers from the inside out, so each one's measure includes its child: content into
// frame, window into area. Moves and resizes are worked out afterwards, go into the stored state
// and show in the next pass.
Response Window::end(Context& ctx, Prepared& p) const {
    Ui& ui = *p.area.ui;
    Ui& f = *p.frame.content;
    f.end_child(*p.content);
    const Frame frame = Frame::window(ui.style());
    const Margin m = clean_margin(frame.inner_margin);
    const Rect window = p.state.size ? rect_from_min_size(p.state.pos, *p.state.size) : grow(f.min_rect(), m);
    if (ui.is_rect_visible(window)) {
        ui.painter().set(p.frame.shadow_slot, frame.shadow_shape(window));
        ui.painter().set(p.frame.fill_slot, frame.fill_shape(window));
        f.painter().set(p.rule, Shape{LineSegmentShape{{window.min.x + m.left, p.rule_y},
                                                       {window.max.x - m.right, p.rule_y},
                                                       ui.style().visuals.widgets.noninteractive.bg_stroke}});
    }
    // The area measures this Ui in its own `end`, so the advance has to come first.
    ui.advance_after(window);
    Response r = area(p).end(ctx, p.area);
    const Rect rect = r.rect;

    WindowState next = p.state;
    // Gives the next pass the width over which a window without a set size spans its title bar.
    next.content_width = p.content->min_rect().width();
    const Vec2 move = drag_motion(ctx, p.title_bar);
    // The edges and the corner resize (a window that follows its content
    // then keeps the size it was given): placed last, they take the pointer
    // from the content beneath them.
    if (resizable_ && !ui.is_invisible()) {
        constexpr float kGrip = 4.0f, kCorner = 10.0f;
        // Which sides a grip moves: -1 the left or top side, 1 the right or bottom one.
        const struct {
            const char* name;
            Rect rect;
            int x, y;
        } grips[] = {
            {"resize-left", {rect.min, {rect.min.x + kGrip, rect.max.y}}, -1, 0},
            {"resize-top", {rect.min, {rect.max.x, rect.min.y + kGrip}}, 0, -1},
            {"resize-right", {{rect.max.x - kGrip, rect.min.y}, rect.max}, 1, 0},
            {"resize-bottom", {{rect.min.x, rect.max.y - kGrip}, rect.max}, 0, 1},
            {"resize-corner", {{rect.max.x - kCorner, rect.max.y - kCorner}, rect.max}, 1, 1},
        };
        const Vec2 least{clean_size(min_size_.x, 0.0f), clean_size(min_size_.y, 0.0f)};
        for (const auto& g : grips) {
            // The corner is last in the list, so where it overlaps the right and bottom grips it
            // takes the pointer and moves both sides.
            const Response grip = ui.interact(g.rect, child_id(id_, g.name), Sense::drag_only());
            if (grip.hovered || grip.dragged) {
                ctx.set_cursor(g.x != 0 && g.y != 0 ? CursorIcon::ResizeNwSe
                               : g.x != 0           ? CursorIcon::ResizeHorizontal
                                                    : CursorIcon::ResizeVertical);
            }
            const Vec2 d = drag_motion(ctx, grip);
            if (d == Vec2{}) continue;
            // A window that followed its content starts the resize from the size it shows now.
            Vec2 size = next.size.value_or(Vec2{rect.width(), rect.height()});
            // A left or top side moves the window too, as far as the size may shrink.
            const auto side = [](int dir, float delta, float& extent, float& pos, float lowest) {
                if (dir > 0) extent += delta;
                if (dir < 0) {
                    // The far edge stays put: with a width of 200, a lowest of 150 and the left
                    // side dragged 80 to the right, the width becomes 150 and the position moves
                    // by 50, not 80.
                    const float grown = std::max(extent - delta, lowest);
                    pos -= grown - extent;
                    extent = grown;
                }
            };
            side(g.x, d.x, size.x, next.pos.x, least.x);
            side(g.y, d.y, size.y, next.pos.y, least.y);
            next.size = size;
        }
    }
    // Writes through the caller's flag; the window itself is still finished and stored in this
    // pass.
    if (p.close.clicked() && open_ != nullptr) *open_ = false;
    next.pos = next.pos + move;
    if (move != Vec2{} || !(next.size == p.state.size) || ui.is_sizing_pass()) ctx.request_repaint();
    // The values are stored as dragged, possibly beyond the limits; the next `begin` fits them to
    // the minimum, maximum and bounds.
    ctx.memory().insert_temp<WindowState>(id_, next);
    a11y::report(ui, r, Role::Window, title_);
    r.id = id_;
    return r;
}

// --- Grids --------------------------------------------------------------------

Grid::Rows::Rows(Ui& ui, const Grid& grid) : ui_(ui), grid_(grid) {
    // The grid's measures leave the memory while it is built and go back at
    // the end, so that steady frames reuse their storage.
    ui.ctx().memory().update<GridState>(grid.id_, [&](GridState& s) { std::swap(s, state_); });
    // `widths` and `heights` hold the last pass and serve for layout, while the `next_` lists
    // gather this one. Clearing a vector keeps its capacity.
    state_.next_widths.clear();
    state_.next_heights.clear();
    const Vec2 sp = grid.spacing_.value_or(ui.spacing().item_spacing);
    spacing_ = {clean_size(sp.x, 0.0f), clean_size(sp.y, 0.0f)};
    origin_ = ui.available_rect().min;
    y_ = origin_.y;
    x_ = origin_.x;
}

// A column not measured yet counts as zero wide, so the configured minimum applies.
float Grid::Rows::col_width(std::size_t col) const {
    const float known = col < state_.widths.size() ? state_.widths[col] : 0.0f;
    return std::max(known, clean_size(grid_.min_col_width_, 0.0f));
}

float Grid::Rows::row_height(std::size_t row) const {
    const float least = clean_size(grid_.min_row_height_.value_or(ui_.spacing().interact_size.y), 0.0f);
    return std::max(row < state_.heights.size() ? state_.heights[row] : 0.0f, least);
}

Rect Grid::Rows::begin_cell() {
    // Rows count from 0, so the second, fourth and so on get a stripe. The slot is taken before
    // the row's first cell, which puts the stripe beneath the row's content.
    if (col_ == 0 && grid_.striped_ && row_ % 2 == 1) {
        stripe_ = ui_.painter().add_placeholder();
        stripe_pending_ = true;
    }
    const Rect avail = ui_.max_rect();
    const bool known = col_ < state_.widths.size();
    // A column seen for the first time is offered the rest of the width, so that its content can
    // show how wide it wants to be.
    const float w = known ? col_width(col_) : std::max(avail.max.x - x_, col_width(col_));
    return rect_from_min_size({x_, y_}, {w, row_height(row_)});
}

// Records the widest cell of the column and steps on by the wider of the known width and the cell:
// a column of 80 with a cell of 95 and spacing 8 advances 103, so an oversized cell does not run
// into the next.
void Grid::Rows::end_cell(const Ui& cell) {
    const Rect used = cell.min_rect();
    const float w = std::max(used.max.x - x_, 0.0f);
    if (state_.next_widths.size() <= col_) state_.next_widths.resize(col_ + 1, 0.0f);
    state_.next_widths[col_] = std::max(state_.next_widths[col_], w);
    row_used_ = std::max(row_used_, used.max.y - y_);
    x_ += std::max(col_width(col_), w) + spacing_.x;
    right_ = std::max(right_, x_ - spacing_.x);
    ++col_;
}

void Grid::Rows::end_row() {
    const float h = std::max(row_used_, row_height(row_));
    state_.next_heights.push_back(h);
    if (stripe_pending_) {
        // Across the whole grid as wide as the last pass measured it.
        float width = 0.0f;
        for (std::size_t c = 0; c < state_.widths.size(); ++c) width += col_width(c) + spacing_.x;
        // The sum holds one spacing too many, taken off here. `right_` covers rows that came out
        // wider than the last pass measured.
        const float x1 = std::max(origin_.x + width - spacing_.x, right_);
        // Half a spacing on each side carries the stripe to the middle of the gaps around its row.
        const Rect r{{origin_.x - spacing_.x * 0.5f, y_ - spacing_.y * 0.5f},
                     {x1 + spacing_.x * 0.5f, y_ + h + spacing_.y * 0.5f}};
        if (ui_.is_rect_visible(r)) {
            ui_.painter().set(
                stripe_,
                Shape{RectShape{r, CornerRadius::same(2), ui_.style().visuals.faint_bg_color, {}, StrokeKind::Inside}});
        }
        stripe_pending_ = false;
    }
    y_ += h + spacing_.y;
    x_ = origin_.x;
    row_used_ = 0.0f;
    col_ = 0;
    ++row_;
}

// Closes a row left open, publishes this pass's measures and hands the state back to the memory.
// The grid's measures must not be used after the last swap.
Response Grid::Rows::finish() {
    if (col_ > 0) end_row();
    Context& ctx = ui_.ctx();
    const bool changed = state_.next_widths != state_.widths;
    // The first time a grid is shown its columns were guessed, so the pass is discarded and run
    // again with the measured widths. Later changes do not discard; they take effect in the next
    // pass.
    if (!state_.shown && changed && !ctx.will_discard()) ctx.request_discard(std::string(kDiscardReason));
    state_.shown = true;
    std::swap(state_.widths, state_.next_widths);
    std::swap(state_.heights, state_.next_heights);
    // Each finished row added a spacing below itself, which the last row should not have.
    const float bottom = row_ > 0 ? y_ - spacing_.y : y_;
    const Rect used{origin_, {std::max(right_, origin_.x), std::max(bottom, origin_.y)}};
    ctx.memory().update<GridState>(grid_.id_, [&](GridState& s) { std::swap(s, state_); });
    ui_.advance_after(used);
    return ui_.interact(used, grid_.id_, Sense::hover());
}

// --- Collapsing sections ------------------------------------------------------

namespace {
struct CollapsingOpen {
    bool open = false;
};
}  // namespace

// The default counts until the header has been shown once, because `header` stores the state on
// every call.
bool CollapsingHeader::is_open(Context& ctx, Id id, bool default_open) {
    const auto s = ctx.memory().get_temp<CollapsingOpen>(id);
    return s ? s->open : default_open;
}

Rect CollapsingHeader::body_rect(const Ui& ui) {
    const Rect avail = ui.available_rect();
    // The indent is capped at the right edge, so a very narrow Ui gives an empty body and not an
    // inverted one.
    return {{std::min(avail.min.x + ui.spacing().indent, avail.max.x), avail.min.y}, avail.max};
}

Response CollapsingHeader::header(Ui& ui, bool& open) const {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = id_.value_or(ui.next_auto_id());
    if (id_) ui.skip_auto_id();
    open = is_open(ctx, id, default_open_);
    const auto galley =
        ctx.fonts().layout_text(title_, font_for(style, TextStyle::Body), std::numeric_limits<float>::infinity(), 1);
    const float icon = style.spacing.icon_width;
    const float h = std::max(style.spacing.interact_size.y, galley->height() + style.spacing.button_padding.y * 2.0f);
    const Rect rect = ui.allocate_space({ui.available_width(), h});
    Response r = ui.interact(rect, id, Sense::click_and_focus());
    if (r.clicked()) {
        // Toggled before the painting below, so the triangle, the stored state and the caller's
        // `open` agree within the same pass.
        open = !open;
        r.mark_changed();
    }
    ctx.memory().insert_temp<CollapsingOpen>(id, CollapsingOpen{open});
    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        if (r.hovered || r.has_focus) ui.painter().rect_filled(rect, v.corner_radius, v.weak_fill);
        // A triangle pointing right while closed, down while open.
        const Pos2 c{rect.min.x + icon * 0.5f, rect.center().y};
        const float k = style.spacing.icon_width_inner * 0.5f;
        std::vector<Pos2> points = ctx.spare_points(3);
        if (open) {
            points.assign({{c.x - k, c.y - k * 0.5f}, {c.x + k, c.y - k * 0.5f}, {c.x, c.y + k * 0.5f}});
        } else {
            points.assign({{c.x - k * 0.5f, c.y - k}, {c.x + k * 0.5f, c.y}, {c.x - k * 0.5f, c.y + k}});
        }
        ui.painter().add(Shape{PathShape{std::move(points), true, v.fg_stroke.color, {}}});
        ui.painter().text({rect.min.x + icon + style.spacing.icon_spacing, rect.center().y - galley->height() * 0.5f},
                          galley, v.fg_stroke.color);
    }
    a11y::report(ui, r, Role::Disclosure, title_, false, open ? "open" : "closed");
    return r;
}

// --- Tooltips -----------------------------------------------------------------

void show_tooltip_text(Ui& ui, const Response& response, std::string_view text, const TooltipOptions& options) {
    // Must be called in each pass while the widget is hovered: the call both runs the waiting time
    // and draws the tip.
    if (!response.hovered || text.empty() || ui.is_invisible()) return;
    Context& ctx = ui.ctx();
    ui_detail::Core& core = ctx.ui_core();
    // The context times one tip at once, so moving to another widget starts its wait afresh.
    if (core.tip_id != response.id) {
        core.tip_id = response.id;
        core.tip_since = core.time;
    }
    core.tip_seen = true;
    const double delay = ui.style().tooltip_delay;
    const double waited = core.time - core.tip_since;
    // A small allowance for the frame clock's rounding.
    if (waited + 1e-6 < delay) {
        // With the pointer at rest no further input may arrive, so the pass that shows the tip has
        // to be scheduled for when the wait is over.
        ctx.request_repaint_after(delay - waited);
        return;
    }
    const float gap = clean_size(options.gap, 0.0f);
    Pos2 pos{response.rect.min.x, response.rect.max.y + gap};
    if (options.at_pointer && core.pointer) pos = {core.pointer->x + gap, core.pointer->y + gap};
    const Style& style = ui.style();
    // The id derives from the widget's, so each widget's tip remembers its own size. With the
    // sizing pass off the tip is painted at once, and Area::begin keeps it on the screen with the
    // measured size from its next pass on.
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

// Complements `on_disabled_hover_text`: calling both on one response shows at most one text, as
// they test `enabled` in opposite ways. The response is returned so that calls can be chained.
Response& on_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options) {
    if (response.enabled) show_tooltip_text(ui, response, text, options);
    return response;
}

Response& on_disabled_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options) {
    if (!response.enabled) show_tooltip_text(ui, response, text, options);
    return response;
}

}  // namespace orrin::ulvar::gui
