// The band-limited oscillator of the modular nodes and the subtractive voice:
// sine, polyBLEP saw and pulse, and a triangle made by leaky integration of
// the band-limited square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orrin::synth {

// The sine waveform's value at `phase`: float(sin(2 pi phase)) with the own
// binary64 sine's bits.
float blep_sine(float phase) noexcept;

class BlepOscillator {
public:
    static constexpr std::uint8_t kSine = 0;
    static constexpr std::uint8_t kSaw = 1;
    static constexpr std::uint8_t kPulse = 2;
    static constexpr std::uint8_t kTriangle = 3;

    // Phase 0, 440 Hz (at most 0.45 × rate), pulse width 0.5, integrator -1,
    // saw. The caller gives a cleaned rate (finite, at least 8000).
    explicit BlepOscillator(float sample_rate) noexcept;

    // A non-finite frequency counts as 440; increment =
    // min(0.45 × rate, max(f, 0)) / rate; leak = 1 - max(1 / (0.15 × rate), increment / 4).
    void set_frequency(float hz) noexcept;
    // One sample in -1..=1; then the phase advances.
    float tick() noexcept;
    // out.size() samples, sample i at frequency hz[i] (hz holds at least as
    // many): the bits and state of set_frequency(hz[i]) then tick() for each.
    // The sine's values come from one array call per run of phases.
    void render(std::span<const float> hz, std::span<float> out) noexcept;
    // The same at one frequency throughout.
    void render(float hz, std::span<float> out) noexcept;

    float sample_rate() const noexcept { return rate_; }
    float phase() const noexcept { return phase_; }
    float increment() const noexcept { return increment_; }
    float pulse_width() const noexcept { return pulse_width_; }
    float integrator() const noexcept { return integrator_; }
    float leak() const noexcept { return leak_; }
    std::uint8_t waveform() const noexcept { return waveform_; }

    // Unknown waveform bytes play as a sine.
    void set_waveform(std::uint8_t waveform) noexcept { waveform_ = waveform; }
    void set_pulse_width(float width) noexcept { pulse_width_ = width; }
    void set_phase(float phase) noexcept { phase_ = phase; }
    void set_integrator(float value) noexcept { integrator_ = value; }
    // Whether every part of the state has the same bits: the same frequencies
    // then give the same samples and state.
    bool same_state(const BlepOscillator& other) const noexcept;

private:
    // render's body; hz[i * hz_stride] is sample i's frequency.
    void render_run(const float* hz, std::size_t hz_stride, std::span<float> out) noexcept;
    // The saw's render_run: the phase steps first, then the samples in lanes.
    void render_saw(const float* hz, std::size_t hz_stride, std::span<float> out) noexcept;
    void advance() noexcept;

    float rate_;
    float phase_ = 0.0f;
    float increment_ = 0.0f;
    float pulse_width_ = 0.5f;
    float integrator_ = -1.0f;
    float leak_ = 1.0f;
    std::uint8_t waveform_ = kSaw;
    // The last frequency's bits; increment and leak depend on nothing else.
    std::uint32_t frequency_bits_ = 0xffffffffu;
};

}  // namespace orrin::synth
