// Grain windows of the granular nodes: the window a node asks for, and the
// prepared window values shared by every voice (and by every node asking for
// the same window). The settings record and the shapes are the grain cloud's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/sample/grain/window.hpp"

namespace orrin::synth {

// Shape byte of a request that prepares no window.
inline constexpr std::uint8_t kNoGrainWindow = 4;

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

// A prepared window is the table a grain cloud reads: its values (perhaps
// fewer than the requested length), the share that paid for them, the
// requested length, width, peak position and shape.
using PreparedGrainWindow = GrainWindowTable;

}  // namespace orrin::synth
