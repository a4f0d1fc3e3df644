/*
 * Shows the macro editor window, adds routes to macros, converts macro values to and from percent
 * text, and implements two controls, macro_slider and the self-painted value_fader. Macro values
 * run from 0 to 1 and become percentages only as text. macro_slider writes the value it is given
 * and queues a LiveValue action itself, while value_fader only updates the value its options refer
 * to and leaves actions to its caller. FaderRange does value_fader's arithmetic between values and
 * positions on the track.
 */
#include "orrin/vale/workbench/panels/macros.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "orrin/base/white_space.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/text_checks.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

ulvar::gui::Pos2 macro_editor_default_position(std::optional<ulvar::gui::Rect> anchor,
                                               ulvar::gui::Rect screen) noexcept {
    // An absent or empty anchor uses the fallback near the screen's top left. Otherwise the
    // window's right edge lines up with the anchor's, 8 points below it, unless that would bring
    // its left edge within 12 points of the screen's.
    if (anchor && anchor->max.x > anchor->min.x && anchor->max.y > anchor->min.y) {
        return {std::max(screen.min.x + 12.0f, anchor->max.x - kMacroEditorSize.x), anchor->max.y + 8.0f};
    }
    return {screen.min.x + 28.0f, screen.min.y + 24.0f};
}

void macro_editor_window(ulvar::gui::Ui& ui, MacroPanelState& state, PanelOutput& output,
                         FunctionRef<void(ulvar::gui::Ui&)> content) {
    namespace gui = ulvar::gui;
    if (!state.editor_open) return;
    gui::Context& ctx = ui.ctx();
    const gui::Rect screen = ctx.input([](const gui::InputState& input) { return input.screen_rect; });
    bool open = true;
    const auto shown = gui::Window(gui::id_of("macro-editor"), app_catalog(ctx).lookup("Macros"))
                           .default_pos(macro_editor_default_position(state.editor_anchor, screen))
                           .default_size(kMacroEditorSize)
                           .constrain_to(screen)
                           .open(&open)
                           .show(ctx, [&](gui::Ui& inner) { content(inner); });
    if (shown) output.elements.record("macro-editor-window", shown->response);
    // The gesture is finished here because a closed window returns early on the next call, so the
    // controls inside no longer run and could not end it themselves.
    if (!open) {
        state.finish_gesture(output.actions);
        state.editor_open = false;
    }
}

// Drops a stored target that the selected module does not have or that takes no modulation; a null
// module drops it too. A true result therefore means that both the target and `selected_module`
// can be dereferenced.
bool check_route_target(MacroPanelState& state, const synth::NodeSpec* selected_module) noexcept {
    if (!state.route_target) return false;
    const synth::ParameterDescriptor* descriptor =
        selected_module ? synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(selected_module->kind),
                                                               *state.route_target)
                        : nullptr;
    if (!descriptor || !accepts_modulation_routes(*descriptor)) state.route_target.reset();
    return state.route_target.has_value();
}

void add_macro_route(const sound_design::EditSession& design, MacroPanelState& state, const synth::MacroSpec& macro,
                     const synth::NodeSpec* selected_module, std::vector<PanelAction>& actions) {
    // This check must come first, since the lines below dereference the module and the target. The
    // route goes onto a copy, and the whole macro is queued as a replacement, so `macro` itself
    // stays as it was.
    if (!check_route_target(state, selected_module)) return;
    synth::MacroSpec edited = macro;
    edited.routes.push_back({{selected_module->id, *state.route_target}, state.new_route_depth()});
    push_macro_edit_action(design, actions, kAddMacroRouteLabel, sound_design::edits::ReplaceMacro{std::move(edited)});
}

