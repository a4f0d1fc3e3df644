/*
 * Draws the context menu of one module and turns its clicks into requests: parameter targeting
 * leaves a picker request on the canvas state, and deletion pushes an edit action. Either click
 * also closes the open popups.
 */
#include "orrin/vale/workbench/graph/canvas/module_menu.hpp"

#include <string>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

void graph_module_context_menu(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas,
                               const synth::NodeSpec& module) {
    gui::Context& ctx = ui.ctx();
    const std::uint32_t id = module.id.value;
    const std::string number = std::to_string(id);
    gui::label(ui, "#" + number + " " + translated_module_kind_name(frame.catalog, module.kind.code()));

    if (kind_has_modulatable_parameter(module.kind)) {
        const gui::Response target = gui::button(ui, ui::app_key_text(ctx, "graph.parameter_target"));
        frame.elements.record_owned("graph-context-targets:" + number, target);
        if (target.clicked()) {
            // Places the picker at the lower left corner of the button, taken from this frame's
            // response before the menu closes.
            canvas.picker_request = PickerRequest{id, {target.rect.min.x, target.rect.max.y}};
            gui::popup::close_all(ctx);
        }
    }

    // The design's output module can't be deleted, and a locked frame blocks deletion of the
    // others too. The button is still drawn then, but disabled.
    const bool removable = !frame.locked && module.id != frame.design.output;
    ui.add_enabled_ui(removable, [&](gui::Ui& enabled) {
        const gui::Response remove = gui::button(enabled, frame.catalog.lookup("Delete module"));
        frame.elements.record_owned("graph-context-delete:" + number, remove);
        if (remove.clicked()) {
            push_panel_edit_action(frame.actions, kRemoveGraphModuleLabel, sound_design::edits::RemoveNode{module.id});
            gui::popup::close_all(ctx);
        }
    });
}

}  // namespace orrin::vale::workbench
