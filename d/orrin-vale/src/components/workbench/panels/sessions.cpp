/*
 * Keeps the panels' edit sessions, gestures and field drafts in step with the design being shown,
 * and wraps edits into panel actions. The two sync_baseline methods compare the stored session
 * with the current design; when the design no longer accepts it, they finish the gesture, drop the
 * drafts and begin a new session. They also end gestures whose target has disappeared.
 */
#include "orrin/vale/workbench/panels/sessions.hpp"

#include <algorithm>
#include <utility>

namespace orrin::vale::workbench {

const synth::Patch& PanelView::current_patch() const noexcept {
    // A patch supplied with the view takes precedence over the one in the design.
    return patch ? *patch : design.current().patch()->document;
}

// Wraps the single edit in a list so that it goes through the same call as several edits.
void push_macro_edit_action(const sound_design::EditSession& design, std::vector<PanelAction>& actions,
                            std::string_view label, sound_design::SoundEdit edit) {
    std::vector<sound_design::SoundEdit> edits;
    edits.push_back(std::move(edit));
    push_edit_list_action(actions, design, label, std::move(edits));
}

void push_effect_edit_action(const sound_design::EditSession& design, std::vector<PanelAction>& actions,
                             std::string_view label, std::vector<sound_design::EffectEdit> edits) {
    std::vector<sound_design::SoundEdit> list;
    list.reserve(edits.size());
    for (sound_design::EffectEdit& edit : edits) list.emplace_back(std::move(edit));
    push_edit_list_action(actions, design, label, std::move(list));
}

// ---- The macro panel ----

synth::MappingValue MacroPanelState::new_route_depth() const noexcept {
    // The depth is held once per precision, and only the variable of the active precision is read.
    return binary64 ? synth::MappingValue::binary64(new_route_depth_64)
                    : synth::MappingValue::binary32(new_route_depth_32);
}

void MacroPanelState::begin_gesture(std::vector<PanelAction>& actions, std::uint32_t macro) {
    gesture.switch_gesture(actions, GestureTarget::of_index(macro));
}

void MacroPanelState::reset_drafts() noexcept {
    field_drafts.reset();
    route_drafts.clear();
    pending_names.clear();
    ++generation;
}

void MacroPanelState::sync_baseline(ulvar::gui::Ui& ui, const PanelView& view, std::vector<PanelAction>& actions) {
    const synth::Patch& patch = view.current_patch();
    const bool now_binary64 = patch.mapping_precision == synth::PrecisionLaw::Binary64;
    // The depth is carried over only when the precision switches: exactly towards binary64,
    // rounded once towards binary32. Both tests need the old flag, so it is updated after them.
    if (now_binary64 && !binary64) new_route_depth_64 = static_cast<double>(new_route_depth_32);
    if (!now_binary64 && binary64) new_route_depth_32 = static_cast<float>(new_route_depth_64);
    binary64 = now_binary64;

    const auto open = [&] {
        // Dropping the old session first matters because emplace evaluates its argument before
        // destroying the old value; without this line two sessions would exist while the new one
        // begins.
        session.reset();
        session.emplace(view.design.begin(kAuthoringBaseline));
    };
    if (!session) {
        finish_gesture(actions);
        reset_drafts();
        open();
    } else {
        const bool accepted = view.design.accepts(*session);
        const bool focused = ui.ctx().input([](const ulvar::gui::InputState& input) { return input.focused; });
        // A refused session, a read-only view or a window without focus each end the gesture and
        // discard the drafts. Only the refused session is reopened; in the other two cases it
        // stays valid.
        if (!accepted || view.read_only || !focused) {
            finish_gesture(actions);
            reset_drafts();
            if (!accepted) open();
        }
    }

    // Read after the steps above, since they may already have ended the gesture. Gestures begun by
    // this panel target a macro by index, so one on a removed macro, or an active target of
    // another kind, is finished.
    const GestureTarget& target = gesture.active();
    if (target.kind == GestureTarget::kIndex) {
        const bool present =
            std::ranges::any_of(patch.macros, [&](const synth::MacroSpec& macro) { return macro.id == target.index; });
        if (!present) finish_gesture(actions);
    } else if (target.active()) {
        finish_gesture(actions);
    }
}

// ---- The output-effect pages ----

void EffectPageState::sync_baseline(const PanelView& view, std::vector<PanelAction>& actions) {
    if (view.read_only) {
        // Counts up only on the change to read-only; the resets below run on each call and are
        // harmless to repeat.
        if (!was_read_only) ++generation;
        was_read_only = true;
        drag_transaction.reset();
        field_drafts.reset();
        finish_gesture(actions);
    } else {
        was_read_only = false;
    }

    const std::uint64_t revision = view.design.revision();
    // The test for an existing session comes before it is dereferenced. An equal revision alone is
    // not enough: the design must also accept the session.
    const bool current = session_revision == revision && session && view.design.accepts(*session);
    if (!current) {
        drag_transaction.reset();
        field_drafts.reset();
        session_revision = revision;
        session.reset();
        session.emplace(view.design.begin(kAuthoringBaseline));
        ++generation;
        finish_gesture(actions);
    }

    const fx::EffectDocument& effects = *view.design.current().effects();
    // A slot is gone when no effect carries its id. The appended slot is exempt, so a newly added
    // effect can stay selected before the document lists it.
    const auto gone = [&](const std::optional<std::uint32_t>& slot) {
        return slot && slot != appended_slot &&
               std::ranges::none_of(effects.nodes, [&](const fx::EffectNodeSpec& node) { return node.id == *slot; });
    };
    if (gone(selected_slot)) selected_slot.reset();
    // Losing the page also ends the gesture, whereas losing only the selection above does not.
    if (gone(page_slot)) {
        page_slot.reset();
        finish_gesture(actions);
    }
}

void EffectPageState::clear_field_drafts() noexcept {
    field_drafts.reset();
    ++generation;
}

// Selecting the same slot again keeps its drafts but still asks for it to be revealed.
void EffectPageState::select(std::uint32_t id) noexcept {
    if (selected_slot != id) field_drafts.reset();
    selected_slot = id;
    page_slot = id;
    reveal_selection = true;
}

}  // namespace orrin::vale::workbench
