/*
 * Draws a search field, matches entries against a query and supplies the width, frame and key-hint
 * helpers behind it. search_field depends on its order: composition and Escape are handled first,
 * then text_edit runs in its own region, then the clear button and the lead area are hit-tested,
 * and the frame goes last into a slot reserved beneath the text. The text belongs to the caller
 * and is edited in place; edit state and the composition flag live in the context under ids
 * derived from the field's id.
 */
#include "orrin/ulvar/kit/components/search_field.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::Rect;

namespace {

// Equal channels make a white of opacity a, as colours are premultiplied.
Color32 field_white_at(std::uint8_t a) { return {a, a, a, a}; }

bool window_focused(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.focused; });
}

// A pointer press or Tab ends composition; else each input-method event says
// whether a composition with text goes on.
struct Composition {
    bool interrupted = false;  // a press or Tab: nothing else is decided this frame
    bool composing = false;
    bool active = false;
};
// composing is what the next frame starts from; active says that a composition was open or had an
// event in this frame, so the Escape that cancels one is not also read as clearing the field.
Composition read_composition(gui::Context& ctx, gui::Id input, gui::Id flag) {
    Composition c;
    c.interrupted = ctx.input([](const gui::InputState& in) {
        return std::any_of(in.events.begin(), in.events.end(), [](const gui::Event& e) {
            if (const auto* p = std::get_if<gui::event::PointerButtonEvent>(&e)) return p->pressed;
            if (const auto* k = std::get_if<gui::event::KeyEvent>(&e)) return k->pressed && k->key == gui::Key::Tab;
            return false;
        });
    });
    if (!c.interrupted && ctx.has_focus(input)) {
        c.composing = c.active = ctx_temp_flag_get(ctx, flag) == 1;
        ctx.input([&](const gui::InputState& in) {
            for (const gui::Event& e : in.events) {
                if (const auto* ime = std::get_if<gui::event::Ime>(&e)) {
                    // With several events in a frame the last one decides.
                    c.composing =
                        (ime->kind == gui::ImeKind::Preedit || ime->kind == gui::ImeKind::Commit) && !ime->text.empty();
                    c.active = true;
                }
            }
        });
    }
    // Written on every path, so an interruption or lost focus resets the flag to false.
    ctx_temp_flag_set(ctx, flag, c.composing);
    return c;
}

}  // namespace

// Fits desired between minimum and the available space, which is taken as at least 24. When the
// space is not finite the desired width sets the limit, and with neither finite the result is
// minimum or 240, whichever is larger. Available 500 with desired 280 and minimum 72 gives 280.
float fit_control_width(float available, float desired, float minimum) {
    float limit = 0.0f;
    if (std::isfinite(available)) {
        limit = std::max(available, 24.0f);
        if (!std::isfinite(desired)) desired = limit;
    } else if (std::isfinite(desired)) {
        limit = std::max(minimum, desired);
    } else {
        limit = desired = std::max(minimum, 240.0f);
    }
    // The lower bound is cut to limit because clamp needs low <= high: with 50 available and a
    // minimum of 72, both bounds are 50.
    return std::clamp(desired, std::min(minimum, limit), limit);
}

float fit_control_width(const gui::Ui& ui, float desired, float minimum) {
    return fit_control_width(ui.available_width(), desired, minimum);
}

// Empties the text as an edit that undo can take back, so the old text goes on the undo stack
// before it is cleared.
void clear_search_text(gui::Context& ctx, gui::Id input, std::string& text) {
    std::optional<gui::TextEditState> stored = gui::TextEditState::load(ctx, input);
    gui::TextEditState state = stored.value_or(gui::TextEditState{});
    if (!stored) {
        // The caret counts characters, so UTF-8 continuation bytes are skipped: one ASCII letter
        // and a two-byte letter count as 2, not 3.
        const std::size_t chars = static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
        state.set_caret(chars);
    }
    state.push_undo(text);
    text.clear();
    state.set_caret(0);
    state.store(ctx, input);
}

