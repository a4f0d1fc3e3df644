/*
 * Appends workbench actions to a vector owned by the caller: gesture begin and end markers,
 * labelled edits, edit lists and staged control values. GestureBracket holds one active target, so
 * a second target cannot begin before the first has been ended. The staged-value and edit-list
 * functions open a baseline on the session and send the session's revision along with it.
 */
#include "orrin/vale/workbench/panels/actions.hpp"

#include <utility>

namespace orrin::vale::workbench {

// Repeated calls with the same target add nothing, so a drag over many frames yields one begin.
// Going from A to B appends end A, then begin B; going from A to none appends only end A.
void GestureBracket::switch_gesture(std::vector<PanelAction>& actions, const GestureTarget& target) {
    if (target == active_) return;
    // Must run before the assignment below, because the end marker is built from the old
    // `active_`.
    finish_gesture(actions);
    active_ = target;
    if (active_.active()) actions.emplace_back(panel_actions::BeginGesture{active_});
}

void GestureBracket::finish_gesture(std::vector<PanelAction>& actions) {
    if (!active_.active()) return;
    actions.emplace_back(panel_actions::EndGesture{active_});
    active_ = GestureTarget::none();
}

void push_panel_edit_action(std::vector<PanelAction>& actions, std::string_view label, sound_design::SoundEdit edit) {
    actions.emplace_back(panel_actions::LabelledEdit{std::string(label), std::move(edit)});
}

void push_staged_values_action_owned(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                                     bool read_only, std::string label, std::vector<ControlValue> values) {
    if (read_only || values.empty()) return;
    // The revision the baseline is opened on.
    const std::uint64_t revision = session.revision();
    actions.emplace_back(
        panel_actions::StagedValues{std::move(label), session.begin(kAuthoringBaseline), std::move(values), revision});
}

void push_staged_values_action(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                               bool read_only, std::string_view label, std::vector<ControlValue> values) {
    // Tested here as well as in the owned variant, so a refused call never builds the label
    // string.
    if (read_only || values.empty()) return;
    push_staged_values_action_owned(actions, session, read_only, std::string(label), std::move(values));
}

void push_labelled_edit(PanelOutput& output, std::string_view label, sound_design::SoundEdit edit) {
    push_panel_edit_action(output.actions, label, std::move(edit));
}

void push_edit_list_action(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                           std::string_view label, std::vector<sound_design::SoundEdit> edits) {
    actions.emplace_back(panel_actions::EditList{session.begin(kAuthoringBaseline), std::string(label),
                                                 std::move(edits), session.revision()});
}

void push_edit_list(PanelOutput& output, const sound_design::EditSession& session, std::string_view label,
                    std::vector<sound_design::SoundEdit> edits) {
    push_edit_list_action(output.actions, session, label, std::move(edits));
}

}  // namespace orrin::vale::workbench
