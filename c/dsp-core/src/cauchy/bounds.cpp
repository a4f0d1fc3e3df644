/*
 * Bounds the remainder one harmonic leaves when the Taylor series of an amplitude times up to
 * three weight polynomials times a phase exponential is cut at context.order.
 * harmonic_remainder_bound screens the input, settles the products that leave no remainder, and
 * doubles a radius in plain floating point to find where the bound is about smallest.
 * harmonic_bound_at_radius then applies Cauchy's estimate with outward rounding at each candidate
 * radius, and the smallest result is returned. Rounding in the search affects only how tight the
 * answer is, since the bound itself rests on the interval step.
 */
#include "orrin/dsp/cauchy/bounds.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <tuple>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/dsp/spectral_proof/trig.hpp"
#include "periodic/cell_taylor/radius.hpp"

namespace orrin::dsp {

namespace {

constexpr std::size_t kMaxTerms = 20;
constexpr std::size_t kMaxWeights = 3;

// Built for one call: `m` is borrowed from the phase plan or from a local of the caller, and only
// the first `weights` rows of `w` are filled.
struct Inputs {
    double amplitude = 0.0;
    double x = 0.0;
    std::uint64_t order = 0;
    RoundedInterval k;
    const PhaseMagnitudes* m = nullptr;
    std::array<std::array<double, kMaxTerms>, kMaxWeights> w{};
    std::size_t weights = 0;
};

bool same_polynomial(std::span<const RoundedInterval> a, std::span<const RoundedInterval> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (orrin::bit_cast<std::uint64_t>(a[j].lower) != orrin::bit_cast<std::uint64_t>(b[j].lower) ||
            orrin::bit_cast<std::uint64_t>(a[j].upper) != orrin::bit_cast<std::uint64_t>(b[j].upper)) {
            return false;
        }
    }
    return true;
}

// The enclosure of 2 pi n, one further step outward after the scaling.
RoundedInterval harmonic_frequency(std::uint64_t n) noexcept {
    const RoundedInterval two_pi = two_pi_enclosure();
    const double nd = static_cast<double>(n);
    const double a = two_pi.lower * nd;
    const double b = two_pi.upper * nd;
    return {step_down(a < b ? a : b), step_up(a < b ? b : a)};
}

// `factors` the weights' magnitude sums at rho.
std::optional<double> harmonic_bound_at_radius(const Inputs& in, const CauchyBoundContext& context, double rho,
                                               const std::array<RoundedInterval, kMaxWeights>& factors) noexcept {
    // The tail is a geometric series in x/rho, which converges only for rho above x; the negated
    // test also turns away a NaN radius.
    if (!(rho > in.x)) return std::nullopt;
    const RoundedInterval s =
        context.plan != nullptr ? context.plan->excursion(rho, *in.m) : detail::phase_excursion(*in.m, rho);
    RoundedInterval w = RoundedInterval::point(1.0);  // the empty product
    for (std::size_t k = 0; k < in.weights; ++k) {
        w = k == 0 ? factors[k] : interval_mul_exact_zero(w, factors[k]);
    }
    const HarmonicFactor e = context.plan != nullptr
                                 ? context.plan->harmonic_factor(rho, context.plan_harmonic, in.k, s)
                                 : detail::exponential_factor(in.k, s);
    if (!e.ok) return std::nullopt;

    const RoundedInterval t = interval_div(RoundedInterval::point(in.x), RoundedInterval::point(rho));
    const RoundedInterval one_minus_t = interval_sub(RoundedInterval::point(1.0), t);
    // Outward rounding can bring t up to 1 even though rho > x, and the division below needs a
    // divisor wholly above zero.
    if (!(one_minus_t.lower > 0.0)) return std::nullopt;
    const RoundedInterval g = detail::tail_power(t, in.order, context.power_cache, in.x, rho);

    // Cauchy's estimate bounds the tail by M(rho) times the sum of t^n for n >= order, which is
    // t^order / (1 - t). With x = 1, rho = 4 and order 2 that sum is 0.0625 / 0.75, about 0.083.
    const RoundedInterval d = interval_div(g, one_minus_t);
    const RoundedInterval scaled = interval_mul_exact_zero(RoundedInterval::point(e.factor), d);
    const RoundedInterval weighted = interval_mul_exact_zero(w, RoundedInterval::point(in.amplitude));
    const RoundedInterval f = interval_mul_exact_zero(weighted, scaled);
    if (!std::isfinite(f.upper) || !(f.upper >= 0.0)) return std::nullopt;
    return f.upper;
}

}  // namespace

