// The context menu of one module parameter: watch or unwatch it as a live
// signal, modulate it with a module, reset it to its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kResetParameterLabel = "Use parameter default";

struct ParameterMenuInput {
    std::uint32_t module = 0;
    synth::ParameterId parameter;
    const synth::ParameterDescriptor& descriptor;
    // The live signals window: Watch opens it and toggles the parameter in
    // its live list (a refusal becomes its notice).
    LiveSignalsState& signals;
    bool replaying = false;  // a saved performance replays
    ModulationPickerRequest& picker;
    const ulvar::kit::Catalog& catalog;
    workbench::NamedElementList& elements;
    std::vector<app::AppAction>& actions;
};

// "watch:", "modulate:" or "default:", the module id, ":" and the canonical name.
std::string parameter_menu_element(std::string_view prefix, std::uint32_t module, synth::ParameterId parameter);

// Draws the items; true when one was activated (the caller closes the menu).
bool module_context_menu(ulvar::gui::Ui& ui, const ParameterMenuInput& in);

// The "…" button beside a parameter row's label that opens its actions menu
// (built by `menu`): a submenu entry inside a menu, a menu button elsewhere.
// Recorded as "parameter-actions:{node}:{parameter}".
ulvar::gui::Response parameter_actions_button(ulvar::gui::Ui& row, workbench::NamedElementList& elements,
                                              std::uint32_t node, synth::ParameterId parameter, std::string_view label,
                                              FunctionRef<void(ulvar::gui::Ui&)> menu);

}  // namespace orrin::vale::views
