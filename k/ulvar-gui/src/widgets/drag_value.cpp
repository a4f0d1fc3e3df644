/*
 * Shows a number that can be dragged, stepped with the arrow keys or clicked and typed over, and
 * holds the rounding, formatting and parsing behind it. `show` paints the number and handles drags
 * and keys until a click stores its text in the context's memory under the widget's id. While that
 * text exists, `show` hands over to `show_edit`, which runs a text field and removes the text when
 * the edit ends. The display and edit buffers are shared by the drag values of a thread, so each
 * use clears them first.
 */
#include "orrin/ulvar/gui/widgets/drag_value.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui {

namespace {

// Beyond this many decimals an f64 holds no more digits to round away.
constexpr int kRoundableDecimals = 17;

// For example, 2.347 at two decimals is scaled to 234.7, rounded to 235 and divided back to 2.35.
// A scaled value that overflows returns the input unchanged.
double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Past 2^53 every scaled value is whole already.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return value;
    return std::round(scaled) / scale;
}

// The texts a drag value shows, kept for the thread so that a steady frame
// allocates nothing.
std::string& shown_text() {
    thread_local std::string text;
    return text;
}
std::string& edit_buffer() {
    thread_local std::string text;
    return text;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. "5µ" takes three
// bytes but counts as two, the unit the caret is set in.
std::size_t chars_in(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

}  // namespace

void shortest_number(double value, std::string& out) {
    out.clear();
    if (std::isnan(value)) {
        out = "nan";
        return;
    }
    if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
        return;
    }
    const ShortestDigits d = shortest_digits(value);
    // The first resize makes room for the writer, and the second cuts the string to what was
    // really written.
    out.resize(plain_decimal_size(d));
    out.resize(static_cast<std::size_t>(write_plain_decimal(d, out.data()) - out.data()));
}

