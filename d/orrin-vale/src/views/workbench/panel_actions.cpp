/*
 * Turns what a workbench panel recorded into the application's action list. A panel writes into a
 * PanelOutput that is kept per thread and reused; when it has drawn, its named elements are copied
 * and its actions moved into the frame's lists, and the output is left empty. Effect and macro
 * panels go through convert_effect_panel_output, which takes edit lists out first and commits each
 * as a whole, whereas panel_output_to_app_actions alone splits such a list into single prepared
 * edits.
 */
#include "orrin/vale/views/workbench/panel_actions.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace orrin::vale::app {

namespace pa = workbench::panel_actions;

namespace {

// Labels, edits and transactions are moved out of the action, so afterwards it is fit for clearing
// and not for reading. The flag and the counter matter for LiveValue alone.
void convert_action(std::vector<AppAction>& out, workbench::PanelAction& action, std::uint64_t flag,
                    std::uint64_t counter) {
    std::visit(
        [&](auto& a) {
            using A = std::remove_cvref_t<decltype(a)>;
            if constexpr (std::is_same_v<A, pa::LabelledEdit>) {
                out.emplace_back(actions::PrepareDesignEdit{std::move(a.label), std::move(a.edit)});
            } else if constexpr (std::is_same_v<A, pa::EditList>) {
                // The prepared form carries one edit: one each, all against
                // the same baseline.
                for (auto& edit : a.edits) {
                    // The label and the transaction are copied because the next edit in the list
                    // needs them too. Three edits give three actions; an empty list gives none.
                    out.emplace_back(actions::PrepareDesignEditAt{a.revision, a.label, std::move(edit), a.transaction});
                }
            } else if constexpr (std::is_same_v<A, pa::TransactionEdit>) {
                out.emplace_back(actions::PrepareDesignEditAt{a.revision, std::move(a.label), std::move(a.edit),
                                                              std::move(a.transaction)});
            } else if constexpr (std::is_same_v<A, pa::StagedValues>) {
                out.emplace_back(actions::CommitEditListAt{a.revision, std::move(a.label), std::move(a.values),
                                                           std::move(a.transaction)});
            } else if constexpr (std::is_same_v<A, pa::LiveValue>) {
                out.emplace_back(actions::CommitEditList{
                    std::string(kLiveValueLabel), {a.value}, static_cast<std::uint32_t>(flag), counter});
            } else if constexpr (std::is_same_v<A, pa::Undo>) {
                out.emplace_back(actions::Undo{});
            } else if constexpr (std::is_same_v<A, pa::Redo>) {
                out.emplace_back(actions::Redo{});
            }
            // Nothing, BeginGesture and EndGesture record nothing here.
        },
        action);
}

// One output per nesting depth; the slots never move.
struct KeptOutputs {
    // Held by pointer because growing the vector moves its elements, while outer KeptPanelOutput
    // objects still point at their outputs.
    std::vector<std::unique_ptr<workbench::PanelOutput>> slots;
    // The number of outputs in use on this thread, and so also the index of the next free slot.
    std::size_t depth = 0;
};

KeptOutputs& kept_outputs() {
    thread_local KeptOutputs kept;
    return kept;
}

void empty_output(workbench::PanelOutput& output) noexcept {
    output.actions.clear();
    output.elements.clear();
}

}  // namespace

// A panel drawn inside another takes the next slot: at depth 1 with one slot, a second is
// allocated and the depth becomes 2. Slots stay allocated after use.
KeptPanelOutput::KeptPanelOutput() {
    KeptOutputs& kept = kept_outputs();
    if (kept.depth == kept.slots.size()) kept.slots.push_back(std::make_unique<workbench::PanelOutput>());
    output_ = kept.slots[kept.depth++].get();
    empty_output(*output_);
}

// The depth is simply counted down, so these objects must go in the reverse order of their
// creation and on the same thread, as local variables do.
KeptPanelOutput::~KeptPanelOutput() {
    empty_output(*output_);
    --kept_outputs().depth;
}

void panel_output_to_app_actions(PanelFrameLists frame, workbench::PanelOutput& output, std::uint64_t flag,
                                 std::uint64_t counter) {
    for (const auto& entry : output.elements.entries()) frame.elements.append(entry);
    output.elements.clear();
    for (auto& action : output.actions) convert_action(frame.actions, action, flag, counter);
    output.actions.clear();
}

// Edit lists leave at once and the rest closes up behind them, so they come first in the frame.
// Undo, EditList, LabelledEdit arrive as CommitDesignEditAt, Undo, PrepareDesignEdit.
void convert_effect_panel_output(PanelFrameLists frame, workbench::PanelOutput& output, std::uint64_t counter) {
    std::size_t kept = 0;
    for (auto& action : output.actions) {
        if (auto* list = std::get_if<pa::EditList>(&action)) {
            frame.actions.emplace_back(actions::CommitDesignEditAt{
                list->revision, std::move(list->label), std::move(list->edits), std::move(list->transaction)});
            continue;
        }
        // Until the first list is taken out, source and slot are the same object; the address test
        // avoids moving an action onto itself.
        if (&output.actions[kept] != &action) output.actions[kept] = std::move(action);
        ++kept;
    }
    output.actions.resize(kept);
    panel_output_to_app_actions(frame, output, 1, counter);
}

void push_design_edit_action(std::vector<AppAction>& actions, std::string_view label, sound_design::SoundEdit edit) {
    actions.emplace_back(actions::PrepareDesignEdit{std::string(label), std::move(edit)});
}

namespace {

void run_and_convert(PanelFrameLists frame, std::uint32_t rate, std::uint64_t counter, PanelDraw first,
                     const PanelDraw* second) {
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    first(output, rate);
    // Draws into the same output as the first panel, so both are converted together, the first
    // panel's elements ahead.
    if (second) (*second)(output, rate);
    convert_effect_panel_output(frame, output, counter);
}

}  // namespace

void show_effect_details_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                     std::uint32_t caller_rate, std::uint64_t counter, PanelDraw details) {
    run_and_convert(frame, panel_sample_rate(engine_rate, caller_rate), counter, details, nullptr);
}

void show_output_effects_pane_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                          std::uint32_t caller_rate, std::uint64_t counter, PanelDraw pane) {
    run_and_convert(frame, panel_sample_rate(engine_rate, caller_rate), counter, pane, nullptr);
}

void show_macro_panels_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                   std::uint32_t caller_rate, std::uint64_t counter, PanelDraw strip,
                                   PanelDraw editor) {
    run_and_convert(frame, panel_sample_rate(engine_rate, caller_rate), counter, strip, &editor);
}

// No panel is drawn here: the gesture writes its closing actions into a kept output, so they take
// the same conversion as a panel's.
void finish_effect_gesture_and_convert(PanelFrameLists frame, workbench::GestureBracket& gesture,
                                       std::uint64_t counter) {
    KeptPanelOutput kept;
    workbench::PanelOutput& output = kept.get();
    gesture.finish_gesture(output.actions);
    convert_effect_panel_output(frame, output, counter);
}

}  // namespace orrin::vale::app
