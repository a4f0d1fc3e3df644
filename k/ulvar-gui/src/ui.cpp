/*
 * Lays out widgets in nested regions and works out how each one responds to the pointer and
 * keyboard. A Ui hands out rectangles from a moving cursor, grows the rectangle it has used, and
 * passes widget rectangles to a Core that parent and child regions share. Core records the widgets
 * and responses of the running pass; end_pass swaps them into last-pass buffers, and begin_pass
 * picks the widget under the pointer from those. Hit testing therefore runs one pass behind
 * layout, and interact relies on begin_pass having run earlier in the pass.
 */
#include "orrin/ulvar/gui/ui.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/a11y.hpp"
#include "ui_core.hpp"

namespace orrin::ulvar::gui {

namespace {

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A rectangle with finite corners and min ≤ max.
Rect clean_rect(Rect r) {
    // A max that is not finite, or lies below its min, collapses onto the min: min.x 10 with max.x
    // 4 or infinity gives zero width at 10.
    const float x0 = finite_or(r.min.x, 0.0f), y0 = finite_or(r.min.y, 0.0f);
    const float x1 = std::max(finite_or(r.max.x, x0), x0), y1 = std::max(finite_or(r.max.y, y0), y0);
    return {{x0, y0}, {x1, y1}};
}

// An item that does not fit starts at lo, so it sticks out past the high end only. Otherwise the
// slack is split by the factor: lo 0, hi 100 and size 40, centred, give 0 + 60 * 0.5 = 30.
float align_in(Align a, float lo, float hi, float size) {
    if (size >= hi - lo) return lo;
    return lo + (hi - lo - size) * align_factor(a);
}

}  // namespace

float align_factor(Align a) { return a == Align::Min ? 0.0f : a == Align::Center ? 0.5f : 1.0f; }

// NaN and negative sizes become 0, and positive infinity means "as much as the limit". A finite
// size above the limit passes through unchanged, so a caller that needs a cap must apply it
// itself.
float clean_size(float v, float limit) {
    if (std::isnan(v) || v < 0.0f) return 0.0f;
    if (std::isinf(v)) return std::max(finite_or(limit, 0.0f), 0.0f);
    return v;
}

Rect rect_from_min_size(Pos2 min, Vec2 size) { return {min, {min.x + size.x, min.y + size.y}}; }

// An empty rectangle still counts with its corner: joined with a zero-size one at (0, 0), the
// result stretches to that point. For this reason a region's min_rect_ starts at its cursor and
// not at the origin.
Rect rect_union(Rect a, Rect b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

Rect rect_intersect(Rect a, Rect b) {
    Rect r{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
           {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
    // Rectangles that do not meet would give max below min; they collapse to zero size instead.
    // Spans 0..10 and 20..30 become 20..20.
    r.max = {std::max(r.max.x, r.min.x), std::max(r.max.y, r.min.y)};
    return r;
}

// The whole distance since the press, not the motion of one pass. It is zero when either position
// is unknown.
Vec2 Response::drag_delta() const {
    if (!interact_pos || !press_origin) return {};
    return *interact_pos - *press_origin;
}

// Id, layer and sense stay those of the left operand, and so do the positions unless they are
// missing. Flags are or-ed, so when focus moves from one widget to the other the result has both
// gained_focus and lost_focus set.
Response Response::union_with(const Response& other) const {
    Response r = *this;
    r.rect = rect_union(rect, other.rect);
    r.hovered |= other.hovered;
    r.contains_pointer |= other.contains_pointer;
    for (std::size_t i = 0; i < kPointerButtons; ++i) r.clicks[i] = clicks[i] || other.clicks[i];
    r.double_clicked |= other.double_clicked;
    r.pointer_down_on |= other.pointer_down_on;
    r.drag_started |= other.drag_started;
    r.dragged |= other.dragged;
    r.drag_stopped |= other.drag_stopped;
    r.has_focus |= other.has_focus;
    r.gained_focus |= other.gained_focus;
    r.lost_focus |= other.lost_focus;
    r.changed |= other.changed;
    r.enabled |= other.enabled;
    if (!r.interact_pos) r.interact_pos = other.interact_pos;
    if (!r.press_origin) r.press_origin = other.press_origin;
    return r;
}

// --- Regions ----------------------------------------------------------------

Ui::Ui(Context& ctx, Id id, LayerId layer, Rect max_rect, UiBuilder builder)
    : ctx_(&ctx),
      core_(&ctx.ui_core()),
      style_(ctx.style()),
      painter_(ctx.painter(layer, max_rect)),
      layout_(builder.layout.value_or(Layout::top_down())) {
    max_rect_ = clean_rect(builder.max_rect.value_or(max_rect));
    const Rect clip = clean_rect(builder.clip.value_or(max_rect_));
    // A sizing pass is invisible too, which makes interact return before it records anything.
    invisible_ = builder.invisible || builder.sizing_pass;
    sizing_pass_ = builder.sizing_pass;
    // Replaces the painter from the initializer list, which was built with the raw rectangle. An
    // invisible region paints into core_->hidden, which begin_pass clears.
    painter_ = invisible_ ? Painter(core_->hidden, layer, clip, &ctx.fonts()) : ctx.painter(layer, clip);
    enabled_ = builder.enabled;
    // The null parent ends the chain that scroll_to_rect walks.
    entry_ = UiStackEntry{id, builder.kind, max_rect_, clip, builder.menu, nullptr, {}};
    cursor_ = layout_.direction == Direction::RightToLeft ? Pos2{max_rect_.max.x, max_rect_.min.y} : max_rect_.min;
    min_rect_ = {cursor_, cursor_};
}

Ui::Ui(Ui& parent, UiBuilder builder)
    : ctx_(parent.ctx_),
      core_(parent.core_),
      style_(parent.style_),
      painter_(parent.painter_),
      layout_(builder.layout.value_or(parent.layout_)) {
    // By default a child gets what the parent has left. Nothing here moves the parent's cursor;
    // advance_after on the parent does that once the used rectangle is known.
    max_rect_ = clean_rect(builder.max_rect.value_or(parent.available_rect()));
    // A row made to fill what is left centres its items in one widget's
    // height; a row given its rectangle centres them in that.
    if (!builder.max_rect) row_extent_ = style_->spacing.interact_size.y;
    // An automatic child takes the parent's counter as salt and advances it, so the next one gets
    // another id. A child with its own salt or id leaves the counter alone and does not shift the
    // ids of its siblings.
    const std::uint64_t salt = builder.id_salt.value_or(parent.auto_counter_);
    if (!builder.id_salt && !builder.id) ++parent.auto_counter_;
    const LayerId layer = builder.layer.value_or(parent.layer());
    Rect clip = parent.clip_rect();
    // On the parent's layer a clip can only shrink the parent's. Naming a layer drops the parent's
    // clip altogether, so the next line has to come second and override this one.
    if (builder.clip) clip = rect_intersect(clip, *builder.clip);
    if (builder.layer) clip = builder.clip.value_or(max_rect_);
    clip = clean_rect(clip);
    // These states are inherited one way: a child cannot become visible or enabled again inside an
    // invisible or disabled parent.
    invisible_ = parent.invisible_ || builder.invisible || builder.sizing_pass;
    sizing_pass_ = parent.sizing_pass_ || builder.sizing_pass;
    enabled_ = parent.enabled_ && builder.enabled;
    painter_ =
        invisible_ ? Painter(core_->hidden, layer, clip, &ctx_->fonts()) : Painter(*ctx_, layer, clip, &ctx_->fonts());
    painter_.set_opacity(parent.painter_.opacity());
    // The entry holds a raw pointer to the parent's entry, so the parent must stay alive and in
    // place while the child is in use.
    entry_ = UiStackEntry{builder.id.value_or(child_id(parent.id(), salt)),
                          builder.kind,
                          max_rect_,
                          clip,
                          builder.menu,
                          &parent.entry_,
                          {}};
    cursor_ = layout_.direction == Direction::RightToLeft ? Pos2{max_rect_.max.x, max_rect_.min.y} : max_rect_.min;
    min_rect_ = {cursor_, cursor_};
}

// Replaces the clip without intersecting it with the old one, so it can also widen it. The stack
// entry has its own copy, which must change along with the painter.
void Ui::set_clip_rect(Rect clip) {
    clip = clean_rect(clip);
    painter_ = painter_.with_clip(clip);
    entry_.clip = clip;
}

// Gives this region a private copy, so regions sharing the old style see no change. Each call
// makes a new copy; a reference from an earlier call no longer edits the style in use.
Style& Ui::style_mut() {
    std::shared_ptr<Style> copy = core_->style_copy(*style_);
    Style& s = *copy;
    style_ = std::move(copy);
    return s;
}

void Ui::set_style(std::shared_ptr<const Style> style) {
    if (style) style_ = std::move(style);
}

void Ui::set_item_spacing(Vec2 spacing) {
    // With a limit of 0, infinite spacing becomes 0, as do NaN and negative values.
    spacing = {clean_size(spacing.x, 0.0f), clean_size(spacing.y, 0.0f)};
    if (style_->spacing.item_spacing == spacing) return;
    style_ = core_->spaced_style(style_, spacing);
}

// A column keeps its full width and loses only height, while a row also loses the width its items
// have taken.
Rect Ui::available_rect() const {
    Rect r = max_rect_;
    switch (layout_.direction) {
        case Direction::TopDown: r.min.y = cursor_.y; break;
        case Direction::LeftToRight: r.min = cursor_; break;
        case Direction::RightToLeft:
            r.max.x = cursor_.x;
            r.min.y = cursor_.y;
            break;
    }
    // The gap after an item can push the cursor past the far edge. With the edge at 100, an item
    // ending at 98 and a gap of 8, the cursor is at 106 and the width left is 0, not -6.
    r.max = {std::max(r.max.x, r.min.x), std::max(r.max.y, r.min.y)};
    return r;
}

Vec2 Ui::available_size() const {
    const Rect r = available_rect();
    return {r.width(), r.height()};
}

// The edge where layout starts stays fixed: the right one for right-to-left, else the left. If
// max_rect_ is too narrow it grows as well, even past what the parent offered.
void Ui::set_min_width(float width) {
    width = clean_size(width, 0.0f);
    if (layout_.direction == Direction::RightToLeft) {
        min_rect_.min.x = std::min(min_rect_.min.x, max_rect_.max.x - width);
    } else {
        min_rect_.max.x = std::max(min_rect_.max.x, max_rect_.min.x + width);
    }
    if (max_rect_.width() < width) {
        if (layout_.direction == Direction::RightToLeft) {
            max_rect_.min.x = max_rect_.max.x - width;
        } else {
            max_rect_.max.x = max_rect_.min.x + width;
        }
    }
}

// Only ever narrows the region; an infinite width resolves to the current one and changes nothing.
// Space already used in min_rect_ is not taken back.
void Ui::set_max_width(float width) {
    width = clean_size(width, max_rect_.width());
    if (layout_.direction == Direction::RightToLeft) {
        max_rect_.min.x = std::max(max_rect_.min.x, max_rect_.max.x - width);
    } else {
        max_rect_.max.x = std::min(max_rect_.max.x, max_rect_.min.x + width);
    }
}

// Unlike set_max_width this can also widen. The bounds are set first, then set_min_width makes the
// used rectangle at least as wide.
void Ui::set_width(float width) {
    width = clean_size(width, max_rect_.width());
    if (layout_.direction == Direction::RightToLeft) {
        max_rect_.min.x = max_rect_.max.x - width;
    } else {
        max_rect_.max.x = max_rect_.min.x + width;
    }
    set_min_width(width);
}

// Heights are measured from the top edge in every direction, so no right-to-left case is needed.
void Ui::set_min_height(float height) {
    height = clean_size(height, 0.0f);
    min_rect_.max.y = std::max(min_rect_.max.y, max_rect_.min.y + height);
    max_rect_.max.y = std::max(max_rect_.max.y, max_rect_.min.y + height);
}

void Ui::set_max_height(float height) {
    height = clean_size(height, max_rect_.height());
    max_rect_.max.y = std::min(max_rect_.max.y, max_rect_.min.y + height);
}

// Moves the cursor by exactly the amount, without item spacing, and counts the space as used. It
// leaves auto_counter_ alone.
void Ui::add_space(float amount) {
    amount = clean_size(amount, 0.0f);
    switch (layout_.direction) {
        case Direction::TopDown:
            cursor_.y += amount;
            min_rect_.max.y = std::max(min_rect_.max.y, cursor_.y);
            break;
        case Direction::LeftToRight:
            cursor_.x += amount;
            min_rect_.max.x = std::max(min_rect_.max.x, cursor_.x);
            break;
        case Direction::RightToLeft:
            cursor_.x -= amount;
            min_rect_.min.x = std::min(min_rect_.min.x, cursor_.x);
            break;
    }
}

Rect Ui::allocate_space(Vec2 desired) {
    const Rect avail = available_rect();
    // An infinite side fills what is left; a finite one may exceed it and overflow the region.
    Vec2 size{clean_size(desired.x, avail.width()), clean_size(desired.y, avail.height())};
    const Vec2 gap = spacing().item_spacing;
    Rect item;
    switch (layout_.direction) {
        case Direction::TopDown: {
            if (layout_.cross_justify) size.x = std::max(size.x, max_rect_.width());
            const float x = align_in(layout_.cross_align, max_rect_.min.x, max_rect_.max.x, size.x);
            item = rect_from_min_size({x, cursor_.y}, size);
            // The gap goes into the cursor but not into min_rect_, so a region's used size has no
            // trailing gap.
            cursor_.y = item.max.y + gap.y;
            break;
        }
        case Direction::LeftToRight:
        case Direction::RightToLeft: {
            const bool ltr = layout_.direction == Direction::LeftToRight;
            // The first item of a row never wraps, since one wider than the region would overflow
            // a fresh row just the same. With the right edge at 200, the cursor at 150 and a width
            // of 60, a later item reaches 210 and moves to the next row.
            if (layout_.main_wrap && !row_empty_) {
                const bool overflows =
                    ltr ? cursor_.x + size.x > max_rect_.max.x : cursor_.x - size.x < max_rect_.min.x;
                if (overflows) {
                    cursor_.y += row_height_ + gap.y;
                    cursor_.x = ltr ? max_rect_.min.x : max_rect_.max.x;
                    row_height_ = 0.0f;
                    row_empty_ = true;
                }
            }
            // The height items are aligned in. A wrapping row cannot know its final height yet, so
            // it uses the standard widget height; taller items start at the row's top.
            const float row =
                layout_.main_wrap ? spacing().interact_size.y : row_extent_.value_or(max_rect_.max.y - cursor_.y);
            if (layout_.cross_justify) size.y = std::max(size.y, row);
            const float y = align_in(layout_.cross_align, cursor_.y, cursor_.y + std::max(row, 0.0f), size.y);
            const float x = ltr ? cursor_.x : cursor_.x - size.x;
            item = rect_from_min_size({x, y}, size);
            cursor_.x = ltr ? item.max.x + gap.x : item.min.x - gap.x;
            // Measured from the row's top, so the alignment offset counts: an item 14 high,
            // centred in a row of 20, starts at 3 and makes the row 17 high.
            row_height_ = std::max(row_height_, item.max.y - cursor_.y);
            row_empty_ = false;
            break;
        }
    }
    item = clean_rect(item);
    place(item);
    return item;
}

// Does not touch the cursor: allocate_space moves it on its own, and allocate_rect leaves it where
// it was.
void Ui::place(Rect item) {
    min_rect_ = rect_union(min_rect_, item);
    ++auto_counter_;
}

Response Ui::allocate_exact_size(Vec2 size, Sense sense) {
    // Taken before allocate_space, which advances auto_counter_ through place.
    const Id id = next_auto_id();
    const Rect slot = allocate_space(size);
    const Vec2 exact{clean_size(size.x, slot.width()), clean_size(size.y, slot.height())};
    // An exact size keeps its size inside a justified slot, centred.
    const Rect rect = rect_from_min_size(
        {slot.min.x + (slot.width() - exact.x) * 0.5f, slot.min.y + (slot.height() - exact.y) * 0.5f}, exact);
    return interact(rect, id, sense);
}

// The response covers the whole slot, so in a justified layout the widget reacts over more than
// the size asked for.
Response Ui::allocate_at_least(Vec2 size, Sense sense) {
    const Id id = next_auto_id();
    return interact(allocate_space(size), id, sense);
}

// For a rectangle the caller has positioned. It counts as used, but the cursor stays, so the next
// allocated item may overlap it.
Response Ui::allocate_rect(Rect rect, Sense sense) {
    const Id id = next_auto_id();
    rect = clean_rect(rect);
    place(rect);
    return interact(rect, id, sense);
}

Response Ui::interact(Rect rect, Id id, Sense sense) { return core_->interact(*this, clean_rect(rect), id, sense); }

// Edges that merely touch count as visible, and so can an empty rectangle, whereas interact needs
// a positive area for a hit.
bool Ui::is_rect_visible(Rect rect) const {
    const Rect clip = clip_rect();
    return !invisible_ && rect.max.x >= clip.min.x && rect.min.x <= clip.max.x && rect.max.y >= clip.min.y &&
           rect.min.y <= clip.max.y;
}

// Sets the cursor from the used rectangle rather than adding to it, so a rectangle lying behind
// the cursor would move it back.
void Ui::advance_after(Rect used) {
    used = clean_rect(used);
    switch (layout_.direction) {
        case Direction::TopDown: cursor_.y = used.max.y + spacing().item_spacing.y; break;
        case Direction::LeftToRight:
            cursor_.x = used.max.x + spacing().item_spacing.x;
            row_height_ = std::max(row_height_, used.max.y - cursor_.y);
            row_empty_ = false;
            break;
        case Direction::RightToLeft:
            cursor_.x = used.min.x - spacing().item_spacing.x;
            row_height_ = std::max(row_height_, used.max.y - cursor_.y);
            row_empty_ = false;
            break;
    }
    min_rect_ = rect_union(min_rect_, used);
}

// Searches outwards from this region, and the nearest scroll area alone gets the request; without
// one it is dropped. begin_pass clears the requests, so they must be read in the same pass.
void Ui::scroll_to_rect(Rect rect, std::optional<Align> align_x, std::optional<Align> align_y) {
    for (const UiStackEntry* e = &entry_; e != nullptr; e = e->parent) {
        if (e->kind == UiKind::ScrollArea) {
            core_->scroll_requests.push_back({e->id, clean_rect(rect), align_x, align_y});
            return;
        }
    }
}

std::optional<Response> previous_response(Context& ctx, Id id) { return ctx.ui_core().previous_response(id); }

std::optional<Id> dragged_id(Context& ctx) { return ctx.ui_core().dragged(); }

void stop_dragging(Context& ctx) { ctx.ui_core().stop_dragging(); }

// A drag is recognised some way after the press, so its first pass returns the whole distance
// since then and nothing is lost. Pressed at x 100 and recognised at 108, it returns 8, then the
// pointer's own delta in later passes.
Vec2 drag_motion(Context& ctx, const Response& response) {
    if (response.drag_started) return response.drag_delta();
    if (!response.dragged && !response.drag_stopped) return {};
    return ctx.ui_core().pointer_state.delta;
}

// --- Interaction --------------------------------------------------------------

namespace ui_detail {

std::optional<Id> Core::open_popup(Id viewport) const {
    for (const auto& [v, p] : open_popups) {
        if (v == viewport) return p;
    }
    return std::nullopt;
}

// Keeps at most one popup per viewport, which lets open_popup stop at the first match. An empty
// popup removes the entry.
void Core::set_open_popup(Id viewport, std::optional<Id> popup) {
    auto it = std::find_if(open_popups.begin(), open_popups.end(), [&](const auto& e) { return e.first == viewport; });
    if (!popup) {
        if (it != open_popups.end()) open_popups.erase(it);
    } else if (it != open_popups.end()) {
        it->second = *popup;
    } else {
        open_popups.emplace_back(viewport, *popup);
    }
}

void Core::begin_pass(Context& ctx) {
    // Panels cut their share from this rectangle during the pass, so it has to start as the full
    // screen again.
    available = ctx.screen_rect();
    next_style_copy_ = 0;
    hidden.shapes.clear();
    modals.clear();
    menu_areas.clear();
    scroll_requests.clear();
    tip_seen = false;
    responses_.clear();
    widgets_.clear();
    press_claimed_ = {};
    time = ctx.input_time();
    // One snapshot serves the whole pass, so the widgets all see the same pointer state.
    pointer_state = ctx.input([](const InputState& in) { return in.pointer; });
    pointer = pointer_state.latest_pos;
    layer_under_pointer = pointer ? ctx.layer_under(*pointer) : std::nullopt;
    // The widget that gets the pointer is the last interactive one shown
    // under it in the last pass, on the layer under the pointer.
    top_widget_.reset();
    // Later matches overwrite earlier ones. With no widgets from a last pass top_widget_ stays
    // empty and blocks nobody; press_claimed_ then gives a press to the first widget that takes
    // it.
    if (pointer) {
        for (const Widget& w : last_widgets_) {
            if (!w.interactive || !w.rect.contains(*pointer)) continue;
            if (layer_under_pointer && !(w.layer == *layer_under_pointer)) continue;
            top_widget_ = w.id;
        }
    }
}

void Core::end_pass(Context& ctx) {
    std::swap(widgets_, last_widgets_);
    std::swap(responses_, last_responses_);
    // The index holds positions in last_responses_, which the swap has just replaced.
    last_index_ready_ = false;
    std::swap(modals, last_modals);
    std::swap(menu_areas, last_menu_areas);
    // The buffers the next pass fills get this pass's room now, so that a
    // settled second frame allocates nothing.
    widgets_.reserve(last_widgets_.size());
    responses_.reserve(last_responses_.size());
    modals.reserve(last_modals.size());
    menu_areas.reserve(last_menu_areas.size());
    if (!tip_seen) tip_id.reset();
    const PointerState p = ctx.input([](const InputState& in) { return in.pointer; });
    // Cleared here, after the widgets have run, because interact still needs the owner in the pass
    // of the release to report a click or drag_stopped.
    for (std::size_t b = 0; b < kPointerButtons; ++b) {
        if (!p.down[b]) pressed_on_[b].reset();
    }
    if (!p.down[0]) dragging_.reset();
}

// Regions asking for the same base and spacing share one style, kept in a small
// least-recently-used cache. The base is compared by value and stored as a copy, since style_copy
// reuses its objects in place and an equal address proves nothing. An evicted style lives on while
// a region holds it.
std::shared_ptr<const Style> Core::spaced_style(const std::shared_ptr<const Style>& base, Vec2 spacing) {
    constexpr std::size_t kKept = 16;
    ++spaced_uses_;
    for (SpacedStyle& s : spaced_styles_) {
        if (s.spacing == spacing && s.base == *base) {
            s.used = spaced_uses_;
            return s.style;
        }
    }
    auto copy = std::make_shared<Style>(*base);
    copy->spacing.item_spacing = spacing;
    SpacedStyle entry{*base, spacing, std::move(copy), spaced_uses_};
    if (spaced_styles_.size() < kKept) {
        spaced_styles_.push_back(std::move(entry));
        return spaced_styles_.back().style;
    }
    // The one used longest ago makes room.
    auto oldest = std::min_element(spaced_styles_.begin(), spaced_styles_.end(),
                                   [](const SpacedStyle& a, const SpacedStyle& b) { return a.used < b.used; });
    *oldest = std::move(entry);
    return oldest->style;
}

// Hands out styles from a pool that begin_pass rewinds. The position only moves forward within a
// pass, so a style released during it is not reused before the next. Once the pool is full,
// further copies are made outside it.
std::shared_ptr<Style> Core::style_copy(const Style& from) {
    constexpr std::size_t kKept = 256;
    for (; next_style_copy_ < style_copies_.size(); ++next_style_copy_) {
        std::shared_ptr<Style>& kept = style_copies_[next_style_copy_];
        // A count of one means the pool is the sole owner, so overwriting the style cannot change
        // one still in use.
        if (kept.use_count() == 1) {
            *kept = from;  // the text style map keeps its nodes
            ++next_style_copy_;
            return kept;
        }
    }
    auto copy = std::make_shared<Style>(from);
    if (style_copies_.size() < kKept) {
        style_copies_.push_back(copy);
        next_style_copy_ = style_copies_.size();
    }
    return copy;
}

// Sorts the index on the first lookup after end_pass, then searches it by halves.
std::optional<Response> Core::previous_response(Id id) const {
    if (!last_index_ready_) {
        last_index_.clear();
        for (std::size_t i = 0; i < last_responses_.size(); ++i) last_index_.emplace_back(last_responses_[i].id, i);
        std::sort(last_index_.begin(), last_index_.end());
        last_index_ready_ = true;
    }
    // Pairs sort by id, then position, so searching with position 0 finds the earliest response if
    // an id was used twice.
    const auto it = std::lower_bound(last_index_.begin(), last_index_.end(), std::pair{id, std::size_t{0}});
    if (it == last_index_.end() || it->first != id) return std::nullopt;
    return last_responses_[it->second];
}

Response Core::interact(const Ui& ui, Rect rect, Id id, Sense sense) {
    Context& ctx = ui.ctx();
    Response r;
    r.id = id;
    r.rect = rect;
    r.layer = ui.layer();
    r.sense = sense;
    r.enabled = ui.enabled();
    // Nothing is recorded here, so an invisible widget cannot become top_widget_ in the next pass
    // and has no previous response.
    if (ui.is_sizing_pass() || ui.is_invisible()) return r;

    const Rect hit = rect_intersect(rect, ui.clip_rect());
    // Stored clipped, so a part scrolled out of view cannot catch the pointer. Disabled widgets
    // are stored too and keep blocking what lies beneath them.
    widgets_.push_back({id, r.layer, hit, sense.interactive()});
    if (sense.focusable && r.enabled) r.has_focus = ctx.interested_in_focus(id, rect);
    if (sense.focusable) {
        // Focus changes come from comparing with the last pass. A focused widget that becomes
        // disabled therefore reports lost_focus.
        const auto before = previous_response(id);
        const bool had = before && before->has_focus;
        r.gained_focus = r.has_focus && !had;
        r.lost_focus = had && !r.has_focus;
    }
    r.contains_pointer = pointer && hit.contains(*pointer) && hit.width() > 0 && hit.height() > 0;
    const bool layer_ok = !layer_under_pointer || *layer_under_pointer == r.layer;
    // Only interactive widgets are blocked, so one that merely senses hover stays hovered beneath
    // a button.
    const bool blocked = sense.interactive() && top_widget_ && *top_widget_ != id;
    r.hovered = r.contains_pointer && layer_ok && !blocked;

    if (r.enabled && (sense.interactive() || r.has_focus)) {
        const PointerState& p = pointer_state;
        r.interact_pos = p.interact_pos;
        for (std::size_t b = 0; b < kPointerButtons; ++b) {
            // The first hovered widget to see a press owns it until release, so overlapping
            // widgets cannot both react.
            if (sense.interactive() && p.pressed[b] && r.hovered && !press_claimed_[b]) {
                pressed_on_[b] = id;
                press_claimed_[b] = true;
            }
            if (pressed_on_[b] != id) continue;
            // The pointer must still be over the widget: a press inside that is released outside
            // gives no click.
            if (sense.click && p.clicks[b] > 0 && r.hovered) r.clicks[b] = true;
        }
        if (pressed_on_[0] == id) {
            r.press_origin = p.press_origin;
            r.pointer_down_on = p.down[0];
            r.double_clicked = r.clicks[0] && p.click_count == 2;
            if (sense.drag) {
                // A drag begins once the press moved too far to be a click,
                // or was held too long to be one.
                const bool held = p.press_start_time && time - *p.press_start_time > kMaxClickDuration;
                // Once dragging_ is this widget the drag continues until release, even if the
                // pointer returns to where it was pressed.
                if (p.down[0] && (p.is_decidedly_dragging() || held || dragging_ == id)) {
                    r.dragged = true;
                    // Has to be read before dragging_ is assigned, or the first pass would not
                    // differ from the later ones.
                    r.drag_started = dragging_ != id;
                    dragging_ = id;
                } else if (!p.down[0] && dragging_ == id) {
                    r.drag_stopped = true;
                }
            }
        }
        // Enter or Space on the focused widget clicks it; the presses stay
        // in the input for whoever reads them after.
        if (sense.click && r.has_focus) {
            const bool key = ctx.input(
                [](const InputState& in) { return in.count_presses(Key::Enter) + in.count_presses(Key::Space) > 0; });
            // Comes after double_clicked was worked out, so a key press never makes a double
            // click.
            if (key) r.clicks[0] = true;
        }
    }
    // Stores a copy, so flags a caller sets later on the returned response do not show up in
    // previous_response.
    responses_.push_back(r);
    return r;
}

}  // namespace ui_detail

namespace a11y {

Id report(Ui& ui, const Response& response, Role role, std::string_view name, bool selected,
          std::optional<std::string_view> value) {
    // Invisible regions are left out of the report, but the caller still gets the id.
    if (ui.is_invisible()) return response.id;
    ui.ctx().report_access(response.id, role, name, response.enabled, selected, value);
    return response.id;
}

}  // namespace a11y

}  // namespace orrin::ulvar::gui
