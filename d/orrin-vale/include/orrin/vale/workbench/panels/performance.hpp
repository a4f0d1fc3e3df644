// The sound view's "Performance" section: the instrument-wide controls over
// a projection of the design's global-control state, which the hosting panel
// compares and commits; and the row of a control that takes one of a few
// named values.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kPerformanceHeading = "Performance";

// The patch the section shows (the preview patch when there is one) and
// whether the view may change it.
struct PerformanceView {
    const synth::Patch& design;
    const synth::Patch* preview = nullptr;
    bool read_only = false;
};

// What the hosting window runs: its global-controls panel's baseline sync,
// and the body of the global controls over the projection.
struct PerformanceHost {
    FunctionRef<void(const PerformanceView&)> sync_baseline;
    FunctionRef<void(ulvar::gui::Ui&, synth::GlobalControlState&, const PerformanceView&)> body;
};

// Syncs the host's baseline, projects the shown patch, draws the heading and
// the body, which reacts only when the view is not read-only. Returns the
// projection as the body left it.
synth::GlobalControlState performance_section(ulvar::gui::Ui& ui, const PerformanceView& view,
                                              const PerformanceHost& host);

// The label of the choice whose value equals `value` exactly.
std::optional<std::string_view> control_choice_label(std::span<const synth::ControlChoice> choices,
                                                     double value) noexcept;

// The translated label, then a drop-down as wide as the row listing every
// choice of the control (closed text: the current choice's label, empty when
// none holds the value); a pick sets the control in `state`. Recorded as
// `element_id`. True when the state changed.
bool global_control_choice_row(ulvar::gui::Ui& ui, std::string_view element_id, std::string_view label,
                               synth::GlobalControl control, synth::GlobalControlState& state,
                               NamedElementList& elements);

}  // namespace orrin::vale::workbench
