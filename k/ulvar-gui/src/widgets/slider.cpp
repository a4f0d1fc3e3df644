/*
 * Draws a horizontal slider over a caller's number and edits it by pointer, arrow keys, Home and
 * End. One call does a whole frame: it takes space, turns input into writes, then paints, so the
 * drawing shows the value just written. Pointer and key edits share one local function that keeps
 * the range and marks the response changed. When both a formatter and a parser are set, a numeric
 * box on the same value follows and its response is merged in.
 */
#include "orrin/ulvar/gui/widgets/slider.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {

Response Slider::show(Ui& ui) const {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = ui.widget_id(id_);
    const bool usable = std::isfinite(min_) && std::isfinite(max_) && min_ <= max_;
    const float width = clean_size(width_.value_or(style.spacing.slider_width), ui.available_width());
    const float height = style.spacing.interact_size.y;
    const Rect rect = ui.allocate_space({width, height});
    Response r = ui.interact(rect, id, Sense::click_and_drag());
    // The handle's centre travels between the track's ends less its radius.
    const float radius = height * 0.5f;
    const float x0 = rect.min.x + radius, x1 = std::max(rect.max.x - radius, x0);
    const double current = *value_;
    // An unusable range, a value that is not finite and a value equal to the present one are
    // dropped here, so a change is marked just when the number differs. std::clamp needs min_ <=
    // max_, which usable has checked.
    const auto write = [&](double v) {
        if (!usable || !std::isfinite(v)) return;
        v = std::clamp(v, min_, max_);
        if (v == *value_) return;
        *value_ = v;
        r.mark_changed();
    };
    if ((r.pointer_down_on || r.dragged || r.drag_stopped) && r.interact_pos && x1 > x0) {
        // With a rect 100 wide and 20 high at x 0, the centre runs from 10 to 90. A pointer at 30
        // gives 20 / 80 = 0.25, which on a range of 0 to 200 writes 50.
        const double t = std::clamp((r.interact_pos->x - x0) / (x1 - x0), 0.0f, 1.0f);
        write(min_ + t * (max_ - min_));
    }
    if (r.has_focus) {
        ctx.set_focus_lock_filter(id, EventFilter{.horizontal_arrows = true, .vertical_arrows = true});
        const auto [more, less, home, end] = ctx.input_mut([](InputState& in) {
            return std::tuple{in.consume_key({}, Key::ArrowRight) + in.consume_key({}, Key::ArrowUp),
                              in.consume_key({}, Key::ArrowLeft) + in.consume_key({}, Key::ArrowDown),
                              in.consume_key({}, Key::Home), in.consume_key({}, Key::End)};
        });
        const double step = step_.value_or((max_ - min_) / 100.0);
        if (home > 0) write(min_);
        if (end > 0) write(max_);
        // Opposite presses cancel: three more and one less move two steps. A value that is not
        // finite has nothing to step from, though Home and End can still replace it.
        if (more != less && std::isfinite(current)) {
            write(*value_ + (static_cast<double>(more) - static_cast<double>(less)) * step);
        }
    }

    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        const float rail = style.spacing.slider_rail_height;
        const float cy = rect.center().y;
        const Rect track{{rect.min.x, cy - rail * 0.5f}, {rect.max.x, cy + rail * 0.5f}};
        const auto rail_radius = static_cast<std::uint8_t>(std::clamp(rail * 0.5f, 0.0f, 255.0f));
        ui.painter().rect_filled(track, CornerRadius::same(rail_radius), style.visuals.widgets.inactive.weak_fill);
        double t = 0.0;
        // An empty or unusable range leaves the handle at the left end and avoids dividing by
        // zero.
        if (usable && max_ > min_ && std::isfinite(*value_)) t = std::clamp((*value_ - min_) / (max_ - min_), 0.0, 1.0);
        const float x = x0 + static_cast<float>(t) * (x1 - x0);
        if (style.visuals.slider_trailing_fill) {
            ui.painter().rect_filled({track.min, {x, track.max.y}}, CornerRadius::same(rail_radius),
                                     style.visuals.selection.bg_fill);
        }
        ui.painter().circle({x, cy}, radius * 0.75f, v.fill, v.fg_stroke);
        if (r.has_focus && ctx.input([](const InputState& in) { return in.focused; })) {
            ui.painter().rect_stroke(rect, v.corner_radius, style.visuals.highlight_stroke, StrokeKind::Outside);
        }
    }
    // The node's value in a buffer kept for the thread: steady frames allocate nothing.
    thread_local std::string text;
    shortest_number(*value_, text);
    a11y::report(ui, r, Role::Slider, name_, false, std::string_view(text));
    if (format_ && parse_) {
        const double span = usable ? max_ - min_ : 0.0;
        Response box = DragValue(*value_)
                           .id(child_id(id, "text"))
                           .range(min_, max_)
                           .speed(width > 0 && span > 0 ? span / width : 0.0)
                           .formatter(*format_)
                           .parser(*parse_)
                           .name(name_)
                           .show(ui);
        r = r.union_with(box);
        // The merged response goes out under the slider's own id and rect, not the box's.
        r.id = id;
        r.rect = rect;
    }
    return r;
}

}  // namespace orrin::ulvar::gui
