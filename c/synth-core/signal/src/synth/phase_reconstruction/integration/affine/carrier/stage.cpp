/*
 * Integrates a block of cells for a trajectory whose phase moves linearly while its other controls
 * stand still. integrate_affine_block reduces the trajectory to one AffinePhase, classifies its
 * fixed position and frequency into weighted harmonic sources, and charges the block's panels
 * before it computes moments. It then tries read_affine_cells, and if that declines it sums the
 * gathered components through the harmonic carrier. Declined tells the caller that another route
 * may still work, while Failed carries a reason and a cell. Charges made in the shared work
 * counters are not taken back when a later step declines.
 */
#include "orrin/synth/phase_reconstruction/integration/affine/carrier/stage.hpp"

#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

RoundedInterval point(double x) noexcept { return RoundedInterval::point(x); }

constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint32_t kCounterMax = std::numeric_limits<std::uint32_t>::max();

// Linear phase, finite knots, and every other control equal to knot 0's.
bool holds_still(const PhaseTrajectory& t) noexcept {
    // Phase itself is not compared between knots, since it is the one control allowed to move;
    // increment describes that motion and so must be finite.
    if (t.linear == 0 || !std::isfinite(t.increment)) return false;
    for (const TrajectoryKnot& k : t.knots) {
        for (std::size_t c = 0; c < kTrajectoryComponents; ++c) {
            if (!std::isfinite(k.component(c))) return false;
        }
    }
    const TrajectoryKnot& k0 = t.knots[0];
    for (std::size_t i = 1; i < kTrajectoryKnots; ++i) {
        const TrajectoryKnot& k = t.knots[i];
        if (k.phase_offset != k0.phase_offset || k.amplitude != k0.amplitude || k.position != k0.position ||
            k.frequency != k0.frequency) {
            return false;
        }
    }
    return true;
}

const HarmonicSource& component_source(const AffineStageContext& context, const MixtureTerm& term) noexcept {
    const HarmonicSource* source = context.tables.source(term.level, term.frame);
    // A term that points outside the source tables breaks an internal rule, so it trips the check
    // instead of becoming a declined outcome.
    check(source != nullptr, "mixture component inside the geometry");
    return *source;
}

}  // namespace

// Builds each coefficient as amplitude x frame weight x level weight, kept as an enclosure so that
// rounding stays covered. The result stores pointers to the sources in the context's tables, so
// those tables must outlive it. Sources whose first bound is zero are counted and left out, so the
// list can be shorter than the classification.
StageOutcome<AffineComponents> gather_affine_components(const AffineStageContext& context,
                                                        const MixtureClassification& classification,
                                                        std::uint64_t first, double amplitude,
                                                        PhaseMixtureWork& work) noexcept {
    using Outcome = StageOutcome<AffineComponents>;
    check(classification.count <= 4, "at most four mixture components");
    AffineComponents out;
    for (std::size_t i = 0; i < classification.count; ++i) {
        const MixtureTerm& term = classification.terms[i];
        const HarmonicSource& source = component_source(context, term);
        if (source.bounds[0] == 0.0) {
            if (work.zero_components == std::numeric_limits<std::uint64_t>::max()) {
                return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);
            }
            work.zero_components += 1;
            continue;
        }
        // Component attempts and reader hull calls draw on one limit: with component_limit 3, two
        // attempts and one hull call already make 3 >= 3, and the next component fails. The sum is
        // taken in 64 bits so that it cannot wrap.
        if (work.component_attempts == kCounterMax ||
            std::uint64_t{work.component_attempts} + work.reader_hull_calls >= context.settings.component_limit) {
            return Outcome::failed(PhaseMixtureFailure::ComponentBudgetExceeded, first);
        }
        work.component_attempts += 1;
        if (work.affine_component_attempts == kCounterMax) {
            return Outcome::failed(PhaseMixtureFailure::ComponentBudgetExceeded, first);
        }
        work.affine_component_attempts += 1;
        const Enclosure c =
            enclosure_product(enclosure_product(point(amplitude), term.frame_entry.weight), term.level_entry.weight);
        if (!c.has_finite_ends()) return Outcome::declined();
        out.sources[out.count++] = WeightedSource{&source, c};
    }
    return Outcome::completed(out);
}

// Combines the control channels' error bounds into one bound for the whole block. Channels 0, 3
// and 2 go through the mixture bound, while channel 1, the amplitude, enters the read bound
// directly. An empty result means that no usable bound exists, and integrate_affine_block then
// declines.
std::optional<double> mixture_tolerance(const AffineStageContext& context,
                                        const MixtureClassification& classification) noexcept {
    const ChannelPolynomials& p = *context.polynomials;
    const MixtureGeometry& geometry = *context.geometry;
    const auto k =
        mixture_error_bound(geometry, classification, p.errors[0].upper, p.errors[3].upper, p.errors[2].upper);
    if (!k || !k->admissible) return std::nullopt;
    // The affine cell table handed over here belongs to integrate_phase_mixture, which reuses the
    // entries marked as filled if this stage declines.
    const auto a = amplitude_window(p, *context.affine_cells);
    if (!a) return std::nullopt;
    return read_error_bound(p.errors[1].upper, *a, geometry.mixture_template().amplitude_scale, k->bound);
}

