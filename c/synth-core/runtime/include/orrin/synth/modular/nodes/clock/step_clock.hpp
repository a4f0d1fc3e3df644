// The step sequencer's clock: an internal rate in steps per second with a
// gate fraction, or the edges of an external clock input.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

struct StepClock {
    static constexpr std::size_t kRate = 0;          // "Internal step clock", steps per second
    static constexpr std::size_t kSteps = 1;         // "Steps", 1..=32
    static constexpr std::size_t kGateFraction = 2;  // "Gate fraction"
    static constexpr std::size_t kFirstOffset = 3;   // "Step pitch offset" 1..32

    double phase = 0.0;
    double compensation = 0.0;
    std::uint64_t index = 0;
    bool last_clock_high = false;
    bool started = false;

    // `parameters` in catalog order (rate, steps, gate fraction, 32 offsets);
    // the pitch offset is in semitones.
    // With `enable` below 0.5 the step repeats with gate 0; with the clock
    // input connected its rising edges advance (the first one plays step 0).
    StepClockOutput step(float clock, float enable, std::span<const float> parameters, bool clock_connected,
                         float sample_rate) noexcept;
};

}  // namespace orrin::synth
