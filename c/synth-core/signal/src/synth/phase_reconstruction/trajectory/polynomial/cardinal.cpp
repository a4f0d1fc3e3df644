/*
 * Turns the knots of a phase trajectory into interval polynomials over one block, together with
 * bounds on the rounding of direct evaluation. prepare_trajectory must come first: it refuses
 * non-finite input, marks constant components and derives the error bounds. trajectory_polynomials
 * then expands each component about the middle of the block, and prepare_channels reorders the
 * result into channels with degree, slopes and final errors. Constant components and linear phase
 * take short paths in both stages, and the two must stay in step, since the bounds of the first
 * are attached to the polynomials of the second.
 */
#include <cmath>
#include <initializer_list>

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

// One rounding to nearest is charged as the result's magnitude times this, plus kEta for results
// so small that the relative bound no longer holds.
constexpr double kUnitRoundoff = 0x1p-53;
constexpr double kEta = 4.9406564584124654e-324;  // 2^-1074
constexpr double kTwoPi = 6.283185307179586;

// Error-bound arithmetic: each step is the upper end of the outward-rounded
// interval operation on point intervals, so a NaN widens to +inf.
constexpr double badd(double a, double b) noexcept { return dsp::interval_add({a, a}, {b, b}).upper; }
constexpr double bmul(double a, double b) noexcept { return dsp::interval_mul({a, a}, {b, b}).upper; }
constexpr double bdiv(double a, double b) noexcept { return dsp::interval_div({a, a}, {b, b}).upper; }
// Sums from left to right. The first term is taken as it is, because adding it to 0.0 would be one
// more outward rounding.
constexpr double bsum(std::initializer_list<double> terms) noexcept {
    double s = 0.0;
    bool first = true;
    for (double t : terms) {
        s = first ? t : badd(s, t);
        first = false;
    }
    return s;
}

// Zero is a valid bound. NaN fails both comparisons, and infinity, which is how an overflow in the
// bound arithmetic shows up, fails isfinite.
bool valid_bound(double e) noexcept { return e == 0.0 || (e > 0.0 && std::isfinite(e)); }

// Enclosures of the Lagrange basis polynomials over block positions [0, 1] and
// bounds of the rounding of their direct evaluation there.
struct NodeTable {
    std::array<RoundedInterval, kTrajectoryKnots> basis{};
    std::array<double, kTrajectoryKnots> error{};
};

// Knot i lies at position i - 9, so knots 9 and 10 are the ends of the block. Basis i is the
// product over the other knots j of (x - vj) / (vi - vj), taken with x as the whole interval [0,
// 1]. For i = 10 and j = 9 the factor is [0, 1] / 1.
constexpr NodeTable node_table() noexcept {
    NodeTable t;
    for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
        const double vi = static_cast<double>(i) - 9.0;
        RoundedInterval lambda{1.0, 1.0};
        double eps = 0.0;
        for (std::size_t j = 0; j < kTrajectoryKnots; ++j) {
            if (j == i) {
                continue;
            }
            const double vj = static_cast<double>(j) - 9.0;
            const RoundedInterval d = dsp::interval_sub({0.0, 1.0}, {vj, vj});
            const double ed = badd(bmul(d.magnitude(), kUnitRoundoff), kEta);
            const double gap = vi - vj;
            const double agap = gap < 0.0 ? -gap : gap;
            const RoundedInterval q = dsp::interval_div(d, {gap, gap});
            // Bounds the error of the quotient: the error of the difference divided by the gap,
            // then the rounding of the division itself. The gap is a difference of small integers
            // and therefore exact.
            const double eq = bsum({bdiv(ed, agap), bmul(bdiv(badd(d.magnitude(), ed), agap), kUnitRoundoff), kEta});
            const double l = lambda.magnitude();
            // Error of a product of two inexact factors: l * eq + q * eps + eps * eq, plus the
            // rounding of the multiplication. Here l is the magnitude of the product before this
            // factor goes in.
            eps = bsum({bmul(l, eq), bmul(q.magnitude(), eps), bmul(eps, eq),
                        bmul(bmul(badd(l, eps), badd(q.magnitude(), eq)), kUnitRoundoff), kEta});
            lambda = dsp::interval_mul(lambda, q);
        }
        t.basis[i] = lambda;
        t.error[i] = eps;
    }
    return t;
}

// The nodes are fixed, so the table is too: evaluated once, at compile time.
constexpr NodeTable kNodeTable = node_table();

// Range of one component over the block and a bound on the rounding of its evaluation. A constant
// keeps a point hull and an error of zero.
struct ComponentRange {
    RoundedInterval hull{};
    double error = 0.0;
};

}  // namespace

// Compares by value, so knots of 0.0 and -0.0 count as equal. A constant of 0.0 is still an
// engaged optional, so test the optional and not the number in it.
std::optional<double> component_is_constant(const PhaseTrajectory& trajectory, std::size_t component) noexcept {
    check(component < kTrajectoryComponents, "trajectory component index");
    const double v = trajectory.knots[0].component(component);
    for (const TrajectoryKnot& k : trajectory.knots) {
        // NaN fails the comparison, so it is never constant.
        if (!(k.component(component) == v)) {
            return std::nullopt;
        }
    }
    return v;
}

