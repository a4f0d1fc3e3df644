/*
 * Turns a panel's amplitude solutions and sources into summed lane enclosures, and reports the
 * panel as completed, declined or failed. complete_candidates first tries to shift stored
 * derivative anchors to the panel's phase, and falls back to a fresh Taylor batch when that does
 * not work out. Both routes pass their series through complete_component, add the resulting lanes
 * and widen the sum by the caller's radii. The anchor cache carries the workspace and slots from
 * call to call, and the work counters record what was tried.
 */
#include "orrin/synth/phase_reconstruction/panel/completion.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

// Matches by address, so an equal source stored elsewhere counts as absent.
bool has_slot(const DerivativeAnchors& anchors, const HarmonicSource* source) noexcept {
    for (const DerivativeAnchor& slot : anchors.slots) {
        if (slot.identity == source) return true;
    }
    return false;
}

Lanes zero_lanes() noexcept {
    Lanes l{};
    l.fill(RoundedInterval::zero());
    return l;
}

// A sum that cannot be widened declines the panel; it is not reported as a failure.
PanelOutcome widened(const Lanes& sums, const LaneValues& radii) noexcept {
    const auto w = widen_lanes(sums, radii);
    return w ? PanelOutcome::completed(*w) : PanelOutcome::declined();
}

void add_lanes(Lanes& sums, const Lanes& lanes) noexcept {
    for (std::size_t k = 0; k < kLanes; ++k) sums[k] = dsp::interval_add(sums[k], lanes[k]);
}

// Completed returns the sums, Fallback hands over to the ordinary path, and Failed ends the call
// because a counter reached its limit.
enum class AnchorStep : std::uint8_t { Completed, Fallback, Failed };

}  // namespace

