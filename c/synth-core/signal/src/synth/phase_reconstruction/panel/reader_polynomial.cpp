/*
 * Reads a whole panel from the wavetable through Taylor plans, one per mixture component.
 * read_polynomial_panel first requires that each component's phase stays inside a single table
 * cell, then builds the shared reader basis, sums the component lanes, widens them by the read
 * errors and tests them against the allowances. Failed is returned only when a work counter cannot
 * be raised; other obstacles give Declined, which lets the caller try another method.
 */
#include "orrin/synth/phase_reconstruction/panel/reader_polynomial.hpp"

#include <bit>
#include <cmath>

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

// From 2^52 on, doubles have no fractional part, so a value could not lie strictly inside a cell.
// The bound also keeps the cast to a 64-bit integer in range.
constexpr double kMaxCellIndex = 4503599627370495.0;  // 2^52 - 1

// An interval across zero starts at 0: [-3, 2] becomes [0, 3], while [-3, -1] becomes [1, 3].
Enclosure abs_interval(Enclosure a) noexcept {
    if (a.lower >= 0.0) return a;
    if (a.upper <= 0.0) return {-a.upper, -a.lower};
    return {0.0, std::max(-a.lower, a.upper)};
}

// The cell index is not yet wrapped to the table. The term points into the classification, which
// must outlive this entry.
struct Component {
    std::int64_t cell = 0;
    ReaderView view;
    const MixtureTerm* term = nullptr;
};

}  // namespace

// The frame factor comes first and the level factor second. The candidate path and the polynomial
// read both take their factors from here, so they work with the same pair in the same order.
std::array<AmplitudeFactor, 2> component_factors(const MixtureTerm& term) noexcept {
    return {AmplitudeFactor{term.frame_entry.offset, term.frame_entry.weight,
                            static_cast<std::uint8_t>(term.frame_entry.kind + 1)},
            AmplitudeFactor{term.level_entry.offset, term.level_entry.weight,
                            static_cast<std::uint8_t>(term.level_entry.kind + 1)}};
}

// Rebuilds a channel set from the stored cell controls so that the phase comes from the same
// evaluation as the other channels; entry 0 is the phase.
std::optional<Enclosure> panel_phase(const CellControls& cell) noexcept {
    const ControlChannels channels{cell.views, cell.errors, cell.channel_identity, cell.whole_cell, cell.kernel_mode};
    const auto v = channels.values_at(cell.cell, cell.lower, cell.upper, cell.half_width);
    if (!v) return std::nullopt;
    return (*v)[0];
}

PanelOutcome read_polynomial_panel(const PolynomialPanelInputs& in, CompositionWorkspace& workspace,
                                   PhaseMixtureWork& work) noexcept {
    if (!guarded_add(work.reader_polynomial_attempts, 1))
        return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
    const CellControls& cell = *in.cell;
    const MixtureClassification& mix = *in.classification;
    const auto p = panel_phase(cell);
    if (!p || mix.count > 4) return PanelOutcome::declined();
    const double q = in.read_error;
    if (!in.amplitude.has_finite_ends() || !std::isfinite(q) || q < 0.0) return PanelOutcome::declined();

    std::array<Component, 4> components{};
    // All components are placed before the basis is built, so a panel that crosses a cell edge is
    // declined before that work is spent.
    for (std::size_t i = 0; i < mix.count; ++i) {
        if (!p->has_finite_ends()) return PanelOutcome::declined();
        const MixtureTerm& term = mix.terms[i];
        const auto view = reader_view(*in.controls, term.level, term.frame);
        if (!view) return PanelOutcome::declined();
        const std::uint64_t n = view->size();
        if (!std::has_single_bit(n)) return PanelOutcome::declined();
        // With n = 8, phase [0.30, 0.31] becomes about [2.40, 2.48] and lies in cell 2. Phase
        // [0.24, 0.26] becomes about [1.92, 2.08], whose floors 1 and 2 differ, so the panel is
        // declined.
        const Enclosure x = dsp::interval_mul(*p, RoundedInterval::point(static_cast<double>(n)));
        if (!x.has_finite_ends()) return PanelOutcome::declined();
        const double j = std::floor(x.lower);
        // Strictly inside table cell j: touching its edge could read the neighbour.
        if (std::abs(j) > kMaxCellIndex || std::floor(x.upper) != j || !(x.lower > j) || !(x.upper < j + 1.0)) {
            return PanelOutcome::declined();
        }
        components[i] = {static_cast<std::int64_t>(j), *view, &term};
    }

    const double reader_error = in.controls->geometry->mixture_template().reader_error;
    if (!std::isfinite(reader_error) || reader_error < 0.0) return PanelOutcome::declined();
    // Read error plus the largest amplitude magnitude times the reader error, taken at the upper
    // end. With q = 2e-6, amplitude [-0.5, 0.25] and reader error 1e-6, tau is just about 2.5e-6.
    const double tau = enclosure_sum(RoundedInterval::point(q), enclosure_product(abs_interval(in.amplitude),
                                                                                  RoundedInterval::point(reader_error)))
                           .upper;
    if (!std::isfinite(tau) || tau < 0.0) return PanelOutcome::declined();

    const auto basis = build_reader_basis(cell, workspace);
    if (!basis) return PanelOutcome::declined();

    Lanes sums{};
    sums.fill(RoundedInterval::zero());
    for (std::size_t i = 0; i < mix.count; ++i) {
        const Component& c = components[i];
        const std::uint64_t n = c.view.size();
        // The table repeats, so cell -3 of 8 reads entry 5. The plan below still receives the
        // unwrapped cell, which matches the unwrapped phase.
        const std::uint64_t index = floor_mod(c.cell, n);
        if (index >= n) return PanelOutcome::declined();
        const auto plan = plan_cell_taylor(cell, c.view.cells[index].c, n, c.cell, component_factors(*c.term));
        if (!plan) return PanelOutcome::declined();
        if (!guarded_add(work.reader_polynomial_component_evaluations, 1)) {
            return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
        }
        const CellTaylorLanes lanes = solve_cell_taylor_lanes(cell, *plan, *basis, in.whole_cell);
        // Charged before the result is examined, so evaluations spent on a solve that yields
        // nothing still count.
        if (!guarded_add(work.reader_polynomial_radius_evaluations, lanes.radius_evaluations)) {
            return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
        }
        if (!lanes.present) return PanelOutcome::declined();
        for (std::size_t k = 0; k < kLanes; ++k) sums[k] = dsp::interval_add(sums[k], lanes.lanes[k]);
    }

    const Enclosure t = RoundedInterval::point(tau);
    for (std::size_t k = 0; k < kLanes; ++k) {
        // The error can have either sign, so each lane grows by weight times tau on both sides.
        // This must precede the allowance test, which has to see the full width.
        const double e = enclosure_product(in.weights[k], t).upper;
        if (!std::isfinite(e) || e < 0.0) return PanelOutcome::declined();
        sums[k] = dsp::interval_add(sums[k], {-e, e});
    }
    // lanes_within also requires finite ends.
    if (!lanes_within(sums, in.allowances)) return PanelOutcome::declined();
    if (!guarded_add(work.reader_polynomial_admitted_panels, 1)) {
        return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
    }
    return PanelOutcome::completed(sums);
}

}  // namespace orrin::synth
