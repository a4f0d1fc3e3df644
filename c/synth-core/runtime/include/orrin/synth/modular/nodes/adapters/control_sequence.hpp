// The ControlSequencer node's frame adapter: parameters become the stepping
// engine's settings and step records (latched by the engine on entry),
// connected inputs its triggers, and its result the row, flag and stage
// outputs. Connection flags are read once, at construction.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/sequencer/stepping.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

inline constexpr std::size_t kControlSequencerInputs = 7 + kSequencerSteps;

struct ControlSequencerState {
    std::array<StepRecord, kSequencerSteps> steps{};
    std::uint8_t step_count = 0;  // n
    SequencerState engine;
    std::array<bool, kControlSequencerInputs> connected{};

    // n steps (1..=32, clamped); `connected` holds one flag per input port.
    static ControlSequencerState create(std::size_t steps, Parameters p, std::span<const bool> connected, float rate);
};

// The settings rows 0..=7 as the engine reads them, before sanitising: choice
// rows saturate to their byte, a direction other than 1 or 2 is forward.
SequencerSettings sequencer_settings_from(Parameters p) noexcept;

// A voice's note start: the current settings stored, the reset step made
// current and marked entered, timing, pause, stop and end cleared; the next
// frame starts the sequence afresh.
void control_sequence_note_start(ControlSequencerState& state, Parameters p) noexcept;

// Voice reset: the note start's re-arming with every edge memory cleared.
void control_sequence_reset(ControlSequencerState& state, Parameters p) noexcept;

}  // namespace orrin::synth
