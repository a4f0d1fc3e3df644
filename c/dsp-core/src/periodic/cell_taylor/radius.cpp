/*
 * Provides the radii, powers and polynomial evaluations behind the cell remainder bound. Radii
 * start at a power of two above x and are varied by factors of two, which lets powers of x / rho
 * be cached by exponent. Polynomials are evaluated either with interval enclosures or in plain
 * doubles together with their growth. The batch functions go through the packed kernel table,
 * while the scalar batch forms at the end loop over the single-radius functions.
 */
#include "periodic/cell_taylor/radius.hpp"

#include <bit>
#include <cmath>

#include "enclosure/packed/kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::dsp::detail {

// Gives the smallest power of two strictly above x, but at least 1: 0.3 gives 1, 1 gives 2 and 3
// gives 4. Nothing is returned if the cap is reached without passing x.
std::optional<double> start_radius(double x) noexcept {
    double r = 1.0;
    if (x < 1.0) return r;
    while (r <= x && r < kMaxRadius) r *= 2.0;
    if (r <= x) return std::nullopt;
    return r;
}

// Surrounds the found radius with its half, double and quadruple, held between start and the cap.
// With start = 1 and found = 4, and the cap out of reach, the list is 1, 2, 4, 8, 16; with found =
// 1 it shrinks to 1, 2, 4.
CandidateRadii candidate_radii(double start, double found) noexcept {
    const double half = found * 0.5;
    const double twice = found * 2.0;
    const double four = found * 4.0;
    const std::array<double, 5> all{start, half > start ? half : start, found, twice < kMaxRadius ? twice : kMaxRadius,
                                    four < kMaxRadius ? four : kMaxRadius};
    CandidateRadii out;
    for (const double rho : all) {
        bool seen = false;
        // Repeats come from the clamping above and are bit-for-bit the same value, so exact
        // comparison finds them.
        for (std::size_t i = 0; i < out.count; ++i) seen = seen || out.radii[i] == rho;
        if (!seen) out.radii[out.count++] = rho;
    }
    return out;
}

// A positive power of two has a clear sign bit and an empty fraction. For 8.0 the stored exponent
// is 1026, so the result is 3.
std::optional<unsigned> power_of_two_exponent(double rho) noexcept {
    const auto bits = orrin::bit_cast<std::uint64_t>(rho);
    if ((bits >> 63) != 0 || (bits & ((std::uint64_t{1} << 52) - 1)) != 0) return std::nullopt;
    const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7FF);
    const std::int64_t k = biased - 1023;
    // Limits the result to valid cache slots and also turns away zero and infinity, whose fraction
    // bits are empty too.
    if (k < 0 || k > 30) return std::nullopt;
    return static_cast<unsigned>(k);
}

namespace {
RoundedInterval direct_power(RoundedInterval t, std::uint64_t order) noexcept {
    RoundedInterval g = RoundedInterval::point(1.0);
    for (std::uint64_t i = 0; i < order; ++i) g = interval_mul_exact_zero(g, t);
    return g;
}
}  // namespace

// A cache serves a single x: the first eligible call sets the key, and calls with another x
// compute directly without storing. The slot depends only on x and rho, so t must be the enclosure
// of x / rho; a different t would get a wrong stored power.
RoundedInterval tail_power(RoundedInterval t, std::uint64_t order, RadiusPowerCache* cache, double x,
                           double rho) noexcept {
    constexpr std::uint64_t kCachedOrder = 24;
    if (cache == nullptr || order != kCachedOrder || !std::isfinite(x) || !(x > 0.0) || !(rho > x)) {
        return direct_power(t, order);
    }
    const std::optional<unsigned> k = power_of_two_exponent(rho);
    if (!k) return direct_power(t, order);
    if (!cache->key) cache->key = x;
    // Compares bit patterns, so only the identical double matches.
    if (orrin::bit_cast<std::uint64_t>(*cache->key) != orrin::bit_cast<std::uint64_t>(x)) {
        return direct_power(t, order);
    }
    std::optional<RoundedInterval>& slot = cache->powers[*k];
    if (!slot) slot = direct_power(t, order);
    return *slot;
}

