/*
 * Runs an in-place radix-2 Fourier transform on complex intervals, with a positive exponent and no
 * scaling by 1/n. The input is checked first, then put in bit-reversed order, then combined in
 * passes that double the block size. A false return can come midway, so the values may already be
 * partly transformed.
 */
#include "orrin/dsp/spectral_proof/fft.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "orrin/dsp/spectral_proof/trig.hpp"

namespace orrin::dsp {
namespace {

bool all_finite(const ComplexInterval& v) noexcept {
    return std::isfinite(v.re.lower) && std::isfinite(v.re.upper) && std::isfinite(v.im.lower) &&
           std::isfinite(v.im.upper);
}

}  // namespace

std::optional<std::vector<ComplexInterval>> interval_twiddles(std::size_t n) {
    std::vector<ComplexInterval> twiddles;
    twiddles.reserve(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        // Entry k encloses the point k/n of a turn. Half a turn is enough, as the butterflies get
        // the other half by subtraction.
        const auto e = sin_cos_rational_turn(static_cast<std::int64_t>(k), n);
        if (!e) return std::nullopt;
        twiddles.push_back({e->cos, e->sin});
    }
    return twiddles;
}

bool interval_fft(std::span<ComplexInterval> values) {
    const std::size_t n = values.size();
    if (n == 0 || n > kIntervalFftMaxSize || !std::has_single_bit(n)) return false;
    for (const auto& v : values) {
        if (!all_finite(v)) return false;
    }
    if (n == 1) return true;
    const auto twiddles = interval_twiddles(n);
    if (!twiddles) return false;

    const unsigned bits = static_cast<unsigned>(std::countr_zero(n));
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = 0;
        // Mirrors the low bits of i: with n = 8, index 1 (001) goes to 4 (100).
        for (unsigned b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        // Swapping only when i < r moves each pair once; a second swap would undo it.
        if (i < r) std::swap(values[i], values[r]);
    }

    for (std::size_t d = 2; d <= n; d *= 2) {
        const std::size_t h = d / 2;
        const std::size_t stride = n / d;
        for (std::size_t b = 0; b < n; b += d) {
            for (std::size_t j = 0; j < h; ++j) {
                // With n = 8 and d = 4 the stride is 2, so j = 1 reads entry 2, a quarter turn.
                const ComplexInterval& w = (*twiddles)[j * stride];
                // Copies are needed because lo and hi overwrite these slots.
                const ComplexInterval a = values[b + j];
                const ComplexInterval c = values[b + j + h];
                const RoundedInterval tr = interval_sub(interval_mul(w.re, c.re), interval_mul(w.im, c.im));
                const RoundedInterval ti = interval_add(interval_mul(w.re, c.im), interval_mul(w.im, c.re));
                ComplexInterval& lo = values[b + j];
                ComplexInterval& hi = values[b + j + h];
                lo = {interval_add(a.re, tr), interval_add(a.im, ti)};
                hi = {interval_sub(a.re, tr), interval_sub(a.im, ti)};
                if (!all_finite(lo) || !all_finite(hi)) return false;
            }
        }
    }
    return true;
}

}  // namespace orrin::dsp
