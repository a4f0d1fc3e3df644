// The simple periodic sources of the modular graph: the precise (binary64,
// drift-free phase) band-limited oscillator and the LFO in its original
// binary32 and accurate binary64 timings.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <variant>

#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/oscillator/blep.hpp"
#include "orrin/synth/sync/laws/phase.hpp"

namespace orrin::synth {

enum class OscillatorArithmetic : std::uint8_t { Original = 0, AccurateTiming = 1, PrecisePitch = 2, Native64 = 3 };

class PreciseOscillator {
public:
    static constexpr std::uint8_t kSine = 0;
    static constexpr std::uint8_t kSaw = 1;
    static constexpr std::uint8_t kPulse = 2;
    static constexpr std::uint8_t kTriangle = 3;

    // A rate that is not finite means 8000, else at least 8000; 440 Hz, pulse
    // width 0.5, saw, triangle integrator −1.
    explicit PreciseOscillator(double sample_rate) noexcept;

    // Non-finite → 440; held within 0..0.45 × rate (the bound in binary32).
    void set_frequency(double hz) noexcept;
    // Non-finite → 0.5; clamped to 0.05..0.95.
    void set_pulse_width(double width) noexcept;
    // Switching to the triangle seeds its integrator with the ideal triangle.
    void set_waveform(std::uint8_t waveform) noexcept;
    // Phase to frac(x) cycles (non-finite → 0), the triangle seeded to match.
    void reset_phase(double cycles) noexcept;
    // One sample in [−1, 1]; then the phase advances.
    double next_sample() noexcept;

    double sample_rate() const noexcept { return rate_; }
    double frequency() const noexcept { return frequency_; }
    double dt() const noexcept { return dt_; }
    double pulse_width() const noexcept { return pulse_width_; }
    double triangle() const noexcept { return triangle_; }
    double phase() const noexcept { return phase_.phase(); }
    std::uint8_t waveform() const noexcept { return waveform_; }

private:
    double rel(double x) const noexcept { return phase_.relative_phase(x); }
    double wrapped(double x) const noexcept;
    double pulse(double width) const noexcept;
    void seed_triangle() noexcept;

    double rate_;
    PrecisePhase phase_;
    double frequency_;
    double dt_;
    double pulse_width_ = 0.5;
    double triangle_ = -1.0;
    double triangle_compensation_ = 0.0;
    double leak_;
    std::uint8_t waveform_ = kSaw;
};

// Shape 1 is a triangle, any other value a sine.
struct LfoState {
    // A rate that is not finite counts as 1 Hz; rates are held to 0..40 Hz.
    LfoState(std::uint8_t shape, bool accurate, float sample_rate, float rate_hz) noexcept;

    void set_rate(float rate_hz) noexcept;
    float next_value() noexcept;
    // The binary32 LFO's step up to its sine, for runs that take the sines
    // of many steps in one vector pass: the triangle's value, or the sine's
    // argument, of the phase before the advance, which it makes.
    // next_value() is value_of(next_argument()).
    bool sine() const noexcept { return shape_ != 1; }
    double next_argument() noexcept;
    // next_argument() for each element of `out`, in order, at the held rate.
    void next_arguments(std::span<double> out) noexcept;
    float value_of(double argument) const noexcept;
    // Phase back to 0 (note start, voice reset).
    void restart() noexcept;
    // Checkpoint copy between LFOs of one program: the same phase law.
    void copy_from(const LfoState& other) noexcept;

    bool accurate() const noexcept { return std::holds_alternative<Binary64>(state_); }
    float rate_hz() const noexcept;
    double phase() const noexcept;

private:
    struct Binary32 {
        float sample_rate = 8000.0f;
        float phase = 0.0f;
        float increment = 0.0f;
        // The held rate the increment was divided from (bits compared), so an
        // unchanged rate skips the division; NaN until the first rate.
        float hz = std::numeric_limits<float>::quiet_NaN();
    };
    struct Binary64 {
        PrecisePhase phase;
        float rate = 0.0f;
    };
    std::variant<Binary32, Binary64> state_;
    std::uint8_t shape_;
};

// The oscillator node's inputs and parameter rows that its step reads.
template <class T>
struct OscillatorInputs {
    T frequency = 0;
    T transpose = 0;
    T linear_fm = 0;
    T pulse_width = 0;
};
template <class T>
struct OscillatorParameters {
    T ratio = 1;
    T transpose = 0;
    T fine = 0;
    T level = 1;
    T pulse_width = 0.5;
};

// The state of one oscillator node in its arithmetic: the binary32 reference
// oscillator for Original, the precise oscillator otherwise.
struct OscillatorState {
    OscillatorArithmetic arithmetic = OscillatorArithmetic::Original;
    PitchCache cache32;
    TuningCache64 cache64;
    std::variant<BlepOscillator, PreciseOscillator> oscillator;

    // Codes 0..2; the phase starts at frac(start phase) (non-finite → 0).
    static OscillatorState create(std::uint8_t waveform, OscillatorArithmetic arithmetic, float sample_rate,
                                  float start_phase) noexcept;
    // Native64, with its start phase from the binary64 parameters.
    static OscillatorState create_native64(std::uint8_t waveform, float sample_rate, double start_phase) noexcept;

    // Phase to the start phase: Native64 from `start64`, the others from
    // `start32`; Original also seeds its triangle integrator to match.
    void restart(float start32, double start64) noexcept;
    // Checkpoint copy between oscillators of one program: the same arithmetic.
    void copy_from(const OscillatorState& other) noexcept;

    // One sample × Level of codes 0..2 (binary32 graph).
    float step(const OscillatorInputs<float>& in, const OscillatorParameters<float>& p) noexcept;
    // out.size() steps with the same inputs and parameters, each step's value
    // in out: the reference oscillator's frequency and width are set once.
    void steps_held(const OscillatorInputs<float>& in, const OscillatorParameters<float>& p,
                    std::span<float> out) noexcept;
    // One sample × Level of Native64 (binary64 graph).
    double step_native64(const OscillatorInputs<double>& in, const OscillatorParameters<double>& p) noexcept;
};

}  // namespace orrin::synth
