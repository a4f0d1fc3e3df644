/*
 * Draws the bodies and floating windows of the sound view that need a workbench panel translated
 * for the application. Each function gets a PanelOutput, lets the workbench panel write its
 * records and edits there, and then has panel_output_to_app_actions pass them to the frame's
 * lists. That conversion has to come after the drawing, since it reads what the panel left behind.
 * Widget state such as drafts and number field caches comes from the caller and so outlasts the
 * frame.
 */
#include "orrin/vale/views/panels/sound/sound_bodies.hpp"

#include "orrin/vale/views/workbench/modulation_routes.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"
#include "orrin/vale/workbench/panels/voice_performance.hpp"

namespace orrin::vale::app {

void sound_graph_body(ulvar::gui::Ui& ui, const SoundEditorContext& editor, workbench::GraphPanelState& panel,
                      workbench::NumberFieldCache& fields, const workbench::GraphPanelInput& input,
                      PanelFrameLists frame) {
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    const ulvar::kit::Catalog catalog = workbench::app_catalog(ui.ctx());
    const workbench::LinkViewFrame link{editor.design,   catalog,        fields,        input.identity,
                                        output.elements, output.actions, editor.locked, &editor.session};
    workbench::graph_canvas_panel(ui, link, panel, input);
    // Reads bound_design after the canvas has run, so a binding made in this frame counts. If it
    // holds 11 while the input's identity is 12, the edits go out under 11; if it is empty, they
    // go out under 12.
    panel_output_to_app_actions(frame, output, 1, panel.canvas.bound_design.value_or(input.identity));
}

void voice_performance_window(ulvar::gui::Context& ctx, const SoundEditorContext& editor, AppState& state,
                              PanelFrameLists frame) {
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    workbench::voice_performance_window(ctx, {editor.session, editor.locked}, state.windows.voice_performance_open,
                                        state.panels.voice_performance, output);
    panel_output_to_app_actions(frame, output, 0, state.gesture_counter);
}

void parameter_modulation_window(ulvar::gui::Context& ctx, const SoundEditorContext& editor, AppState& state,
                                 PanelFrameLists frame) {
    SoundViewPanels& panels = state.panels.sound_view;
    views::ModulationPickerRequest& request = panels.modulation_picker;
    workbench::RouteDraft& draft = panels.modulation_draft;
    // The request is taken once; the window's own flag is the one truth after.
    if (request.open) {
        request.open = false;
        draft.target = request.target;
        draft.open = true;
    }
    if (!draft.open) return;
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    const ulvar::kit::Catalog catalog = workbench::app_catalog(ctx);
    const std::uint64_t owner = state.design_refreshes;
    const workbench::LinkViewFrame link{editor.design,  catalog,      panels.modulation_fields, owner, output.elements,
                                        output.actions, editor.locked};
    const views::RouteRowInput rows{editor.design, catalog, panels.modulation_fields, owner};
    // The routes write straight into the frame's lists and bypass output, so the conversion below
    // does not touch their actions.
    const auto routes = [&](ulvar::gui::Ui& ui, const synth::ParameterKey& target) {
        views::parameter_modulation_routes(ui, rows, target, frame.elements, frame.actions);
    };
    workbench::parameter_modulation_window(ctx, link, draft, routes);
    panel_output_to_app_actions(frame, output, 0, state.gesture_counter);
}

void connections_body(ulvar::gui::Ui& ui, const SoundEditorContext& editor, AppState& state, PanelFrameLists frame) {
    SoundViewPanels& panels = state.panels.sound_view;
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    const ulvar::kit::Catalog catalog = workbench::app_catalog(ui.ctx());
    const workbench::LinkViewFrame link{editor.design,          catalog,         panels.connection_fields,
                                        state.design_refreshes, output.elements, output.actions,
                                        editor.locked};
    bool show_graph = false;  // the canvas is always shown beside the window
    // The draft's numbers show and edit in the precision its cable will take.
    workbench::CableDraft& draft = panels.connection_draft;
    // Runs before the row is drawn and changes the draft itself, so the fields and the cable made
    // from them start from the same numbers.
    workbench::bring_to_mapping_precision(draft.new_scale, draft.new_offset, editor.design);
    // While locked, the row stays visible but disabled, so the draft can still be read.
    ui.add_enabled_ui(!editor.locked, [&](ulvar::gui::Ui& body) {
        workbench::connection_add_row(body, link, draft, panels.graph.canvas, show_graph);
    });
    panel_output_to_app_actions(frame, output, 0, state.gesture_counter);
}

}  // namespace orrin::vale::app
