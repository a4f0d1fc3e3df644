// Truncated power series with interval coefficients: products cut to 24 or
// 25 terms, the projection of a 24-term series onto the eight Bernstein lanes,
// and the two routines that fill projection rows and scaled basis terms.
// Exact zeros are skipped before any rounding, so absent terms never widen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/synth/phase_reconstruction/enclosure.hpp"

namespace orrin::synth {

inline constexpr std::size_t kSeriesTerms = 24;
inline constexpr std::size_t kLanes = 8;
using Series24 = std::array<Enclosure, kSeriesTerms>;
using Series25 = std::array<Enclosure, kSeriesTerms + 1>;
using ProjectionRows = std::array<Series24, kLanes>;

// The packed kernel level for a kernel mode: nonzero only when the processor
// runs the vector kernels.
std::uint8_t packed_flag(std::uint8_t kernel_mode) noexcept;

// a x b truncated to N coefficients (scalar path).
Series24 truncated_series_product24(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept;
Series25 truncated_series_product25(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept;

// Entries [first, end) of a series hold every entry that is not exactly
// zero; an empty series has first == end. Exact zeros leave an interval sum
// as it is, so products and sums run over the span only.
struct PowerSpan {
    std::uint8_t first = 0;
    std::uint8_t end = 0;
};
PowerSpan nonzero_span(std::span<const Enclosure> series) noexcept;

// a x b truncated to 24 coefficients; a nonzero kernel mode takes the vector
// multiply-accumulate.
Series24 multiply_series(std::uint8_t kernel_mode, std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept;

// start + sum_j v_j rows[r][j]; r < 8.
Enclosure projection_row(const Series24& v, const ProjectionRows& rows, Enclosure start, std::size_t r) noexcept;

// The eight lanes sum_j v_j rows[r][j].
std::array<Enclosure, kLanes> project_lanes(std::uint8_t kernel_mode, const Series24& v,
                                            const ProjectionRows& rows) noexcept;

// a_i p, then p <- p t; from p = [1, 1] and i = 0, 1, ... it yields a_i t^i. i < 9.
Enclosure power_series_term(const std::array<Enclosure, 9>& a, Enclosure& p, Enclosure t, std::size_t i) noexcept;

// out_j = start + sum_{q<8} m[r][q] w_{j+q}, j = 0..23; w has at least 31 entries, r < 8.
Series24 sliding_basis_row(const std::array<std::array<Enclosure, 8>, 8>& m, Enclosure start,
                           std::span<const Enclosure> w, std::size_t r) noexcept;

}  // namespace orrin::synth
