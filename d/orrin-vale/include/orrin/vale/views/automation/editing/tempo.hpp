// The Tempo tab's pieces over the tempo form: the plot, the point buttons,
// rows and fields, and the sampling step.
#pragma once

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/state/tempo_form.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kTempoFrameText =
    "Synced modules follow this tempo. Recorded notes keep their timing.";
inline constexpr std::string_view kTempoOffText = "The recorded tempo and transport are used.";

// Each returns whether the form changed.
bool tempo_plot(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
bool tempo_point_buttons(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
bool tempo_point_rows(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
bool tempo_point_fields(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
bool tempo_quantum_row(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
// The frame with the "Use a tempo map" switch, then the pieces while it is on.
bool tempo_tab(ulvar::gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements);
// The tab over the editor's tempo draft: a change sets the draft's marks and
// `draft_pending`, and clears the shown refusal.
bool tempo_map_toggle(ulvar::gui::Ui& ui, AutomationEditorState& editor, workbench::NamedElementList& elements);

}  // namespace orrin::vale::views