// An absent result means no bound could be formed, whereas 0.0 is a proven bound. The plan finds a
// radius's stored exponential factor by context.plan_harmonic alone, so that number must change
// whenever `harmonic` does while one plan is in use.
std::optional<double> harmonic_remainder_bound(double amplitude, double radius, std::span<const RoundedInterval> phase,
                                               std::span<const std::span<const RoundedInterval>> weights,
                                               std::uint64_t harmonic, CauchyBoundContext& context) noexcept {
    const double x = radius;
    const std::uint64_t order = context.order;
    if (weights.size() > kMaxWeights || phase.empty() || phase.size() > kMaxTerms) return std::nullopt;
    for (const auto& w : weights) {
        if (w.empty() || w.size() > kMaxTerms || !detail::all_ends_finite(w)) return std::nullopt;
    }
    if (!detail::all_ends_finite(phase)) return std::nullopt;
    if (!std::isfinite(amplitude) || amplitude < 0.0 || harmonic > kMaxHarmonicNumber) return std::nullopt;
    if (!std::isfinite(x) || x < 0.0 || order < 1 || order > 64) return std::nullopt;

    // Without phase terms above the constant one the exponential has a fixed value, so the product
    // is a polynomial. Weights of degree 2 and 3 then leave nothing at order 6, but a degree-5
    // term at order 5.
    const bool trivial = harmonic == 0 || detail::all_exactly_zero(phase.subspan(1));
    if (amplitude == 0.0 || x == 0.0) return 0.0;
    std::size_t degree = 0;
    for (const auto& w : weights) {
        if (detail::all_exactly_zero(w)) return 0.0;
        degree += detail::degree_of(w);
    }
    if (trivial && degree < order) return 0.0;

    if (context.plan != nullptr) {
        check(same_polynomial(context.plan->phase(), phase), "phase plan belongs to another phase polynomial");
    }
    PhaseMagnitudes own_m{};
    Inputs in;
    in.amplitude = amplitude;
    in.x = x;
    in.order = order;
    if (context.plan != nullptr) {
        in.m = &context.plan->magnitudes();
    } else {
        own_m = detail::magnitudes_of<kPhasePlanTerms>(phase);
        in.m = &own_m;
    }
    in.weights = weights.size();
    for (std::size_t k = 0; k < weights.size(); ++k) in.w[k] = detail::magnitudes_of<kMaxTerms>(weights[k]);
    in.k = harmonic_frequency(harmonic);
    if (!std::isfinite(in.k.lower) || !std::isfinite(in.k.upper)) return std::nullopt;

    const std::optional<double> start = detail::start_radius(x);
    if (!start) return std::nullopt;
    // Plain binary64 search: d ln M / d ln rho of A exp(K S(rho)) prod w_k(rho).
    const double limit = static_cast<double>(order);
    double r = *start;
    // The weights' sums at the next eight radii of the doubling, taken at once
    // (the doubling is exact, so they are the radii the search reaches).
    constexpr std::size_t kAhead = 8;
    std::array<double, kAhead> ahead{};
    std::array<std::array<double, kAhead>, kMaxWeights> values{};
    std::array<std::array<double, kAhead>, kMaxWeights> growths{};
    std::size_t next = kAhead;
    // M(rho) (x/rho)^order is smallest near where the growth g equals order, so r doubles while g
    // at the next radius stays within it. With no weights, s1 * k.upper = 3 rho and order 12, a
    // start at 1 accepts rho = 2 and 4 (g = 6 and 12) and stops at 8 (g = 24), leaving r = 4.
    while (r < detail::kMaxRadius) {
        const double rho = 2.0 * r;
        if (next == kAhead) {
            double q = rho;
            for (double& a : ahead) {
                a = q;
                q *= 2.0;
            }
            for (std::size_t k = 0; k < in.weights; ++k) detail::plain_horners(in.w[k], ahead, values[k], growths[k]);
            next = 0;
        }
        const double s1 =
            context.plan != nullptr ? context.plan->growth_sum(rho, *in.m) : detail::phase_growth_sum(*in.m, rho);
        double g = s1 * in.k.upper;
        for (std::size_t k = 0; k < in.weights; ++k) {
            // A weight adds its own logarithmic growth; a zero value is left out to avoid 0 / 0.
            if (values[k][next] > 0.0) g += growths[k][next] / values[k][next];
        }
        ++next;
        if (!std::isfinite(g) || g > limit) break;
        r *= 2.0;
    }

    std::optional<double> best;
    const detail::CandidateRadii candidates = detail::candidate_radii(*start, r);
    // Every weight's magnitude sum at every candidate radius at once.
    std::array<std::array<RoundedInterval, kMaxWeights>, std::tuple_size_v<decltype(candidates.radii)>> factors{};
    for (std::size_t k = 0; k < in.weights; ++k) {
        std::array<RoundedInterval, std::tuple_size_v<decltype(candidates.radii)>> at{};
        detail::magnitude_horners(in.w[k], std::span(candidates.radii).first(candidates.count),
                                  std::span(at).first(candidates.count));
        for (std::size_t i = 0; i < candidates.count; ++i) factors[i][k] = at[i];
    }
    for (std::size_t i = 0; i < candidates.count; ++i) {
        const std::optional<double> b = harmonic_bound_at_radius(in, context, candidates.radii[i], factors[i]);
        // Each radius gives a valid bound by itself, so the smallest is valid too and a radius
        // that fails is simply passed over.
        if (b && (!best || *b < *best)) best = b;
    }
    return best;
}

}  // namespace orrin::dsp
