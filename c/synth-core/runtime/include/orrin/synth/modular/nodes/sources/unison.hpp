// The unison node kernel: 1..=16 detuned copies of the band-limited reference
// oscillator, spread across the stereo field by their positions and
// normalised by the count.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/oscillator/blep.hpp"

namespace orrin::synth {

// One oscillator of a stack with its spread position (−1..1) and the caches
// of its detune factor and pan gains (keys start as NaN).
struct ReferenceOscillator {
    BlepOscillator oscillator;
    double position = 0.0;
    double cents = std::numeric_limits<double>::quiet_NaN();
    double ratio_factor = 1.0;
    double pan = std::numeric_limits<double>::quiet_NaN();
    double pan_left = 1.0;
    double pan_right = 1.0;
};

// A rate that is not finite or not above 8000 means 8000; position 0 for a
// single oscillator, else evenly from −1 to 1.
ReferenceOscillator reference_oscillator_new(std::size_t index, std::size_t count, std::uint8_t waveform,
                                             float rate) noexcept;

struct UnisonControls {
    float detune = 15.0f;  // cents
    float spread = 0.6f;
    float normalization = 1.0f;  // exponent of the count
    float level = 1.0f;
    float pulse_width = 0.5f;
    float note_start_phase = 0.0f;
    float phase_span = 0.0f;

    static UnisonControls sanitize(const UnisonControls& raw) noexcept;
};

struct UnisonVoiceControls {
    float ratio = 1.0f;
    float fine = 0.0f;  // cents
    float level = 1.0f;
    float pan = 0.0f;
    float phase = 0.0f;
    float pulse_width = 0.0f;

    static UnisonVoiceControls sanitize(const UnisonVoiceControls& raw) noexcept;
};

struct UnisonState {
    static constexpr std::size_t kMaxOscillators = 16;

    std::vector<ReferenceOscillator> oscillators;  // sized at construction
    float cap_hz = 0.0f;                           // 0.45 × rate
    float exponent = std::numeric_limits<float>::quiet_NaN();
    float normalization = 1.0f;
    PitchCache pitch;  // the node's tuning, shared by every oscillator

    // `count` is 1..=16 (clamped).
    static UnisonState create(std::size_t count, std::uint8_t waveform, float rate);
    // As above, then the phases restart from the node's parameters (catalog
    // order), as at a note start.
    static UnisonState create(std::size_t count, std::uint8_t waveform, float rate, std::span<const float> parameters);
};

struct UnisonFrame {
    float left = 0.0f;
    float right = 0.0f;
};

// One sample. `voices` has one entry per oscillator and `oscillator_out`
// receives each oscillator's sample (both at least the oscillator count).
// f0 is the tuned node frequency (non-finite → 440), `linear_fm` and the
// `pulse_width` input non-finite → 0.
UnisonFrame unison_step(UnisonState& state, const UnisonControls& controls, std::span<const UnisonVoiceControls> voices,
                        float f0, float linear_fm, float pulse_width, std::span<float> oscillator_out) noexcept;

// Restarts the phases at a note start: (span · position · 0.5 + offset +
// note start phase) mod 1, with the triangle's integrator set to match.
void unison_note_start(UnisonState& state, const UnisonControls& controls,
                       std::span<const UnisonVoiceControls> voices) noexcept;

// The note-start restart from the node's parameters (catalog order): only the
// start phase, the phase span and each oscillator's restart offset count.
void unison_restart_phases(UnisonState& state, std::span<const float> parameters) noexcept;

}  // namespace orrin::synth
