// The harmonic drive: each crossover band shaped at four times the rate by a
// blend of three curves, its drive mix eased back on transients, a 5 Hz DC
// blocker on the shaped signal, and the bands mixed against their dry
// signals delayed to the shaper's 42 frames. Five monitor views: the full
// result, the added change alone, or one band.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/filter/oversample/engine.hpp"
#include "orrin/fx/distortion/oversampled_streams.hpp"
#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/multiband/crossover.hpp"

namespace orrin::fx {

inline constexpr std::size_t kHarmonicDriveControls = 21;
inline constexpr std::size_t kHarmonicDriveLatency = filter::QuadOversampler::kLatency;

// One band's five controls, as they follow each other in the control list.
struct DriveBandSettings {
    double drive_db = 0.0;
    double curve = 0.0;
    double drive_mix = 0.0;
    double level_db = 0.0;
    double transient_protect = 0.0;
};

struct DriveBand {
    std::array<StereoFrame, kHarmonicDriveLatency> dry{};
    std::array<float, kHarmonicDriveLatency> transient{};
    std::array<filter::ParameterRamp, 3> curves;  // weights of curves 0, 1, 2
    std::uint64_t curve = 0;
    std::array<float, 2> dc{};  // blocker states, left and right
    float drive_db = 0.0f;
    float drive_gain = 1.0f;
    float compensation_gain = 1.0f;
    float drive_mix = 0.0f;
    float level_gain = 1.0f;
    float transient_protect = 0.0f;
    float fast = 0.0f;
    float slow = 0.0f;
    float fast_coefficient = 0.0f;
    float slow_coefficient = 0.0f;
    float dc_coefficient = 0.0f;
};

// The six oversamplers of the bands' channels (lane 2 b + c: band b,
// channel c, 0 left, 1 right) as unwrapped streams of rows of six lanes:
// the rows of neighbouring outputs lie side by side, so a tap's sums for
// several outputs fill whole groups of eight lanes. Each stream keeps what
// the matching ring of `filter::QuadOversampler` holds: the input, the
// doubled rate, the raised rate's two samples of each pair after the shaper,
// and the decimated pairs split into each frame's older and newer one.
struct DriveOversamplers {
    static constexpr std::size_t kLanes = 6;
    // The most frames one shaper call takes.
    static constexpr std::size_t kFrames = 64;
    template <std::size_t Kept, std::size_t Room>
    using Rows = OversampledRows<kLanes, Kept, Room, 2>;

    Rows<32, 64> input;
    Rows<32, 128> doubled;
    Rows<32, 128> shaped_first;
    Rows<32, 128> shaped_second;
    Rows<64, 64> decimated_older;
    Rows<64, 64> decimated_newer;
    std::array<float, filter::kHalfbandTaps> halfband_taps = filter::kaiser_fir_beta8();
    std::array<float, filter::kKaiserLowpassTaps> lowpass_taps = filter::kaiser_fir_beta7();

    // Room in every stream for `frames` (1 to kFrames) more frames.
    void reserve(std::size_t frames) noexcept;
    // Zeroes every stream; the taps stay.
    void clear_state() noexcept;
    // Whether every kept row holds exact zeros (a NaN is not zero).
    bool silent() const noexcept;
};

struct HarmonicDrive {
    std::array<DriveBand, 3> bands;  // low, mid, high
    DriveOversamplers oversamplers;
    FrequencyPair crossover;
    StereoCrossover crossovers;
    std::array<filter::ParameterRamp, 5> monitors;
    std::uint64_t position = 0;  // below 42, shared by every ring
    std::array<double, kHarmonicDriveControls> controls{};
    float sample_rate = 0.0f;
    float mix = 1.0f;
    float output_gain = 1.0f;
};

// The curves at u (the driven sample): algebraic, clipped cubic, and the
// biased algebraic with its offset removed and unit slope at 0.
float drive_curve_algebraic(float u) noexcept;
float drive_curve_cubic(float u) noexcept;
float drive_curve_biased(float u) noexcept;
// The same curves lane by lane, each lane with the one-sample bits.
filter::Lanes4 drive_curve_algebraic(filter::Lanes4 u) noexcept;
filter::Lanes4 drive_curve_cubic(filter::Lanes4 u) noexcept;
filter::Lanes4 drive_curve_biased(filter::Lanes4 u) noexcept;

// One weight glide step: the target when the coefficient is 1 or the value
// comes within 1e-7 of a finite target.
float ramp_step(filter::ParameterRamp& ramp) noexcept;

DriveBand drive_band_new(const DriveBandSettings& settings, float sample_rate, double compensation);
// One sample of each band's two channels through their oversamplers with
// the band's drive gain and curve weights (a band whose weights rest on one
// curve evaluates only that curve). Lane 2 b + c is band b, channel c; the
// six run side by side, each with its own bits.
std::array<float, 6> drive_shape(DriveOversamplers& oversamplers, const std::array<DriveBand, 3>& bands,
                                 const std::array<std::array<float, 3>, 3>& weights,
                                 const std::array<StereoFrame, 3>& x) noexcept;

HarmonicDrive harmonic_drive_new(std::span<const double> controls, float sample_rate);
void harmonic_drive_update(HarmonicDrive& state, std::span<const double> controls) noexcept;
StereoFrame harmonic_drive_process(HarmonicDrive& state, StereoFrame input) noexcept;
// The frames of `in` one after another, with the controls as they are: the
// bits of `harmonic_drive_process` frame by frame, the shaper stage by stage
// over up to 64 frames.
void harmonic_drive_process_run(HarmonicDrive& state, std::span<const WideFrame> in,
                                std::span<StereoFrame> out) noexcept;
void harmonic_drive_reset(HarmonicDrive& state) noexcept;
bool harmonic_drive_at_rest(const HarmonicDrive& state) noexcept;

}  // namespace orrin::fx
