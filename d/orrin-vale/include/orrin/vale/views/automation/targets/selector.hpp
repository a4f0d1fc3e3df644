// The automation editor's target picker: track, sound generation and control
// kind of the lane draft's target, and moving the draft to another target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kTargetUnavailableText = "The selected target is unavailable";
inline constexpr std::string_view kNotModularText = "This sound has no modular controls.";
inline constexpr std::string_view kNoSavedControlsText = "This sound has no available saved controls.";

// Track, generation, kind class, id and (for indexed parameters) the index.
bool same_target(const synth::AutomationTarget& a, const synth::AutomationTarget& b) noexcept;

// The first control of `kind`'s class (a parameter code below 213, 213 or
// 214) in the target's generation; none when its sound is not modular or has
// no such control.
std::optional<synth::AutomationTarget> fit_target(const synth::AutomationTargetIndex& index,
                                                  synth::AutomationTarget target, std::uint8_t kind);

// Keeps the points (their values rewritten at the new precision) when they
// are the user's, else starts again from the target's saved value.
Status<std::string> retarget(LaneDraft& draft, const synth::AutomationTarget& target,
                             const synth::AutomationTargetIndex& index);

// Draws the picker, the control chosen through the workbench's filtered
// pickers; a target differing from the draft's when one was chosen.
std::optional<synth::AutomationTarget> target_selector(ulvar::gui::Ui& ui, const LaneDraft& draft,
                                                       TargetFilters& filters,
                                                       const synth::AutomationTargetIndex& index,
                                                       workbench::NamedElementList& elements);

}  // namespace orrin::vale::views
