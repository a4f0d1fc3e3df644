// The octave synth: a pitch tracker on a decimated copy of the input and three
// phase-locked voices an octave down, two octaves down and an octave up,
// switched by a gate that follows the input level. No latency.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/filter/svf/flushed.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {

struct PitchEstimate {
    enum class Tag : std::uint8_t { NoPitch = 0, Pitch = 1, NoAnalysis = 2 };
    Tag tag = Tag::NoAnalysis;
    double frequency = 0.0;  // Hz, with Tag::Pitch
    double clarity = 0.0;    // at most 1, with Tag::Pitch
};

// Normalized-square-difference pitch detection at an analysis rate near 3 kHz,
// with correlation sums kept incrementally for every lag.
class PitchDetector {
public:
    static constexpr std::size_t kRingFrames = 512;
    static constexpr std::size_t kLagEntries = 276;

    explicit PitchDetector(float rate) noexcept;
    void reset() noexcept;
    PitchEstimate push(double left, double right, double high_hz) noexcept;
    // One frame through the high-pass and anti-aliasing cascades.
    std::array<double, 2> limit(double left, double right) noexcept;
    // A run's frames (left, right lanes) through the high-pass and anti-aliasing cascades in place.
    void band_limit(std::span<filter::Lanes2d> frames) noexcept;
    // One frame after the cascades: push's bits and state.
    PitchEstimate push_limited(double left, double right, double high_hz) noexcept {
        if (--decimation_countdown_ != 0) return {};
        decimation_countdown_ = decimation_;
        return push_decimated(left, right, high_hz);
    }

    std::uint64_t decimation() const noexcept { return decimation_; }
    double analysis_rate() const noexcept { return analysis_rate_; }
    std::uint64_t window() const noexcept { return window_; }
    std::uint64_t hop() const noexcept { return hop_; }
    std::uint64_t lag_limit() const noexcept { return lag_limit_; }

private:
    // A frame the decimation keeps, into the ring and the lags' sums.
    PitchEstimate push_decimated(double left, double right, double high_hz) noexcept;
    PitchEstimate analyse(double high_hz) const noexcept;

    // The decimated frames newest first from `head_`, each channel written
    // twice (at p and p + kRingFrames) so that any frame up to kRingFrames − 1
    // back, and the one after it, are adjacent in memory.
    std::array<double, 2 * kRingFrames> ring_left_{};
    std::array<double, 2 * kRingFrames> ring_right_{};
    std::array<std::array<filter::SvfDesign64, 4>, 2> lowpass_{};
    // Per lag: the cross sum, the current frames' power and the lagged frames' power.
    std::array<double, kLagEntries> cross_{};
    std::array<double, kLagEntries> current_{};
    std::array<double, kLagEntries> lagged_{};
    std::array<filter::SvfDesign64, 2> highpass_{};
    std::uint64_t head_ = 0;
    std::uint64_t stored_ = 0;
    std::uint64_t decimation_countdown_ = 0;
    std::uint64_t hop_countdown_ = 1;
    std::uint64_t window_ = 0;
    std::uint64_t decimation_ = 1;
    std::uint64_t hop_ = 1;
    double analysis_rate_ = 0.0;
    std::uint64_t lag_limit_ = 0;
};

// One voice waveform: a sine with `colour` times a quarter of its third
// harmonic and a tenth of its fifth, the fifth fading out near Nyquist.
double octave_voice_wave(double phase, double frequency, double rate, double colour) noexcept;
// The same given the sine at the phase.
double octave_voice_wave_of_sine(double sine, double frequency, double rate, double colour) noexcept;

struct OctaveSynth {
    static constexpr std::size_t kControls = 15;

    bool has_estimate = false;
    double previous = 0.0;
    PitchDetector detector;
    float pitch = 0.0f;
    std::array<double, kControls> copies{};
    double phase = 0.0;
    std::array<float, 2> subsonic{};
    double attack = 0.0;
    double release = 0.0;
    double glide = 0.0;
    double envelope_coefficient = 0.0;
    double floor = 0.0;
    double envelope = 0.0;
    double glided = 0.0;
    double gate = 0.0;
    float sample_rate = 0.0f;
    float lowpass = 0.0f;
    float lowpass_coefficient = 0.0f;
    float subsonic_coefficient = 0.0f;

    explicit OctaveSynth(float rate) noexcept;
};

void octave_synth_update(OctaveSynth& synth, std::span<const double> values) noexcept;
StereoFrame octave_synth_process(OctaveSynth& synth, StereoFrame in) noexcept;
// A run with the controls held: the frame step's bits and state.
void octave_synth_process_run(OctaveSynth& synth, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void octave_synth_reset(OctaveSynth& synth) noexcept;
bool octave_synth_at_rest(const OctaveSynth& synth) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::Octave> {
    using State = OctaveSynth;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept { octave_synth_update(state, values); }
    static StereoFrame process(State& state, StereoFrame in, double) noexcept {
        return octave_synth_process(state, in);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        octave_synth_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { octave_synth_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return octave_synth_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State&) noexcept { return dsp::StorageSize::of_record(sizeof(State)); }
};

}  // namespace detail
}  // namespace orrin::fx
