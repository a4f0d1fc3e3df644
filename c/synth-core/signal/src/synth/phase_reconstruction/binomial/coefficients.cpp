/*
 * Builds Pascal's triangle for n and k below 20 at compile time and scales intervals by its
 * entries.
 */
#include "orrin/synth/phase_reconstruction/binomial/coefficients.hpp"

#include <array>

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/enclosure.hpp"

namespace orrin::synth {

namespace {
using Table = std::array<std::array<std::uint64_t, 20>, 20>;

constexpr Table pascal() {
    Table t{};
    for (std::size_t n = 0; n < 20; ++n) {
        t[n][0] = 1;
        for (std::size_t k = 1; k <= n; ++k) {
            // Entries with k > n stay 0, so k = n needs no case of its own: t[4][4] = t[3][3] +
            // t[3][4] = 1 + 0.
            t[n][k] = t[n - 1][k - 1] + t[n - 1][k];
        }
    }
    return t;
}

constexpr Table kBinomials = pascal();
static_assert(kBinomials[19][9] == 92378 && kBinomials[19][19] == 1 && kBinomials[3][5] == 0);
}  // namespace

std::uint64_t binomial_coefficient(std::uint64_t n, std::uint64_t k) noexcept {
    check(n < 20 && k < 20, "binomial table index");
    return kBinomials[n][k];
}

dsp::RoundedInterval binomial_scale(std::uint64_t n, std::uint64_t k, dsp::RoundedInterval c) noexcept {
    // Exact, since no entry exceeds 92378, far below 2^53; [b, b] adds no width of its own.
    const double b = static_cast<double>(binomial_coefficient(n, k));
    return enclosure_product(c, {b, b});
}

}  // namespace orrin::synth
