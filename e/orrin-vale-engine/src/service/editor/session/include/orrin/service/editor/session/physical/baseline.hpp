// Exact control values typed or dragged in the editor: the checks a value
// passes against the current sound, and where each control's current value is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/codec/controls.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"

namespace orrin::service::editor {

inline constexpr std::string_view kInvalidExplicitControl = "invalid explicit physical control";
inline constexpr std::string_view kInvalidExplicitSelection = "invalid explicit physical control selection";
inline constexpr std::string_view kInvalidGlobalValue = "invalid explicit global control value";
inline constexpr std::string_view kInvalidGlobalSelection = "invalid explicit global control selection";
inline constexpr std::size_t kMaxGlobalSelection = 20;

// Both values address one control; the width of the value does not count.
bool same_control(const ControlWire& a, const ControlWire& b) noexcept;
// 1 to 256 values addressing pairwise different controls.
Status<EditorSessionError> check_control_selection(std::span<const ControlWire> selection);
Status<EditorSessionError> check_explicit_control(const sound_design::SoundDocument& sound, const ControlWire& value);
// A global value of a binary32 law rounded to the nearest binary32; every
// other value unchanged.
ControlWire narrow_global_value(ControlWire value);
// The control's current value, widened; none when the sound has no such control.
std::optional<double> find_control_target(const sound_design::SoundDocument& sound, const ControlWire& target);
// The given state valid, 1 to 20 indexes, none twice; then one global value
// per index, in selection order.
Result<std::vector<ControlWire>, EditorSessionError> global_values(const synth::GlobalControlState& values,
                                                                   std::span<const std::uint8_t> selection);
// The sound with the values applied; values equal (bit for bit) to the current
// ones leave their stored entries as they are. Parameters and macros are set in
// a copy of the compiled program, without compiling; the patch is compiled
// again only when a global control or a discrete parameter changes, which can
// change the program's plan.
Result<sound_design::SoundDocument, EditorSessionError> apply_control_values(const sound_design::SoundDocument& sound,
                                                                             std::span<const ControlWire> values);

}  // namespace orrin::service::editor
