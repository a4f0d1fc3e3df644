// The band-limited oscillator of the modular nodes and the subtractive voice:
// sine, polyBLEP saw and pulse, and a triangle made by leaky integration of
// the band-limited square.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {

namespace blep_detail {

using Lanes4f = float __attribute__((vector_size(16)));

// The 4x4 transpose: out[l] holds lane l of in[0..3], in their order.
inline void transpose4(const Lanes4f* in, Lanes4f* out) noexcept {
    __m128 r0 = orrin::bit_cast<__m128>(in[0]), r1 = orrin::bit_cast<__m128>(in[1]),
           r2 = orrin::bit_cast<__m128>(in[2]), r3 = orrin::bit_cast<__m128>(in[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = orrin::bit_cast<Lanes4f>(r0);
    out[1] = orrin::bit_cast<Lanes4f>(r1);
    out[2] = orrin::bit_cast<Lanes4f>(r2);
    out[3] = orrin::bit_cast<Lanes4f>(r3);
}

using Lanes4i = std::int32_t __attribute__((vector_size(16)));

inline bool any_lane(Lanes4i mask) noexcept { return _mm_movemask_ps(orrin::bit_cast<__m128>(mask)) != 0; }

// The saw's tick on four samples, lane by lane its operations in their
// order: the residual's two sides are both worked out and the one the
// comparisons pick is kept (IEEE division lane by lane gives each lane's
// quotient).
inline Lanes4f saw_lanes(Lanes4f t, Lanes4f dt) noexcept {
    const Lanes4i rises = t < dt;
    const Lanes4i falls = t > 1.0f - dt;
    // Away from the steps (most samples) every lane's residual is 0, and the
    // divisions are left out.
    Lanes4f residual{};
    if (any_lane(rises | falls)) {
        const Lanes4f rising = t / dt;
        const Lanes4f before = 2.0f * rising - rising * rising - 1.0f;
        const Lanes4f falling = (t - 1.0f) / dt;
        const Lanes4f after = falling * falling + 2.0f * falling + 1.0f;
        residual = rises ? before : (falls ? after : residual);
    }
    const Lanes4f out = 2.0f * t - 1.0f - residual;
    // std::clamp's comparisons: a NaN passes through.
    const Lanes4f low{-1.0f, -1.0f, -1.0f, -1.0f}, high{1.0f, 1.0f, 1.0f, 1.0f};
    return out < low ? low : (high < out ? high : out);
}

// The lanes saw_lanes(t, dt) takes its residual in: t next to a step.
inline Lanes4i saw_near_step(Lanes4f t, Lanes4f dt) noexcept { return (t < dt) | (t > 1.0f - dt); }

// saw_lanes(t, dt) where no lane of t is next to a step and every dt is at
// least 0: the residual is +0, and t in [dt, 1 - dt] (or a NaN) puts 2t - 1
// in [-1, 1], which the clamp keeps.
inline Lanes4f saw_lanes_between_steps(Lanes4f t) noexcept { return 2.0f * t - 1.0f; }

}  // namespace blep_detail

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
