/*
 * Expands the degree-seven Bernstein polynomial of index r around the point e, giving interval
 * coefficients in the offset s. It multiplies out (e + s)^r and (1 - e - s)^(7-r), convolves the
 * two and scales by the binomial coefficient.
 */
#include "orrin/dsp/periodic/bernstein_taylor.hpp"

#include <cmath>

namespace orrin::dsp {

namespace {
constexpr std::array<double, 8> kChoose7{1, 7, 21, 35, 35, 21, 7, 1};

// Coefficients of (a + sign s)^n in s, for n <= 7.
std::array<RoundedInterval, 8> binomial_power(RoundedInterval a, double sign, std::size_t n) noexcept {
    std::array<RoundedInterval, 8> p{};
    p.fill(RoundedInterval::zero());
    p[0] = {1.0, 1.0};
    for (std::size_t step = 0; step < n; ++step) {
        // p <- p (a + sign s), highest order first.
        for (std::size_t i = step + 2; i-- > 0;) {
            // Going downwards keeps p[i - 1] at its value from the previous step. For a = 0.5,
            // sign = -1 and n = 2 the result is 0.25, -1, 1.
            const RoundedInterval shifted = i == 0 ? RoundedInterval::zero() : interval_scale(p[i - 1], sign);
            p[i] = interval_add_exact_zero(interval_mul_exact_zero(p[i], a), shifted);
        }
    }
    return p;
}
}  // namespace

// For r = 1 and e = 0 the polynomial is 7 s (1 - s)^6, so the coefficients begin 0, 7, -42.
std::optional<std::array<RoundedInterval, 8>> bernstein_taylor_coefficients(std::size_t r, double e) noexcept {
    if (r > 7 || !std::isfinite(e) || e < 0.0 || e > 1.0) {
        return std::nullopt;
    }
    const std::array<RoundedInterval, 8> left = binomial_power({e, e}, 1.0, r);
    const std::array<RoundedInterval, 8> right = binomial_power(interval_sub({1.0, 1.0}, {e, e}), -1.0, 7 - r);
    std::array<RoundedInterval, 8> out{};
    out.fill(RoundedInterval::zero());
    for (std::size_t i = 0; i <= r; ++i) {
        // The factors have degrees r and 7 - r, so the bound on i + j only skips zero entries.
        for (std::size_t j = 0; i + j < 8; ++j) {
            out[i + j] = interval_add_exact_zero(out[i + j], interval_mul_exact_zero(left[i], right[j]));
        }
    }
    for (RoundedInterval& c : out) c = interval_scale(c, kChoose7[r]);
    return out;
}

}  // namespace orrin::dsp