std::string macro_percent_text(double value, bool binary64) {
    std::string text;
    // A binary32 value's percentage in binary32 digits: 0.9f shows 90%, not
    // the widened double's 89.99999761581421%.
    if (binary64) {
        format_number_field(NumberFormat::DoubleDecimal, value * 100.0, text);
    } else {
        format_number_field(NumberFormat::SingleDecimal, static_cast<float>(value) * 100.0f, text);
    }
    text += '%';
    return text;
}

// Uses one decimal for either width, so a widened 0.9f reads 90.0%.
std::string macro_percent_hover_text(double value) {
    // The largest double needs 309 digits in fixed notation, and a sign, a point and one decimal
    // make 312, so the conversion fits the buffer.
    std::array<char, 400> digits{};
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value * 100.0, std::chars_format::fixed, 1).ptr;
    std::string text(digits.data(), end);
    text += '%';
    return text;
}

// Accepts any number of trailing percent signs, so "45%%" gives 0.45. The range is not limited
// here: "150%" gives 1.5.
std::optional<double> parse_macro_percent(std::string_view text) noexcept {
    text = trim_white_space(text);
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    const std::optional<double> percent = finite_text_check(false, text);
    if (!percent) return std::nullopt;
    return *percent / 100.0;
}

// The slider edits a double copy, and a change is written back in the width the value came with.
// `percent` adds the text box and hover text and selects the recorded name.
ulvar::gui::Response macro_slider(ulvar::gui::Ui& ui, MacroPanelState& state, std::uint32_t macro,
                                  synth::MappingValue& value, bool percent, PanelOutput& output) {
    namespace gui = ulvar::gui;
    const bool binary64 = value.is_binary64();
    double current = binary64 ? value.binary64_value() : static_cast<double>(value.binary32_value());
    gui::Slider slider(current, 0.0, 1.0);
    slider.id(gui::child_id(ui.id(), "macro", macro));
    const auto format = [binary64](double v, std::string& out) { out = macro_percent_text(v, binary64); };
    const auto parse = [](std::string_view text) { return parse_macro_percent(text); };
    if (percent) slider.text_box(format, parse);
    gui::Response response = slider.show(ui);
    if (percent) gui::on_hover_text(ui, response, macro_percent_hover_text(current));
    output.elements.record_owned((percent ? "sound-macro:" : "macro:") + std::to_string(macro), response);

    if (response.drag_started) state.begin_gesture(output.actions, macro);
    if (response.changed) {
        // Repeated here because a typed value or key step changes the value without a drag start.
        state.begin_gesture(output.actions, macro);
        ControlValue live{ControlValue::kMacroSingle, 0.0, macro, 0};
        if (binary64) {
            value = synth::MappingValue::binary64(current);
            live.kind = ControlValue::kMacroDouble;
            live.value = current;
        } else {
            // Both `value` and the action take the narrowed number, so the two agree exactly.
            const auto single = static_cast<float>(current);
            value = synth::MappingValue::binary32(single);
            live.value = static_cast<double>(single);
        }
        output.actions.emplace_back(panel_actions::LiveValue{live});
    }
    // A press held on the track is a drag in the making; anything else (a
    // released pointer, a typed value, a key step) ends the gesture now.
    const bool held = response.dragged || response.pointer_down_on;
    if (!held || response.drag_stopped || response.lost_focus) {
        // Another macro's gesture may be the active one, and this slider must not end it.
        if (state.gesture.active() == GestureTarget::of_index(macro)) state.finish_gesture(output.actions);
    }
    return response;
}

bool FaderRange::valid() const noexcept {
    // Equal bounds pass, and a NaN bound fails the comparison. The span is tested separately
    // because finite bounds can still overflow it: -1e308 to 1e308 spans infinity.
    return minimum <= maximum && std::isfinite(minimum) && std::isfinite(maximum) && std::isfinite(span);
}

double FaderRange::clamp_to_range(double value) const noexcept {
    // NaN turns into 0 before the limits apply, so in a range of 5 to 10 it ends up as 5.
    if (std::isnan(value)) value = 0.0;
    if (value >= maximum) return maximum;
    if (value <= minimum) return minimum;
    return value;
}

