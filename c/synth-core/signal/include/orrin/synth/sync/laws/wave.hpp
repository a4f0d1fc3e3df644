// The wave law: exact integrals of the four sync waveforms along the
// follower's straight path segments, against a linear weight (the two-sample
// triangle kernel) or the cubic B-spline basis (the four-sample kernel).
// Between breakpoints every non-sine shape is linear in time, so each piece is
// integrated in closed form; the sine is integrated per segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orrin/synth/sync/laws/phase.hpp"

namespace orrin::synth {

enum class SyncShape : std::uint8_t { sine = 0, saw = 1, pulse = 2, triangle = 3 };

// Pulse width for the law: non-finite → 0.5, clamped to [0.05, 0.95].
double sync_pulse_width(double width) noexcept;
// Phase offset for the law: reduced modulo 1, non-finite → 0.
double sync_phase_offset(double offset) noexcept;
// The shape at phase p (reduced modulo 1 first).
double sync_shape_value(SyncShape shape, double p, double width) noexcept;

namespace wave_law {

struct Breakpoints {
    std::array<double, 7> times{};
    std::size_t count = 0;
};

// The segment's ends and the times strictly inside where the shape's phase
// crosses a corner (sorted). A slope of 0 gives only the ends.
Breakpoints breakpoints(const SyncSegment& segment, SyncShape shape, double width) noexcept;
// Σ over the step's segments of ∫ (c + d·t)·shape(phase(t) + offset) dt.
double weighted_integral(SyncShape shape, const SyncStep& step, double width, double offset, double c,
                         double d) noexcept;
// ∫₀¹ Bk(t)·shape(phase(t) + offset) dt for the four cubic B-spline basis functions.
std::array<double, 4> cubic_moments(SyncShape shape, const SyncStep& step, double width, double offset) noexcept;

}  // namespace wave_law
}  // namespace orrin::synth
