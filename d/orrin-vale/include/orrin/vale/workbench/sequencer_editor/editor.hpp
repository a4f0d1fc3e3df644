// The sequencer editor's window: the presentation switch, and in the step
// editor a scroll area holding the control strip, the pages of steps sized
// to the panel's width and the exact grid of the visible steps (header,
// value rows and, for a control sequencer, the gate, time and mode rows).
// A staged change leaves the window as one commit request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"

namespace orrin::vale::workbench {

inline constexpr float kSequencerGridSpacingX = 6.0f;
inline constexpr float kSequencerGridSpacingY = 4.0f;

struct SequencerSelection {
    const synth::NodeSpec& module;
    const synth::Patch& design;
    const sound_design::EditSession& session;
    bool preview_blocked = false;  // this frame neither previews nor stages
};

struct WindowOutcome {
    std::optional<SequencerCommit> commit;  // none: nothing to apply
    bool advanced = false;                  // the caller draws the advanced and exact controls
};

// The first of 8, 4, 2, 1 whose columns fit: 54·n + 108 + 6·(n + 1) ≤ width; else 1.
std::size_t sequencer_steps_per_page(float width) noexcept;

WindowOutcome sequencer_editor_window(ulvar::gui::Ui& ui, const SequencerSelection& selection,
                                      SequencerEditorState& state, NamedElementList& elements, float available_height);

// The step editor inside the window's scroll area; `context.editable` is
// whether the frame is live.
void sequencer_step_editor_body(ulvar::gui::Ui& ui, const SequencerEditorContext& context, SequencerEditorState& state,
                                NamedElementList& elements);

struct SequencerGridCells {
    std::size_t first = 0, end = 0;  // the visible steps
    std::size_t active_length = 0;   // steps at or past it are dimmed
    bool live = true;
    bool show_stage_controls = false;
};
// The scroll area and striped grid of the visible steps.
void sequencer_grid_section(ulvar::gui::Ui& ui, const SequencerEditorContext& context, SequencerEditorState& state,
                            NamedElementList& elements, std::size_t first, std::size_t end);
void sequencer_editor_grid_cells(ulvar::gui::Grid::Rows& rows, const SequencerEditorContext& context,
                                 const SequencerGridCells& cells, SequencerEditorState& state,
                                 NamedElementList& elements);

}  // namespace orrin::vale::workbench
