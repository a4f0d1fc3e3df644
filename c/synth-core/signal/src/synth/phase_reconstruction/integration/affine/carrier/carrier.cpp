/*
 * Encloses the moments of a harmonic carrier over a run of cells, then decides whether they are
 * tight enough to use. For each harmonic, the source coefficients are combined, one set of kernel
 * moments is computed, and a rotation stepped from cell to cell supplies the phase. The admission
 * stage takes those moments, widens them, and accepts the run only if every radius meets the
 * target. Both stages decline when the bounds are not good enough, and fail on a bad cell range or
 * an exceeded work budget.
 */
#include "orrin/synth/phase_reconstruction/integration/affine/carrier/carrier.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/dsp/periodic/bernstein_fourier.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kRadiusCap = 4.0;  // a radius of 4 says nothing about a unit rotation

// One step outward covers the error of a product rounded to nearest.
double up(double x) noexcept { return std::nextafter(x, kInf); }
double down(double x) noexcept { return std::nextafter(x, -kInf); }

bool finite_ends(const std::array<Enclosure, kCellMoments>& m) noexcept {
    return std::all_of(m.begin(), m.end(), [](const Enclosure& e) { return e.has_finite_ends(); });
}

// A unit rotation held as midpoints and a radius.
struct Rotation {
    // The midpoints stay in [-1, 1], and r bounds the distance from (c, s) to the true rotation,
    // so it bounds the error of each component too. The defaults are the exact identity.
    double c = 1.0;
    double s = 0.0;
    double r = 0.0;
};

std::optional<Rotation> rotation_of(Enclosure turns) noexcept {
    const auto e = dsp::sin_cos_turns(turns.lower, turns.upper);
    if (!e) return std::nullopt;
    const double c = midpoint_radius(e->cos).mid;
    const double s = midpoint_radius(e->sin).mid;
    if (!std::isfinite(c) || !std::isfinite(s) || std::abs(c) > 1.0 || std::abs(s) > 1.0) return std::nullopt;
    const auto r = rotation_radius(*e, c, s);
    if (!r) return std::nullopt;
    // The midpoints and the true cosine and sine all lie in [-1, 1], so the two errors add up to
    // at most 4 and the cap is still a valid bound.
    return Rotation{c, s, std::min(*r, kRadiusCap)};
}

// The rotation advanced by one step: the midpoint is the plain product
// clamped to the unit square, the radius covers the propagated radii and the
// distance of the exact product's enclosure from that midpoint.
std::optional<Rotation> advance(const Rotation& a, const Rotation& step) noexcept {
    const auto p = [](double v) { return RoundedInterval::point(v); };
    const Enclosure pc = dsp::interval_sub(dsp::interval_mul(p(a.c), p(step.c)), dsp::interval_mul(p(a.s), p(step.s)));
    const Enclosure ps = dsp::interval_add(dsp::interval_mul(p(a.s), p(step.c)), dsp::interval_mul(p(a.c), p(step.s)));
    const double c = a.c * step.c - a.s * step.s;
    const double s = a.s * step.c + a.c * step.s;
    if (!std::isfinite(c) || !std::isfinite(s)) return std::nullopt;
    Rotation next{std::clamp(c, -1.0, 1.0), std::clamp(s, -1.0, 1.0), 0.0};
    // Errors r1 and r2 on two unit rotations give at most r1 + r2 + r1 * r2 on the product: 0.001
    // and 0.002 give 0.003002. The product of the radii is stepped up because it was rounded to
    // nearest.
    const Enclosure grown = dsp::interval_add(dsp::interval_add(p(a.r), p(step.r)), p(up(a.r * step.r)));
    // Measured from the clamped midpoint, so what the clamp moved is counted in the radius.
    const Enclosure distance = dsp::interval_add(p(dsp::interval_sub(pc, p(next.c)).magnitude()),
                                                 p(dsp::interval_sub(ps, p(next.s)).magnitude()));
    const double r = dsp::interval_add(p(grown.upper), distance).upper;
    if (!std::isfinite(r) || r < 0.0) return std::nullopt;
    next.r = std::min(r, kRadiusCap);
    return next;
}

}  // namespace

// Adds the largest cosine error and the largest sine error, rounded up. The sum is never less than
// the straight-line distance, which is what a rotation's radius has to cover.
std::optional<double> rotation_radius(const dsp::SinCosEnclosure& value, double cos_mid, double sin_mid) noexcept {
    const auto p = [](double v) { return RoundedInterval::point(v); };
    const double dc = dsp::interval_sub(value.cos, p(cos_mid)).magnitude();
    const double ds = dsp::interval_sub(value.sin, p(sin_mid)).magnitude();
    const double r = dsp::interval_add(p(dc), p(ds)).upper;
    if (!std::isfinite(r) || r < 0.0) return std::nullopt;
    return r;
}

