// The global-control fields of the tuning, voice envelope and performance
// settings panels: the rows edited in a frame become one panel action.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

// The design the panel edits.
struct GlobalControlsDesign {
    const sound_design::EditSession& session;
    bool read_only = false;
};

// One global-controls section's state: its edit session (the transaction it
// opened, if it is open), the fields' drafts and what reopening follows.
struct GlobalControlsPanel {
    std::optional<sound_design::EditTransaction> transaction;
    NumberFieldCache pending;  // owner: `counter`
    // Play mode, Glide law and Override reference when last synced.
    std::optional<std::array<double, 3>> remembered;
    bool locked = false;
    std::uint64_t counter = 0;  // raised at each reopening; part of the fields' ids

    // Once per frame before drawing: reopens the transaction (dropping the
    // drafts) when the session no longer accepts it, when the lock begins,
    // or when one of the three controls that decide which fields exist
    // changed; opens one when there is none.
    void sync_baseline(const GlobalControlsDesign& design);
};

// Records the panel action with the projected state and the changed rows,
// only while the panel's session is open, the design is writable and the
// session accepts it; otherwise drops the edit.
void push_global_controls_action(const GlobalControlsPanel& panel, const GlobalControlsDesign& design,
                                 PanelOutput& output, std::string_view label, const synth::GlobalControlState& state,
                                 std::vector<synth::GlobalControl> rows);

// Called after the panel laid out its fields: the rows whose value differs
// bit for bit between `baseline` and `edited`, set in ascending order on the
// design's current controls, become one action; nothing when none changed
// or a value is refused.
void global_controls_section(const GlobalControlsPanel& panel, const GlobalControlsDesign& design, PanelOutput& output,
                             std::string_view label, const synth::GlobalControlState& baseline,
                             const synth::GlobalControlState& edited);

}  // namespace orrin::vale::workbench