std::optional<double> parse_number(std::string_view text) {
    text = trim_white_space(text);
    // `std::from_chars` accepts a minus sign but no plus, so one leading plus is dropped by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: " +3.5 " gives 3.5, while "12px" gives nothing. A
    // number out of a double's range is refused as well.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Finds the roundest number within `radius` by trying few decimals first. For 3.14159 with radius
// 0.01, 3 and 3.1 are too far off and 3.14 is taken. A radius of 0, or one that is not finite,
// accepts a shorter form just when it equals the value.
double round_dragged(double value, double radius, int decimals) {
    if (!std::isfinite(value)) return value;
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    radius = std::isfinite(radius) ? std::fabs(radius) : 0.0;
    const int most = std::min(decimals, kRoundableDecimals);
    for (int d = 0; d <= most; ++d) {
        const double r = round_to(value, d);
        if (std::fabs(r - value) <= radius) return r;
    }
    // Nothing was close enough, so the value is cut to the decimals allowed. 0.30000000000000004
    // with radius 0 and two decimals ends here as 0.3.
    return decimals >= kRoundableDecimals ? value : round_to(value, decimals);
}

double DragValue::clamp(double v) const {
    // `std::clamp` requires ordered bounds, so a NaN bound or a reversed range means no limit at
    // all.
    if (std::isnan(min_) || std::isnan(max_) || min_ > max_) return v;
    return std::clamp(v, min_, max_);
}

bool DragValue::is_editing(Context& ctx, Id id) {
    // The stored text is itself the edit flag: even an empty string means that an edit is running.
    return ctx.memory().read_temp<std::string>(id, [](const std::string&) { return true; }).value_or(false);
}

// One id holds three entries told apart by type: the typed text, the text field's state and the
// unrounded value of a drag.
void DragValue::forget(Context& ctx, Id id) {
    ctx.memory().remove<std::string>(id);
    ctx.memory().remove<TextEditState>(id);
    ctx.memory().remove<double>(id);
}

Response DragValue::show(Ui& ui) const {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = ui.widget_id(id_);
    if (is_editing(ctx, id)) {
        // Escape ends the edit without its text; the press stays for the caller.
        const bool escape = ctx.input([](const InputState& in) { return in.count_presses(Key::Escape) > 0; });
        if (!escape) return show_edit(ui, id);
        // With the text gone this frame already shows the plain number again, and the value is
        // left as it was.
        ctx.memory().remove<std::string>(id);
    }
    std::string& text = shown_text();
    text.clear();
    format_(*value_, text);
    const FontId font = font_for(style, TextStyle::Button);
    const auto galley = ctx.fonts().layout_text(text, font, std::numeric_limits<float>::infinity(), 1);
    const Vec2 pad = style.spacing.button_padding;
    const float width =
        std::max({galley->width() + pad.x * 2.0f, clean_size(min_width_, 0.0f), style.spacing.interact_size.x});
    const float height = std::max(style.spacing.interact_size.y, galley->height() + pad.y * 2.0f);
    const Rect rect = ui.allocate_space({width, height});
    Response r = ui.interact(rect, id, Sense::click_and_drag());

    const double current = *value_;
    const bool finite = std::isfinite(current);
    const double step = std::isfinite(speed_) ? speed_ : 0.0;
    const auto write = [&](double v) {
        v = clamp(v);
        // Bits, not values: a typed -0.0 over 0.0 is a change.
        if (!std::isfinite(v) || std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(*value_)) return;
        *value_ = v;
        r.mark_changed();
    };
    if (r.dragged || r.drag_stopped) {
        const bool shift = ctx.modifiers().shift;
        const double speed = shift ? step / 10.0 : step;
        double precise = current;
        // The unrounded value is carried from frame to frame. With no decimals, a speed of 0.25
        // and one unit of motion per frame, restarting from the written value would round 0.25
        // back to 0 each time and the number would not move. A new drag starts from the current
        // value instead.
        if (!r.drag_started) precise = ctx.memory().get_temp<double>(id).value_or(current);
        const Vec2 m = drag_motion(ctx, r);
        if (finite && std::isfinite(precise)) {
            // Right and up increase the value, as y grows downwards: a motion of (3, -2) adds five
            // steps. Clamping the carried value keeps motion past a limit from piling up, so
            // dragging back takes effect at once.
            precise = clamp(precise + static_cast<double>(m.x - m.y) * speed);
            write(round_dragged(precise, kAimRadius * speed, decimals_));
        }
        // The last motion has been applied by now, so the carried value can go.
        if (r.drag_stopped) {
            ctx.memory().remove<double>(id);
        } else {
            ctx.memory().insert_temp<double>(id, precise);
        }
    } else if (r.clicked()) {
        // The edit opens with the formatter's text, all of it selected.
        ctx.memory().insert_temp<std::string>(id, text);
        TextEditState edit;
        edit.caret = chars_in(text);
        edit.had_focus = true;
        // The field's state shares the id with the text, so `show_edit` finds the caret where it
        // is set here.
        edit.store(ctx, id);
        // `show_edit` ends the edit when its field has no focus, so the focus is asked for
        // together with the stored text.
        ctx.request_focus(id);
        // This frame still paints the number; the text field takes its place on the next one.
        ctx.request_repaint();
    }
    if (r.has_focus) {
        ctx.set_focus_lock_filter(id, EventFilter{.horizontal_arrows = true, .vertical_arrows = true});
        const auto [up, down] = ctx.input_mut([](InputState& in) {
            const std::size_t more = in.consume_key({}, Key::ArrowRight) + in.consume_key({}, Key::ArrowUp);
            const std::size_t less = in.consume_key({}, Key::ArrowLeft) + in.consume_key({}, Key::ArrowDown);
            return std::pair{more, less};
        });
        // Opposite presses cancel out: three up and one down with a step of 0.5 add 1. The radius
        // of 0 keeps the rounding from pulling a step to a rounder number than the decimals ask
        // for.
        if (finite && up != down) {
            const double moved = current + (static_cast<double>(up) - static_cast<double>(down)) * step;
            write(round_dragged(moved, 0.0, decimals_));
        }
    }
    if (r.hovered || r.dragged) ctx.set_cursor(CursorIcon::ResizeHorizontal);
    auto shown = galley;
    // The first layout had to come before the interaction, since it gave the size. A changed value
    // is laid out again so that this frame shows it, centred and clipped in the rectangle already
    // taken.
    if (*value_ != current) {
        text.clear();
        format_(*value_, text);
        shown = ctx.fonts().layout_text(text, font, std::numeric_limits<float>::infinity(), 1);
    }

    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        ui.painter().rect(RectShape{rect, v.corner_radius, v.fill, v.bg_stroke, StrokeKind::Inside});
        Painter clipped = ui.painter().with_clip(rect_intersect(ui.clip_rect(), rect));
        clipped.text({rect.center().x - shown->width() * 0.5f, rect.center().y - shown->height() * 0.5f}, shown,
                     v.fg_stroke.color);
        if (r.has_focus && ctx.input([](const InputState& in) { return in.focused; })) {
            ui.painter().rect_stroke(rect, v.corner_radius, style.visuals.highlight_stroke, StrokeKind::Outside);
        }
    }
    a11y::report(ui, r, Role::SpinButton, name_, false, std::string_view(text));
    return r;
}

