/*
 * Builds a view of the given node with pending drag values laid over it, without changing the
 * editor state.
 */
#include "orrin/vale/workbench/mseg_editor/editor.hpp"

namespace orrin::vale::workbench {

std::optional<MsegView> MsegEditorState::preview_model(const synth::NodeSpec& module) const {
    std::optional<MsegView> view = MsegView::from_node(module);
    if (view && (drag || !pending.empty())) view->apply_pending(pending_segment, pending);
    return view;
}

}  // namespace orrin::vale::workbench
