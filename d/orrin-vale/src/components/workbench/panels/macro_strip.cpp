/*
 * Draws a fixed-height strip of macro faders with a launcher button at its right end and turns
 * input on them into panel actions. macro_strip collects the macros that have routes from the
 * design's current patch, measures them and draws one macro_fader for each inside a horizontal
 * scroll area. A fader does not write to the patch: a changed value leaves as a LiveValue action
 * in PanelOutput, bracketed by a gesture in the shared MacroPanelState. The same state carries the
 * open flag and anchor rectangle that macro_editor_window reads.
 */
#include "orrin/vale/workbench/panels/macro_strip.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

// A scale that is NaN, infinite, zero or negative reads as 1, so the result can be used as a
// divisor.
float strip_pixels_per_point(const gui::Ui& ui) {
    const float ppp = ui.ctx().input([](const gui::InputState& s) { return s.pixels_per_point; });
    return std::isfinite(ppp) && ppp > 0.0f ? ppp : 1.0f;
}

// Measures in the Body font at the given size, on one unwrapped line; a style without a Body entry
// falls back to a default FontId.
float strip_text_width(const gui::Ui& ui, std::string_view text, float size) {
    const auto& fonts = ui.style().text_styles;
    const auto body = fonts.find(gui::TextStyle::Body);
    gui::FontId font = body == fonts.end() ? gui::FontId{} : body->second;
    font.size = size;
    return ui.ctx().fonts().layout_no_wrap(text, font)->width();
}

// The record of that identity in the working patch, else the one collected.
const synth::MacroSpec& current_macro(const PanelView& view, const synth::MacroSpec& collected) {
    // Matching goes by id, not position, and the first match wins. The result refers into the
    // patch or is `collected` itself, so it lives no longer than they do.
    const synth::Patch& patch = view.current_patch();
    for (const synth::MacroSpec& macro : patch.macros) {
        if (macro.id == collected.id) return macro;
    }
    return collected;
}

}  // namespace

// Rounds the minimum up and the maximum down to whole pixels, so the result does not spill over
// the given edges. At 2 pixels per point, x from 10.3 to 20.7 becomes 10.5 to 20.5.
gui::Rect snap_inward(gui::Rect rect, float pixels_per_point) noexcept {
    const float p = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    gui::Rect snapped{{std::ceil(rect.min.x * p) / p, std::ceil(rect.min.y * p) / p},
                      {std::floor(rect.max.x * p) / p, std::floor(rect.max.y * p) / p}};
    // A rectangle thinner than a pixel can turn inside out: at scale 1, 10.2 to 10.8 rounds to 11
    // and 10. Raising the maximum makes it empty instead of negative.
    snapped.max.x = std::max(snapped.max.x, snapped.min.x);
    snapped.max.y = std::max(snapped.max.y, snapped.min.y);
    return snapped;
}

// Contents are laid out over the whole snapped rectangle but clipped to the part of it inside the
// parent's clip. The returned hover response covers the snapped rectangle, not the clipped one.
gui::Response bounded_viewport(gui::Ui& parent, std::string_view region, gui::Rect rect,
                               FunctionRef<void(gui::Ui&)> contents) {
    const gui::Rect snapped = snap_inward(rect, strip_pixels_per_point(parent));
    const gui::Rect parent_clip = parent.clip_rect();
    const gui::Rect clip{{std::max(snapped.min.x, parent_clip.min.x), std::max(snapped.min.y, parent_clip.min.y)},
                         {std::min(snapped.max.x, parent_clip.max.x), std::min(snapped.max.y, parent_clip.max.y)}};
    {
        gui::Ui child(parent, gui::UiBuilder{.max_rect = snapped, .id_salt = gui::salt(region), .clip = clip});
        child.set_min_width(snapped.width());
        child.set_min_height(snapped.height());
        contents(child);
    }
    return parent.interact(snapped, gui::child_id(parent.id(), region, "bounds"), gui::Sense::hover());
}

// The sizes 11.4 and 10.8 are those value_fader draws the name and the value text with, so change
// them together. With a name 50 wide and "100%" 30 wide the sum is 96, before the limits below
// apply.
float macro_fader_width(const gui::Ui& ui, std::string_view name) {
    const float width = std::ceil(strip_text_width(ui, name, 11.4f) + strip_text_width(ui, "100%", 10.8f) + 16.0f);
    if (!(width >= kMacroFaderMinWidth)) return kMacroFaderMinWidth;  // NaN too
    return std::min(width, kMacroFaderMaxWidth);
}

