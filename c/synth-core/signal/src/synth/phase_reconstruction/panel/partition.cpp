/*
 * Integrates one cell at a time by adaptive bisection, producing a per-lane interval, midpoint and
 * radius. integrate_cells walks the block's cells, and integrate_cell_panels keeps a stack of
 * pending panels for each. A panel first tries candidate_path, which needs a mixture
 * classification; if that gives nothing usable, the direct enclosure from hull_lanes is offered to
 * the boundary admission, and if that is refused too the panel is halved. Accepted lanes add into
 * running interval sums. The work counters and the AnchorCache are shared by all cells, so limits
 * and cached results carry from one cell to the next.
 */
#include "orrin/synth/phase_reconstruction/panel/partition.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/phase_reconstruction/panel/completion.hpp"
#include "orrin/synth/phase_reconstruction/panel/reader_hull.hpp"
#include "orrin/synth/phase_reconstruction/panel/reader_polynomial.hpp"
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

// Bounds are fractions of the cell, from 0 to 1. Depth counts the halvings that led here, so a
// panel at depth 3 is 1/8 of the cell wide.
struct Panel {
    double begin = 0.0;
    double end = 1.0;
    std::uint8_t depth = 0;
};

// Pending panels, last in first out; the top stays until accepted or halved.
struct PanelStack {
    // Halving replaces the top panel by two that are one level deeper, so the size never exceeds
    // the top's depth plus one. The array must therefore hold at least the depth limit plus one
    // entries; a limit of 3 needs 4.
    std::array<Panel, kPanelStackEntries> entries{};
    std::size_t size = 0;

    void push(Panel p) noexcept {
        check(size < entries.size(), "panel stack overflow");
        entries[size++] = p;
    }
};

// Built at most once per panel, on first need. The Cauchy cache refers to
// the cell controls' phase expansion, so neither moves once built.
struct PanelScratch {
    std::optional<CellControls> cell;
    bool cell_failed = false;
    std::optional<PhaseCauchyCache> cache;
    std::array<AmplitudeSolution, 4> solutions{};
    std::array<const HarmonicSource*, 4> sources{};
    std::uint64_t prepared = 0;

    // The cache goes first because it refers into the cell controls. The solutions and sources
    // keep their old contents; prepared = 0 is what marks them as unused.
    void clear() noexcept {
        cache.reset();
        cell.reset();
        cell_failed = false;
        prepared = 0;
    }
};

// Bundles what stays the same for all panels of one cell. It holds references only, so the
// controls, work counters and anchors must outlive it.
struct CellRun {
    const MixtureControls& controls;
    const ControlChannels& channels;
    const PhaseMixtureSettings& settings;
    std::uint64_t c;
    PhaseMixtureWork& work;
    AnchorCache& anchors;
};

// The bit test accepts +0.0 alone; -0.0 compares equal to zero but has its sign bit set and is
// refused here.
bool whole_cell(double b, double e) noexcept { return orrin::bit_cast<std::uint64_t>(b) == 0 && e == 1.0; }

// True only for a constant whose interval has zero width. A degree 0 channel with distinct ends is
// constant but uncertain, and does not count.
bool is_point_channel(const ChannelView& v) noexcept {
    return v.present() && v.degree() == 0 && v.coefficients()[0].lower == v.coefficients()[0].upper;
}

// Component attempts and hull calls draw on one shared limit. The sum is formed in 64 bits so that
// it cannot wrap before the comparison.
bool budget_spent(const PhaseMixtureWork& w, std::uint32_t limit) noexcept {
    return std::uint64_t{w.component_attempts} + w.reader_hull_calls >= limit;
}

