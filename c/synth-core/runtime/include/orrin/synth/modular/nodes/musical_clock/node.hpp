// The MusicalClock node: a phase locked to the transport's quarter notes.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/runtime/voice_transport.hpp"

namespace orrin::synth {

struct MusicalClockNode {
    // The base phase of (quarter position × cycles), reused while both stay bit-equal.
    struct PhaseCache {
        bool valid = false;
        double quarter_position = 0.0;
        float cycles = 0.0f;
        double base_phase = 0.0;
    };
    PhaseCache cache;
    double last_phase = 0.0;
    std::uint8_t needs_trig = 1;  // whether `sine` and `cosine` are connected
};

enum MusicalClockOutput : std::size_t {
    clock_phase,
    clock_pulse,
    clock_sine,
    clock_cosine,
    clock_quarter_hz,
    clock_playing
};

// Cycles per quarter for the clock: non-finite → 1, clamped to 1/64..=64.
float musical_clock_cycles(float cycles) noexcept;

// One step; writes the six outputs (at least six slots; sine and cosine are
// left untouched when the node does not need them).
void musical_clock_step(MusicalClockNode& node, const VoiceTransport& transport, float cycles_per_quarter,
                        float phase_offset, float pulse_duty, std::span<float> outputs) noexcept;

}  // namespace orrin::synth
