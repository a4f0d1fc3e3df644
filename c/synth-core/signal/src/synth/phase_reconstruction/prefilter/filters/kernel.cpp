/*
 * Builds the 8 by 8 table of prefilter weights exactly in integers, checks it, and derives from it
 * both the rounded point weights and the interval weights. The finished law is wrapped in a handle
 * that owns its storage reservation.
 */
#include "orrin/synth/phase_reconstruction/prefilter/filters/kernel.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/prefilter/weights.hpp"

namespace orrin::synth {

namespace {

std::int64_t binomial(std::int64_t n, std::int64_t k) {
    std::int64_t r = 1;
    // Multiplying before dividing keeps each division exact, since r is itself a binomial after
    // every step: for 8 over 3 it runs 6, 21, 56.
    for (std::int64_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

std::int64_t power(std::int64_t base, std::int64_t exponent) {
    std::int64_t r = 1;
    for (std::int64_t i = 0; i < exponent; ++i) r *= base;
    return r;
}

}  // namespace

PrefilterNumerators build_prefilter_numerators() {
    PrefilterNumerators m{};
    for (std::int64_t i = 0; i < 8; ++i) {
        for (std::int64_t j = 0; j < 8; ++j) {
            std::int64_t sum = 0;
            for (std::int64_t k = 0; k <= j; ++k) {
                // A(k): the k-th forward difference data of the spline piece.
                std::int64_t a = 0;
                for (std::int64_t l = 0; l <= i; ++l) {
                    const std::int64_t sign = l % 2 == 0 ? 1 : -1;
                    a += sign * binomial(8, l) * power(i + 1 - l, 7 - k);
                }
                // The alternating sum over k expands x^(7-j) * (x-1)^j with x = i + 1 - l. For i =
                // 1, j = 0 it gives 2^7 - 8 = 120; for i = 1, j = 1 it gives 120 - 56 = 64.
                sum += (k % 2 == 0 ? 1 : -1) * binomial(j, k) * a;
            }
            m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = sum;
        }
    }
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 8; ++j) {
            check(m[i][j] >= 0, "assertion failed: *numerator >= 0");
            check(m[i][j] == m[7 - i][7 - j], "prefilter numerators are symmetric");
        }
    }
    for (std::size_t j = 0; j < 8; ++j) {
        std::int64_t column = 0;
        for (std::size_t i = 0; i < 8; ++i) column += m[i][j];
        check(column == kPrefilterDenominator, "prefilter numerator columns sum to 5040");
    }
    return m;
}

PrefilterLaw PrefilterLaw::create() {
    const PrefilterNumerators m = build_prefilter_numerators();
    PrefilterLaw law;
    const auto d = static_cast<double>(kPrefilterDenominator);
    for (std::size_t c = 0; c < 8; ++c) {
        for (std::size_t j = 0; j < 8; ++j) {
            // Numerators are at most 5040 and so exact as doubles; the point weight is rounded
            // once, in the division. Row c is the weight set for delay c.
            const auto n = static_cast<double>(m[c][j]);
            law.point[c][j] = n / d;
            law.bound[c][j] = prefilter_weight_interval(n);
        }
    }
    law.wide = dsp::packed_level();
    return law;
}

std::expected<PrefilterLawHandle, dsp::SynthesisResourceError> build_prefilter_law(const dsp::SynthesisBudget& budget) {
    const dsp::StorageSize size = PrefilterLawHandle::block_size();
    // The reservation comes first, so a refused budget returns its error before the law is built.
    // On success it moves into the handle along with the law.
    ORRIN_ASSIGN_OR_RETURN(auto reservation, budget.reserve(size.bytes, size.allocations));
    return PrefilterLawHandle(std::move(reservation), PrefilterLaw::create());
}

}  // namespace orrin::synth
