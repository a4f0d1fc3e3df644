// Small steps the studio sub-kinds share: their rate-only shapes' checks, the
// LFO phase step and the one-pole coefficients.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx::studio {

// The rate of `shape`, which must be a rate-only shape planned for `kind`.
inline float planned_rate(const StorageShape& shape, StudioKind kind) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    check(rate != nullptr && rate->studio == kind, kPlannedLayoutMessage);
    return rate->sample_rate;
}

// Whether `shape` is `kind`'s rate-only shape with `mode` at `sample_rate`.
inline bool rate_shape_matches(const StorageShape& shape, StudioKind kind, std::uint8_t mode,
                               float sample_rate) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    return rate != nullptr && *rate == RateShape{kind, mode, sample_rate};
}

// The phase after one step of `increment` cycles, less 1 once it reaches 1.
inline double advance_phase(double phase, double increment) noexcept {
    const double next = phase + increment;
    return next >= 1.0 ? next - 1.0 : next;
}

// The coefficient of a one-pole low-pass whose -3 dB point lies at `hz`,
// rounded to binary32: sqrt((2 + B) B) - B with B = 2 sin^2(pi hz / rate).
inline float one_pole_damping(double hz, double sample_rate) noexcept {
    const double s = math::sin(std::numbers::pi * hz / sample_rate);
    const double b = 2.0 * s * s;
    return static_cast<float>(std::sqrt((2.0 + b) * b) - b);
}

// The one-pole coefficient of a follower with time constant `ms`:
// 1 - e^(-1000 / (ms x rate)), rounded to binary32.
inline float time_constant_coefficient(double ms, double sample_rate) noexcept {
    return static_cast<float>(1.0 - math::exp(-1000.0 / (ms * sample_rate)));
}

}  // namespace orrin::fx::studio