float macro_strip_content_width(std::span<const float> widths) noexcept {
    float total = 0.0f;
    for (const float w : widths) total += w;
    // Gaps lie only between faders, so three faders add two. The size test also keeps size() - 1
    // from wrapping around for an empty span.
    if (widths.size() > 1) total += kMacroFaderSpacing * static_cast<float>(widths.size() - 1);
    return total;
}

std::string macro_fader_hover_text(std::string_view name, double value) {
    std::string text(name);
    text += ": ";
    text += macro_percent_hover_text(value);
    return text;
}

// `value` is only read, so each call starts again from whatever the patch then holds, and a new
// value reaches the patch only through the queued action.
gui::Response macro_fader(gui::Ui& ui, MacroPanelState& state, std::uint32_t macro, const synth::MappingValue& value,
                          std::string_view name, float width, PanelOutput& output) {
    const bool binary64 = value.is_binary64();
    const double stored = std::clamp(value.widened(), 0.0, 1.0);
    // value_fader writes the new value into `shown`, while `display` is formatted before that call
    // and so still holds the text of the old value.
    double shown = std::isnan(stored) ? 0.0 : stored;
    const std::string display = macro_percent_text(shown, binary64);
    const std::uint64_t id = gui::child_id(ui.id(), "sound-macro-fader", macro).value();
    gui::Response response = value_fader(FaderOptions{.value = shown,
                                                      .minimum = 0.0,
                                                      .maximum = 1.0,
                                                      .id = id,
                                                      .default_value = std::nullopt,
                                                      .width = width,
                                                      .label = name,
                                                      .display = display},
                                         ui);
    if (response.hovered) gui::on_hover_text(ui, response, macro_fader_hover_text(name, shown));
    output.elements.record(keyed_element_name("sound-macro:", macro), response);

    // A drag opens the gesture at once, even before the value moves; a click or key step opens it
    // below, with its first differing value.
    if (response.drag_started) state.begin_gesture(output.actions, macro);
    if (response.changed) {
        const double next = std::clamp(shown, 0.0, 1.0);
        bool differs = false;
        ControlValue live{ControlValue::kMacroSingle, 0.0, macro, 0};
        if (binary64) {
            differs = std::bit_cast<std::uint64_t>(next) != std::bit_cast<std::uint64_t>(value.binary64_value());
            live.kind = ControlValue::kMacroDouble;
            live.value = next;
        } else {
            // Narrowing comes before the comparison, so a move too small for binary32 sends
            // nothing: 0.50000001 narrows to 0.5f and equals a stored 0.5f. Comparing bits also
            // tells 0.0 from -0.0.
            const auto single = static_cast<float>(next);
            differs = std::bit_cast<std::uint32_t>(single) != std::bit_cast<std::uint32_t>(value.binary32_value());
            live.value = static_cast<double>(single);
        }
        if (differs) {
            state.begin_gesture(output.actions, macro);
            output.actions.emplace_back(panel_actions::LiveValue{live});
        }
    }
    // A button held still on the fader counts as held, so a pause in a drag does not end the
    // gesture.
    const bool held = response.dragged || response.pointer_down_on;
    if (!held || response.drag_stopped || response.lost_focus) {
        // Each fader runs this on every frame, so without the identity test an idle fader would
        // end the gesture of the one being dragged.
        if (state.gesture.active() == GestureTarget::of_index(macro)) state.finish_gesture(output.actions);
    }
    return response;
}