std::optional<PreparedTrajectory> prepare_trajectory(const PhaseTrajectory& trajectory) noexcept {
    for (const TrajectoryKnot& k : trajectory.knots) {
        for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
            if (!std::isfinite(k.component(c))) {
                return std::nullopt;
            }
        }
    }
    const bool linear = trajectory.linear != 0;
    if (linear && !std::isfinite(trajectory.increment)) {
        return std::nullopt;
    }
    PreparedTrajectory p;
    // Only the address is kept, and trajectory_polynomials reads the knots through it again, so
    // the trajectory must outlive the result unchanged.
    p.trajectory = &trajectory;
    bool interpolated = false;
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        p.constant[c] = component_is_constant(trajectory, c) ? 1 : 0;
        // Linear phase is computed from the start knot and the increment, so it does not need the
        // node table.
        if (p.constant[c] == 0 && !(c == 0 && linear)) {
            interpolated = true;
        }
    }
    // The node table is only read by components evaluated from their knots.
    static constexpr NodeTable kUnused{};
    const NodeTable& nodes = interpolated ? kNodeTable : kUnused;

    std::array<ComponentRange, kTrajectoryComponents> ranges{};
    const TrajectoryKnot& start = trajectory.knots[kBlockStartKnot];
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        ComponentRange& r = ranges[c];
        if (p.constant[c] != 0) {
            const double v = start.component(c);
            r.hull = {v, v};
            continue;
        }
        if (c == 0 && linear) {
            const double inc = trajectory.increment;
            // The increment times a position in [0, 1] lies between 0 and the increment, whichever
            // its sign. With a start phase of 0.5 and an increment of 0.25 the hull is about [0.5,
            // 0.75].
            const RoundedInterval m{dsp::step_down(std::fmin(0.0, inc)), dsp::step_up(std::fmax(0.0, inc))};
            r.hull = dsp::interval_add({start.phase, start.phase}, m);
            const double em = badd(bmul(m.magnitude(), kUnitRoundoff), kEta);
            // First the rounding of the product, then that of adding it to the start phase.
            r.error = bsum({em, bmul(bsum({r.hull.magnitude(), em}), kUnitRoundoff), kEta});
            continue;
        }
        RoundedInterval s = RoundedInterval::zero();
        double a = 0.0;
        for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
            const double v = trajectory.knots[k].component(c);
            const double av = std::fabs(v);
            const RoundedInterval term = dsp::interval_scale(nodes.basis[k], v);
            // The basis error scales with the size of the knot value; delta then adds the rounding
            // of the multiplication.
            const double ve = bmul(av, nodes.error[k]);
            const double delta = bsum({ve, bmul(badd(term.magnitude(), ve), kUnitRoundoff), kEta});
            s = k == 0 ? term : dsp::interval_add(s, term);
            // s must already include this term, because the rounding of the addition is
            // proportional to the new partial sum.
            a = bsum({a, delta, bmul(bsum({s.magnitude(), a, delta}), kUnitRoundoff), kEta});
        }
        r.hull = s;
        r.error = a;
    }

    const RoundedInterval two_pi{kTwoPi, kTwoPi};
    // Total phase is component 0 plus component 1 divided by kTwoPi, the same combination that
    // polynomial_row forms for each coefficient. Its error carries both components' errors plus
    // the rounding of the division and of the addition.
    const RoundedInterval phase = dsp::interval_add(ranges[0].hull, dsp::interval_div(ranges[1].hull, two_pi));
    const double a0 = ranges[0].error;
    const double a1 = ranges[1].error;
    const double ed =
        bsum({bdiv(a1, kTwoPi), bmul(bdiv(badd(ranges[1].hull.magnitude(), a1), kTwoPi), kUnitRoundoff), kEta});
    p.phase_error = bsum({badd(a0, ed), bmul(bsum({phase.magnitude(), a0, ed}), kUnitRoundoff), kEta});
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        p.component_errors[c] = ranges[c].error;
    }
    if (!valid_bound(p.phase_error) || !valid_bound(p.frequency_error()) || !valid_bound(p.amplitude_error()) ||
        !valid_bound(p.position_error())) {
        return std::nullopt;
    }
    return p;
}

// Combines the five components of order k into one row. Frequency comes from component 4, while
// amplitude and position are components 2 and 3.
PolynomialRow polynomial_row(const ComponentCoefficients& coefficients, std::size_t k) noexcept {
    check(k < kChannelCoefficients, "polynomial row order");
    const auto& c = coefficients.components;
    // Exact zeros pass through so that absent orders keep the degree low.
    const RoundedInterval offset =
        c[1][k].is_exactly_zero() ? RoundedInterval::zero() : dsp::interval_div(c[1][k], {kTwoPi, kTwoPi});
    return {enclosure_sum(c[0][k], offset), c[4][k], c[2][k], c[3][k]};
}

