// How a delay from a source latency L to a target latency T (D = T - L, in
// samples) is carried out: not at all, by a whole-sample buffer, or by a
// buffer followed by a 64-tap fractional filter whose centre lies 31 + f
// samples in. Planning allocates nothing.
#pragma once

#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

enum class LatencyMode : std::uint8_t {
    Whole = 0,
    Fractional = 1,
    Bypass = 2,
};

// Largest latency an instrument or a delay source may report, in samples.
inline constexpr float kMaxInstrumentLatency = 65536.0f;
// A fractional delay needs this many whole samples in front of its filter.
inline constexpr std::uint64_t kMinFractionalDelay = 32;

struct LatencyPlan {
    LatencyMode mode = LatencyMode::Bypass;
    float fraction = 0.0f;  // D - trunc(D); 0 unless fractional
    std::uint64_t history_frames = 0;
    std::uint64_t history_bytes = 0;  // two binary32 samples per frame
    std::uint64_t buffer_delay = 0;   // whole frames before the filter's first tap
    float latency = 0.0f;             // L
    float delay = 0.0f;               // D

    // InvalidShape when L is not finite or outside 0..=65536, T is not finite,
    // L > T, or a fractional delay has fewer than 32 whole samples;
    // CapacityOverflow when the history would not fit an addressable
    // allocation.
    static Result<LatencyPlan, dsp::StorageLayoutError> create(float latency, float target) noexcept;

    friend bool operator==(const LatencyPlan&, const LatencyPlan&) = default;
};

}  // namespace orrin::synth
