/*
 * Encloses the trajectory's phase, frequency, amplitude and position, with their rates, over a
 * stretch of one cell. reader_hull validates the stretch and turns it into a block time interval,
 * and trajectory_hull evaluates the interpolating polynomial and its derivative there in interval
 * arithmetic. Constant components and a linear phase take shortcuts around the interpolation.
 */
#include "orrin/synth/phase_reconstruction/panel/reader_hull.hpp"

#include <cmath>

#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {
constexpr double kTau = 6.283185307179586;

// Accepts zero and finite positive values. NaN fails both comparisons and is refused.
bool valid_end(double x) noexcept { return x == 0.0 || (x > 0.0 && std::isfinite(x)); }
}  // namespace

ReaderHull trajectory_hull(const PhaseTrajectory& trajectory, Enclosure t) noexcept {
    const bool linear = trajectory.linear != 0;
    std::array<bool, kTrajectoryComponents> constant{};
    // The basis costs a double loop over the knots, so it is built only if some component is
    // neither constant nor the linear phase.
    bool needs_basis = false;
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        constant[c] = component_is_constant(trajectory, c).has_value();
        if (!constant[c] && !(c == 0 && linear)) needs_basis = true;
    }

    std::array<Enclosure, kTrajectoryKnots> basis{};
    std::array<Enclosure, kTrajectoryKnots> slope{};
    if (needs_basis) {
        for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
            // Knots sit at whole block times with knot 9 at time 0, so knot 10 is at time 1. The
            // gaps below are differences of small integers, hence exact and never zero.
            const double vi = static_cast<double>(i) - 9.0;
            Enclosure lambda{1.0, 1.0};
            Enclosure delta = RoundedInterval::zero();
            for (std::size_t j = 0; j < kTrajectoryKnots; ++j) {
                if (j == i) continue;
                const double vj = static_cast<double>(j) - 9.0;
                const Enclosure gap{vi - vj, vi - vj};
                const Enclosure q = dsp::interval_div(dsp::interval_sub(t, {vj, vj}), gap);
                // Product rule: (L q)' = L' q + L / gap.
                delta = dsp::interval_add(dsp::interval_mul(delta, q), dsp::interval_div(lambda, gap));
                // lambda may change only after delta has used its old value, or the product rule
                // above would count the new factor twice.
                lambda = dsp::interval_mul(lambda, q);
            }
            basis[i] = lambda;
            slope[i] = delta;
        }
    }

    std::array<Enclosure, kTrajectoryComponents> value{};
    std::array<Enclosure, kTrajectoryComponents> rate{};
    const TrajectoryKnot& start = trajectory.knots[kBlockStartKnot];
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        if (c == 0 && linear) {
            const double inc = trajectory.increment;
            // A negative increment swaps the two products, so both go into a hull instead of being
            // taken as an ordered pair.
            const Enclosure advance = dsp::detail::outward_hull2(inc * t.lower, inc * t.upper);
            value[c] = dsp::interval_add({start.phase, start.phase}, advance);
            rate[c] = RoundedInterval::point(inc);
            continue;
        }
        // Any knot would do for a constant; using it directly keeps the value a single point, free
        // of the widening an interpolated sum would bring.
        if (constant[c]) {
            const double v = start.component(c);
            value[c] = {v, v};
            rate[c] = RoundedInterval::zero();
            continue;
        }
        for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
            const double v = trajectory.knots[i].component(c);
            const Enclosure tv = dsp::detail::outward_hull2(v * basis[i].lower, v * basis[i].upper);
            const Enclosure tr = dsp::detail::outward_hull2(v * slope[i].lower, v * slope[i].upper);
            value[c] = i == 0 ? tv : dsp::interval_add(value[c], tv);
            rate[c] = i == 0 ? tr : dsp::interval_add(rate[c], tr);
        }
    }
    const Enclosure two_pi{kTau, kTau};
    ReaderHull h;
    // Component 1 is an offset in radians and is divided by the turn before it joins the phase,
    // which counts in cycles. The remaining components are amplitude 2, position 3 and frequency
    // 4, an order that differs from the control channels.
    h.phase = dsp::interval_add(value[0], dsp::interval_div(value[1], two_pi));
    h.phase_rate = dsp::interval_add(rate[0], dsp::interval_div(rate[1], two_pi));
    h.frequency = value[4];
    h.frequency_rate = rate[4];
    h.amplitude = value[2];
    h.amplitude_rate = rate[2];
    h.position = value[3];
    h.position_rate = rate[3];
    return h;
}

std::optional<ReaderHull> reader_hull(const PhaseTrajectory& trajectory, std::uint64_t cell, double b,
                                      double e) noexcept {
    if (!valid_end(b) || !valid_end(e) || b > 1.0 || b > e || e > 1.0) return std::nullopt;
    const double c = static_cast<double>(cell);
    // Cell 8 with ends 0 and 0.5 gives [8, 8.5] / 32, about [0.25, 0.265625]. The clamp trims
    // rounding that spills outside the block, as at the end of cell 31.
    const Enclosure t =
        dsp::interval_clamp(dsp::interval_div(dsp::interval_add({c, c}, {b, e}), {32.0, 32.0}), 0.0, 1.0);
    return trajectory_hull(trajectory, t);
}

}  // namespace orrin::synth
