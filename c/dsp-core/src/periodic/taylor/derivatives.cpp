/*
 * Checks a set of harmonics against its table and derives one magnitude bound per Taylor order,
 * which the batch later uses to clamp its sums. create does all the validation and the constructor
 * only stores the results, so a record from create has finite harmonics and finite, non-negative
 * bounds.
 */
#include "orrin/dsp/periodic/taylor/derivatives.hpp"

#include <cmath>
#include <utility>

namespace orrin::dsp {

TaylorDerivatives::TaylorDerivatives(std::vector<HarmonicCoefficient> harmonics, SharedHandle<HarmonicTable> table,
                                     const std::array<double, kTaylorTerms>& bounds, RoundedInterval two_pi,
                                     bool all_zero)
    : harmonics_(std::move(harmonics)),
      table_(std::move(table)),
      bounds_(bounds),
      two_pi_(two_pi),
      all_zero_(all_zero) {}

std::optional<TaylorDerivatives> TaylorDerivatives::create(std::span<const HarmonicCoefficient> harmonics,
                                                           SharedHandle<HarmonicTable> table,
                                                           std::size_t expected_count) {
    // The table may have more rows than there are harmonics, but the expected count must match
    // exactly.
    if (harmonics.empty() || table->count() < harmonics.size() || expected_count != harmonics.size()) {
        return std::nullopt;
    }
    bool all_zero = true;
    for (const HarmonicCoefficient& c : harmonics) {
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) return std::nullopt;
        if (c.re != 0.0 || c.im != 0.0) all_zero = false;
    }

    // A_v accumulates 2 (|re| + |im|) w^v / v!, which bounds |f^(v) / v!|.
    std::array<RoundedInterval, kTaylorTerms> acc{};
    // For re = 3, im = 4 and w = 0.5, m runs 14, then 14 * 0.5 / 1 = 7, then 7 * 0.5 / 2 = 1.75,
    // before outward rounding.
    for (std::size_t j = 0; j < harmonics.size(); ++j) {
        const HarmonicCoefficient& c = harmonics[j];
        if (c.re == 0.0 && c.im == 0.0) continue;
        const RoundedInterval w = table->row(j)[0];
        const RoundedInterval s =
            interval_add(RoundedInterval::point(std::fabs(c.re)), RoundedInterval::point(std::fabs(c.im)));
        RoundedInterval m = detail::outward_sum(2.0 * s.lower, 2.0 * s.upper);
        acc[0] = interval_add_exact_zero(acc[0], m);
        for (std::size_t v = 1; v < kTaylorTerms; ++v) {
            m = interval_mul(m, interval_div(w, RoundedInterval::point(static_cast<double>(v))));
            acc[v] = interval_add_exact_zero(acc[v], m);
        }
    }
    std::array<double, kTaylorTerms> bounds{};
    for (std::size_t v = 0; v < kTaylorTerms; ++v) {
        const double b = acc[v].upper;
        // An overflow to infinity or a NaN in any order refuses the whole record.
        if (!std::isfinite(b) || b < 0.0) return std::nullopt;
        bounds[v] = b;
    }
    // Read before the return statement, which moves the table handle away.
    const RoundedInterval two_pi = table->two_pi();
    return TaylorDerivatives(std::vector<HarmonicCoefficient>(harmonics.begin(), harmonics.end()), std::move(table),
                             bounds, two_pi, all_zero);
}

}  // namespace orrin::dsp
