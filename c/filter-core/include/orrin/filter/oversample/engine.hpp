// The decimating oversampler: brings a stream rendered at 2 or 4 times the
// output rate back to the output rate, one output sample per frame, through
// a half-band stage (4x only) and an N-tap Kaiser low-pass. Binary32
// throughout; the rings are powers of two addressed by masking.
// Downsampling allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/filter/oversample/kaiser.hpp"

namespace orrin::filter {

// One half-band stage; the decimator uses only the decimation ring.
struct HalfbandState {
    std::array<float, 64> decimation{};
    std::array<float, 32> interpolation{};
    std::uint8_t interpolation_position = 0;  // below 32
    std::uint8_t decimation_position = 0;     // below 64
};

using HalfbandTaps = std::array<float, kHalfbandTaps>;

// The output for the pair written last: 0.5 × r[m − 23] + Σ taps[i] × r[m − 2i].
float halfband_decimate_one(const HalfbandState& state, const HalfbandTaps& taps) noexcept;
// One output per input pair, for min(output size, input size / 2) pairs.
void halfband_decimate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                       std::span<float> output) noexcept;

// A FIR decimator: the taps (at most 128) over a 128-sample ring.
struct FirStage {
    std::vector<float> taps;
    std::array<float, 128> ring{};
    std::uint8_t position = 0;  // below 128
};

// One output per input pair (newest sample meets tap 0); no taps give 0.
void fir_decimate(FirStage& stage, std::span<const float> input, std::span<float> output) noexcept;

class Oversampler {
public:
    // Mode 0 is factor 1, 1 factor 2, anything else factor 4. The low-pass
    // has `tap_count` taps (at most 128, else the process stops); the third
    // setting has no effect.
    Oversampler(std::uint8_t mode, std::size_t tap_count, float unused_setting = 0.0f);

    // The 1, 2 or 4 samples of one output frame, oldest first (a shorter
    // frame stops the process). Factor 1 returns the sample and keeps the state.
    float downsample(std::span<const float> frame) noexcept;

    // Zeroes the rings and positions; the taps stay.
    void clear_state() noexcept;

    std::uint8_t mode() const noexcept { return mode_; }
    std::size_t factor() const noexcept { return mode_ == 0 ? 1 : (mode_ == 1 ? 2 : 4); }
    const FirStage& final_stage() const noexcept { return final_; }
    const HalfbandState& halfband() const noexcept { return halfband_; }

private:
    friend bool oversampler_copy_state(Oversampler& target, const Oversampler& source) noexcept;

    FirStage final_;
    HalfbandTaps halfband_taps_{};
    HalfbandState halfband_;
    std::uint8_t mode_ = 0;
};

// False, copying nothing, when the modes differ; else the target takes the
// source's taps and filter state. Different tap counts stop the process.
bool oversampler_copy_state(Oversampler& target, const Oversampler& source) noexcept;

}  // namespace orrin::filter
