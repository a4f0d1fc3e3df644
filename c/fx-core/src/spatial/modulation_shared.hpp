// What the modulation sub-kinds share: the left and right history lines of
// the modulated-delay effects, built from their planned layout and checked
// against it, the rate-only shapes' checks, and small signal helpers.
#pragma once

#include <cmath>

#include "orrin/fx/graph/storage.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx::spatial {

struct HistoryPair {
    HistoryBuffer left;
    HistoryBuffer right;

    // The two lines of `shape`, which must be a two-line layout planned for `kind`. Allocates.
    static HistoryPair planned(const StorageShape& shape, StudioKind kind);

    void clear() noexcept {
        left.clear();
        right.clear();
    }
    bool silent() const noexcept { return left.is_silent() && right.is_silent(); }
    // Whether `shape` is `kind`'s two-line layout at `sample_rate` with these lines' lengths.
    bool matches(const StorageShape& shape, StudioKind kind, double sample_rate) const noexcept;
    // A state record of `record_bytes` and the two lines.
    StorageSize allocation(std::uint64_t record_bytes) const noexcept;
};

// The rate of `shape`, which must be a rate-only shape planned for `kind`.
float planned_rate(const StorageShape& shape, StudioKind kind) noexcept;
// Whether `shape` is `kind`'s rate-only shape with `mode` at `sample_rate`.
bool rate_shape_matches(const StorageShape& shape, StudioKind kind, std::uint8_t mode, float sample_rate) noexcept;

// The planned rate of a line-sized studio shape (the stereo chorus's is clamped).
double planned_line_rate(const StorageShape& shape) noexcept;

// The phase after one step of `increment` cycles, less 1 once it reaches 1.
inline double advance_phase(double phase, double increment) noexcept {
    const double next = phase + increment;
    return next >= 1.0 ? next - 1.0 : next;
}

// The coefficient of a one-pole feedback low-pass at `hz`, rounded to binary32:
// sqrt((2 + B) B) - B with B = 2 sin^2(pi hz / rate).
float one_pole_damping(double hz, double sample_rate) noexcept;

// The one-pole coefficient of a smoother with time constant `ms`:
// 1 - e^(-1000 / (ms x rate)), rounded to binary32.
float time_constant_coefficient(double ms, double sample_rate) noexcept;

// +0 for a subnormal binary64, anything else unchanged.
inline double flush_subnormal64(double value) noexcept { return std::fpclassify(value) == FP_SUBNORMAL ? 0.0 : value; }

}  // namespace orrin::fx::spatial
