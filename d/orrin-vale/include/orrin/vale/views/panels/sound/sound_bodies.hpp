// The sound editor's bodies that run a shared panel into a fresh output and
// hand it to the frame: the graph body and the voice & performance window.
#pragma once

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::app {

// What the sound editor's bodies draw from.
struct SoundEditorContext {
    const sound_design::EditSession& session;
    const synth::Patch& design;  // the editor's working design, else the session's current one
    bool binary64 = false;       // the precision new values take
    bool locked = false;         // the design is locked for editing
};

// The graph canvas panel; its output converted with the flag 1 and, as the
// live values' key, the design identity the canvas bound.
void sound_graph_body(ulvar::gui::Ui& ui, const SoundEditorContext& editor, workbench::GraphPanelState& panel,
                      workbench::NumberFieldCache& fields, const workbench::GraphPanelInput& input,
                      PanelFrameLists frame);

// The voice & performance window while the state's flag is set, over the
// state's two section panels; its output converted with the flag 0.
void voice_performance_window(ulvar::gui::Context& ctx, const SoundEditorContext& editor, AppState& state,
                              PanelFrameLists frame);

// The parameter modulation window: a parameter's "modulate:" request opens
// it once on that target; the route rows queue their edits directly, the
// rest converts with the flag 0.
void parameter_modulation_window(ulvar::gui::Context& ctx, const SoundEditorContext& editor, AppState& state,
                                 PanelFrameLists frame);

// The connections window's body: the cables with their mapping and the
// new-cable row over the state's cable draft, whose scale and offset are
// first brought to the design's mapping precision; converted with the flag 0.
void connections_body(ulvar::gui::Ui& ui, const SoundEditorContext& editor, AppState& state, PanelFrameLists frame);

}  // namespace orrin::vale::app
