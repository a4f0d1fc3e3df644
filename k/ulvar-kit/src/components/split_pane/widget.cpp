/*
 * Divides the available space into two panes with a draggable divider between them. Each call of
 * show_panes works out the allowed sizes, places the divider at the current size, reads the drag,
 * then places everything again at the new size and runs the pane contents. The caller's stored
 * float carries the primary pane's size between frames, while the start of a drag is kept as
 * temporary state in the context. show is the same without the pane rectangles.
 */
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::split_pane {

namespace {

constexpr float kDivider = 8.0f;

bool horizontal(SplitSide side) { return side == SplitSide::Left || side == SplitSide::Right; }
// On these sides the primary pane lies after the divider, so moving the pointer towards larger
// coordinates shrinks it.
bool reversed(SplitSide side) { return side == SplitSide::Right || side == SplitSide::Bottom; }

// The upper limit is applied last and wins if lo is above hi, a case std::clamp doesn't allow.
float clamp_size(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The rectangles of the primary pane, the divider and the secondary pane.
struct Panes {
    gui::Rect primary;
    gui::Rect divider;
    gui::Rect secondary;
};

// Every rectangle starts as the whole of r and only its edges along the split are moved. For x
// from 0 to 500, size 200 and d 8, Left gives 0 to 200, 200 to 208 and 208 to 500. Right gives a
// primary of 300 to 500, a divider of 292 to 300 and a secondary of 0 to 292.
Panes panes(gui::Rect r, SplitSide side, float size, float d) {
    Panes p{r, r, r};
    switch (side) {
        case SplitSide::Left:
            p.primary.max.x = r.min.x + size;
            p.divider.min.x = p.primary.max.x;
            p.divider.max.x = p.divider.min.x + d;
            p.secondary.min.x = p.divider.max.x;
            break;
        case SplitSide::Right:
            p.primary.min.x = r.max.x - size;
            p.divider.max.x = p.primary.min.x;
            p.divider.min.x = p.divider.max.x - d;
            p.secondary.max.x = p.divider.min.x;
            break;
        case SplitSide::Top:
            p.primary.max.y = r.min.y + size;
            p.divider.min.y = p.primary.max.y;
            p.divider.max.y = p.divider.min.y + d;
            p.secondary.min.y = p.divider.max.y;
            break;
        case SplitSide::Bottom:
            p.primary.min.y = r.max.y - size;
            p.divider.max.y = p.primary.min.y;
            p.divider.min.y = p.divider.max.y - d;
            p.secondary.max.y = p.divider.min.y;
            break;
    }
    return p;
}

}  // namespace

// Finds the range for the primary size. An extent of 500 leaves 492 to share, so minimums of 150
// and 100 give 150 to 392. An extent of 208 leaves 200, less than the 250 needed, so both limits
// become 200 * 150 / 250 = 120 and the divider can't move the split.
Limits limits(const SplitPane& config, float extent) {
    Limits l;
    const float e = std::max(extent, 0.0f);
    // In a space smaller than the divider, the divider takes all of it and the panes share
    // nothing.
    l.divider = std::min(e, kDivider);
    l.shared = e - l.divider;
    const double mins = static_cast<double>(config.min_primary) + static_cast<double>(config.min_secondary);
    if (mins <= static_cast<double>(l.shared)) {
        l.lo = config.min_primary;
        // The sum was compared in double, but this subtraction is in float. The max keeps rounding
        // from putting hi below lo.
        l.hi = std::max(l.shared - config.min_secondary, config.min_primary);
    } else {
        l.lo = l.hi = static_cast<float>(static_cast<double>(l.shared) * config.min_primary / mins);
    }
    return l;
}

void show(gui::Ui& ui, const SplitPane& config, float& stored, FunctionRef<void(gui::Ui&)> primary,
          FunctionRef<void(gui::Ui&)> secondary) {
    show_panes(
        ui, config, stored, [&](gui::Ui& pane, gui::Rect) { primary(pane); },
        [&](gui::Ui& pane, gui::Rect) { secondary(pane); });
}

Shown show_panes(gui::Ui& ui, const SplitPane& config, float& stored, PaneContent primary, PaneContent secondary) {
    const gui::Vec2 avail = ui.available_size();
    const gui::Rect r = ui.allocate_space({std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
    const float extent = horizontal(config.side) ? r.width() : r.height();
    const Limits l = limits(config, extent);
    // The clamped size isn't written back. A stored 300 shown as 200 in a small window returns to
    // 300 when the window grows. A stored value that isn't finite falls back to the default.
    const float start = std::isfinite(stored) ? stored : config.default_size;
    const float current = clamp_size(start, l.lo, l.hi);
    const gui::Id split = gui::child_id(ui.id(), config.salt);
    const Panes before = panes(r, config.side, current, l.divider);
    // The handle is sensed where the divider stood before this frame's movement. The panes and the
    // painted divider use the rectangles computed after resize, so they follow the pointer without
    // waiting a frame.
    const gui::Response response =
        ui.interact(before.divider, gui::child_id(split, "handle"), gui::Sense::click_and_drag());
    const float size = resize(config, ui, response, stored, l.lo, l.hi, current);
    const Panes after = panes(r, config.side, size, l.divider);
    pane_region(ui, after.primary, gui::child_id(split, "primary"),
                [&](gui::Ui& pane) { primary(pane, after.primary); });
    pane_region(ui, after.secondary, gui::child_id(split, "secondary"),
                [&](gui::Ui& pane) { secondary(pane, after.secondary); });
    const Theme theme = theme_for_ui(ui);
    divider(config, ui, response, after.divider, {theme.muted, theme.border, theme.accent});
    Shown shown{response, std::nullopt, after.primary, after.secondary};
    // handle_rect stays empty when there was no space for a divider.
    if (l.divider > 0.0f) shown.handle_rect = after.divider;
    return shown;
}

void pane_region(gui::Ui& ui, gui::Rect pane, gui::Id id, FunctionRef<void(gui::Ui&)> content) {
    const bool finite = std::isfinite(pane.min.x) && std::isfinite(pane.min.y) && std::isfinite(pane.max.x) &&
                        std::isfinite(pane.max.y);
    gui::UiBuilder builder{.max_rect = pane, .id = id};
    // A clip is set only if all four edges are finite; otherwise the builder's clip is left unset.
    if (finite) builder.clip = pane;
    ui.scope(builder, [&](gui::Ui& region) {
        const float w = std::max(pane.width(), 0.0f);
        const float h = std::max(pane.height(), 0.0f);
        // Equal minimums and maximums make the region fill its pane however small the content is.
        region.set_min_width(w);
        region.set_max_width(w);
        region.set_min_height(h);
        region.set_max_height(h);
        content(region);
    });
}

// Returns the size to use in this frame. stored is written only on a double click or when a drag
// really changes the size, so merely showing the panes never alters it.
float resize(const SplitPane& config, gui::Ui& ui, const gui::Response& response, float& stored, float lo, float hi,
             float current) {
    gui::Context& ctx = ui.ctx();
    const gui::Id key = state_id(response.id, kResizeKey);
    struct Read {
        bool focused = false;
        bool pressed = false;
        bool held = false;
        std::optional<gui::Pos2> latest;
        std::optional<gui::Pos2> release;
    };
    const Read in = ctx.input([](const gui::InputState& s) {
        Read r{s.focused, s.pointer.button_pressed(gui::PointerButton::Primary),
               s.pointer.button_down(gui::PointerButton::Primary), s.pointer.latest_pos, std::nullopt};
        for (const gui::Event& e : s.events) {
            const auto* b = std::get_if<gui::event::PointerButtonEvent>(&e);
            // Later events overwrite earlier ones, so the last primary release of the frame
            // counts.
            if (b && b->button == gui::PointerButton::Primary && !b->pressed) r.release = b->pos;
        }
        return r;
    });
    // Losing focus or being disabled ends the drag. The size reached so far stays in stored.
    if (!in.focused || !response.enabled) {
        ctx_remove<SplitDrag>(ctx, key);
        return current;
    }
    const gui::LayerTransform t = ctx.layer_transform(response.layer);
    const bool along_x = horizontal(config.side);
    const auto coordinate = [&](gui::Pos2 p) {
        return along_x ? p.x * t.scale + t.translation.x : p.y * t.scale + t.translation.y;
    };
    if (response.pointer_down_on && in.pressed && response.press_origin) {
        // Records the pointer and the size at the press. Later frames measure from this fixed
        // start instead of adding up small steps, so a pointer that overshoots a limit has to come
        // back to the same place before the divider moves again.
        ctx_insert_temp(ctx, key, SplitDrag{coordinate(*response.press_origin), current});
    }
    // The record is copied before it is removed. On the frame of the release the button is already
    // up, yet the last movement still needs the starting point.
    const auto drag = ctx_get_temp<SplitDrag>(ctx, key);
    if (!in.held) ctx_remove<SplitDrag>(ctx, key);
    if (response.double_clicked) {
        // stored gets the default as configured, while the returned size is held to today's
        // limits. A larger window can then show the full default.
        stored = config.default_size;
        return clamp_size(config.default_size, lo, hi);
    }
    if (!drag) return current;
    float at = 0.0f;
    if (response.dragged) {
        if (!in.latest) return current;
        at = coordinate(*in.latest);
    } else if (in.release && !response.clicked()) {
        at = coordinate(*in.release);
    } else {
        return current;
    }
    // A press at 200 with size 200 and the pointer now at 260 gives 260 for Left, and 140 for
    // Right, where the sign is turned.
    float delta = at - drag->pointer;
    if (reversed(config.side)) delta = -delta;
    const float next = clamp_size(drag->size + delta, lo, hi);
    // An unchanged size skips both the write and the repaint, for instance while the pointer is
    // beyond a limit.
    if (next == current) return next;
    stored = next;
    ctx.request_repaint();
    return next;
}

void divider(const SplitPane& config, gui::Ui& ui, const gui::Response& response, gui::Rect rect,
             const SplitColors& colors) {
    const bool along_x = horizontal(config.side);
    const bool active = response.hovered || response.dragged;
    if (active) ui.ctx().set_cursor(along_x ? gui::CursorIcon::ResizeHorizontal : gui::CursorIcon::ResizeVertical);
    if (!ui.is_rect_visible(rect)) return;
    // The clip keeps the line and the grip within the divider, off the neighbouring panes.
    gui::Painter painter = ui.painter().with_clip(gui::rect_intersect(rect, ui.clip_rect()));
    const gui::Color32 line = response.dragged   ? colors.accent
                              : response.hovered ? mix_color(colors.border, colors.accent, 0.55f)
                                                 : colors.border;
    const gui::Stroke stroke{active ? 1.5f : 1.0f, line};
    const gui::Pos2 c = rect.center();
    if (along_x) {
        painter.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, stroke);
    } else {
        painter.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, stroke);
    }
    const float across = active ? 3.0f : 2.0f;
    const float along = active ? 26.0f : 14.0f;
    // The grip is long in the direction of the divider: 3 by 26 when active and 2 by 14 at rest
    // for side by side panes, with the axes swapped for stacked ones.
    const gui::Vec2 half = along_x ? gui::Vec2{across * 0.5f, along * 0.5f} : gui::Vec2{along * 0.5f, across * 0.5f};
    painter.rect_filled({{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}}, gui::CornerRadius::same(2),
                        active ? colors.accent : mix_color(colors.border, colors.muted, 0.35f));
}

}  // namespace orrin::ulvar::kit::split_pane
