/*
 * Advances a Horner evaluation over arrays of intervals, turning each acc into acc * x + c, with x
 * either shared by the whole row or given per lane. The entry points check lengths and choose a
 * kernel; the scalar loops also finish the blocks that the AVX2 kernels decline.
 */
#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"

#include "enclosure/packed/kernels.hpp"
#include "orrin/base/assert.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::dsp {

namespace packed_detail {
namespace {
// Zeros skip the outward rounding: a zero acc with c = [2, 2] returns exactly [2, 2], even for an
// infinite x.
RoundedInterval horner_lane(RoundedInterval acc, RoundedInterval x, RoundedInterval c) noexcept {
    const RoundedInterval product = acc.is_exactly_zero() ? RoundedInterval::zero() : interval_mul(acc, x);
    if (product.is_exactly_zero()) {
        return c;
    }
    return c.is_exactly_zero() ? product : interval_add(product, c);
}
}  // namespace

// Does not test x for zero; horner_step handles that case before calling.
void horner_scalar(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                   double x_upper) noexcept {
    const RoundedInterval x{x_lower, x_upper};
    for (std::size_t i = 0; i < n; ++i) {
        acc[i] = horner_lane(acc[i], x, c[i]);
    }
}

void horner_lanes_scalar(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                         std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        acc[i] = x[i].is_exactly_zero() ? c[i] : horner_lane(acc[i], x[i], c[i]);
    }
}

}  // namespace packed_detail

void horner_step(std::uint8_t packed, std::span<const RoundedInterval> c, std::span<RoundedInterval> acc,
                 RoundedInterval x) noexcept {
    check(c.size() == acc.size(), "horner_step: slices differ in length");
    if (x.is_exactly_zero()) {
        std::copy(c.begin(), c.end(), acc.begin());
        return;
    }
    // The AVX2 and AVX-512F kernels for a shared point test c and acc but not x, so x must be
    // finite before they are chosen.
    const auto& kernels = packed != 0 && std::isfinite(x.lower) && std::isfinite(x.upper)
                              ? packed_detail::packed_kernels()
                              : packed_detail::kScalarKernels;
    kernels.horner(c.data(), acc.data(), acc.size(), x.lower, x.upper);
}

void horner_step_lanes(std::span<const RoundedInterval> x, std::span<const RoundedInterval> c,
                       std::span<RoundedInterval> acc) noexcept {
    check(x.size() == acc.size() && c.size() == acc.size(), "horner_step_lanes: slices differ in length");
    // No test on x is needed here, since those lane kernels check it block by block.
    packed_detail::packed_kernels().horner_lanes(x.data(), c.data(), acc.data(), acc.size());
}

}  // namespace orrin::dsp