// The candidate path of an interior panel: declined, eight lanes, or a failure.
PanelOutcome candidate_path(CellRun& run, const MixtureClassification& mix, const Panel& panel, const Lanes& w,
                            const LaneValues& a, PanelScratch& scratch) noexcept {
    PhaseMixtureWork& work = run.work;
    const ControlChannels& ch = run.channels;
    const MixtureGeometry& geometry = *run.controls.geometry;
    // Channels are ordered phase, amplitude, frequency, position, so this passes the phase,
    // position and frequency errors. The amplitude error, index 1, enters later through
    // read_error_bound.
    const auto k = mixture_error_bound(geometry, mix, ch.errors[0].upper, ch.errors[3].upper, ch.errors[2].upper);
    if (!k || !k->admissible) return PanelOutcome::declined();
    const auto window = cell_window(run.c, panel.begin, panel.end);
    if (!window) return PanelOutcome::declined();
    Enclosure amplitude = ch.views[1].value_at(*window);
    amplitude = enclosure_product(amplitude, {1.0, 1.0});
    if (!amplitude.has_finite_ends()) return PanelOutcome::declined();
    const auto q =
        read_error_bound(ch.errors[1].upper, amplitude, geometry.mixture_template().amplitude_scale, k->bound);
    if (!q) return PanelOutcome::declined();
    const LaneValues s = lane_read_shares(w, *q);
    // Each lane's fixed cost starts at its share of the read error, and the loop below adds the
    // amplitude solution's bound for each component.
    Lanes budgets{};
    for (std::size_t j = 0; j < kLanes; ++j) budgets[j] = RoundedInterval::point(s[j]);
    // Only a panel spanning the full cell is offered the shared radius cache; a halved panel gets
    // null, so it neither reads nor fills entries that belong to the full width.
    dsp::RadiusPowerCache* offered = whole_cell(panel.begin, panel.end) ? &run.anchors.whole_cell : nullptr;

    check(mix.count <= 4, "at most four mixture components");
    for (std::size_t i = 0; i < mix.count; ++i) {
        const MixtureTerm& term = mix.terms[i];
        const HarmonicSource* source = run.controls.tables.source(term.level, term.frame);
        check(source != nullptr, "mixture component inside the geometry");
        // A zero bound means the component adds nothing, so it is skipped before the budget test
        // and is not charged as an attempt.
        if (source->bounds[0] == 0.0) {
            work.zero_components += 1;
            continue;
        }
        // Running out of budget fails the whole cell, while a declined panel may still be admitted
        // by the reader path or halved. On both exits the solutions prepared so far are counted as
        // preflight refinements.
        if (budget_spent(work, run.settings.component_limit)) {
            saturating_add(work.taylor_preflight_refinements, scratch.prepared);
            return PanelOutcome::failed(PhaseMixtureFailure::ComponentBudgetExceeded);
        }
        work.component_attempts += 1;
        const std::array<AmplitudeFactor, 2> factors = component_factors(term);
        if (!scratch.cell && !scratch.cell_failed) {
            auto built = build_cell_controls(ch, run.c, w, panel.begin, panel.end);
            if (built) {
                scratch.cell.emplace(*built);
            } else {
                scratch.cell_failed = true;
            }
        }
        std::optional<AmplitudeSolution> solution;
        if (scratch.cell) {
            // The cache is built for the first nonzero component and reused by the others of this
            // panel. It starts from the carry left by an earlier panel, if there is one.
            if (!scratch.cache) {
                scratch.cache.emplace(*scratch.cell);
                take_cauchy_carry(run.anchors.cauchy, *scratch.cache);
            }
            auto solved = solve_amplitude(ch, *scratch.cell, *source, factors, 2, *scratch.cache);
            // The carry is handed back after each solve, before the result is looked at, so it is
            // kept even when the solve fails and the panel is declined.
            keep_cauchy_carry(*scratch.cache, run.anchors.cauchy);
            if (solved) solution = *solved;
        }
        if (!solution) {
            work.taylor_preparation_failures += 1;
            saturating_add(work.taylor_preflight_refinements, scratch.prepared);
            return PanelOutcome::declined();
        }
        check(scratch.prepared < 4, "at most four prepared components");
        scratch.solutions[scratch.prepared] = *solution;
        scratch.sources[scratch.prepared] = source;
        ++scratch.prepared;
        for (std::size_t j = 0; j < kLanes; ++j) {
            budgets[j] = dsp::interval_add(budgets[j], RoundedInterval::point(solution->lane_bounds[j]));
        }
    }

    // Preflight: a lane whose fixed costs already pass its allowance cannot be admitted.
    for (std::size_t j = 0; j < kLanes; ++j) {
        // The lower end is compared, so rounding in the interval sums cannot reject a lane that
        // might still fit. With an allowance of 1e-9, a budget of [0.9e-9, 1.1e-9] passes this
        // test.
        if (budgets[j].lower > a[j]) {
            saturating_add(work.taylor_preflight_refinements, scratch.prepared);
            return PanelOutcome::declined();
        }
    }

    // With prepared above zero the cell controls are known to exist, which makes the dereference
    // below valid. If all components were zero there is nothing to read and this step is skipped.
    if (scratch.prepared > 0) {
        // The workspace is created on first use and lives in the anchors, so later panels and
        // cells reuse it.
        if (!run.anchors.workspace) run.anchors.workspace.emplace();
        const PolynomialPanelInputs in{&run.controls, &*scratch.cell, &mix, w, a, *q, amplitude, offered};
        const PanelOutcome read = read_polynomial_panel(in, *run.anchors.workspace, work);
        switch (read.kind) {
            case PanelOutcome::Kind::Completed:
                if (!guarded_add(work.taylor_completion_attempts, scratch.prepared)) {
                    return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
                }
                return read;
            case PanelOutcome::Kind::Failed:
                saturating_add(work.taylor_preflight_refinements, scratch.prepared);
                return read;
            // A declined polynomial read does not decline the panel. It is counted as a fallback,
            // and control leaves the switch to complete the same solutions by complete_candidates.
            case PanelOutcome::Kind::Declined:
                if (!guarded_add(work.reader_polynomial_fallbacks, 1)) {
                    saturating_add(work.taylor_preflight_refinements, scratch.prepared);
                    return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
                }
                break;
        }
    }

    // The pointer is null when no nonzero component was met; prepared is then 0 as well.
    const CellControls* cell = scratch.cell ? &*scratch.cell : nullptr;
    return complete_candidates(run.controls, cell, std::span<const AmplitudeSolution>(scratch.solutions),
                               std::span<const HarmonicSource* const>(scratch.sources), scratch.prepared, s, a,
                               run.anchors, work);
}

