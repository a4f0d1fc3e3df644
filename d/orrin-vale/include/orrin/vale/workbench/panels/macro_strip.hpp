// The sound editor's region wrapper and the macro strip: one fader per macro
// that drives a route, and the launcher of the macro editor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr float kMacroStripHeight = 46.0f;
inline constexpr float kMacroLauncherSize = 28.0f;
inline constexpr float kMacroFaderSpacing = 14.0f;
inline constexpr float kMacroFaderMinWidth = 148.0f;
inline constexpr float kMacroFaderMaxWidth = 210.0f;
inline constexpr std::string_view kEditMacrosLabel = "Edit macros and routes";

// Minimum corner rounded up, maximum rounded down to whole pixels; a maximum
// below its minimum is raised to it.
ulvar::gui::Rect snap_inward(ulvar::gui::Rect rect, float pixels_per_point) noexcept;

// A named region of the sound editor: a child area at the snapped rectangle,
// clipped to the parent, at least the rectangle's size, sensed for hover
// under (region, "bounds").
ulvar::gui::Response bounded_viewport(ulvar::gui::Ui& parent, std::string_view region, ulvar::gui::Rect rect,
                                      FunctionRef<void(ulvar::gui::Ui&)> contents);

// The name at 11.4 points, "100%" at 10.8, 16 points of room, rounded up and
// held within 148..210.
float macro_fader_width(const ulvar::gui::Ui& ui, std::string_view name);

// Widths summed with 14 points between neighbours.
float macro_strip_content_width(std::span<const float> widths) noexcept;

// The fader's hover text: the name, ": ", value × 100 with one decimal, "%".
std::string macro_fader_hover_text(std::string_view name, double value);

// One macro's fader, recorded as "sound-macro:{id}". A change that differs
// bit for bit from the stored value in its precision is a live value inside
// the macro's gesture; a change without a drag ends the gesture at once.
ulvar::gui::Response macro_fader(ulvar::gui::Ui& ui, MacroPanelState& state, std::uint32_t macro,
                                 const synth::MappingValue& value, std::string_view name, float width,
                                 PanelOutput& output);

// The 46-point strip: the faders of the macros that have routes (disabled
// while the view is read only) and the editor's launcher at the right end.
void macro_strip(ulvar::gui::Ui& ui, const PanelView& view, MacroPanelState& state, PanelOutput& output);

}  // namespace orrin::vale::workbench
