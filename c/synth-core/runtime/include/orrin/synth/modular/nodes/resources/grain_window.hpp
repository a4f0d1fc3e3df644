// Grain windows of the granular nodes: the sanitised window settings, the
// window a node asks for, and the prepared window values shared by every
// voice (and by every node asking for the same window).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

enum class GrainWindowShape : std::uint8_t { Hann = 0, Triangle = 1, Gaussian = 2, Tukey = 3 };

// Shape byte of a request that prepares no window.
inline constexpr std::uint8_t kNoGrainWindow = 4;

struct GrainWindowSettings {
    float region_start = 0.0f;
    float region_end = 1.0f;
    float scan_position = 0.5f;
    float scan_rate = 0.0f;
    float density = 40.0f;
    float launch_spread = 0.0f;
    float duration_ms = 100.0f;
    float duration_spread = 0.0f;
    float position_spread = 0.0f;
    float pitch_spread_cents = 0.0f;
    float reverse_probability = 0.0f;
    float balance = 0.0f;
    float pan_spread = 0.0f;
    float gain_spread_db = 0.0f;
    float window_width = 0.5f;
    float window_peak = 0.5f;
    std::uint32_t seed = 0;
    std::uint8_t shape = 0;
    std::uint8_t boundary = 0;
    std::uint8_t restart = 0;
    std::uint8_t freeze = 0;

    // Non-finite fields take their defaults, then each is clamped to its range.
    static GrainWindowSettings sanitize(const GrainWindowSettings& raw) noexcept;
    friend bool operator==(const GrainWindowSettings&, const GrainWindowSettings&) = default;
};

struct GrainWindowRequest {
    std::uint64_t length = 0;
    float width = 0.5f;
    float peak = 0.5f;
    std::uint8_t shape = kNoGrainWindow;
    friend bool operator==(const GrainWindowRequest&, const GrainWindowRequest&) = default;
};

// No window for a triangle or any duration spread; else max(2, ceil(rate' ×
// duration / 1000)) samples with rate' clamped to 8000..=1536000 (48000 when
// not finite).
GrainWindowRequest grain_window_request(const GrainWindowSettings& raw, float sample_rate) noexcept;

// The first `count` values of a window of the request's length: 0 at both
// ends, 1 at the peak position.
std::vector<double> grain_window_values(std::uint64_t count, const GrainWindowRequest& request);

struct PreparedGrainWindow {
    std::vector<double> values;
    std::optional<dsp::SynthesisReservation> values_share;
    std::uint64_t requested_length = 0;
    float width = 0.5f;
    float peak = 0.5f;
    std::uint8_t shape = 0;
};

}  // namespace orrin::synth