// The direct enclosure of a panel from the reader hull; none when missing.
std::optional<Lanes> hull_lanes(const CellRun& run, const PhaseTrajectory& trajectory, const Panel& panel,
                                const Lanes& w) noexcept {
    // Cells past the block have no hull here, so the caller sees a missing enclosure instead of
    // one taken outside the trajectory's block.
    if (run.c >= kBlockCells) return std::nullopt;
    const auto hull = reader_hull(trajectory, run.c, panel.begin, panel.end);
    if (!hull) return std::nullopt;
    const MixtureGeometry& geometry = *run.controls.geometry;
    const auto read = read_template_enclosure(geometry, hull->phase, hull->position, hull->frequency, geometry.rate());
    if (!read) return std::nullopt;
    const Enclosure v = dsp::interval_mul(*read, hull->amplitude);
    Lanes lanes{};
    // The product of template read and amplitude is common to all lanes; only the weight differs.
    // One lane without finite ends voids the whole result, since a panel is accepted with all its
    // lanes or not at all.
    for (std::size_t j = 0; j < kLanes; ++j) {
        lanes[j] = dsp::interval_mul(v, w[j]);
        if (!lanes[j].has_finite_ends()) return std::nullopt;
    }
    return lanes;
}

}  // namespace

// Returns none when no double lies strictly between the ends, because the rounded mean then lands
// on one of them. Halving each end first avoids overflow in the sum. The negated test also turns
// NaN into none. For 0.25 and 0.5 the result is 0.375.
std::optional<double> panel_midpoint(double b, double e) noexcept {
    const double m = 0.5 * b + 0.5 * e;
    if (!(b < m && m < e)) return std::nullopt;
    return m;
}