// Encloses the polynomial value at rho. Coefficients 0, 2, 1 at rho = 2 run through 1, 4 and 8. An
// empty span gives zero.
RoundedInterval magnitude_horner(std::span<const double> c, double rho) noexcept {
    RoundedInterval acc = RoundedInterval::zero();
    // Zero top coefficients leave the sum exactly zero, whatever their sign.
    std::size_t top = c.size();
    while (top > 1 && c[top - 1] == 0.0) --top;
    for (std::size_t j = top; j-- > 0;) {
        // While the sum is still exactly zero, scaling would change nothing and is skipped.
        if (!acc.is_exactly_zero()) acc = interval_scale(acc, rho);
        acc = interval_add_exact_zero(acc, RoundedInterval::point(c[j]));
    }
    return acc;
}

void magnitude_horners(std::span<const double> c, std::span<const double> rho,
                       std::span<RoundedInterval> out) noexcept {
    // The kernels receive bare pointers and one shared count, so the sizes have to be checked
    // here.
    check(rho.size() <= 8 && out.size() == rho.size(), "magnitude_horners: at most eight radii, one result each");
    packed_detail::packed_kernels().magnitude_horners(c.data(), c.size(), rho.data(), rho.size(), out.data());
}

void plain_horners(std::span<const double> c, std::span<const double> rho, std::span<double> value,
                   std::span<double> scaled_derivative) noexcept {
    check(rho.size() <= 8 && value.size() == rho.size() && scaled_derivative.size() == rho.size(),
          "plain_horners: at most eight radii, one result each");
    packed_detail::packed_kernels().plain_horners(c.data(), c.size(), rho.data(), rho.size(), value.data(),
                                                  scaled_derivative.data());
}

// The second sum adds j c[j] rho^j, which is rho times the derivative. Coefficients 1, 2, 3 at rho
// = 2 give the value 17 and the scaled derivative 28. Results are rounded, not enclosed, so they
// suit the search but not a bound.
ValueAndGrowth plain_horner(std::span<const double> c, double rho) noexcept {
    ValueAndGrowth out;
    // With a finite positive rho, zero top coefficients keep both sums at +0.
    std::size_t top = c.size();
    if (std::isfinite(rho) && rho > 0.0) {
        while (top > 0 && c[top - 1] == 0.0) --top;
    }
    for (std::size_t j = top; j-- > 0;) {
        out.value = out.value * rho + c[j];
        out.scaled_derivative = out.scaled_derivative * rho + static_cast<double>(j) * c[j];
    }
    return out;
}

// Returns 0 both for a constant and for a polynomial that is entirely zero, so callers that care
// need all_exactly_zero as well. An interval that merely contains zero counts as non-zero.
std::size_t degree_of(std::span<const RoundedInterval> p) noexcept {
    for (std::size_t j = p.size(); j-- > 0;) {
        if (!p[j].is_exactly_zero()) return j;
    }
    return 0;
}

// An empty span counts as all zero.
bool all_exactly_zero(std::span<const RoundedInterval> p) noexcept {
    for (const RoundedInterval& e : p) {
        if (!e.is_exactly_zero()) return false;
    }
    return true;
}

// Tests finiteness only; ends in the wrong order still pass.
bool all_ends_finite(std::span<const RoundedInterval> p) noexcept {
    for (const RoundedInterval& e : p) {
        if (!std::isfinite(e.lower) || !std::isfinite(e.upper)) return false;
    }
    return true;
}

}  // namespace orrin::dsp::detail

namespace orrin::dsp::packed_detail {

// Calls the single-radius function for each entry, so batch and single results agree exactly.
void magnitude_horners_scalar(const double* c, std::size_t n, const double* rho, std::size_t count,
                              RoundedInterval* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = detail::magnitude_horner(std::span(c, n), rho[i]);
}

void plain_horners_scalar(const double* c, std::size_t n, const double* rho, std::size_t count, double* value,
                          double* scaled_derivative) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const detail::ValueAndGrowth h = detail::plain_horner(std::span(c, n), rho[i]);
        value[i] = h.value;
        scaled_derivative[i] = h.scaled_derivative;
    }
}

}  // namespace orrin::dsp::packed_detail
