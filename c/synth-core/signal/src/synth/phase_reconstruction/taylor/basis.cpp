/*
 * Builds the tables for composing a Taylor series over one cell: truncated powers of the deviation
 * series, and rows that project a series onto Bernstein polynomials over the cell's window. Powers
 * are cached in the workspace between calls, while projection rows live there or in a slot shared
 * by whole cells. The returned basis holds pointers to the cell and these tables, so they must
 * outlive it, and a later build on the same workspace can change what an earlier basis reads.
 */
#include "orrin/synth/phase_reconstruction/taylor/basis.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/periodic/bernstein_taylor.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

bool whole_cell(const CellControls& cell) noexcept {
    // -0.0 is a window of its own.
    return orrin::bit_cast<std::uint64_t>(cell.lower) == 0 && cell.upper == 1.0;
}

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN matches an identical NaN, so cached
// powers are reused only for identical input.
bool same_bits(const ChannelCoefficients& a, const ChannelCoefficients& b) noexcept {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (orrin::bit_cast<std::uint64_t>(a[k].lower) != orrin::bit_cast<std::uint64_t>(b[k].lower) ||
            orrin::bit_cast<std::uint64_t>(a[k].upper) != orrin::bit_cast<std::uint64_t>(b[k].upper)) {
            return false;
        }
    }
    return true;
}

// The rows depend on the deviation's bits and the kernel mode only, so rows
// raised for an earlier panel with the same deviation are kept.
void fill_powers(const CellControls& cell, CompositionWorkspace& w, std::size_t count) noexcept {
    ChannelCoefficients deviation = cell.expansions[0];
    // Without a constant term, power k has nothing below order k, so the spans shrink as k grows
    // and later sums get shorter.
    deviation[0] = RoundedInterval::zero();
    std::size_t from = w.filled;
    if (from == 0 || w.kernel_mode != cell.kernel_mode || !same_bits(w.deviation, deviation)) {
        w.deviation = deviation;
        w.kernel_mode = cell.kernel_mode;
        w.powers[0].fill(RoundedInterval::zero());
        w.powers[0][0] = {1.0, 1.0};
        w.spans[0] = {0, 1};
        from = 1;
    }
    // After a call for 8 rows, a call for 24 resumes at row 8. After 24, a call for 8 computes
    // nothing, and the max below keeps the count at 24.
    for (std::size_t k = from; k < count; ++k) {
        w.powers[k] = multiply_series(cell.kernel_mode, w.powers[k - 1], deviation);
        w.spans[k] = nonzero_span(w.powers[k]);
    }
    w.filled = std::max(from, count);
}

// Whole-cell rows are built once and a failure is remembered too, so it is not tried again. Rows
// for other windows are rebuilt on each call and overwrite the workspace's previous ones.
const ProjectionRows* projection(const CellControls& cell, CompositionWorkspace& w) noexcept {
    if (whole_cell(cell) && cell.whole_cell != nullptr) {
        WholeCellRows& shared = *cell.whole_cell;
        if (shared.state == WholeCellRows::State::Empty) {
            const auto rows = window_projection_rows(cell);
            shared.state = rows ? WholeCellRows::State::Built : WholeCellRows::State::Failed;
            if (rows) shared.rows = *rows;
        }
        return shared.state == WholeCellRows::State::Built ? &shared.rows : nullptr;
    }
    const auto rows = window_projection_rows(cell);
    if (!rows) return nullptr;
    w.window_rows = *rows;
    return &w.window_rows;
}

bool finite(const Series24& s) noexcept {
    for (const Enclosure& e : s) {
        if (!e.has_finite_ends()) return false;
    }
    return true;
}

}  // namespace

// Adds x times power k to acc over the power's nonzero span only. For an all-zero power the span
// is empty, with first and end both 24, and acc is left as it was.
void accumulate_power_row(std::uint8_t packed, const CompositionBasis& basis, std::size_t k, Series24& acc,
                          Enclosure x) noexcept {
    check(k < basis.power_count, "power row index");
    const PowerSpan s = (*basis.spans)[k];
    const std::size_t length = s.end - s.first;
    dsp::accumulate_scaled_intervals(packed, std::span<const Enclosure>((*basis.powers)[k]).subspan(s.first, length),
                                     std::span<Enclosure>(acc).subspan(s.first, length), x);
}

// Each Bernstein polynomial is expanded about the midpoint, its order j coefficient is scaled by
// the j-th power of the half width, and the result is summed against the window's moments.
std::optional<ProjectionRows> window_projection_rows(const CellControls& cell) noexcept {
    const double d = cell.half_width;
    const std::array<Enclosure, 31> m = monomial_moments(cell.lower_normalized, cell.upper_normalized, {d, d});
    std::array<std::array<Enclosure, 8>, 8> scaled{};
    for (std::size_t r = 0; r < 8; ++r) {
        const auto b = dsp::bernstein_taylor_coefficients(r, cell.midpoint);
        if (!b) return std::nullopt;
        // The ninth slot only fits the helper's array type; the loop below reads the first eight.
        std::array<Enclosure, 9> terms{};
        for (std::size_t j = 0; j < 8; ++j) terms[j] = (*b)[j];
        Enclosure p{1.0, 1.0};
        for (std::size_t j = 0; j < 8; ++j) scaled[r][j] = power_series_term(terms, p, {d, d}, j);
    }
    ProjectionRows rows{};
    for (std::size_t r = 0; r < 8; ++r) rows[r] = sliding_basis_row(scaled, RoundedInterval::zero(), m, r);
    return rows;
}

std::optional<CompositionBasis> build_composition_basis(const CellControls& cell,
                                                        CompositionWorkspace& workspace) noexcept {
    fill_powers(cell, workspace, kSeriesTerms);
    const ProjectionRows* rows = projection(cell, workspace);
    if (rows == nullptr) return std::nullopt;
    return CompositionBasis{&cell, &workspace.powers, kSeriesTerms, rows, &workspace.spans};
}

std::optional<CompositionBasis> build_reader_basis(const CellControls& cell, CompositionWorkspace& workspace) noexcept {
    fill_powers(cell, workspace, 8);
    const ProjectionRows* rows = projection(cell, workspace);
    if (rows == nullptr) return std::nullopt;
    // Readers get finite tables or nothing, a test that build_composition_basis does not make.
    for (std::size_t k = 0; k < 8; ++k) {
        if (!finite(workspace.powers[k]) || !finite((*rows)[k])) return std::nullopt;
    }
    return CompositionBasis{&cell, &workspace.powers, 8, rows, &workspace.spans};
}

}  // namespace orrin::synth
