// The true-peak limiter: blocks of 128 frames whose gains are planned from an
// eight-times oversampled reconstruction of the output, finished one block
// late with hold and a program-dependent release, and applied 384 frames
// late along a contour from one block's gain to the next.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

inline constexpr std::size_t kLimiterBlock = 128;
inline constexpr std::size_t kLimiterHistory = 129;
inline constexpr std::size_t kLimiterDelay = 384;
inline constexpr std::size_t kLimiterSlots = 8;
inline constexpr std::size_t kReconstructionPhases = 8;

// Taps j = 0..=128 (oldest first) by phase: a Lanczos-windowed sinc with 64
// frames either side, eight points per sample interval.
using ReconstructionKernel = std::array<std::array<float, kReconstructionPhases>, kLimiterHistory>;

// The process-wide kernel, computed by the first caller and only read afterwards.
const ReconstructionKernel& ensure_reconstruction_kernel() noexcept;
// How many times the kernel has been computed in this process (at most 1).
int reconstruction_kernel_builds() noexcept;

// In the limiter's own order (the controls are 0, 1, 2, 3, 4, 6, 7, 5).
struct LimiterSettings {
    float input_trim_db = 0.0f;
    float ceiling_dbtp = -1.0f;
    float release_ms = 75.0f;
    float hold_ms = 0.0f;
    float program_release = 0.35f;
    float transient_link = 1.0f;
    float release_link = 1.0f;
    float gain_contour = 0.65f;
    friend bool operator==(const LimiterSettings&, const LimiterSettings&) = default;
};

LimiterSettings limiter_settings_clamp(const LimiterSettings& settings) noexcept;

// Trimmed left and right, then both times the contour weight.
using LimiterFrame = std::array<float, 4>;

struct Limiter {
    const ReconstructionKernel* kernel = nullptr;
    std::array<LimiterFrame, 2 * kLimiterHistory> history{};  // each frame at i and i + 129
    std::uint64_t history_index = 0;
    std::uint64_t history_count = 0;  // frames with a non-zero l or r
    LimiterSettings settings;
    std::array<LimiterFrame, kLimiterDelay> delay{};
    // Required left, required right, final left, final right; block b uses slot b mod 8.
    std::array<std::array<float, 4>, kLimiterSlots> slots{};
    std::uint64_t frame = 0;
    std::uint64_t delay_count = 0;  // frames with a non-zero l or r
    std::array<float, 2> previous_gain = {1.0f, 1.0f};
    std::array<std::uint32_t, 2> hold = {0, 0};  // blocks
    std::array<float, 2> program = {0.0f, 0.0f};
    float sample_rate = 48000.0f;
    float block_ms = 0.0f;
    float block_coefficient = 0.0f;
    float trim = 1.0f;
    float trim_target = 1.0f;
    float trim_coefficient = 0.0f;
    float ceiling = 0.0f;  // linear, with the margin for peaks between the points
};

// The peak bounds of a window and which blocks' gains its points depend on.
struct TruePeakWindow {
    float left = 0.0f;
    float right = 0.0f;
    bool previous = false;
    bool current = false;
    bool next = false;
};

// The linear ceiling for a ceiling in dBTP.
float limiter_ceiling_gain(float ceiling_dbtp) noexcept;

Limiter true_peak_limiter_new(const LimiterSettings& settings, float rate) noexcept;
void true_peak_limiter_update(Limiter& state, const LimiterSettings& settings) noexcept;
void true_peak_limiter_reset(Limiter& state) noexcept;
StereoFrame true_peak_limiter_process(Limiter& state, float left, float right) noexcept;
// Frame by frame what true_peak_limiter_process gives, the window sums of
// neighbouring frames in one block worked out side by side.
void true_peak_limiter_process_run(Limiter& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
// Pushes `frame` into the history and bounds the window's reconstructed
// peaks; the first `older` frames belong to the previous block.
TruePeakWindow true_peak_window(Limiter& state, const LimiterFrame& frame, std::size_t older) noexcept;
// Bound per channel and the three flags from the sums of a window; `older`
// splits the window between the previous and the current block.
TruePeakWindow reconstruction_sums(std::span<const LimiterFrame, kLimiterHistory> frames,
                                   const ReconstructionKernel& kernel, std::size_t older) noexcept;

}  // namespace orrin::fx
