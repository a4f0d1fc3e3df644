// The inspector's hosted editors over the workbench's envelope and sequencer
// editors: each draws its editor for the selected module and hands its commit
// back as the inspector's result (edits, baseline, whether the list follows).
#pragma once

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"

namespace orrin::vale::views {

// The envelope editor; the parameter list follows only with "All parameters".
HostedEditorResult hosted_mseg_editor(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                      const sound_design::EditSession& session, bool read_only,
                                      wb::MsegEditorState& state, wb::NamedElementList& elements);
// The sequencer editor's window at most `available_height` high; the
// parameter list follows in the advanced presentation.
HostedEditorResult hosted_sequencer_editor(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                           const synth::Patch& design, const sound_design::EditSession& session,
                                           bool editable, wb::SequencerEditorState& state,
                                           wb::NamedElementList& elements, float available_height);

}  // namespace orrin::vale::views
