// The operations on a modular instrument's global controls: projecting them
// from a patch and writing them back, reading and setting one control,
// admitting whole updates and merging live changes across a patch edit.
// Mutating operations answer true when done and false when refused, and
// change nothing on refusal. `set`, `set_play_mode`, `set_tuning` and
// `apply_update` allocate nothing, so the render thread may call them.
#pragma once

#include <optional>

#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth::global_controls {

GlobalControlState project_state(const Patch& patch);
// Voice, play mode and tuning controls copied; the memory written when present,
// raising the schema to at least 34.
void write_patch(const GlobalControlState& state, Patch& patch);

// The state made of these parts; the memory's missing parts keep their defaults.
GlobalControlState from_parts(const VoiceConfig& voice, const PlayMode& play_mode, const TuningControls& tuning,
                              const std::optional<ControlMemory>& memory, double inherited_reference) noexcept;
// The memory as a patch record; absent when the memory as a whole is.
std::optional<ControlMemory> memory_record(const GlobalControlState& state) noexcept;
// The remembered value that stands for a control in a memory record.
ControlMemory::Remembered control_memory_view(GlobalControl control,
                                              const std::optional<ControlMemory>& memory) noexcept;

// The value a control has in effect, widened to binary64.
double value(const GlobalControlState& state, GlobalControl control) noexcept;
LinearGlideControls linear_rates(const GlobalControlState& state) noexcept;
ExponentialGlideControls exponential_rates(const GlobalControlState& state) noexcept;

bool validate(const GlobalControlState& state) noexcept;
// Equal in everything the controls can observe: effective values, inherited
// reference and present memory parts, bit for bit.
bool equals(const GlobalControlState& a, const GlobalControlState& b) noexcept;
// The first control, in table order, whose effective value differs bit for bit.
std::optional<GlobalControl> first_difference(const GlobalControlState& a, const GlobalControlState& b) noexcept;

bool set(GlobalControlState& state, GlobalControl control, double value) noexcept;
bool set_play_mode(GlobalControlState& state, const PlayMode& play_mode) noexcept;
bool set_tuning(GlobalControlState& state, const TuningControls& tuning) noexcept;
// Voice, tuning, mono, single-control and whole-state updates; node, macro and
// performance updates belong to the instrument and are refused here.
bool apply_update(GlobalControlState& state, const ControlUpdate& update, float sample_rate) noexcept;

// `target` with every change `live` made since `base` that the edit from
// `base` to `target` left alone.
GlobalControlState merge(const GlobalControlState& base, const GlobalControlState& live,
                         const GlobalControlState& target) noexcept;

}  // namespace orrin::synth::global_controls
