// The saturation effect: a drive-biased sigmoid or clipped cubic run at four
// times the rate, a one-pole low cut and high cut on the wet signal, an
// output gain that takes back part of the drive, and a dry/wet blend against
// the input delayed to the wet path's 42 samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/filter/oversample/engine.hpp"
#include "orrin/fx/distortion/oversampled_streams.hpp"
#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

inline constexpr std::size_t kSaturationControls = 8;
inline constexpr std::size_t kSaturationLatency = filter::QuadOversampler::kLatency;

struct SaturationChannel {
    std::array<float, kSaturationLatency> dry{};  // the input 42 samples ago
    float low_cut_state = 0.0f;
    float high_cut_state = 0.0f;
};

// Frames a run takes through the oversampler at once.
inline constexpr std::size_t kSaturationStretch = 64;

struct Saturation {
    SaturationChannel left;
    SaturationChannel right;
    // Both channels raised to four times the rate and back, row i's left
    // and right side by side; the rows past the room take an odd frame's
    // dropped neighbour.
    OversampledStreams<2, kSaturationStretch, 4> oversampler;
    std::uint64_t dry_position = 0;  // below 42, shared by both channels
    // drive_db, bias, saturation_shape, low_cut_hz, high_cut_hz,
    // drive_compensation, gain_db, mix as last applied; NaN before the first update.
    std::array<double, kSaturationControls> controls{};
    float sample_rate = 0.0f;
    float drive_gain = 1.0f;
    float output_gain = 1.0f;
    float dc_offset = 0.0f;
    float low_cut = 0.0f;  // one-pole coefficients
    float high_cut = 0.0f;
};

// The curve blend from the algebraic sigmoid (0) to the clipped cubic (1).
float saturation_shape(float a, float curve) noexcept;
// The same blend lane by lane, each lane with the one-sample bits.
filter::Lanes4 saturation_shape(filter::Lanes4 a, float curve) noexcept;

// Designs both channels' filters and applies the controls (in descriptor order).
Saturation saturation_new(std::span<const double> controls, float sample_rate);
// Recomputes what depends on a changed control; steady controls change nothing.
void saturation_update(Saturation& state, std::span<const double> controls) noexcept;
StereoFrame saturation_process(Saturation& state, StereoFrame input) noexcept;
// The frames of `in` one after another, with the controls as they are: the
// bits of `saturation_process` frame by frame, several frames side by side.
void saturation_process_run(Saturation& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
// Clears every ring and filter state; taps, controls and coefficients stay.
void saturation_reset(Saturation& state) noexcept;
bool saturation_at_rest(const Saturation& state) noexcept;

}  // namespace orrin::fx