Response DragValue::show_edit(Ui& ui, Id id) const {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    // The typed text, edited in a buffer kept for the thread and stored back.
    std::string& buffer = edit_buffer();
    buffer.clear();
    ctx.memory().read_temp<std::string>(id, [&](const std::string& s) { return buffer.assign(s).size(); });
    std::string& shown = shown_text();
    shown.clear();
    // The width follows the formatted value, not the typed text, so the field keeps its size while
    // typing leaves the value alone.
    format_(*value_, shown);
    const FontId font = font_for(style, TextStyle::Button);
    const auto galley = ctx.fonts().layout_text(shown, font, std::numeric_limits<float>::infinity(), 1);
    const float width = std::max({galley->width() + style.spacing.button_padding.x * 2.0f, clean_size(min_width_, 0.0f),
                                  style.spacing.interact_size.x});
    TextEditOptions options{.id = id, .desired_width = width, .name = name_};
    options.margin = Margin{style.spacing.button_padding.x, style.spacing.button_padding.x, 0.0f, 0.0f};
    TextEditOutput out = text_edit(ui, buffer, options);
    Response r = out.response;
    // The field reports changes of the text, but a caller of `show` wants to know about the
    // number. The flag is cleared here and set again when `write` stores a new value.
    r.changed = false;
    const auto write = [&](std::string_view typed) {
        const std::optional<double> parsed = parse_(typed);
        // Text that does not parse leaves the value alone. When the edit ends on such text, the
        // old number is shown again.
        if (!parsed) return;
        // Clamping comes before the finite test: with a range of 0 to 10, a parsed infinity is
        // stored as 10, while without limits it is dropped.
        const double v = clamp(*parsed);
        // Bits, not values: a typed -0.0 over 0.0 is a change.
        if (!std::isfinite(v) || std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(*value_)) return;
        *value_ = v;
        r.mark_changed();
    };
    // Reads the field's own response, because the flag in `r` has just been cleared.
    if (update_while_editing_ && out.response.changed) write(buffer);
    const bool enter = r.has_focus && ctx.input([](const InputState& in) { return in.count_presses(Key::Enter) > 0; });
    // A press elsewhere ends the edit as a loss of focus does.
    const bool pressed_away = ctx.input([&](const InputState& in) {
        return in.pointer.button_pressed(PointerButton::Primary) && in.pointer.interact_pos &&
               !r.rect.contains(*in.pointer.interact_pos);
    });
    const bool lost = !r.has_focus || pressed_away;
    // The text is written before it is removed, since its removal is what ends the edit. Focus is
    // given up on Enter or a press elsewhere; if it was already lost, there is nothing to release.
    if (enter || lost) {
        write(buffer);
        ctx.memory().remove<std::string>(id);
        if (enter || pressed_away) ctx.surrender_focus(id);
        ctx.request_repaint();
    } else {
        // The buffer belongs to the thread and may serve another drag value before the next frame,
        // so the typed text goes back under this id.
        ctx.memory().update<std::string>(id, [&](std::string& s) { s.assign(buffer); });
    }
    if (ui.is_rect_visible(r.rect)) {
        // The edit reports its own text node; the control's role wins.
        ctx.with_access_node(id, [&](AccessNode& n) { n.role = Role::SpinButton; });
    }
    return r;
}

}  // namespace orrin::ulvar::gui
