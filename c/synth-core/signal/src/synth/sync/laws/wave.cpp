/*
 * Evaluates the sine, saw, pulse and triangle shapes at a phase and integrates them over the
 * segments of a sync step. A segment first has the phase offset folded in, then is cut at the
 * shape's corners and jumps so that each piece is linear and can be integrated from its midpoint
 * value and slope. The sine has no corners and goes to its own integrals uncut. The results are
 * either one integral under a linear weight or four moments for the cubic filter.
 */
#include "orrin/synth/sync/laws/wave.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/sync/laws/wave_integral.hpp"

namespace orrin::synth {

namespace {

double wrap_unit(double x) noexcept {
    double r = std::fmod(x, 1.0);
    if (r < 0.0) r += 1.0;
    return r >= 1.0 ? 0.0 : r;
}

// Slope of the shape in p (per cycle); the sine never asks.
double shape_slope(SyncShape shape, double p) noexcept {
    switch (shape) {
        case SyncShape::saw: return 2.0;
        case SyncShape::triangle: return p < 0.5 ? 4.0 : -4.0;
        default: return 0.0;
    }
}

// The segment with the offset folded into its start phase, so the shape's
// corners fall where the breakpoints are searched.
SyncSegment shifted(const SyncSegment& s, double offset) noexcept {
    return {s.start, s.end, wrap_unit(s.phase + offset), s.slope};
}

const CubicSet kBSpline = CubicSet::b_spline();

// Calls f(a, b, value at the midpoint, slope per sample) for each linear piece.
template <class F>
void for_each_piece(const SyncSegment& seg, SyncShape shape, double width, F&& f) {
    const wave_law::Breakpoints bp = wave_law::breakpoints(seg, shape, width);
    for (std::size_t i = 0; i + 1 < bp.count; ++i) {
        const double a = bp.times[i], b = bp.times[i + 1];
        // Corners that coincide give pieces of no length, which are skipped.
        if (!(a < b)) continue;
        // The midpoint lies away from the jumps, so rounding at a boundary cannot select the wrong
        // side.
        const double p = wrap_unit(seg.at((a + b) * 0.5));
        f(a, b, sync_shape_value(shape, p, width), shape_slope(shape, p) * seg.slope);
    }
}

}  // namespace

// The limits keep both pulse levels present in every cycle; a non-finite width becomes 0.5.
double sync_pulse_width(double width) noexcept { return std::isfinite(width) ? std::clamp(width, 0.05, 0.95) : 0.5; }

double sync_phase_offset(double offset) noexcept { return std::isfinite(offset) ? wrap_unit(offset) : 0.0; }

double sync_shape_value(SyncShape shape, double p, double width) noexcept {
    // Callers may add an offset without wrapping the sum first.
    p = wrap_unit(p);
    switch (shape) {
        case SyncShape::sine: return math::sin(2.0 * std::numbers::pi * p);
        case SyncShape::saw: return 2.0 * p - 1.0;
        case SyncShape::pulse: return p < width ? 1.0 : -1.0;
        // Runs from -1 at phase 0 to 1 at phase 0.5 and back, which matches the slopes of 4 and
        // -4.
        case SyncShape::triangle: return 1.0 - 4.0 * std::abs(p - 0.5);
    }
    return 0.0;
}

namespace wave_law {

// Solves for the times at which the phase meets a corner. The list is complete for a start phase
// in [0, 1) and a move of less than one cycle either way. A saw starting at phase 0.9 with slope
// 0.4 meets phase 1 at t = (1 - 0.9) / 0.4 = 0.25.
Breakpoints breakpoints(const SyncSegment& segment, SyncShape shape, double width) noexcept {
    Breakpoints out;
    out.times[out.count++] = segment.start;
    // A still segment crosses nothing, and the division below needs a slope other than zero.
    if (segment.slope != 0.0) {
        const double w = shape == SyncShape::triangle ? 0.5 : width;
        const std::array<double, 5> all{0.0, 1.0, w - 1.0, w, w + 1.0};
        // The saw jumps only at whole cycles, so the width-based candidates are left out.
        const std::size_t candidates = shape == SyncShape::saw ? 2 : 5;
        for (std::size_t i = 0; i < candidates; ++i) {
            const double t = segment.start + (all[i] - segment.phase) / segment.slope;
            if (t > segment.start && t < segment.end) out.times[out.count++] = t;
        }
    }
    out.times[out.count++] = segment.end;
    // At most seven times: an insertion sort.
    for (std::size_t i = 1; i < out.count; ++i) {
        // Sorting is needed because the candidates are not listed in order of phase, and a
        // negative slope meets them from high to low.
        const double t = out.times[i];
        std::size_t j = i;
        for (; j > 0 && out.times[j - 1] > t; --j) out.times[j] = out.times[j - 1];
        out.times[j] = t;
    }
    return out;
}

// Integrates the shape times c + d * t, where t runs from 0 to 1 across the sample.
double weighted_integral(SyncShape shape, const SyncStep& step, double width, double offset, double c,
                         double d) noexcept {
    double sum = 0.0;
    for (std::size_t k = 0; k < step.segment_count; ++k) {
        const SyncSegment seg = shifted(step.segments[k], offset);
        // A sync at the very start or end of the sample produces an empty segment.
        if (!(seg.start < seg.end)) continue;
        if (shape == SyncShape::sine) {
            const double m = (seg.start + seg.end) * 0.5;
            sum += wave_integral::linear_sine(seg.start, seg.end, seg.at(m), seg.slope, c, d);
            continue;
        }
        for_each_piece(seg, shape, width, [&](double a, double b, double v, double slope) {
            const double len = b - a;
            const double m = (a + b) * 0.5;
            // Exact for a linear piece: the midpoint product plus a term for both factors sloping.
            // For the ramp t on [0, 1] with c = 0 and d = 1 it gives 0.5 * 0.5 + 1 / 12 = 1/3.
            sum += len * ((c + d * m) * v + slope * d * len * len / 12.0);
        });
    }
    return sum;
}

// Sums the four moments over all pieces of the step; cubic_output adds the first to the current
// output and carries the other three forward.
std::array<double, 4> cubic_moments(SyncShape shape, const SyncStep& step, double width, double offset) noexcept {
    std::array<double, 4> out{};
    const auto accumulate = [&out](const std::array<double, 4>& r) {
        for (std::size_t j = 0; j < 4; ++j) out[j] += r[j];
    };
    for (std::size_t k = 0; k < step.segment_count; ++k) {
        const SyncSegment seg = shifted(step.segments[k], offset);
        if (!(seg.start < seg.end)) continue;
        if (shape == SyncShape::sine) {
            const double m = (seg.start + seg.end) * 0.5;
            // The sine integral takes the phase at the segment's midpoint, not at its start.
            accumulate(wave_integral::cubic_sine(kBSpline, seg.start, seg.end, seg.at(m), seg.slope));
            continue;
        }
        for_each_piece(seg, shape, width, [&](double a, double b, double v, double slope) {
            accumulate(wave_integral::cubic_linear(kBSpline, a, b, v, slope));
        });
    }
    return out;
}

}  // namespace wave_law
}  // namespace orrin::synth
