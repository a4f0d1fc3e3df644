/*
 * Adapts the workbench's segment and sequencer editors to one result shape that the inspector page
 * can queue. Both wrappers draw the editor, pass on whether the page should go on below it, and
 * turn a commit into edits with their baseline and revision.
 */
#include "orrin/vale/views/inspector/hosted_editors.hpp"

namespace orrin::vale::views {

HostedEditorResult hosted_mseg_editor(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                      const sound_design::EditSession& session, bool read_only,
                                      wb::MsegEditorState& state, wb::NamedElementList& elements) {
    wb::MsegEditorOutput out = wb::mseg_editor(ui, {module, session, read_only}, state, elements);
    HostedEditorResult result;
    result.continue_page = out.list_parameters;
    // Without a commit the edits stay empty and the baseline unset, which is how the caller knows
    // there is nothing to queue.
    if (out.commit) {
        result.edits = wb::parameter_change_edits(out.commit->module, out.commit->changes);
        result.baseline = std::move(out.commit->transaction);
        result.revision = out.commit->revision;
    }
    return result;
}

HostedEditorResult hosted_sequencer_editor(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                           const synth::Patch& design, const sound_design::EditSession& session,
                                           bool editable, wb::SequencerEditorState& state,
                                           wb::NamedElementList& elements, float available_height) {
    // This editor takes a read-only flag where the wrapper takes editable, hence the negation.
    auto [commit, advanced] =
        wb::sequencer_editor_window(ui, {module, design, session, !editable}, state, elements, available_height);
    HostedEditorResult result;
    result.continue_page = advanced;
    if (commit) {
        result.edits = wb::parameter_change_edits(commit->module, commit->changes);
        result.baseline = std::move(commit->transaction);
        result.revision = commit->revision;
    }
    return result;
}

}  // namespace orrin::vale::views