// The polynomials run over u in [-0.5, 0.5], with the block start at u = -0.5. A linear phase
// starting at 0.2 with increment 0.1 becomes 0.25 + 0.1 u, which is 0.2 at the start and 0.3 at
// the end.
std::optional<std::array<PolynomialRow, 20>> trajectory_polynomials(const PreparedTrajectory& prepared) noexcept {
    const PhaseTrajectory& t = *prepared.trajectory;
    const bool linear = t.linear != 0;
    const TrajectoryKnot& start = t.knots[kBlockStartKnot];
    ComponentCoefficients coefficients;
    for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
        ChannelCoefficients& out = coefficients.components[c];
        const double v9 = start.component(c);
        out.fill(RoundedInterval::zero());
        if (prepared.constant[c] != 0) {
            out[0] = {v9, v9};
            continue;
        }
        if (c == 0 && linear) {
            const double inc = t.increment;
            const double half = 0.5 * inc;
            const RoundedInterval h =
                std::isnan(half) ? RoundedInterval::whole() : RoundedInterval{dsp::step_down(half), dsp::step_up(half)};
            out[0] = dsp::interval_add({v9, v9}, h);
            out[1] = RoundedInterval::point(inc);
            continue;
        }
        for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
            const std::array<Enclosure, 20> row = midpoint_basis_row(i);
            const double vi = t.knots[i].component(c);
            // Interpolates differences from the start knot and adds that value back at order 0
            // below. Lagrange basis polynomials sum to one, so the curve is the same, but close
            // knots give small factors and thus narrower intervals.
            const RoundedInterval d = dsp::interval_sub({vi, vi}, {v9, v9});
            for (std::size_t k = 0; k < kChannelCoefficients; ++k) {
                out[k] = dsp::interval_add(out[k], dsp::interval_mul(row[k], d));
            }
        }
        out[0] = dsp::interval_add(out[0], {v9, v9});
    }
    std::array<PolynomialRow, 20> rows{};
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) {
        rows[k] = polynomial_row(coefficients, k);
        for (const Enclosure& e : rows[k]) {
            if (!e.has_finite_ends()) {
                return std::nullopt;
            }
        }
    }
    return rows;
}

// An interval that merely contains zero still counts as a term; only exact zeros are passed over.
// The loop ends at 1, so the unsigned k cannot wrap, and a constant has degree 0.
std::uint64_t polynomial_degree(std::span<const Enclosure, 20> coefficients) noexcept {
    for (std::size_t k = 19; k >= 1; --k) {
        if (!coefficients[k].is_exactly_zero()) {
            return k;
        }
    }
    return 0;
}

std::optional<ChannelPolynomials> prepare_channels(const PreparedTrajectory& prepared) noexcept {
    const auto rows = trajectory_polynomials(prepared);
    if (!rows) {
        return std::nullopt;
    }
    // Row entries are (phase, frequency, amplitude, position); channels are
    // (phase, amplitude, frequency, position).
    constexpr std::array<std::size_t, kControlChannels> kRowEntry{0, 2, 1, 3};
    const std::array<double, kControlChannels> component_error{prepared.phase_error, prepared.amplitude_error(),
                                                               prepared.frequency_error(), prepared.position_error()};
    ChannelPolynomials out;
    for (std::size_t c = 0; c < kControlChannels; ++c) {
        ChannelPolynomial& ch = out.channels[c];
        ch.cells.fill(RoundedInterval::zero());
        for (std::size_t k = 0; k < kChannelCoefficients; ++k) {
            ch.cells[k] = (*rows)[k][kRowEntry[c]];
        }
        ch.degree = polynomial_degree(std::span<const Enclosure, 20>(ch.cells.data(), 20));

        // The slope over the whole block, read through a slope row whose cells
        // k c_k become the channel's slope slots.
        std::array<TableCell, kSlopeRowCells> slope_row{};
        const ChannelView view(ch.cells.data(), slope_row, TableShape::SlopeRow, ch.degree);
        const RoundedInterval slope = view.shifted_coefficient(1, {-0.5, 0.5});
        // The product for order 1 goes into the first slot after the coefficients. Slots past the
        // degree keep the zeros from the fill above, and a constant channel copies nothing.
        for (std::size_t k = 1; k <= ch.degree; ++k) {
            ch.cells[kChannelCoefficients + k - 1] = slope_row[k - 1].value;
        }
        // Interval of the absolute slope: [-3, -1] becomes [1, 3], and [-1, 2] becomes [0, 2].
        const RoundedInterval abs_slope = slope.lower >= 0.0   ? slope
                                          : slope.upper <= 0.0 ? dsp::interval_neg(slope)
                                                               : RoundedInterval{0.0, slope.magnitude()};
        const double e = component_error[c];
        // Moving the argument by up to 2^-53 moves the value by at most the absolute slope times
        // that, so this much is added to the component's own error.
        out.errors[c] = enclosure_sum({e, e}, dsp::interval_scale(abs_slope, kUnitRoundoff));
        if (!out.errors[c].has_finite_ends()) {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace orrin::synth