// Draws the hint as a keycap with its right edge at right_x and returns its width: the text plus
// 12, at least 22, so 30 gives 42.
float paint_key_hint(gui::Painter& painter, const Theme& theme, std::string_view hint, float right_x, float cy) {
    const auto galley = painter.fonts()->layout_no_wrap(std::string(hint), {10.5f, gui::FontFamily::monospace()});
    const float bw = std::max(galley->width() + 12.0f, 22.0f);
    const Rect badge{{right_x - bw, cy - 9.5f}, {right_x, cy + 9.5f}};
    // 1.5 shorter than the badge, so the lip colour shows along the bottom.
    const Rect face{badge.min, {badge.max.x, badge.max.y - 1.5f}};
    const Color32 white = Color32::rgb(255, 255, 255);
    const Color32 lip = theme.dark ? Color32{0, 0, 0, 125} : mix_color(theme.border, theme.muted, 0.32f);
    const Color32 face_color = theme.dark ? mix_color(theme.raised, theme.secondary, 0.42f) : theme.raised;
    const Color32 edge =
        theme.dark ? mix_color(theme.border, white, 0.14f) : mix_color(theme.border, theme.muted, 0.28f);
    const Color32 highlight = field_white_at(theme.dark ? 26 : 200);
    const auto r = gui::CornerRadius::same(5);
    painter.rect_filled(badge, r, lip);
    painter.rect_filled(face, r, face_color);
    painter.rect_stroke(face, r, {1.0f, edge}, gui::StrokeKind::Inside);
    painter.line_segment({face.min.x + 4.0f, face.min.y + 1.0f}, {face.max.x - 4.0f, face.min.y + 1.0f},
                         {1.0f, highlight});
    const gui::Pos2 c = face.center();
    painter.text({c.x - galley->width() / 2.0f, c.y - galley->height() / 2.0f}, galley,
                 mix_color(theme.text, theme.muted, 0.28f));
    return bw;
}

namespace {

// ASCII text lower-cases byte by byte, so it is searched in place without a
// lower-cased copy; other text takes the full Unicode lower case.
bool lower_contains(std::string_view text, std::string_view query) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return unicode::lower_case(text).find(query) != std::string::npos;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), query.begin(), query.end(),
                       [&](char t, char q) { return lower(t) == q; }) != text.end();
}

}  // namespace

// query must already be in lower case, since just the entry's text is lowered: "log" finds
// "Catalog", "Log" does not. An empty query matches everything, and the label is tried before the
// optional secondary text.
bool matches_search(std::string_view query, const SearchEntry& entry) {
    if (query.empty()) return true;
    if (lower_contains(entry.label, query)) return true;
    return entry.secondary && lower_contains(*entry.secondary, query);
}

Color32 field_fill(const Theme& theme, bool enabled) {
    if (!enabled) return theme.surface;
    return theme.dark ? mix_color(theme.background, theme.surface, 0.34f) : theme.raised;
}

// Shapes are in painting order: halo, fill, bottom line, border. storage is taken over and cleared
// so its allocation can be reused, and 4 is the most that is pushed.
gui::ShapeList field_frame_shapes(const FieldFrame& f, gui::ShapeList storage) {
    gui::ShapeList shapes = std::move(storage);
    shapes.clear();
    shapes.reserve(4);
    const auto r = gui::CornerRadius::same(f.radius);
    if (f.halo_alpha) {
        const Color32 halo = gui::from_rgba_unmultiplied(f.border.r, f.border.g, f.border.b, *f.halo_alpha);
        // The stroke lies outside a rect grown by 1.5, so the corner radius grows with it, by 2.
        shapes.push_back({gui::RectShape{f.rect.expanded(1.5f),
                                         gui::CornerRadius::same(static_cast<std::uint8_t>(f.radius + 2)),
                                         {},
                                         {3.0f, halo},
                                         gui::StrokeKind::Outside}});
    }
    shapes.push_back({gui::RectShape{f.rect, r, f.fill, {}}});
    if (f.bottom_line) {
        const float y = f.rect.max.y - 0.5f;
        shapes.push_back({gui::LineSegmentShape{
            {f.rect.min.x + f.radius, y}, {f.rect.max.x - f.radius, y}, {1.0f, field_white_at(12)}}});
    }
    shapes.push_back({gui::RectShape{f.rect, r, {}, {f.border_width, f.border}, gui::StrokeKind::Inside}});
    return shapes;
}

