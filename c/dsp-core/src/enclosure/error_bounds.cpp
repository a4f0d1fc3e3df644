/*
 * Encloses numerical errors with outward-rounded intervals: that of one rounding, that of a blend
 * weight formed by dividing an offset by a width, and twice the summed differences between two
 * lists of pairs. blend_weight_error builds on rounding_allowance. Exactly zero terms skip the
 * interval additions, so equal lists give exactly 0.
 */
#include "orrin/dsp/enclosure/error_bounds.hpp"

#include <algorithm>

namespace orrin::dsp {

namespace {

constexpr double kHalfUlpOfOne = 0x1p-53;
constexpr double kSmallestSubnormal = 0x1p-1074;

RoundedInterval absolute(RoundedInterval g) noexcept {
    if (g.lower >= 0.0) return g;
    // [-3, -2] becomes [2, 3]; an interval across zero such as [-3, 2] becomes [0, 3].
    if (g.upper <= 0.0) return {-g.upper, -g.lower};
    return {0.0, std::max(g.upper, -g.lower)};
}

// Adds |a − b| to the running sum unless the members are equal.
void accumulate_difference(RoundedInterval& sum, double a, double b) noexcept {
    if (a == b) return;  // a NaN member is never equal and so contributes
    const RoundedInterval g = absolute(interval_sub(RoundedInterval::point(a), RoundedInterval::point(b)));
    if (sum.is_exactly_zero()) {
        sum = g;
    } else if (!g.is_exactly_zero()) {
        sum = interval_add(sum, g);
    }
}

}  // namespace

RoundedInterval rounding_allowance(double x) noexcept {
    const RoundedInterval point = RoundedInterval::point(x);
    const RoundedInterval product =
        point.is_exactly_zero() ? RoundedInterval::zero() : interval_mul(point, RoundedInterval::point(kHalfUlpOfOne));
    const RoundedInterval tiny = RoundedInterval::point(kSmallestSubnormal);
    // A relative half ulp does not cover subnormal results, so the smallest subnormal is added for
    // them. x should be a magnitude, as its sign carries into the product.
    return product.is_exactly_zero() ? tiny : interval_add(product, tiny);
}

RoundedInterval blend_weight_error(RoundedInterval position, double start, double width) noexcept {
    const RoundedInterval offset = interval_sub(position, RoundedInterval::point(start));
    // With start 10 and width 4, positions [8, 9] and [15, 16] give zero, while [9, 11] goes on
    // with a reach of about 1.
    if (start >= position.upper || offset.lower >= width) return RoundedInterval::zero();
    double reach = 0.0;
    if (offset.lower >= 0.0) {
        reach = offset.upper;
    } else if (offset.upper <= 0.0) {
        reach = -offset.lower;
    } else {
        reach = std::max(offset.upper, -offset.lower);
    }
    const RoundedInterval quotient = interval_div(rounding_allowance(reach), RoundedInterval::point(width));
    // The rounding of the division itself: half an ulp of one, enclosed.
    const RoundedInterval half_ulp{step_down(kHalfUlpOfOne), step_up(kHalfUlpOfOne)};
    RoundedInterval bound = interval_add(half_ulp, RoundedInterval::point(kSmallestSubnormal));
    if (!quotient.is_exactly_zero()) {
        bound = bound.is_exactly_zero() ? quotient : interval_add(quotient, bound);
    }
    // A narrow width can make the quotient huge, so the bound is capped at 1.
    return {std::min(std::max(bound.lower, 0.0), 1.0), std::min(std::max(bound.upper, 0.0), 1.0)};
}

double pair_list_distance_bound(std::span<const std::pair<double, double>> first,
                                std::span<const std::pair<double, double>> second) noexcept {
    RoundedInterval sum = RoundedInterval::zero();
    const std::size_t n = std::max(first.size(), second.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter list is padded with (0, 0): {(1, 2)} against {(1, 3), (0.5, 0)} sums 1 + 0.5
        // and returns 3, rounded up.
        const auto a = i < first.size() ? first[i] : std::pair<double, double>{0.0, 0.0};
        const auto b = i < second.size() ? second[i] : std::pair<double, double>{0.0, 0.0};
        accumulate_difference(sum, a.first, b.first);
        accumulate_difference(sum, a.second, b.second);
    }
    if (sum.is_exactly_zero()) return 0.0;
    return interval_mul(sum, RoundedInterval::point(2.0)).upper;
}

}  // namespace orrin::dsp
