// The macro editor's pieces that decide rather than draw: where the editor
// window opens, which parameters a new macro route may target, the macro
// slider's percent texts and the value fader's range arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr ulvar::gui::Vec2 kMacroEditorSize{440.0f, 340.0f};
inline constexpr std::string_view kAddMacroRouteLabel = "Add macro route";

// Beside a non-empty anchor (below it, right-aligned, at least 12 points in
// from the screen's left), else near the screen's top-left corner.
ulvar::gui::Pos2 macro_editor_default_position(std::optional<ulvar::gui::Rect> anchor,
                                               ulvar::gui::Rect screen) noexcept;

// While `editor_open` is set: the "Macros" window ("macro-editor", 440 × 340
// at its default position until it has a remembered one, kept on the
// screen) around `content`, recorded as "macro-editor-window". Closing it
// ends the macro gesture and clears `editor_open`.
void macro_editor_window(ulvar::gui::Ui& ui, MacroPanelState& state, PanelOutput& output,
                         FunctionRef<void(ulvar::gui::Ui&)> content);

// Drops the new route's target when the selected module's kind has no such
// parameter or it cannot take a route; true when a valid target remains.
bool check_route_target(MacroPanelState& state, const synth::NodeSpec* selected_module) noexcept;

// The new-route row's button: the macro with a route to the selected
// module's target at the current depth, pushed as one edit under "Add macro
// route". Nothing without a valid target; the target and depth stay.
void add_macro_route(const sound_design::EditSession& design, MacroPanelState& state, const synth::MacroSpec& macro,
                     const synth::NodeSpec* selected_module, std::vector<PanelAction>& actions);

// The slider's percent text: value × 100 in the shortest decimal form of the
// value's precision, "%".
std::string macro_percent_text(double value, bool binary64);
// The hover text: value × 100 with one decimal, "%".
std::string macro_percent_hover_text(double value);
// Typed text: trimmed, trailing "%" signs removed, read as a decimal and
// divided by 100; none for text that is not a number.
std::optional<double> parse_macro_percent(std::string_view text) noexcept;

// One macro's value slider over 0..1 in the value's own precision, recorded
// as "sound-macro:{id}" in percent mode, else "macro:{id}". A change pushes
// the live value inside the macro's gesture; a change that is not a drag
// (a click, a typed value, a key) ends the gesture at once, as do the end of
// a drag and the loss of focus.
ulvar::gui::Response macro_slider(ulvar::gui::Ui& ui, MacroPanelState& state, std::uint32_t macro,
                                  synth::MappingValue& value, bool percent, PanelOutput& output);

struct FaderRange {
    double minimum = 0.0;
    double maximum = 0.0;
    double span = 0.0;

    static FaderRange of(double minimum, double maximum) noexcept { return {minimum, maximum, maximum - minimum}; }
    // Minimum ≤ maximum, all three finite.
    bool valid() const noexcept;

    // Infinities go to their end, NaN counts as 0.
    double clamp_to_range(double value) const noexcept;
    // 0..1; 0 for a span of 0 or NaN.
    double to_unit(double value) const noexcept;
    // None for a non-finite t.
    std::optional<double> from_unit(double t) const noexcept;
    // `step` spans of the range from the clamped value, limited to the
    // range; none for a zero or non-finite step or a zero span.
    std::optional<double> step_value(double value, double step) const noexcept;
};

struct FaderOptions {
    double& value;  // written when it changes
    double minimum = 0.0;
    double maximum = 1.0;
    std::uint64_t id = 0;                 // with the region's id, the fader's element id
    std::optional<double> default_value;  // restored by a double click
    std::optional<float> width;           // none: the available width
    std::string_view label;
    std::string_view display;
};

inline constexpr float kFaderHeight = 38.0f;
inline constexpr float kFaderMinimumWidth = 96.0f;

// The strip's fader: a click or a drag sets the value from the pointer
// (Shift drags finely), a double click restores the default and the
// keyboard nudges it while focused. Only a finite, different value is
// written (a zero changing sign counts); `changed` is then set. A range that
// is not valid senses only hover.
ulvar::gui::Response value_fader(const FaderOptions& options, ulvar::gui::Ui& ui);

}  // namespace orrin::vale::workbench