// On failure the error carries the failure kind, the cell, the panel's bounds and a copy of the
// work counters at that moment. Bounds of 0 and 1 are used for failures that concern the cell as a
// whole.
std::expected<CellMoments, PhaseMixtureIntegrationError> integrate_cell_panels(const MixtureControls& controls,
                                                                               const PhaseTrajectory& trajectory,
                                                                               std::uint64_t c, PhaseMixtureWork& work,
                                                                               AnchorCache& anchors) noexcept {
    const PhaseMixtureSettings& settings = controls.settings;
    const auto fail = [&](PhaseMixtureFailure kind, double b, double e) {
        return std::unexpected(PhaseMixtureIntegrationError{kind, c, b, e, work});
    };
    const auto shares =
        split_tolerance(settings.accuracy_target, settings.boundary_fraction, settings.boundary_panel_limit);
    if (!shares) return fail(PhaseMixtureFailure::AccuracyNotMet, 0.0, 1.0);
    // The counter runs on across cells, so the start value is kept to derive this cell's own panel
    // count at the end.
    const std::uint32_t start = work.candidate_panels;
    // The admission is created anew for each cell, so its boundary tolerance and panel count are
    // not shared with other cells.
    BoundaryAdmission admission{{}, shares->boundary, shares->per_panel, 0, settings.boundary_panel_limit};
    Lanes sums{};
    sums.fill(RoundedInterval::zero());
    PanelStack stack;
    stack.push({0.0, 1.0, 0});

    const ControlChannels& ch = *controls.channels;
    const double ef = ch.errors[2].upper;
    // A NaN, infinite or negative frequency error leaves every panel unclassified, and all of them
    // then go through the reader path.
    const bool frequency_usable = std::isfinite(ef) && ef >= 0.0;
    const ChannelView& position_view = ch.views[3];
    const ChannelView& frequency_view = ch.views[2];
    const bool position_point = is_point_channel(position_view);
    const bool frequency_point = is_point_channel(frequency_view);
    CellRun run{controls, ch, settings, c, work, anchors};
    PanelScratch scratch;

    while (stack.size > 0) {
        Panel& panel = stack.entries[stack.size - 1];
        // The ends are copied because panel refers to the stack entry itself, which is overwritten
        // when the panel is halved, while b is still needed for the left half.
        const double b = panel.begin;
        const double e = panel.end;
        // The limit is compared with the running total, so panels spent on earlier cells with the
        // same work object count against it too.
        if (work.candidate_panels >= settings.panel_limit) return fail(PhaseMixtureFailure::WorkBudgetExceeded, b, e);
        work.candidate_panels += 1;
        const Lanes w = bernstein_panel_weights(b, e);
        const LaneValues a = lane_allowances(w, shares->interior);

        std::optional<MixtureClassification> mix;
        const auto window = cell_window(c, b, e);
        if (window && frequency_usable) {
            const Enclosure f = frequency_view.value_at(*window);
            const Enclosure p = position_view.value_at(*window);
            if (f.has_finite_ends() && p.has_finite_ends()) {
                const double pp = position_point ? position_view.coefficients()[0].lower : 0.0;
                const double fp = frequency_point ? frequency_view.coefficients()[0].lower : 0.0;
                mix = classify_mixture(*controls.geometry, position_point, frequency_point, p, f,
                                       dsp::interval_add(f, {-ef, ef}), pp, fp);
            }
        }

        bool accepted = false;
        // No classification means the window was missing, the frequency error unusable, a channel
        // value not finite, or classify_mixture gave none. Such a panel skips the candidate path.
        if (!mix) {
            work.boundary_panels += 1;
        } else {
            work.stable_panels += 1;
            scratch.clear();
            const PanelOutcome out = candidate_path(run, *mix, panel, w, a, scratch);
            if (out.kind == PanelOutcome::Kind::Failed) return fail(out.failure, b, e);
            // A completed result is still checked against the allowances. If it does not fit, the
            // panel falls through to the reader path like a declined one.
            if (out.kind == PanelOutcome::Kind::Completed && lanes_within(out.lanes, a)) {
                for (std::size_t j = 0; j < kLanes; ++j) sums[j] = dsp::interval_add(sums[j], out.lanes[j]);
                accepted = true;
            }
        }
        if (accepted) {
            --stack.size;
            continue;
        }

        // Reader path: the direct enclosure, admitted against the boundary budget.
        if (budget_spent(work, settings.component_limit)) {
            return fail(PhaseMixtureFailure::ComponentBudgetExceeded, b, e);
        }
        work.reader_hull_calls += 1;
        const auto lanes = hull_lanes(run, trajectory, panel, w);
        // The admission is asked only when an enclosure exists. A refusal leads to halving, since
        // a narrower panel may give a tighter enclosure.
        if (lanes && admission.admit(*lanes)) {
            work.boundary_admitted_panels += 1;
            for (std::size_t j = 0; j < kLanes; ++j) sums[j] = dsp::interval_add(sums[j], (*lanes)[j]);
            --stack.size;
            continue;
        }

        if (panel.depth < settings.depth_limit) {
            const auto m = panel_midpoint(b, e);
            if (!m) return fail(PhaseMixtureFailure::PrecisionFloor, b, e);
            const auto depth = static_cast<std::uint8_t>(panel.depth + 1);
            // The right half takes the parent's slot and the left half goes on top, so panels are
            // worked from left to right. From [0, 1] the stack holds [0.5, 1] below [0, 0.5]. The
            // entries are a fixed array, so the push does not invalidate the reference.
            panel = {*m, e, depth};
            stack.push({b, *m, depth});
            continue;
        }
        // At the depth limit the error names the cause: no finite enclosure, admissions still left
        // so depth was the obstacle, or no admissions left.
        if (!lanes) return fail(PhaseMixtureFailure::NonfiniteEnclosure, b, e);
        return fail(admission.admitted < admission.limit ? PhaseMixtureFailure::DepthLimit
                                                         : PhaseMixtureFailure::BoundaryBudgetExceeded,
                    b, e);
    }

    CellMoments row;
    row.enclosures = sums;
    const LaneValues r = lane_radii(sums);
    // Fitting each panel does not settle the total, since interval sums also collect rounding. The
    // radii of the final sums are therefore tested against the full target; NaN fails too.
    for (const double x : r) {
        if (!std::isfinite(x) || !(x <= settings.accuracy_target)) {
            return fail(PhaseMixtureFailure::AccuracyNotMet, 0.0, 1.0);
        }
    }
    const LaneValues p = lane_midpoints(sums);
    for (const double x : p) {
        if (!std::isfinite(x)) return fail(PhaseMixtureFailure::NonfiniteEnclosure, 0.0, 1.0);
    }
    row.midpoints = p;
    row.radii = r;
    row.panels = work.candidate_panels - start;
    return row;
}

std::expected<MixtureMoments, PhaseMixtureIntegrationError> integrate_cells(const MixtureControls& controls,
                                                                            const PhaseTrajectory& trajectory,
                                                                            PhaseMixtureWork& work) noexcept {
    // One cache serves the whole block, so Cauchy carries, the whole-cell radius cache and the
    // workspace pass from cell to cell. The first failing cell ends the loop and its error is
    // returned.
    AnchorCache anchors = anchor_cache_new(*controls.channels);
    const std::uint32_t start = work.candidate_panels;
    MixtureMoments out;
    for (std::uint64_t c = 0; c < kBlockCells; ++c) {
        ORRIN_ASSIGN_OR_RETURN(auto row, integrate_cell_panels(controls, trajectory, c, work, anchors));
        out.cells[c] = row;
        out.cells[c].panels += start / static_cast<std::uint32_t>(kBlockCells);
    }
    out.candidate_panels = work.candidate_panels;
    return out;
}

}  // namespace orrin::synth
