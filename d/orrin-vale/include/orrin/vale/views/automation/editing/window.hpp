// The "Automation" tool window: the Controls tab with its lane list, toolbar,
// point fields and plot, and the Tempo tab; each request leaves as an action.
#pragma once

#include <string>
#include <vector>

#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kAutomationHint =
    "Edit or drag points, then Apply curve. Saving keeps the original performance and editable curves.";
inline constexpr std::string_view kChooseNewLaneText = "Choose New lane to automate a saved sound parameter.";
inline constexpr std::string_view kPreparingText = "Preparing performance…";

struct AutomationWindowInput {
    const service::PlaybackSnapshot& snapshot;
    const service::PerformanceView& view;
};

// The toolbar's buttons in a wrapping row of their own; a disabled button
// queues nothing.
void automation_toolbar_row(ulvar::gui::Ui& ui, AutomationEditorState& editor, const AutomationWindowInput& input,
                            std::vector<app::AppAction>& actions, workbench::NamedElementList& elements);

// The lane list's row text, into `text` reusing its storage, and hover text.
void lane_row_text_into(std::string& text, const synth::AutomationTargetIndex& index,
                        const synth::AutomationTarget& target);
std::string lane_row_hover(const synth::AutomationTargetIndex& index, const synth::AutomationTarget& target);
// "{unit} · {minimum} … {maximum} · frames {first} … {last}"
void lane_description_into(std::string& text, const synth::AutomationTargetIndex& index,
                           const synth::AutomationTarget& target);

void automation_window_body(ulvar::gui::Ui& ui, AutomationEditorState& editor, const AutomationWindowInput& input,
                            std::vector<app::AppAction>& actions, workbench::NamedElementList& elements);
// Draws the window while its flag is set; closing is refused while a draft waits.
void automation_window_frame(ulvar::gui::Context& ctx, AutomationEditorState& editor,
                             const AutomationWindowInput& input, std::vector<app::AppAction>& actions,
                             workbench::NamedElementList& elements);

}  // namespace orrin::vale::views