// Gives the fraction of the span below the value: 15 in a range of 10 to 30 gives 0.25. A zero
// span returns 0 early, which avoids dividing zero by zero.
double FaderRange::to_unit(double value) const noexcept {
    if (span == 0.0 || std::isnan(span)) return 0.0;
    return std::clamp((clamp_to_range(value) - minimum) / span, 0.0, 1.0);
}

// The ends return the bounds themselves, free of rounding error, and the last clamp catches a
// product that rounds past a bound. A non-finite position gives no value.
std::optional<double> FaderRange::from_unit(double t) const noexcept {
    if (!std::isfinite(t)) return std::nullopt;
    if (t <= 0.0) return minimum;
    if (t >= 1.0) return maximum;
    return std::clamp(minimum + t * span, minimum, maximum);
}

// `step` is a fraction of the span: in a range of 0 to 200, 0.25 moves 50 to 100. An empty result
// means there is nothing to change, as for a zero step.
std::optional<double> FaderRange::step_value(double value, double step) const noexcept {
    if (!std::isfinite(step) || step == 0.0 || span == 0.0) return std::nullopt;
    const double x = step * span + clamp_to_range(value);
    if (x <= minimum) return minimum;
    if (x >= maximum) return maximum;
    return x;
}

namespace {

constexpr float kTrackInset = 6.0f;
constexpr float kShortestTrack = 20.0f;
// Share of the normal travel used while Shift is held: 10 points on a 100-point track move the
// value by 1.5% of the span instead of 10%.
constexpr double kFineDrag = 0.15;

// Counts 0.0 and -0.0 as different. NaN equals nothing, so a finite wanted value always replaces a
// stored NaN.
bool same_bits_of_value(double a, double b) noexcept { return a == b && std::signbit(a) == std::signbit(b); }

}  // namespace