// Two empty spans give false.
bool any_nonfinite_interval(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept {
    for (const Enclosure& e : a) {
        if (!e.has_finite_ends()) return true;
    }
    for (const Enclosure& e : b) {
        if (!e.has_finite_ends()) return true;
    }
    return false;
}

// NaN and infinity are invalid as well as negative values; a radius of zero is accepted.
bool any_invalid_radius(std::span<const double> a, std::span<const double> b, std::span<const double> c) noexcept {
    for (const std::span<const double> s : {a, b, c}) {
        for (const double v : s) {
            if (!std::isfinite(v) || v < 0.0) return true;
        }
    }
    return false;
}

// Adds [-r, r] to each lane, so [1, 2] with r = 0.5 covers [0.5, 2.5]. A bad radius stops at once;
// the second loop catches ends that were not finite on entry or overflowed in the addition.
std::optional<Lanes> widen_lanes(const Lanes& lanes, const LaneValues& radii) noexcept {
    Lanes out{};
    for (std::size_t i = 0; i < kLanes; ++i) {
        const double r = radii[i];
        if (!std::isfinite(r) || r < 0.0) return std::nullopt;
        out[i] = dsp::interval_add(lanes[i], {-r, r});
    }
    for (const Enclosure& e : out) {
        if (!e.has_finite_ends()) return std::nullopt;
    }
    return out;
}

// Encloses one component's lanes: the Taylor coefficients weight the basis powers into one series,
// that series is multiplied by the amplitude product, and the result is projected onto the lanes
// and widened by the solution's lane bounds. Returns nullopt on mismatched inputs or on a value
// that is not finite.
std::optional<ComponentEnclosure> complete_component(const ControlChannels& channels, const AmplitudeSolution& solution,
                                                     const HarmonicSource& source, const CompositionBasis& basis,
                                                     const TaylorEntry& entry) noexcept {
    const CellControls* cell = solution.cell_controls;
    // The solution, basis and channels must belong to the same cell and source, compared partly by
    // address. Otherwise series taken about different expansions would be multiplied together.
    if (cell == nullptr || !channels_match(*cell, channels) || cell->channel_identity != channels.identity ||
        solution.source != &source || basis.cell != cell || !entry || basis.power_count < kSeriesTerms ||
        basis.projection == nullptr) {
        return std::nullopt;
    }
    for (const Enclosure& c : *entry) {
        if (!c.has_finite_ends()) return std::nullopt;
    }
    // Order 24 only enters the finiteness test: its term is the amplitude
    // solution's remainder bound.
    Series24 acc{};
    acc.fill(RoundedInterval::zero());
    const std::uint8_t packed = packed_flag(cell->kernel_mode);
    for (std::size_t k = 0; k < kSeriesTerms; ++k) accumulate_power_row(packed, basis, k, acc, (*entry)[k]);
    const Series24 v = multiply_series(cell->kernel_mode, solution.amplitude_product, acc);
    const std::array<Enclosure, kLanes> z = project_lanes(cell->kernel_mode, v, *basis.projection);
    ComponentEnclosure out;
    for (std::size_t k = 0; k < kLanes; ++k) {
        const double w = solution.lane_bounds[k];
        if (!std::isfinite(w) || w < 0.0) return std::nullopt;
        out.enclosures[k] = dsp::interval_add(z[k], {-w, w});
        const dsp::MidRad m = midpoint_radius(out.enclosures[k]);
        out.midpoints[k] = m.mid;
        out.radii[k] = m.radius;
        out.slack[k] = 0.0;
        // The slack is zero here, so the padding is [-s, s] with s = 0.
        out.padded[k] = dsp::interval_add(out.enclosures[k], {-0.0, 0.0});
        const dsp::MidRad pm = midpoint_radius(out.padded[k]);
        out.padded_midpoints[k] = pm.mid;
        out.padded_radii[k] = pm.radius;
    }
    // The projected lanes were not tested before, and finite values may still overflow when the
    // lane bound is added, so the check has to follow the loop.
    if (any_nonfinite_interval(out.enclosures, out.padded) ||
        any_invalid_radius(out.radii, out.padded_radii, out.slack)) {
        return std::nullopt;
    }
    out.remainder_bound = solution.remainder_bound;
    return out;
}

// Handles n components, n from 0 to 4. A null cell is accepted only with n = 0 and yields zero
// lanes widened by the radii. A declined outcome means that no enclosure was obtained, a failed
// one that a derivative-anchor counter ran out.
PanelOutcome complete_candidates(const MixtureControls& controls, const CellControls* cell,
                                 std::span<const AmplitudeSolution> solutions,
                                 std::span<const HarmonicSource* const> sources, std::uint64_t n,
                                 const LaneValues& radii, const LaneValues& tolerances, AnchorCache& anchors,
                                 PhaseMixtureWork& work) noexcept {
    if (cell == nullptr) {
        check(n == 0, "components are completed with their cell controls");
        return widened(zero_lanes(), radii);
    }
    check(n <= 4 && solutions.size() >= n && sources.size() >= n, "at most four completed components");
    const ControlChannels& channels = *controls.channels;
    // The workspace is created on first use and stays in the cache for later calls.
    if (!anchors.workspace) anchors.workspace.emplace();
    const auto basis = build_composition_basis(*cell, *anchors.workspace);
    const Enclosure phase = cell->expansions[0][0];

    // A derivative-anchor counter that would overflow ends the call; the
    // components it leaves untried count as refinements.
    const auto spend = [&](std::uint32_t& counter, std::uint64_t by) {
        if (guarded_add(counter, by)) return true;
        saturating_add(work.taylor_preflight_refinements, n);
        return false;
    };

    // The anchor path needs an anchor value, signalled by the flag that anchor_cache_new sets, and
    // a usable basis; otherwise the ordinary path runs directly.
    if (n > 0 && anchors.anchor_flag == 1 && basis) {
        Lanes sums = zero_lanes();
        const auto anchor_path = [&]() -> AnchorStep {
            DerivativeAnchors& slots = anchors.anchors;
            bool complete = true;
            // One missing source rebuilds the slots for the whole list, since the reset below
            // drops the others too. The n builds are charged before the work is done.
            for (std::uint64_t k = 0; k < n; ++k) complete = complete && has_slot(slots, sources[k]);
            if (!complete) {
                if (!spend(work.derivative_anchor_builds, n)) return AnchorStep::Failed;
                std::array<const HarmonicSource*, 4> list{};
                for (std::uint64_t k = 0; k < n; ++k) list[k] = sources[k];
                const Enclosure at = anchors.anchor_value;
                const TaylorBatch batch = build_taylor_batch(list, n, at.lower, at.upper);
                slots.reset();
                for (std::uint64_t k = 0; k < n; ++k) {
                    // The result of store can be ignored because the next loop looks for each
                    // source's slot; an empty batch entry shows up there as a missing slot and
                    // leads to the fallback.
                    if (batch[k]) (void)slots.store(*sources[k], at.lower, at.upper, *batch[k]);
                }
                for (std::uint64_t k = 0; k < n; ++k) {
                    if (!has_slot(slots, sources[k])) return AnchorStep::Fallback;
                }
            }
            // Counters are charged before the step they count, so an attempt that falls back
            // remains counted.
            for (std::uint64_t j = 0; j < n; ++j) {
                if (!spend(work.derivative_anchor_shifts, 1)) return AnchorStep::Failed;
                const TaylorEntry shifted = slots.shift(*sources[j], phase.lower, phase.upper);
                if (!shifted) return AnchorStep::Fallback;
                if (!spend(work.derivative_anchor_completion_attempts, 1)) return AnchorStep::Failed;
                const auto c = complete_component(channels, solutions[j], *sources[j], *basis, shifted);
                if (!c) return AnchorStep::Fallback;
                add_lanes(sums, c->enclosures);
            }
            const auto w = widen_lanes(sums, radii);
            // A shifted result is accepted only within the tolerances. The ordinary path does not
            // test them and returns its widened sums as they are.
            if (!w || !lanes_within(*w, tolerances)) return AnchorStep::Fallback;
            sums = *w;
            return AnchorStep::Completed;
        };
        switch (anchor_path()) {
            case AnchorStep::Completed:
                // Added on success only, so that a completed panel counts n attempts here just as
                // it does on the ordinary path. A fallback leaves this counter to the code below.
                work.taylor_completion_attempts += static_cast<std::uint32_t>(n);
                return PanelOutcome::completed(sums);
            case AnchorStep::Failed: return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
            case AnchorStep::Fallback:
                if (!spend(work.derivative_anchor_fallbacks, 1)) {
                    return PanelOutcome::failed(PhaseMixtureFailure::WorkBudgetExceeded);
                }
                break;
        }
    }

    // The ordinary path: a fresh batch at the piece's phase. Its counters wrap.
    std::array<const HarmonicSource*, 4> list{};
    for (std::uint64_t k = 0; k < n; ++k) list[k] = sources[k];
    const TaylorBatch batch = build_taylor_batch(list, n, phase.lower, phase.upper);
    // Comes before the basis test, so a panel without components completes even when no basis
    // could be built.
    if (n == 0) return widened(zero_lanes(), radii);
    const auto n32 = static_cast<std::uint32_t>(n);
    // Without a basis the first component counts as tried and failed and the rest as refinements:
    // n = 3 adds 1 attempt, 1 failure and 2 refinements.
    if (!basis) {
        work.taylor_completion_attempts += 1;
        work.taylor_completion_failures += 1;
        work.taylor_preflight_refinements += n32 - 1;
        return PanelOutcome::declined();
    }
    Lanes sums = zero_lanes();
    // Counting from 1 makes n32 - j the number of components not yet tried. A failure at j = 2 of
    // 4 leaves 2 attempts, 1 failure and 2 refinements.
    for (std::uint32_t j = 1; j <= n32; ++j) {
        work.taylor_completion_attempts += 1;
        const auto c = complete_component(channels, solutions[j - 1], *sources[j - 1], *basis, batch[j - 1]);
        if (!c) {
            work.taylor_completion_failures += 1;
            work.taylor_preflight_refinements += n32 - j;
            return PanelOutcome::declined();
        }
        add_lanes(sums, c->enclosures);
    }
    return widened(sums, radii);
}

}  // namespace orrin::synth
