// The control history of a reconstructed phase source: the last 20 samples'
// sanitised controls with the phase and increment each started from, oldest
// first. The reconstruction integrates the waveform over this window; a fresh
// or restarted history is filled at a constant rate so that its first window
// needs no trajectory.
#pragma once

#include <array>
#include <cstddef>

namespace orrin::synth {

struct PhaseControls {
    double frequency = 440.0;  // Hz; negative runs the phase backwards
    double modulation = 0.0;   // radians
    double level = 1.0;
    double position = 0.0;  // wavetable frame position
};

struct PhaseHistoryEntry {
    PhaseControls controls;
    double phase = 0.0;      // cycles at the start of the sample
    double increment = 0.0;  // cycles per sample
};

inline constexpr std::size_t kPhaseHistoryLength = 20;
// The entry whose sample interval (to the next entry) a reconstruction integrates.
inline constexpr std::size_t kPhaseHistoryMiddle = 9;

struct PhaseControlHistory {
    std::array<PhaseHistoryEntry, kPhaseHistoryLength> entries{};
    double phase = 0.0;  // the running phase at the start of the next sample
    float rate = 48000.0f;
    bool primed = false;

    // The rate held to 8000..1536000 (48000 when not finite).
    static PhaseControlHistory create(float sample_rate, double start_phase) noexcept;

    // Sanitises the controls (frequency 440 when not finite, within ±0.45 ×
    // rate; modulation 0, within ±6.4e7 rad; level 1, within 0..4; position 0,
    // within 0..1), advances the phase and appends this sample (filling the
    // whole window on the first sample). Returns the increment.
    double push(const PhaseControls& controls) noexcept;

    // Every increment of the window equals the newest one.
    bool constant_rate() const noexcept;

    // The entries' phases without wraps: cumulative increments outwards from
    // the middle entry's phase.
    std::array<double, kPhaseHistoryLength> unwrapped_phases() const noexcept;

    // Phase to frac(start) (non-finite → 0), history cleared and unprimed.
    void restart(double start_phase) noexcept;
};

}  // namespace orrin::synth
