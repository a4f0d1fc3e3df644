// What the shared panels record for the application instead of its actions:
// a live control value (also the entry of an edit list that the application
// commits as design edits), the panel actions, and what a panel hands back
// for one frame. Each front end converts a panel's output into its own
// requests once the panel has drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::workbench {

struct ControlValue {
    // A macro value stored in single precision (index: the macro's).
    static constexpr std::uint8_t kMacroSingle = 2;
    // A macro value stored in double precision (index: the macro's).
    static constexpr std::uint8_t kMacroDouble = 3;
    // An output-effect parameter (index: the effect node's id, parameter key:
    // the effect parameter's key byte).
    static constexpr std::uint8_t kEffectParameter = 4;

    std::uint8_t kind = kMacroSingle;
    double value = 0.0;
    std::uint32_t index = 0;
    std::uint8_t parameter_key = 0;
    friend bool operator==(const ControlValue&, const ControlValue&) = default;
};

// The control a drag gesture acts on. Only the fields of its kind count.
struct GestureTarget {
    static constexpr std::uint8_t kIndexedValue = 0;
    static constexpr std::uint8_t kIndex = 1;
    static constexpr std::uint8_t kEffectParameter = 2;
    static constexpr std::uint8_t kByte = 3;
    static constexpr std::uint8_t kNone = 4;

    std::uint8_t kind = kNone;
    std::uint32_t index = 0;  // kinds 0 and 1; the node id of kind 2
    double value = 0.0;       // kind 0
    std::uint8_t byte = 0;    // the parameter key of kind 2; kind 3

    static GestureTarget none() noexcept { return {}; }
    static GestureTarget indexed_value(std::uint32_t index, double value) noexcept {
        return {kIndexedValue, index, value, 0};
    }
    static GestureTarget of_index(std::uint32_t index) noexcept { return {kIndex, index, 0.0, 0}; }
    static GestureTarget effect_parameter(std::uint32_t node, std::uint8_t key) noexcept {
        return {kEffectParameter, node, 0.0, key};
    }
    static GestureTarget of_byte(std::uint8_t byte) noexcept { return {kByte, 0, 0.0, byte}; }

    bool active() const noexcept { return kind != kNone; }

    friend bool operator==(const GestureTarget& a, const GestureTarget& b) noexcept {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case kIndexedValue: return a.index == b.index && a.value == b.value;
            case kIndex: return a.index == b.index;
            case kEffectParameter: return a.index == b.index && a.byte == b.byte;
            case kByte: return a.byte == b.byte;
            default: return true;
        }
    }
};

namespace panel_actions {

struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
// One self-contained design edit.
struct LabelledEdit {
    std::string label;
    sound_design::SoundEdit edit;
    friend bool operator==(const LabelledEdit&, const LabelledEdit&) = default;
};
// Edits made against a fresh "Authoring baseline" of the panel's session.
struct EditList {
    sound_design::EditTransaction transaction;
    std::string label;
    std::vector<sound_design::SoundEdit> edits;
    std::uint64_t revision = 0;
    friend bool operator==(const EditList& a, const EditList& b) {
        return a.transaction.same_stamps(b.transaction) && a.label == b.label && a.edits == b.edits &&
               a.revision == b.revision;
    }
};
// One edit made in the panel's own open transaction; `controls` is the
// application's and passes through unchanged.
struct TransactionEdit {
    sound_design::SoundEdit edit;
    sound_design::EditTransaction transaction;
    std::string label;
    std::vector<synth::GlobalControl> controls;
    std::uint64_t revision = 0;
    friend bool operator==(const TransactionEdit& a, const TransactionEdit& b) {
        return a.edit == b.edit && a.transaction.same_stamps(b.transaction) && a.label == b.label &&
               a.controls == b.controls && a.revision == b.revision;
    }
};
struct StagedValues {
    std::string label;
    sound_design::EditTransaction transaction;
    std::vector<ControlValue> values;
    std::uint64_t revision = 0;
    friend bool operator==(const StagedValues& a, const StagedValues& b) {
        return a.label == b.label && a.transaction.same_stamps(b.transaction) && a.values == b.values &&
               a.revision == b.revision;
    }
};
struct BeginGesture {
    GestureTarget target;
    friend bool operator==(const BeginGesture&, const BeginGesture&) = default;
};
// A value the engine hears at once, without an undo entry of its own.
struct LiveValue {
    ControlValue value;
    friend bool operator==(const LiveValue&, const LiveValue&) = default;
};
struct EndGesture {
    GestureTarget target;
    friend bool operator==(const EndGesture&, const EndGesture&) = default;
};
struct Undo {
    friend bool operator==(const Undo&, const Undo&) = default;
};
struct Redo {
    friend bool operator==(const Redo&, const Redo&) = default;
};

}  // namespace panel_actions

// A panel's request; the index is its number.
using PanelAction =
    std::variant<panel_actions::Nothing, panel_actions::LabelledEdit, panel_actions::EditList,
                 panel_actions::TransactionEdit, panel_actions::StagedValues, panel_actions::BeginGesture,
                 panel_actions::LiveValue, panel_actions::EndGesture, panel_actions::Undo, panel_actions::Redo>;

// What a panel hands back after drawing, for one frame: its requests and its
// elements, each in recording order.
struct PanelOutput {
    std::vector<PanelAction> actions;
    NamedElementList elements;

    bool empty() const noexcept { return actions.empty() && elements.empty(); }
};

// The one active gesture of a page; a page state holds it across frames.
class GestureBracket {
public:
    const GestureTarget& active() const noexcept { return active_; }

    // Nothing for the active target; otherwise ends the active gesture, if
    // any, and begins one on `target`.
    void switch_gesture(std::vector<PanelAction>& actions, const GestureTarget& target);
    // Ends the active gesture, if any.
    void finish_gesture(std::vector<PanelAction>& actions);

private:
    GestureTarget active_;
};

// ---- Pushers ----

inline constexpr std::string_view kAuthoringBaseline = "Authoring baseline";

// One design edit under its undo label.
void push_panel_edit_action(std::vector<PanelAction>& actions, std::string_view label, sound_design::SoundEdit edit);
// The edits against a fresh baseline of the session's current design, at
// its revision.
void push_edit_list_action(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                           std::string_view label, std::vector<sound_design::SoundEdit> edits);
// Staged values against a fresh baseline of the session's current design;
// nothing (the values dropped) when the view is read-only or none are staged.
void push_staged_values_action(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                               bool read_only, std::string_view label, std::vector<ControlValue> values);
// The same, taking the label over (dropped with the values).
void push_staged_values_action_owned(std::vector<PanelAction>& actions, const sound_design::EditSession& session,
                                     bool read_only, std::string label, std::vector<ControlValue> values);

void push_labelled_edit(PanelOutput& output, std::string_view label, sound_design::SoundEdit edit);
// The edits against a fresh baseline of the session's current design.
void push_edit_list(PanelOutput& output, const sound_design::EditSession& session, std::string_view label,
                    std::vector<sound_design::SoundEdit> edits);

}  // namespace orrin::vale::workbench