Enclosure enclosure_scale(Enclosure a, double k) noexcept {
    // Zero stays exact and is not widened. This also covers k = 0 with an infinite end, where the
    // product would be NaN.
    if (a.is_exactly_zero() || k == 0.0) return Enclosure::zero();
    const double x = a.lower * k;
    const double y = a.upper * k;
    // A reversed interval has no ordered product.
    if (std::isnan(x) || std::isnan(y) || !(a.lower <= a.upper)) return Enclosure::whole();
    // A negative k swaps the ends: [1, 2] times -3 gives -3 and -6, stored as [-6, -3] with one
    // step outward on each side.
    return {down(std::min(x, y)), up(std::max(x, y))};
}

// For a q that holds the error of a cosine or sine with midpoint x. The true value lies in [-1,
// 1], so the cut loses nothing: [-0.1, 0.1] shifted by 0.95 becomes about [0.85, 1].
Enclosure unit_clamped_shift(Enclosure q, double x) noexcept {
    const Enclosure shifted = dsp::interval_add(q, RoundedInterval::point(x));
    return {std::clamp(shifted.lower, -1.0, 1.0), std::clamp(shifted.upper, -1.0, 1.0)};
}

// Fills cells first to end - 1 and leaves the others exactly zero. With no harmonics the whole
// result is exactly zero.
StageOutcome<CarrierMoments> harmonic_carrier_moments(double accuracy_target, double amplitude_scale,
                                                      const AffinePhase& phase, std::span<const WeightedSource> sources,
                                                      std::uint64_t first, std::uint64_t end,
                                                      PhaseMixtureWork& work) noexcept {
    using Outcome = StageOutcome<CarrierMoments>;
    const auto p = [](double v) { return RoundedInterval::point(v); };
    CarrierMoments moments{};
    for (auto& cell : moments) cell.fill(Enclosure::zero());
    // Rejects empty and oversized ranges before any cell is indexed with n.
    if (first >= end || end > kBlockCells) return Outcome::failed(PhaseMixtureFailure::InvalidInterval, first);

    const double a = enclosure_product(p(std::abs(phase.amplitude)), p(amplitude_scale)).upper;
    if (!std::isfinite(a)) return Outcome::declined();
    const Enclosure target{down(accuracy_target * 0.0625), up(accuracy_target * 0.0625)};
    // The divisor is at least 1, so a small amplitude never loosens the tolerance. A target of
    // 0.016 gives 0.001 after the sixteenth; amplitude bound 4 then leaves 0.00025, and amplitude
    // bound 0.5 leaves 0.001.
    const Enclosure epsilon = dsp::interval_div(target, p(std::max(a, 1.0)));
    // The negated test also declines a NaN.
    if (!(epsilon.lower > 0.0) || !std::isfinite(epsilon.lower)) return Outcome::declined();

    // Phase advance per cell in turns, one 32nd of the increment; theta is the same advance in
    // radians.
    const Enclosure per_cell =
        phase.increment == 0.0 ? Enclosure::zero() : dsp::interval_div(p(phase.increment), p(32.0));
    const Enclosure theta = enclosure_product(dsp::two_pi_enclosure(), per_cell);

    std::uint64_t harmonics = 0;
    for (const WeightedSource& w : sources) harmonics = std::max(harmonics, w.source->count());

    for (std::uint64_t k = 1; k <= harmonics; ++k) {
        Enclosure c_re = Enclosure::zero();
        Enclosure c_im = Enclosure::zero();
        for (const WeightedSource& w : sources) {
            // A source with fewer harmonics adds nothing here, and the test keeps the index k - 1
            // in range.
            if (w.source->count() < k) continue;
            const dsp::HarmonicCoefficient& h = w.source->coefficients[k - 1];
            c_re = enclosure_sum(c_re, enclosure_product(w.coefficient, p(h.re)));
            c_im = enclosure_sum(c_im, enclosure_product(w.coefficient, p(h.im)));
        }
        if (!c_re.has_finite_ends() || !c_im.has_finite_ends()) return Outcome::declined();
        // A harmonic that cancels exactly is skipped before it is charged to the work count.
        if (c_re.is_exactly_zero() && c_im.is_exactly_zero()) continue;
        if (!guarded_add(work.affine_harmonics, 1))
            return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);

        const double kd = static_cast<double>(k);
        // The kernel depends on the harmonic and the cell's phase advance but not on the cell
        // index, so one evaluation serves the whole run.
        const dsp::BernsteinFourierMoments kernel =
            dsp::bernstein_fourier_moments(enclosure_scale(theta, kd), epsilon.lower);
        // Terms are charged before validity is tested, so an unusable kernel still counts as work.
        if (!guarded_add(work.affine_series_terms, kernel.terms)) {
            return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);
        }
        if (!kernel.valid) return Outcome::declined();

        auto rotation = rotation_of(enclosure_scale(phase.start, kd));
        const auto step = rotation_of(enclosure_scale(per_cell, kd));
        if (!rotation || !step) return Outcome::declined();

        // Starts at cell 0 even when first is larger, because the rotation is reached by repeated
        // steps. With first = 5, cells 0 to 4 only advance it, so a cell's rotation does not
        // depend on the range asked for.
        for (std::uint64_t n = 0; n < end; ++n) {
            if (n >= first) {
                if (!std::isfinite(rotation->r) || rotation->r < 0.0) return Outcome::declined();
                const Enclosure radius{-rotation->r, rotation->r};
                const Enclosure cos = unit_clamped_shift(radius, rotation->c);
                const Enclosure sin = unit_clamped_shift(radius, rotation->s);
                // Complex product of the combined coefficient and the cell's rotation, real part
                // here and imaginary part next.
                const Enclosure z_re =
                    enclosure_sum(enclosure_product(c_re, cos), dsp::interval_neg(enclosure_product(c_im, sin)));
                const Enclosure z_im = enclosure_sum(enclosure_product(c_re, sin), enclosure_product(c_im, cos));
                auto& cell = moments[n];
                for (std::size_t j = 0; j < kCellMoments; ++j) {
                    const dsp::ComplexInterval& g = kernel.moments[j];
                    // Only the real part of z * g is needed; doubling it adds the conjugate
                    // harmonic at -k. For z = 1 + 2i and g = 3 + 4i this is 3 - 8 = -5, then -10.
                    Enclosure t =
                        enclosure_sum(enclosure_product(z_re, g.re), dsp::interval_neg(enclosure_product(z_im, g.im)));
                    if (!t.is_exactly_zero()) t = dsp::interval_scale(t, 2.0);
                    cell[j] = enclosure_sum(cell[j], t);
                }
                if (!finite_ends(cell)) return Outcome::declined();
            }
            // No step is taken after the last cell, so a rotation nobody reads cannot decline the
            // run.
            if (n + 1 < end) {
                rotation = advance(*rotation, *step);
                if (!rotation) return Outcome::declined();
            }
        }
    }
    return Outcome::completed(moments);
}