StageOutcome<MixtureMoments> integrate_affine_block(const AffineStageContext& context,
                                                    const PhaseTrajectory& trajectory, std::uint64_t first,
                                                    std::uint64_t end, PhaseMixtureWork& work) noexcept {
    using Outcome = StageOutcome<MixtureMoments>;
    const auto fail = [](PhaseMixtureFailure f, std::uint64_t at) { return Outcome::failed(f, at); };
    if (first >= end || end > kBlockCells) return fail(PhaseMixtureFailure::InvalidInterval, first);
    const PhaseMixtureSettings& settings = context.settings;
    // The split itself is not used here; the stage merely declines when the settings admit none.
    if (!split_tolerance(settings.accuracy_target, settings.boundary_fraction, settings.boundary_panel_limit)) {
        return Outcome::declined();
    }
    if (!holds_still(trajectory)) return Outcome::declined();

    const TrajectoryKnot& k0 = trajectory.knots[0];
    // The offset is in radians and the phase in turns, so an offset near 3.14159 adds about half a
    // turn. A zero offset skips the division and stays an exact zero.
    Enclosure turns = Enclosure::zero();
    if (k0.phase_offset != 0.0) turns = dsp::interval_div(point(k0.phase_offset), point(kTwoPi));
    const Enclosure start = enclosure_sum(point(trajectory.knots[kBlockStartKnot].phase), turns);
    if (!start.has_finite_ends()) return Outcome::declined();
    // Amplitude, position and frequency can be taken from knot 0 for the whole block because
    // holds_still has shown them equal at every knot.
    const AffinePhase phase{start, trajectory.increment, k0.amplitude, k0.position, k0.frequency};

    const MixtureGeometry& geometry = *context.geometry;
    const auto mix = classify_mixture(geometry, true, true, point(k0.position), point(k0.frequency),
                                      point(k0.frequency), k0.position, k0.frequency);
    if (!mix) return Outcome::declined();
    bool live = false;
    for (std::size_t i = 0; i < mix->count; ++i) {
        const MixtureTerm& term = mix->terms[i];
        // The coefficients built later use the weights alone, so a term with a nonzero offset
        // cannot be represented by them and the stage declines.
        if (!term.frame_entry.offset.is_exactly_zero() || !term.level_entry.offset.is_exactly_zero() ||
            !term.frame_entry.weight.has_finite_ends() || !term.level_entry.weight.has_finite_ends()) {
            return Outcome::declined();
        }
        live = live || component_source(context, term).bounds[0] != 0.0;
    }
    // When every source has a zero first bound there is nothing to integrate here, and the stage
    // declines before it charges an attempt.
    if (!live) return Outcome::declined();

    if (!guarded_add(work.affine_attempts, 1)) return fail(PhaseMixtureFailure::WorkBudgetExceeded, first);
    // Panels are charged for the whole block up front, so a budget failure names the first cell
    // that did not fit. Starting from cell 0 with a fresh counter and panel_limit 3, cells 0 to 2
    // are charged and a longer block fails at cell 3.
    for (std::uint64_t i = first; i < end; ++i) {
        if (work.candidate_panels >= settings.panel_limit) return fail(PhaseMixtureFailure::WorkBudgetExceeded, i);
        work.candidate_panels += 1;
        if (!guarded_add(work.stable_panels, 1)) return fail(PhaseMixtureFailure::WorkBudgetExceeded, i);
    }

    const auto components = gather_affine_components(context, *mix, first, k0.amplitude, work);
    if (components.kind != StageOutcome<AffineComponents>::Kind::Completed) {
        return components.kind == StageOutcome<AffineComponents>::Kind::Failed
                   ? fail(components.failure, components.cell)
                   : Outcome::declined();
    }
    const auto x = mixture_tolerance(context, *mix);
    if (!x) return Outcome::declined();

    const AffineReadContext read{context.geometry, context.tables, settings};
    const Outcome read_out = read_affine_cells(*x, read, phase, *mix, first, end, work);
    // Both Completed and Failed end the stage here; the carrier runs after a decline alone.
    if (read_out.kind != Outcome::Kind::Declined) return read_out;

    // The scaled tolerance is rounded up by taking the upper end of the product, and a zero
    // tolerance stays exactly zero. For example, 0.008 becomes a value at or just above 0.001.
    const double w = *x == 0.0 ? 0.0 : enclosure_product(point(*x), point(0.125)).upper;
    if (!std::isfinite(w) || w < 0.0) return Outcome::declined();
    const auto carrier = harmonic_carrier_moments(settings.accuracy_target, geometry.mixture_template().amplitude_scale,
                                                  phase, components.value.list(), first, end, work);
    if (carrier.kind != StageOutcome<CarrierMoments>::Kind::Completed) {
        return carrier.kind == StageOutcome<CarrierMoments>::Kind::Failed ? fail(carrier.failure, carrier.cell)
                                                                          : Outcome::declined();
    }
    return admit_carrier_cells(settings.accuracy_target, w, carrier.value, first, end, work);
}

}  // namespace orrin::synth