void macro_strip(gui::Ui& ui, const PanelView& view, MacroPanelState& state, PanelOutput& output) {
    const float ppp = strip_pixels_per_point(ui);
    const gui::Rect strip = ui.allocate_exact_size({ui.available_width(), kMacroStripHeight}, gui::Sense::hover()).rect;
    const bool dark = ui.style().visuals.dark_mode;
    const gui::Color32 panel = ui.style().visuals.panel_fill;
    const float mix = dark ? 0.24f : 0.03f;
    // Scales a channel toward zero and rounds: 100 becomes 76 in dark mode and 97 in light mode.
    // Alpha is passed through unchanged.
    const auto toward_black = [mix](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(c) * (1.0f - mix)));
    };
    ui.painter().rect_filled(
        strip, gui::CornerRadius{},
        gui::Color32{toward_black(panel.r), toward_black(panel.g), toward_black(panel.b), panel.a});
    ui.painter().line_segment({strip.min.x, strip.min.y + 0.5f}, {strip.max.x, strip.min.y + 0.5f},
                              ui.style().visuals.widgets.noninteractive.bg_stroke);

    // The margin is 4% of the width up to 12 points: 8 at a width of 200, and 12 from 300 upward.
    const float m = std::min(0.04f * strip.width(), 12.0f);
    const float right = std::max(strip.min.x, strip.max.x - m);
    const float centre = strip.center().y;
    // The launcher is placed first, against the right margin, and the faders get what remains. The
    // max keeps its left edge inside a strip narrower than the button.
    const gui::Rect launcher = snap_inward(
        gui::Rect{{std::max(strip.min.x, right - kMacroLauncherSize), centre - 14.0f}, {right, centre + 14.0f}}, ppp);
    const Catalog catalog = app_catalog(ui.ctx());
    {
        gui::Ui area(ui, gui::UiBuilder{.max_rect = launcher, .id_salt = gui::salt("macro-editor-launcher")});
        gui::Response open = ulvar::kit::button(area, ulvar::kit::IconButtonOptions{
                                                          .tooltip = catalog.lookup(kEditMacrosLabel),
                                                          .icon = ulvar::kit::KitIcon::SlidersHorizontal,
                                                          .size = ulvar::kit::IconButtonSize::Medium,
                                                      });
        output.elements.record("macro-editor-open", open);
        if (open.clicked()) state.editor_open = true;
    }
    // Refreshed on every call, so the editor's default position follows the button when the strip
    // moves or resizes.
    state.editor_anchor = launcher;
    ui.interact(launcher, gui::child_id(ui.id(), "macro-editor-launcher", "bounds"), gui::Sense::hover());

    // Ends 8 points left of the launcher; the max gives an empty area, not a negative one, when
    // the strip is too narrow.
    const gui::Rect controls = snap_inward(
        gui::Rect{{strip.min.x + m, strip.min.y}, {std::max(strip.min.x + m, launcher.min.x - 8.0f), strip.max.y}},
        ppp);
    {
        gui::Ui area(ui, gui::UiBuilder{.max_rect = controls,
                                        .layout = gui::Layout::left_to_right(),
                                        .id_salt = gui::salt("macro-performance-controls")});
        state.sync_baseline(area, view, output.actions);
        const synth::Patch& patch = view.design.current().patch()->document;
        // Kept across frames, so that a settled strip allocates nothing for them.
        thread_local std::vector<const synth::MacroSpec*> routed;
        thread_local std::vector<float> widths;
        // The vectors outlive the call, but the patch pointers in them may not stay valid, so both
        // are emptied first and must not be read outside this call.
        routed.clear();
        widths.clear();
        for (const synth::MacroSpec& macro : patch.macros) {
            if (macro.routes.empty()) continue;
            // The two pushes must stay paired, because the drawing loop uses one index for both
            // vectors.
            routed.push_back(&macro);
            widths.push_back(macro_fader_width(area, catalog.lookup(macro.name)));
        }
        const float content = macro_strip_content_width(widths);
        const auto shown =
            gui::ScrollArea::horizontal().id_salt(gui::salt("sound-macro-strip")).show(area, [&](gui::Ui& inner) {
                macro_strip_row(inner, std::max(controls.width(), 0.0f), content, [&](gui::Ui& row, float) {
                    row.add_enabled_ui(!view.read_only, [&](gui::Ui& faders) {
                        // Must equal the spacing macro_strip_content_width adds, or the computed
                        // content width would not match the row.
                        faders.set_item_spacing({kMacroFaderSpacing, faders.spacing().item_spacing.y});
                        faders.horizontal([&](gui::Ui& cells) {
                            if (routed.empty()) {
                                gui::label(cells, catalog.lookup(kEditMacrosLabel));
                                return;
                            }
                            for (std::size_t i = 0; i < routed.size(); ++i) {
                                // Which macros appear, and how wide, comes from the design's
                                // document; the value and name drawn come from the working patch
                                // when it holds that id.
                                const synth::MacroSpec& macro = current_macro(view, *routed[i]);
                                cells.push_id(gui::salt("sound-macro", macro.id), [&](gui::Ui& cell) {
                                    macro_fader(cell, state, macro.id, macro.value, catalog.lookup(macro.name),
                                                widths[i], output);
                                });
                            }
                        });
                    });
                });
            });
        output.elements.record_rect("sound-macro-viewport", gui::child_id(shown.id, "bounds"), shown.inner_rect);
        area.interact(controls, gui::child_id(ui.id(), "macro-performance-controls", "bounds"), gui::Sense::hover());
    }
}

}  // namespace orrin::vale::workbench
