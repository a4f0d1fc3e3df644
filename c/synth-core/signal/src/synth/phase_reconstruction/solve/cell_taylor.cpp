/*
 * Computes interval lane values for a cell by putting its phase into an eight-term Taylor
 * polynomial of one table cell. plan_cell_taylor rescales the phase by n, places it relative to
 * table index j and prepares the amplitude product. solve_cell_taylor_lanes then sums the powers,
 * multiplies by the amplitude, projects onto the lanes and widens each by the remainder bound.
 * Plan, basis rows and cell must refer to the same cell object.
 */
#include "orrin/synth/phase_reconstruction/solve/cell_taylor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

std::uint64_t floor_mod(std::int64_t a, std::uint64_t n) noexcept {
    check(n != 0, "floor_mod divisor");
    if (a >= 0) return static_cast<std::uint64_t>(a) % n;
    // -(a + 1) never overflows; the remainder of |a| counted down from n.
    const std::uint64_t r = (static_cast<std::uint64_t>(-(a + 1)) % n) + 1;
    // For a = -3 and n = 8, r is 3 and the result 5; for a = -8, r is 8 and the result 0.
    return r == n ? 0 : n - r;
}

std::optional<CellTaylorPlan> plan_cell_taylor(const CellControls& cell, const std::array<double, 8>& table_cell,
                                               std::uint64_t n, std::int64_t j,
                                               const std::array<AmplitudeFactor, 2>& factors) noexcept {
    // A power of two converts to double exactly, and the test refuses zero too.
    if (!std::has_single_bit(n)) return std::nullopt;
    const Enclosure scale = RoundedInterval::point(static_cast<double>(n));
    const ChannelCoefficients& phase = cell.expansions[0];
    // With n = 8, a constant phase of 0.3 and j = 2, this is about 0.4 of the way into the table
    // cell.
    const Enclosure local =
        dsp::interval_sub(enclosure_product(phase[0], scale), RoundedInterval::point(static_cast<double>(j)));
    CellTaylorPlan plan;
    plan.cell = &cell;
    plan.table_cell = table_cell;
    plan.scale = scale;
    // The constant part is held in local, so only the movement around it remains here.
    plan.displacement[0] = RoundedInterval::zero();
    for (std::size_t k = 1; k < kChannelCoefficients; ++k) {
        plan.displacement[k] = enclosure_product(phase[k], scale);
        if (!plan.displacement[k].has_finite_ends()) return std::nullopt;
    }
    // Has to precede the clamp below, which would turn an infinite end into 0 or 1.
    if (!local.has_finite_ends()) return std::nullopt;
    const auto set = build_amplitude_factors(cell.expansions[1], cell.expansions[3], cell.expansions[2], factors, 2);
    if (!set) return std::nullopt;
    const auto product = amplitude_product(*set);
    if (!product) return std::nullopt;
    plan.factors = *set;
    plan.amplitude_product = *product;
    plan.local_midpoint = {std::clamp(local.lower, 0.0, 1.0), std::clamp(local.upper, 0.0, 1.0)};
    return plan;
}

CellTaylorLanes solve_cell_taylor_lanes(const CellControls& cell, const CellTaylorPlan& plan,
                                        const CompositionBasis& rows, dsp::RadiusPowerCache* powers) noexcept {
    CellTaylorLanes out;
    // The loop below reads power rows 0 to 7, hence at least eight. Every early return leaves
    // present unset.
    if (plan.cell != &cell || rows.cell != &cell || rows.power_count < 8 || rows.projection == nullptr) return out;
    const auto t = dsp::cell_taylor_coefficients(plan.table_cell, plan.local_midpoint.lower, plan.local_midpoint.upper);
    if (!t) return out;
    const double radius = piece_radius(cell);
    check(plan.factors.count <= 3, "amplitude factor count");
    const std::span<const dsp::TrajectoryPolynomial> weights(plan.factors.polynomials.data(), plan.factors.count);
    const dsp::CellRemainderBound bound =
        dsp::cell_taylor_remainder_bound(*t, plan.displacement, weights, powers, radius);
    // Recorded before the bound is tested, so a failed solve still reports its evaluations.
    out.radius_evaluations = bound.evaluations;
    if (!bound.bound) return out;

    // p(xi + n d(u)) = sum_i T_i n^i d(u)^i, d^i being the basis power rows.
    Series24 acc{};
    acc.fill(RoundedInterval::zero());
    const std::uint8_t packed = packed_flag(cell.kernel_mode);
    Enclosure p{1.0, 1.0};
    for (std::size_t i = 0; i < 8; ++i) {
        accumulate_power_row(packed, rows, i, acc, enclosure_product((*t)[i], p));
        // The last round skips the update, as the eighth power of n is not used.
        if (i < 7) p = enclosure_product(p, plan.scale);
    }
    for (const Enclosure& e : acc) {
        if (!e.has_finite_ends()) return out;
    }
    const Series24 y = multiply_series(cell.kernel_mode, plan.amplitude_product, acc);
    const std::array<Enclosure, kLanes> l = project_lanes(cell.kernel_mode, y, *rows.projection);
    const Enclosure m = RoundedInterval::point(*bound.bound);
    bool finite = true;
    for (std::size_t k = 0; k < kLanes; ++k) {
        const double e = enclosure_product(cell.lane_weights[k], m).upper;
        if (!std::isfinite(e) || e < 0.0) return out;
        // The remainder may have either sign, so the lane grows by e at both ends.
        out.lanes[k] = dsp::interval_add(l[k], {-e, e});
        finite = finite && out.lanes[k].has_finite_ends();
    }
    // Lanes can already be written when a later one fails, so they count only if present is set.
    out.present = finite;
    return out;
}

}  // namespace orrin::synth