// The returned flag is true for a clear by Escape or by the button, and the response is marked
// changed then too.
SearchFieldResponse search_field(gui::Ui& ui, const SearchFieldOptions& options) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const ControlMetrics metrics = control_metrics(theme, options.size);
    const bool large = options.size == ControlSize::Large;
    const float width = fit_control_width(ui, options.width.value_or(280.0f), 72.0f);
    const gui::Id base = id_with(ui.id(), options.id_salt);
    const gui::Id input = part_id(base, "input");
    const gui::Id flag = part_id(input, "ime-composition");
    const gui::Id clear = part_id(base, "clear");
    const gui::Id lead = part_id(base, "lead");
    const std::string_view name = options.accessible_label.value_or(options.placeholder);
    std::string& text = options.text;
    bool cleared = false;

    // Escape and composition are settled before the input sees the keys.
    const Composition composition = read_composition(ctx, input, flag);
    if (!composition.interrupted && ui.enabled() && ctx.has_focus(input)) {
        // During a composition Escape belongs to the input method: focus is requested again so
        // that the key does not take it from the field.
        if (composition.active) {
            if (ctx_escape_down(ctx)) ctx_request_focus(ctx, input);
        } else if (ctx_escape_pressed(ctx)) {
            // The first Escape empties the field and keeps focus; with nothing to empty, Escape
            // gives focus up.
            if (!text.empty()) {
                clear_search_text(ctx, input, text);
                cleared = true;
                ctx_request_focus(ctx, input);
            } else {
                ctx.surrender_focus(input);
            }
        }
    }

    const Rect field = ui.allocate_space({width, metrics.height});
    const float cy = field.center().y;
    // Read after the Escape step, so a field cleared by key shows no button in this frame.
    const bool show_clear = !text.empty() && width >= 52.0f;
    float reserve = 8.0f;
    if (show_clear) {
        reserve = 28.0f;
    } else if (options.key_hint) {
        const float w = ui.painter()
                            .fonts()
                            ->layout_no_wrap(std::string(*options.key_hint), {10.5f, gui::FontFamily::proportional()})
                            ->width();
        reserve = std::max(w + 10.0f, 20.0f) + 12.0f;
    }
    const bool show_lead = width >= 64.0f;
    // A field 280 wide at x 0 with icon and clear button has its text from 28 to 252. The outer
    // min on both edges keeps a narrow field's text from running past its right side.
    const float text_left = std::min(field.min.x + (show_lead ? 28.0f : 4.0f), field.max.x - 24.0f);
    const float text_right = std::min(field.max.x, std::max(text_left + 24.0f, field.max.x - reserve));
    const Rect text_rect{{text_left, field.min.y}, {text_right, field.max.y}};

    // Reserves the frame's place beneath the text, as its colours depend on focus, which is
    // settled further down.
    const gui::ShapeIdx slot = ui.painter().add_placeholder();
    gui::TextEditOptions edit{
        .id = input,
        .hint = options.placeholder,
        .hint_color = theme.muted,
        .font = gui::FontId{metrics.font_size, gui::FontFamily::proportional()},
        .font_size = metrics.font_size,
        .desired_width = text_rect.width(),
        .interactive = ui.enabled(),
        .frame = false,
        .lock_filter = {.horizontal_arrows = true, .vertical_arrows = true, .escape = true},
        .name = name,
    };
    // The field placed the input's region, so the layout does not advance past it.
    gui::Ui edit_region(ui, gui::UiBuilder{.max_rect = text_rect, .id_salt = hash_str(base.value(), "edit").value()});
    gui::Response response = gui::text_edit(edit_region, text, edit).response;

    if (show_clear) {
        const Rect button{{field.max.x - 24.0f, cy - 10.0f}, {field.max.x - 4.0f, cy + 10.0f}};
        const gui::Response b = ui.interact(button, clear, gui::Sense::click_and_focus());
        gui::a11y::report(ui, b, gui::Role::Button, options.clear_label);
        // A click here comes after text_edit has handled the old text, so a repaint is requested
        // to show the field empty.
        if (b.clicked() && ui.enabled()) {
            clear_search_text(ctx, input, text);
            response.mark_changed();
            ctx_request_focus(ctx, input);
            cleared = true;
            ctx.request_repaint();
        }
        if (ui.is_rect_visible(button)) {
            gui::Painter& p = ui.painter();
            const gui::Pos2 c = button.center();
            const bool focused = shows_focus(ui, b);
            if (b.hovered || focused) p.circle(c, 8.5f, theme.secondary, {});
            if (focused) p.circle(c, 8.5f, {}, {1.25f, theme.accent});
            paint_icon(KitIcon::Close, p, {{c.x - 6.0f, c.y - 6.0f}, {c.x + 6.0f, c.y + 6.0f}},
                       b.hovered ? theme.text : theme.muted);
        }
    }

    // The area left of the text focuses the input on a click, so the icon acts as part of the
    // field.
    const gui::Response lead_response =
        ui.interact({field.min, {text_left, field.max.y}}, lead, gui::Sense::click_only());
    if (lead_response.clicked() && ui.enabled()) ctx_request_focus(ctx, input);

    // A focused input in an inactive window is drawn as unfocused.
    const bool focused = window_focused(ctx) && ctx.has_focus(input);
    if (ui.is_rect_visible(field)) {
        // t runs from 0 to 1 with focus and drives border colour, border width (1 to 1.5), halo
        // and icon colour together.
        const float t = transition(Easing::EaseOutCubic, ctx, part_id(base, "focus"), theme.reduced_motion, true, 0.14f,
                                   focused ? 1.0f : 0.0f)
                            .value;
        const Color32 fill = field_fill(theme, ui.enabled());
        const Color32 border = mix_color(mix_color(fill, theme.border, theme.dark ? 0.45f : 0.55f), theme.accent, t);
        FieldFrame frame{.rect = field,
                         .radius = static_cast<std::uint8_t>(large ? 6 : 5),
                         .fill = fill,
                         .border = border,
                         .border_width = 1.0f + 0.5f * t,
                         .bottom_line = theme.dark && ui.enabled()};
        // The halo reaches alpha 38 at full focus and 19 at t 0.5; at 0.02 or below it is left
        // out.
        if (ui.enabled() && t > 0.02f) {
            frame.halo_alpha = static_cast<std::uint8_t>(std::clamp(std::lround(38.0f * t), 0L, 255L));
        }
        ui.painter().set(slot, gui::Shape{field_frame_shapes(frame, ui.painter().spare_shape_list())});
        if (show_lead) {
            Color32 c = mix_color(theme.muted, theme.accent_strong, t);
            if (!ui.enabled()) c = scale_color(c, 0.45f);
            paint_icon(KitIcon::Search, ui.painter(),
                       {{field.min.x + 7.75f, cy - 7.25f}, {field.min.x + 22.25f, cy + 7.25f}}, c);
        }
        // The clear button and the hint share the right end, so the hint needs an empty text.
        if (!focused && text.empty() && width >= 96.0f && options.key_hint && !options.key_hint->empty()) {
            gui::Painter clipped = ui.painter().with_clip(field);
            paint_key_hint(clipped, theme, *options.key_hint, field.max.x - 6.0f, cy);
        }
    }

    if (cleared) {
        response.mark_changed();
        // The button clears after text_edit has run, so the node's value is written again from the
        // emptied text.
        ctx.with_access_node(input, [&](gui::AccessNode& node) { node.value = text; });
    }
    // Set once more at the end because the clicks above may have requested focus after text_edit
    // ran.
    if (ui.enabled() && ctx.has_focus(input)) {
        ctx.set_focus_lock_filter(input, {.horizontal_arrows = true, .vertical_arrows = true, .escape = true});
    }
    return {response, cleared};
}

}  // namespace orrin::ulvar::kit
