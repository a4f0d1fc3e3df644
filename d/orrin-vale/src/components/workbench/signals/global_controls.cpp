/*
 * Keeps an authoring transaction on the panel and turns edited global controls into edit actions
 * for it. The sync step refreshes the transaction from the design session; the section step
 * compares two control states and passes the differences to the push step. An action is emitted
 * only while that transaction is still accepted, so the sync has to run before edits can go out.
 */
#include "orrin/vale/workbench/signals/global_controls.hpp"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::vale::workbench {

void GlobalControlsPanel::sync_baseline(const GlobalControlsDesign& design) {
    namespace gc = synth::global_controls;
    const synth::GlobalControlState state = gc::project_state(design.session.current().patch()->document);
    const std::array<double, 3> now{gc::value(state, synth::GlobalControl::PlayMode),
                                    gc::value(state, synth::GlobalControl::GlideLaw),
                                    gc::value(state, synth::GlobalControl::OverrideReference)};
    const bool stale = transaction && !design.session.accepts(*transaction);
    // True just on the call where read-only begins, since locked is updated below; a lasting lock
    // does not restart the transaction each time.
    const bool lock_began = design.read_only && !locked;
    // Needs an earlier snapshot, so the first call takes the plain begin branch and leaves counter
    // alone.
    const bool switched = remembered && *remembered != now;
    if (stale || lock_began || switched) {
        pending.reset();
        ++counter;
        transaction = design.session.begin("Authoring baseline");
    } else if (!transaction) {
        transaction = design.session.begin("Authoring baseline");
    }
    locked = design.read_only;
    remembered = now;
}

namespace gc = synth::global_controls;

void push_global_controls_action(const GlobalControlsPanel& panel, const GlobalControlsDesign& design,
                                 PanelOutput& output, std::string_view label, const synth::GlobalControlState& state,
                                 std::vector<synth::GlobalControl> rows) {
    if (!panel.transaction || design.read_only || !design.session.accepts(*panel.transaction)) return;
    output.actions.emplace_back(panel_actions::TransactionEdit{sound_design::edits::SetGlobalControls{state},
                                                               *panel.transaction, std::string(label), std::move(rows),
                                                               design.session.revision()});
}

void global_controls_section(const GlobalControlsPanel& panel, const GlobalControlsDesign& design, PanelOutput& output,
                             std::string_view label, const synth::GlobalControlState& baseline,
                             const synth::GlobalControlState& edited) {
    std::vector<synth::GlobalControl> rows;
    for (std::size_t i = 0; i < synth::kGlobalControlCount; ++i) {
        const auto control = static_cast<synth::GlobalControl>(i);
        // Comparing bit patterns lets 0.0 against -0.0 count as an edit, which == would miss, and
        // lets identical NaNs count as unchanged.
        if (std::bit_cast<std::uint64_t>(gc::value(baseline, control)) !=
            std::bit_cast<std::uint64_t>(gc::value(edited, control))) {
            rows.push_back(control);
        }
    }
    if (rows.empty()) return;
    // Starts from the current document, not from edited, so controls the user left alone keep
    // their present values.
    synth::GlobalControlState projected = gc::project_state(design.session.current().patch()->document);
    for (synth::GlobalControl control : rows) {
        // One refused value drops the whole action; no partial edit is pushed.
        if (!gc::set(projected, control, gc::value(edited, control))) return;
    }
    push_global_controls_action(panel, design, output, label, projected, std::move(rows));
}

}  // namespace orrin::vale::workbench
