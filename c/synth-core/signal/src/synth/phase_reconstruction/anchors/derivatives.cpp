#include "orrin/synth/phase_reconstruction/anchors/derivatives.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;
using dsp::TaylorCoefficients;

namespace {
constexpr std::size_t kOrder = kTaylorOrders - 1;  // 24

// C(24, k): beyond the 20-row table, so built once here.
constexpr std::array<std::uint32_t, kTaylorOrders> binomials24() {
    std::array<std::uint32_t, kTaylorOrders> c{};
    c[0] = 1;
    for (std::size_t k = 1; k < kTaylorOrders; ++k)
        c[k] = static_cast<std::uint32_t>(std::uint64_t{c[k - 1]} * (kOrder - k + 1) / k);
    return c;
}
constexpr std::array<std::uint32_t, kTaylorOrders> kBinomials24 = binomials24();
static_assert(kBinomials24[12] == 2704156 && kBinomials24[24] == 1);

bool finite(const TaylorCoefficients& c) noexcept {
    for (const RoundedInterval& e : c) {
        if (!e.has_finite_ends()) return false;
    }
    return true;
}

// Products and sums that skip exact zeros, as the shift needs them.
RoundedInterval mul0(RoundedInterval a, RoundedInterval b) noexcept { return dsp::interval_mul_exact_zero(a, b); }
RoundedInterval add0(RoundedInterval a, RoundedInterval b) noexcept { return dsp::interval_add_exact_zero(a, b); }
}  // namespace

bool DerivativeAnchors::store(const HarmonicSource& source, double lower, double upper,
                              const TaylorCoefficients& coefficients) noexcept {
    if (!std::isfinite(lower) || !std::isfinite(upper) || !finite(coefficients)) return false;
    for (const double b : source.bounds) {
        if (!std::isfinite(b) || b < 0.0) return false;
    }
    for (DerivativeAnchor& slot : slots) {
        if (slot.identity == &source) {
            slot = {&source, lower, coefficients};
            return true;
        }
    }
    check(cursor < slots.size(), "derivative anchor cursor");
    slots[cursor] = {&source, lower, coefficients};
    cursor = (cursor + 1) % slots.size();
    return true;
}

void DerivativeAnchors::reset() noexcept {
    for (DerivativeAnchor& slot : slots) slot.identity = nullptr;
    cursor = 0;
}

TaylorEntry DerivativeAnchors::shift(const HarmonicSource& source, double lower, double upper) const noexcept {
    const DerivativeAnchor* slot = nullptr;
    for (const DerivativeAnchor& s : slots) {
        if (s.identity == &source) {
            slot = &s;
            break;
        }
    }
    if (slot == nullptr || !std::isfinite(lower) || !std::isfinite(upper)) return std::nullopt;
    TaylorCoefficients a{};
    if (source.bounds[0] == 0.0) {
        a.fill(RoundedInterval::zero());
        return a;
    }
    // At the anchor itself the difference is exactly zero; the outward step of
    // the subtraction would otherwise widen every order there.
    const bool at_anchor = lower == slot->location && upper == slot->location;
    const RoundedInterval h =
        at_anchor ? RoundedInterval::zero() : dsp::interval_sub({lower, upper}, {slot->location, slot->location});
    const double b24 = source.bounds[kOrder];
    if (!finite(slot->coefficients) || !h.has_finite_ends() || !std::isfinite(b24) || b24 < 0.0) return std::nullopt;

    // Horner re-expansion of c_0..c_23 about the new point. Every order of a
    // step reads the previous step's values, so a step is one packed Horner
    // step over its orders; with no exactly zero coefficient its zero tests
    // settle as the scalar ones do, down to the sign of a zero end.
    const TaylorCoefficients& c = slot->coefficients;
    a.fill(RoundedInterval::zero());
    a[0] = c[kOrder - 1];
    bool lanes = true;
    for (std::size_t k = 0; k + 1 < kOrder; ++k) lanes = lanes && !c[k].is_exactly_zero();
    TaylorCoefficients from{};
    for (std::size_t i = 0; i + 1 < kOrder; ++i) {
        const RoundedInterval x = c[kOrder - 2 - i];
        if (lanes) {
            from[0] = x;
            std::copy_n(a.begin(), i + 1, from.begin() + 1);
            dsp::horner_step(dsp::packed_level(), std::span(from).first(i + 2), std::span(a).first(i + 2), h);
            continue;
        }
        for (std::size_t t = i + 1; t >= 1; --t) a[t] = add0(a[t - 1], mul0(h, a[t]));
        a[0] = add0(x, mul0(h, a[0]));
    }

    // Order-24 remainder spread over the orders: C(24, k) B_24 m^(24-k).
    const double m = h.magnitude();
    std::array<RoundedInterval, kTaylorOrders> pw{};
    pw[0] = {1.0, 1.0};
    for (std::size_t k = 1; k < kTaylorOrders; ++k) pw[k] = mul0(pw[k - 1], {m, m});
    for (std::size_t k = 0; k < kOrder; ++k) {
        RoundedInterval q = RoundedInterval::zero();
        if (b24 != 0.0 && !pw[kOrder - k].is_exactly_zero()) q = dsp::interval_mul({b24, b24}, pw[kOrder - k]);
        double e = 0.0;
        if (!q.is_exactly_zero()) {
            const double binomial = kBinomials24[k];
            q = dsp::interval_mul(q, {binomial, binomial});
            if (!std::isfinite(q.lower)) return std::nullopt;
            e = q.upper;
        }
        if (!std::isfinite(e) || e < 0.0) return std::nullopt;
        if (a[k].is_exactly_zero()) {
            a[k] = {-e, e};
        } else if (e != 0.0) {
            a[k] = dsp::interval_add(a[k], {-e, e});
        }
    }
    a[kOrder] = {-b24, b24};
    if (!finite(a)) return std::nullopt;
    return a;
}

}  // namespace orrin::synth
