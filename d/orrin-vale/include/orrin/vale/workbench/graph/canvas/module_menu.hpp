// The items of a module box's context menu on the patch graph.
#pragma once

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kRemoveGraphModuleLabel = "Remove graph module";

// "#{id} {kind}", then "Parameter target…" ("graph-context-targets:{id}")
// for a kind with a modulatable parameter, then "Delete module"
// ("graph-context-delete:{id}"), disabled for the patch's output node and
// while the design is locked. An item that acts closes every popup.
void graph_module_context_menu(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas,
                               const synth::NodeSpec& module);

}  // namespace orrin::vale::workbench
