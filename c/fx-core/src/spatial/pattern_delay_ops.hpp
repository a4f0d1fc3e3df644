// The pattern delay: eight taps A to H at multiples of a base time (free or
// tempo-synced), one selectable feedback tap through filtered, soft-limited
// feedback, a wet filter with width, ducking and a wet trim.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/history/history.hpp"
#include "spatial/state_ops.hpp"

namespace orrin::fx {

struct PatternDelayState {
    explicit PatternDelayState(double rate) noexcept;

    std::array<DelayCrossfade, 8> tap_crossfades{};  // tap delays in samples
    std::array<double, 8> refresh_cache{};           // controls 6..13 at the last refresh; NaN forces one
    std::array<HistoryBuffer, 2> lines;              // left, right
    TapCrossfade feedback_tap{};                     // over the tap index
    std::array<double, 38> controls{};
    double sample_rate = 0.0;
    ParameterRamps feedback_filter;  // high-pass stage, then low-pass stage
    std::uint64_t refresh_countdown = 0;
    RampedFilter wet_filter;
    float duck_envelope = 0.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float duck_amount = 0.0f;
    float trim_gain = 1.0f;
    bool started = false;
};

// The base time in samples: `base_delay_ms`, or the division's beats at
// `tempo_bpm` (120 when it is not positive and finite), held to 20..1500 ms.
double pattern_delay_base(const PatternDelayState& state, double tempo_bpm) noexcept;

// |v| <= 1 unchanged; beyond, sign(v) (2 - 1/|v|), so the result stays within ±2.
float pattern_soft_limit(float v) noexcept;

namespace detail {

template <>
struct StudioOps<StudioKind::PatternDelay> : StateOps<PatternDelayState> {};

}  // namespace detail
}  // namespace orrin::fx
