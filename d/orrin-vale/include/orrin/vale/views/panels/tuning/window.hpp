// The tuning and keyboard mapping window of the standalone application: the
// master pitch controls, the tuning imports, the equal-division and key-table
// tools and the editor of the current tuning's kind. It changes nothing in
// place: each change is one labelled design edit replacing the tuning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/tuning/model.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/signals/global_controls.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kFactoryTuningLabel = "Factory tuning";
inline constexpr std::string_view kEqualDivisionLabel = "Create equal division";
inline constexpr std::string_view kAbsoluteKeyTableLabel = "Absolute key table";
inline constexpr std::string_view kKeyFrequencyLabel = "Absolute key frequency";
inline constexpr std::string_view kScaleIntervalLabel = "Scale interval";
inline constexpr std::string_view kKeyboardMappingLabel = "Keyboard mapping";
inline constexpr std::string_view kExplicitKeyTableName = "Explicit key frequencies";

// An optional "+", then decimal digits only, within u64.
std::optional<std::uint64_t> ratio_text_value(std::string_view text) noexcept;

// The default mapping a created scale gets: keys 0..127, middle 60, key 69 at
// 440 Hz, formal octave 12, linear degrees.
synth::tuning::KeyboardMapping created_scale_mapping();

// What the window reads of the design.
struct TuningDesign {
    const synth::TuningSpec& tuning;
    const synth::tuning::PreparedTuning& resolved;
    bool preparing = false;  // a design preparation is running
};

// The import row, the scale tools, the kind's section and the key inspector.
void tuning_editor(ulvar::gui::Ui& ui, const TuningDesign& design, TuningWindowState& state, app::PanelFrameLists out);

// The master pitch panel, then the editor.
void tuning_panel(ulvar::gui::Ui& ui, const sound_design::EditSession& session, bool preparing,
                  TuningWindowState& state, app::PanelFrameLists out);

// Drawn while `state.open`; its close button clears it.
void tuning_window(ulvar::gui::Context& ctx, const sound_design::EditSession& session, bool preparing,
                   TuningWindowState& state, app::PanelFrameLists out);

}  // namespace orrin::vale::views
