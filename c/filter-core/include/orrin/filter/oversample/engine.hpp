// The oversamplers. `Oversampler` brings a stream rendered at 2 or 4 times
// the output rate back to the output rate, one output sample per frame,
// through a half-band stage (4x only) and an N-tap Kaiser low-pass.
// `QuadOversampler` raises one channel to 4 times its rate, runs a shaper
// there and brings the result back. Binary32 throughout; the rings are powers
// of two addressed by masking. Processing allocates nothing.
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

// Two outputs per input sample, for min(input size, output size / 2) inputs:
// the half-band value midway between x[n - 12] and x[n - 11], then x[n - 11]
// itself (11.5 input samples of delay).
void halfband_interpolate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                          std::span<float> output) noexcept;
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

// One channel raised to 4x through two half-band interpolators, shaped there,
// brought back through the second stage's decimator and the 79-tap low-pass.
// The output is exactly 42 input samples late.
class QuadOversampler {
public:
    static constexpr std::size_t kLatency = 42;

    QuadOversampler();

    // One input sample through `shape` (float -> float, run four times).
    template <class Shape>
    float process(float x, Shape&& shape) noexcept {
        std::array<float, 2> twice{};
        halfband_interpolate(stage_one_, halfband_taps_, std::span<const float>(&x, 1), twice);
        std::array<float, 4> quad{};
        halfband_interpolate(stage_two_, halfband_taps_, twice, quad);
        // Each pair's decimator output is taken while its first sample is the
        // newest, which keeps the whole path an integer 42 samples late.
        HalfbandState& s = stage_two_;
        for (std::size_t p = 0; p < 2; ++p) {
            push(s, shape(quad[2 * p]));
            twice[p] = halfband_decimate_one(s, halfband_taps_);
            push(s, shape(quad[2 * p + 1]));
        }
        float out = 0.0f;
        fir_decimate(final_, twice, std::span<float>(&out, 1));
        return out;
    }

    // Two channels through their own oversamplers with one shaper. Each
    // channel gets exactly the bits `process` would give it; the two
    // channels' filter sums run side by side so their chains overlap.
    template <class Shape>
    static std::array<float, 2> process_pair(QuadOversampler& a, QuadOversampler& b, float xa, float xb,
                                             Shape&& shape) noexcept {
        std::array<float, 4> qa{};
        std::array<float, 4> qb{};
        raise_pair(a, b, xa, xb, qa, qb);
        std::array<float, 2> ha{};
        std::array<float, 2> hb{};
        HalfbandState& sa = a.stage_two_;
        HalfbandState& sb = b.stage_two_;
        for (std::size_t p = 0; p < 2; ++p) {
            push(sa, shape(qa[2 * p]));
            push(sb, shape(qb[2 * p]));
            const std::array<float, 2> y = decimate_one_pair(sa, sb, a.halfband_taps_, b.halfband_taps_);
            ha[p] = y[0];
            hb[p] = y[1];
            push(sa, shape(qa[2 * p + 1]));
            push(sb, shape(qb[2 * p + 1]));
        }
        return lowpass_pair(a.final_, b.final_, ha, hb);
    }

    // Zeroes the final-stage ring and both stages; the taps stay.
    void clear_state() noexcept;
    // Whether every ring that processing writes holds only exact zeros (a
    // NaN is not zero).
    bool silent() const noexcept;

    const FirStage& final_stage() const noexcept { return final_; }
    const HalfbandState& stage_one() const noexcept { return stage_one_; }
    const HalfbandState& stage_two() const noexcept { return stage_two_; }
    std::uint8_t mode() const noexcept { return factor_; }

private:
    static void push(HalfbandState& s, float v) noexcept {
        s.decimation_position = static_cast<std::uint8_t>((s.decimation_position + 1) & 63);
        s.decimation[s.decimation_position] = v;
    }
    // Both stages' interpolation of each channel.
    static void raise_pair(QuadOversampler& a, QuadOversampler& b, float xa, float xb, std::array<float, 4>& qa,
                           std::array<float, 4>& qb) noexcept;
    static std::array<float, 2> decimate_one_pair(const HalfbandState& a, const HalfbandState& b,
                                                  const HalfbandTaps& ta, const HalfbandTaps& tb) noexcept;
    static std::array<float, 2> lowpass_pair(FirStage& a, FirStage& b, const std::array<float, 2>& ia,
                                             const std::array<float, 2>& ib) noexcept;

    FirStage final_;
    HalfbandTaps halfband_taps_{};
    HalfbandState stage_one_;
    HalfbandState stage_two_;
    std::uint8_t factor_ = 2;  // the mode byte of a 4x oversampler
};

}  // namespace orrin::filter