// All or nothing: one cell that misses the target declines the whole range, and the admitted count
// is charged only after every cell has passed.
StageOutcome<MixtureMoments> admit_carrier_cells(double accuracy_target, double widening, const CarrierMoments& moments,
                                                 std::uint64_t first, std::uint64_t end,
                                                 PhaseMixtureWork& work) noexcept {
    using Outcome = StageOutcome<MixtureMoments>;
    if (first >= end || end > kBlockCells) return Outcome::failed(PhaseMixtureFailure::InvalidInterval, first);
    MixtureMoments out{};
    const Enclosure w{-widening, widening};
    for (std::uint64_t n = first; n < end; ++n) {
        CellMoments& row = out.cells[n];
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            // The widening is added before the radius test, so it uses up part of the target.
            // [0.98, 1.02] widened by 0.01 has radius about 0.03, which passes a target of 0.05
            // and declines at 0.02.
            const Enclosure e = enclosure_sum(moments[n][j], w);
            if (!e.has_finite_ends()) return Outcome::declined();
            const dsp::MidRad m = midpoint_radius(e);
            if (!std::isfinite(m.mid) || !std::isfinite(m.radius) || m.radius > accuracy_target)
                return Outcome::declined();
            row.enclosures[j] = e;
            row.midpoints[j] = m.mid;
            row.radii[j] = m.radius;
        }
        row.panels = 1;
    }
    // Charges one unit per cell: first = 4 and end = 10 add 6.
    if (!guarded_add(work.affine_admitted_intervals, end - first)) {
        return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);
    }
    // Carried over from the running work record; this stage does not change it.
    out.candidate_panels = work.candidate_panels;
    return Outcome::completed(out);
}

}  // namespace orrin::synth
