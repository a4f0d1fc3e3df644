// The macro editor window's body: every macro with its name, value, reset,
// routes and removal, and the button that adds a macro.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/sound_design/session/editing/reservations.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::size_t kMaxMacros = 8;
inline constexpr std::string_view kMacroIdentitiesUsed = "Every macro identity has already been used in this document";
inline constexpr std::string_view kEightMacrosPresent =
    "Eight macros are already present. Remove one before adding another.";
inline constexpr std::string_view kSelectModuleForRoute = "Select a module in the graph to add a route.";

// The identity a new macro takes, or why none can be added.
struct MacroAddition {
    std::optional<std::uint32_t> identity;
    std::string_view refusal;  // empty while `identity` is set
};
MacroAddition macro_addition(const synth::Patch& patch, const sound_design::IdentityReservations& reservations);

// "Macro {n}", n the count plus one, value 0 in the mapping precision, no routes.
synth::MacroSpec new_macro(const synth::Patch& patch, std::uint32_t identity);

// "#{module} {label} depth" appended to `text`: the target's translated
// label, or its canonical name when the module is gone or its kind has no
// such parameter.
void append_macro_route_label(std::string& text, const synth::Patch& patch, const synth::MacroRoute& route,
                              FunctionRef<std::string_view(std::string_view)> translate);

// The route editor's parameter list: every parameter of the module that can
// take a macro, "{label} · {name}", recorded as
// "macro-target-choice:{macro}:{module}:{name}"; a click chooses it (true).
bool macro_target_choices(ulvar::gui::Ui& ui, std::optional<synth::ParameterId>& chosen, const synth::NodeSpec& module,
                          std::uint32_t macro, PanelOutput& output);

// One region ("macro", id) per macro of the design, in the design's order;
// a preview patch shows its macro of the same id where it has one.
void macro_list(ulvar::gui::Ui& ui, const PanelView& view, MacroPanelState& state,
                std::optional<std::uint32_t> selected_module, PanelOutput& output);

// The window's contents, disabled while the view is read only;
// `selected_module` is the graph's selection, if any.
void macro_editor_body(ulvar::gui::Ui& ui, const PanelView& view, MacroPanelState& state,
                       std::optional<std::uint32_t> selected_module, PanelOutput& output);

}  // namespace orrin::vale::workbench