// `options` is const, yet its value refers to the caller's variable, which is updated in place;
// `changed` tells the caller that this happened. In a disabled Ui the fader is still painted but
// ignores input.
ulvar::gui::Response value_fader(const FaderOptions& options, ulvar::gui::Ui& ui) {
    namespace gui = ulvar::gui;
    const gui::Id id = gui::child_id(ui.id(), options.id);
    const FaderRange range = FaderRange::of(options.minimum, options.maximum);
    const bool valid = range.valid();

    const float available = ui.available_width();
    // The minimum is applied last, so in a tight layout the fader can be wider than the space
    // available.
    const float width = std::max(options.width ? std::min(*options.width, available) : available, kFaderMinimumWidth);
    const gui::Rect rect = ui.allocate_space({width, kFaderHeight});
    gui::Response response = ui.interact(rect, id, valid ? gui::Sense::click_and_drag() : gui::Sense::hover());

    const float left = rect.min.x + kTrackInset;
    // The shortest track keeps `length` above zero, which the divisions below need.
    const float right = std::max(rect.max.x - kTrackInset, left + kShortestTrack);
    const double length = static_cast<double>(right - left);
    gui::Context& ctx = ui.ctx();

    if (valid && ui.enabled()) {
        // Taking focus on a click or drag lets the keyboard branch below act on this fader
        // afterwards.
        if (response.clicked() || response.drag_started) ctx.request_focus(id);
        std::optional<double> wanted;
        // A value the pointer sets carries the digits its movement can aim
        // at (half a point of travel), not the dragged double's seventeen.
        const auto aimed = [&](std::optional<double> value, double points_per_span) -> std::optional<double> {
            if (!value) return value;
            // On a 200-point track with a span of 1 the radius is 0.0025; with Shift the track
            // counts as 1333 points and the radius shrinks to 0.000375. Rounding can land outside
            // the range, hence the clamp.
            const double radius = 0.5 * range.span / points_per_span;
            return range.clamp_to_range(gui::round_dragged(*value, radius, gui::kMaxDecimals));
        };
        const auto at_pointer = [&]() -> std::optional<double> {
            if (!response.interact_pos) return std::nullopt;
            return aimed(
                range.from_unit(std::clamp(static_cast<double>(response.interact_pos->x - left) / length, 0.0, 1.0)),
                length);
        };
        // A double click wins over a drag, and a drag over a click. Without a default, as in
        // macro_fader, a double click falls through to the other branches.
        if (response.double_clicked && options.default_value && std::isfinite(*options.default_value)) {
            wanted = *options.default_value;
        } else if (response.dragged) {
            const bool shift = ctx.input([](const gui::InputState& input) { return input.modifiers.shift; });
            if (shift) {
                const float dx = ctx.input([](const gui::InputState& input) { return input.pointer.delta.x; });
                // A Shift drag is relative, adding this frame's movement to the current value,
                // while a plain drag takes the value under the pointer. A frame without horizontal
                // movement yields no value.
                wanted = aimed(range.step_value(options.value, kFineDrag * static_cast<double>(dx) / length),
                               length / kFineDrag);
            } else {
                wanted = at_pointer();
            }
        } else if (response.clicked()) {
            wanted = at_pointer();
        }
        // Runs after the pointer branches, so a key step replaces a value they chose in the same
        // frame. Steps of 5 or more in size jump to an end of the range; smaller ones are
        // fractions of the span.
        if (ctx.has_focus(id)) {
            if (const std::optional<double> step = keyboard_nudge(ctx)) {
                if (*step <= -5.0) {
                    wanted = range.minimum;
                } else if (*step >= 5.0) {
                    wanted = range.maximum;
                } else {
                    wanted = range.step_value(options.value, *step);
                }
            }
        }
        if (wanted && std::isfinite(*wanted) && !same_bits_of_value(*wanted, options.value)) {
            options.value = *wanted;
            response.changed = true;
        }
    }
    // A range that becomes invalid while focused gives the focus up, since the fader no longer
    // handles keys.
    if (!valid && ctx.has_focus(id)) ctx.surrender_focus(id);

    // Only painting is skipped out of view; the input above has already been handled.
    if (ui.is_rect_visible(rect)) {
        const gui::Visuals& visuals = ui.style().visuals;
        const float track_y = rect.center().y;
        const gui::Rect track{{left, track_y - 2.0f}, {right, track_y + 2.0f}};
        ui.painter().rect_filled(track, {}, visuals.extreme_bg_color);
        if (valid) {
            // Computed after the input, so the fill shows the new value in the same frame.
            const float fill = left + static_cast<float>(range.to_unit(options.value) * length);
            ui.painter().rect_filled({track.min, {fill, track.max.y}}, {}, visuals.selection.bg_fill);
        }
        // The name (elided to one line) at the left above the track, the value text at the right.
        const auto& styles = ui.style().text_styles;
        const auto body = styles.find(gui::TextStyle::Body);
        gui::FontId font = body == styles.end() ? gui::FontId{} : body->second;
        const gui::Color32 colour = visuals.text_color();
        font.size = 10.8f;
        const auto display = ui.ctx().fonts().layout_no_wrap(options.display, font);
        font.size = 11.4f;
        // The value text is laid out first because the name gets only what it leaves, less a gap
        // of 8 points and never below zero.
        const float room = std::max(right - left - display->width() - 8.0f, 0.0f);
        const auto label = ui.ctx().fonts().layout_text(options.label, font, room, 1);
        const float base = track.min.y - 3.0f;
        // Both texts end 3 points above the track, but are not placed higher than the fader's top
        // edge.
        ui.painter().text({left, std::max(base - label->height(), rect.min.y)}, label, colour);
        ui.painter().text({right - display->width(), std::max(base - display->height(), rect.min.y)}, display, colour);
    }
    return response;
}
}  // namespace orrin::vale::workbench
