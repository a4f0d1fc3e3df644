// The four performance lanes of a voice (0 pitch bend in semitones, 1..=3
// values in 0..=1), each held in up to three sets (channel, note, third) and
// smoothed one step per call.
#pragma once

#include <array>
#include <cstddef>

namespace orrin::synth {

struct SmoothedValue {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 1.0;

    // One smoothing step; a non-finite distance takes the weighted form.
    void step() noexcept;
};

struct PerformanceSignals {
    using Set = std::array<SmoothedValue, 4>;
    Set channel{};
    Set note{};
    Set third{};
    bool note_enabled = false;
    bool third_enabled = false;

    // Per-voice path: channel and note sets, the third when enabled; lane 0
    // unclamped, others clamped to 0..=1.
    float smooth(std::size_t lane) noexcept;
    // Wide path: note set when enabled, third when both are; correctly rounded sum.
    double smooth_lanes(std::size_t lane) noexcept;
};

}  // namespace orrin::synth
