#include "orrin/dsp/periodic/taylor/batch.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/spectral_proof/trig.hpp"

namespace orrin::dsp {

namespace {

constexpr TaylorCoefficients zero_coefficients() noexcept {
    TaylorCoefficients z{};
    for (RoundedInterval& e : z) e = RoundedInterval::zero();
    return z;
}

bool is_zero(const HarmonicCoefficient& c) noexcept { return c.re == 0.0 && c.im == 0.0; }

}  // namespace

template <std::size_t N>
std::array<std::optional<TaylorCoefficients>, N> taylor_batch(const std::array<const TaylorDerivatives*, N>& records,
                                                               double a, double b) noexcept {
    static_assert(N >= 1 && N <= 4);
    std::array<std::optional<TaylorCoefficients>, N> out{};
    for (const TaylorDerivatives* r : records) check(r != nullptr, "taylor batch record missing");
    if (!std::isfinite(a) || !std::isfinite(b)) return out;

    // The widest non-zero record supplies the rows; the first one the 2 pi enclosure.
    const TaylorDerivatives* first = nullptr;
    const TaylorDerivatives* widest = nullptr;
    for (const TaylorDerivatives* r : records) {
        if (r->all_zero()) continue;
        if (first == nullptr) first = r;
        if (widest == nullptr || r->harmonics().size() > widest->harmonics().size()) widest = r;
    }
    if (first == nullptr) {
        for (auto& o : out) o = zero_coefficients();
        return out;
    }
    const std::optional<Phasor> p0 = midpoint_phasor(first->two_pi(), a, b);
    if (!p0) {
        for (std::size_t k = 0; k < N; ++k) {
            if (records[k]->all_zero()) out[k] = zero_coefficients();
        }
        return out;
    }

    const HarmonicTable& table = widest->table();
    const std::size_t n = widest->harmonics().size();
    std::array<TaylorCoefficients, N> acc;
    for (auto& row : acc) row = zero_coefficients();

    Phasor p = *p0;
    for (std::size_t j = 0; j < n; ++j) {
        // The phasor advances for every harmonic so that it always stands for j + 1.
        if (j >= 1) p = Phasor::rotate(p, *p0);
        bool any = false;
        for (const TaylorDerivatives* r : records) {
            if (!r->all_zero() && j < r->harmonics().size() && !is_zero(r->harmonics()[j])) any = true;
        }
        if (!any) continue;

        const HarmonicTable::Row& row = table.row(j);
        const RoundedInterval w = row[0];
        const IntervalPair e = enclose_radius(p);
        for (std::size_t k = 0; k < N; ++k) {
            const TaylorDerivatives& r = *records[k];
            if (r.all_zero() || j >= r.harmonics().size() || is_zero(r.harmonics()[j])) continue;
            const HarmonicCoefficient& c = r.harmonics()[j];
            // c e^(i theta); term m is 2 Re(c e^(i theta) (i w)^m) / m!.
            const IntervalPair z = phasor_mul_interval(c.re, c.im, e.re, e.im);
            const RoundedInterval t0 = interval_scale(z.re, 2.0);
            const RoundedInterval t1 = interval_neg(interval_mul_exact_zero(interval_scale(z.im, 2.0), w));
            TaylorCoefficients& a_k = acc[k];
            a_k[0] = interval_add_exact_zero(a_k[0], t0);
            a_k[1] = interval_add_exact_zero(a_k[1], t1);
            std::array<RoundedInterval, 2> s{t0, t1};
            for (std::size_t m = 2; m < kTaylorTerms; ++m) {
                RoundedInterval& term = s[m % 2];
                term = interval_neg(interval_mul_exact_zero(term, row[m - 1]));
                a_k[m] = interval_add_exact_zero(a_k[m], term);
            }
        }
    }

    for (std::size_t k = 0; k < N; ++k) {
        const TaylorDerivatives& r = *records[k];
        if (r.all_zero()) {
            out[k] = zero_coefficients();
            continue;
        }
        bool finite = true;
        for (const RoundedInterval& e : acc[k]) {
            if (!std::isfinite(e.lower) || !std::isfinite(e.upper)) finite = false;
        }
        if (!finite) continue;
        TaylorCoefficients result;
        for (std::size_t m = 0; m < kTaylorTerms; ++m) {
            const double bound = r.bounds()[m];
            result[m] = interval_clamp(acc[k][m], -bound, bound);
        }
        out[k] = result;
    }
    return out;
}

template std::array<std::optional<TaylorCoefficients>, 1> taylor_batch<1>(const std::array<const TaylorDerivatives*, 1>&,
                                                                          double, double) noexcept;
template std::array<std::optional<TaylorCoefficients>, 2> taylor_batch<2>(const std::array<const TaylorDerivatives*, 2>&,
                                                                          double, double) noexcept;
template std::array<std::optional<TaylorCoefficients>, 3> taylor_batch<3>(const std::array<const TaylorDerivatives*, 3>&,
                                                                          double, double) noexcept;
template std::array<std::optional<TaylorCoefficients>, 4> taylor_batch<4>(const std::array<const TaylorDerivatives*, 4>&,
                                                                          double, double) noexcept;

}  // namespace orrin::dsp
