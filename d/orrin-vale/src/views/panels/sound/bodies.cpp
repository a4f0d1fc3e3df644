#include "orrin/vale/app/sound_bodies.hpp"

#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"
#include "orrin/vale/workbench/panels/voice_performance.hpp"

namespace orrin::vale::app {

void sound_graph_body(ulvar::gui::Ui& ui, const SoundEditorContext& editor, workbench::GraphPanelState& panel,
                      workbench::NumberFieldCache& fields, const workbench::GraphPanelInput& input,
                      PanelFrameLists frame) {
    workbench::PanelOutput output;
    const ulvar::kit::Catalog catalog = workbench::app_catalog(ui.ctx());
    const workbench::LinkViewFrame link{editor.design,   catalog,        fields,       input.identity,
                                        output.elements, output.actions, editor.locked};
    workbench::graph_canvas_panel(ui, link, panel, input);
    panel_output_to_app_actions(frame, output, 1, panel.canvas.bound_design.value_or(input.identity));
}

void voice_performance_window(ulvar::gui::Context& ctx, const SoundEditorContext& editor, AppState& state,
                              PanelFrameLists frame) {
    workbench::PanelOutput output;
    workbench::voice_performance_window(ctx, {editor.session, editor.locked}, state.windows.voice_performance_open,
                                        state.panels.voice_performance, output);
    panel_output_to_app_actions(frame, output, 0, state.gesture_counter);
}

}  // namespace orrin::vale::app
