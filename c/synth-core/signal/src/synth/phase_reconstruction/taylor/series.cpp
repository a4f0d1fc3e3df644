/*
 * Interval arithmetic on truncated power series: products, trimming to nonzero terms, and
 * projection onto lanes through a table of rows. Kernel mode 0 runs plain scalar loops, and other
 * modes hand runs of terms to the packed accumulate kernel. Callers build a series with the
 * product functions and then project it with rows made by sliding_basis_row.
 */
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {
// Orders from N up are dropped without a remainder term, so the result encloses only the kept
// coefficients. With N = 24, a[20] meets just b[0] to b[3].
template <std::size_t N>
std::array<Enclosure, N> truncated_product(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept {
    std::array<Enclosure, N> out{};
    const std::size_t na = std::min(a.size(), N);
    for (std::size_t k = 0; k < na; ++k) {
        // Skipping exact zeros leaves absent orders untouched in out, which lets nonzero_span trim
        // them later.
        if (a[k].is_exactly_zero()) continue;
        for (std::size_t i = 0; i < b.size() && k + i < N; ++i) {
            if (b[i].is_exactly_zero()) continue;
            out[k + i] = enclosure_sum(out[k + i], dsp::interval_mul(a[k], b[i]));
        }
    }
    return out;
}
}  // namespace

std::uint8_t packed_flag(std::uint8_t kernel_mode) noexcept {
    // The mode may come from a wider probe than the kernels need; the kernels
    // take their own level.
    return kernel_mode == 0 ? 0 : dsp::packed_level();
}

Series24 truncated_series_product24(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept {
    return truncated_product<kSeriesTerms>(a, b);
}

Series25 truncated_series_product25(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept {
    return truncated_product<kSeriesTerms + 1>(a, b);
}

// Two leading zeros, two nonzero terms and a trailing zero give {2, 4}. An all-zero series gives
// an empty span with both ends at its size. The ends are stored in bytes, so a series must have at
// most 255 terms.
PowerSpan nonzero_span(std::span<const Enclosure> series) noexcept {
    std::size_t first = 0;
    while (first < series.size() && series[first].is_exactly_zero()) ++first;
    std::size_t end = series.size();
    while (end > first && series[end - 1].is_exactly_zero()) --end;
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(end)};
}

Series24 multiply_series(std::uint8_t kernel_mode, std::span<const Enclosure> a,
                         std::span<const Enclosure> b) noexcept {
    const std::uint8_t packed = packed_flag(kernel_mode);
    if (kernel_mode == 0) {
        return truncated_series_product24(a, b);
    }
    Series24 out{};
    // Only b's entries that are not exactly zero change the sums.
    const PowerSpan span = nonzero_span(b);
    const std::size_t first = span.first;
    const std::size_t end = span.end;
    const std::size_t na = std::min(a.size(), kSeriesTerms);
    for (std::size_t k = 0; k < na && k + first < kSeriesTerms; ++k) {
        if (a[k].is_exactly_zero()) continue;
        // Clips b's run to the orders that still fit. For k = 22 and a span of 1 to 20 this is
        // min(2, 20) - 1 = 1 term, written at order 23. The loop condition keeps the subtraction
        // from wrapping.
        const std::size_t len = std::min(kSeriesTerms - k, end) - first;
        dsp::accumulate_scaled_intervals(packed, b.subspan(first, len),
                                         std::span<Enclosure>(out).subspan(k + first, len), a[k]);
    }
    return out;
}

Enclosure projection_row(const Series24& v, const ProjectionRows& rows, Enclosure start, std::size_t r) noexcept {
    check(r < kLanes, "projection row index");
    Enclosure acc = start;
    for (std::size_t j = 0; j < kSeriesTerms; ++j) {
        acc = enclosure_sum(acc, enclosure_product(v[j], rows[r][j]));
    }
    return acc;
}

// The packed path goes by order instead of by lane: it gathers order j of all rows into a column
// and adds v[j] times that column to the lanes together.
std::array<Enclosure, kLanes> project_lanes(std::uint8_t kernel_mode, const Series24& v,
                                            const ProjectionRows& rows) noexcept {
    std::array<Enclosure, kLanes> lanes{};
    if (kernel_mode == 0) {
        for (std::size_t r = 0; r < kLanes; ++r) lanes[r] = projection_row(v, rows, RoundedInterval::zero(), r);
        return lanes;
    }
    const std::uint8_t packed = packed_flag(kernel_mode);
    std::array<Enclosure, kLanes> column{};
    for (std::size_t j = 0; j < kSeriesTerms; ++j) {
        if (v[j].is_exactly_zero()) continue;
        for (std::size_t r = 0; r < kLanes; ++r) column[r] = rows[r][j];
        dsp::accumulate_scaled_intervals(packed, column, lanes, v[j]);
    }
    return lanes;
}

// Uses p as the current power, then advances it for the next call. Start with p = 1 and raise i by
// one each time: with t = 0.5 the factors are 1, 0.5 and 0.25, apart from outward rounding.
Enclosure power_series_term(const std::array<Enclosure, 9>& a, Enclosure& p, Enclosure t, std::size_t i) noexcept {
    check(i < 9, "power series term index");
    const Enclosure term = enclosure_product(a[i], p);
    p = enclosure_product(p, t);
    return term;
}

// Row r of m slides along w, one place per output order. The last read is w[23 + 7], which is why
// 31 moments are required.
Series24 sliding_basis_row(const std::array<std::array<Enclosure, 8>, 8>& m, Enclosure start,
                           std::span<const Enclosure> w, std::size_t r) noexcept {
    check(r < kLanes, "sliding basis row index");
    check(w.size() >= kSeriesTerms + 7, "sliding basis needs 31 moments");
    Series24 out{};
    for (std::size_t j = 0; j < kSeriesTerms; ++j) {
        Enclosure acc = start;
        for (std::size_t q = 0; q < 8; ++q) acc = enclosure_sum(acc, enclosure_product(m[r][q], w[j + q]));
        out[j] = acc;
    }
    return out;
}

}  // namespace orrin::synth
