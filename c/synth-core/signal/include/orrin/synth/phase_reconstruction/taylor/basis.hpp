// The fixed ingredients of a panel's Taylor routes: the powers of the phase
// deviation as series in the panel variable u (to compose a series in phase
// into one in u), and the projection rows that turn a series in u into the
// panel's eight degree-7 Bernstein moments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

namespace orrin::synth {

// Caller-owned storage of a basis.
using PowerSpans = std::array<PowerSpan, kSeriesTerms>;

struct CompositionWorkspace {
    std::array<Series24, kSeriesTerms> powers{};
    PowerSpans spans{};
    ProjectionRows window_rows{};
    // The phase deviation and kernel mode rows 0..filled-1 were raised from:
    // a panel whose deviation has the same bits takes them as they are.
    ChannelCoefficients deviation{};
    std::uint8_t kernel_mode = 0;
    std::size_t filled = 0;
};

struct CompositionBasis {
    const CellControls* cell = nullptr;
    const std::array<Series24, kSeriesTerms>* powers = nullptr;  // rows 0..count-1 are valid
    std::size_t power_count = 0;
    const ProjectionRows* projection = nullptr;  // the workspace's rows or the shared whole-cell rows
    const PowerSpans* spans = nullptr;           // the rows' non-zero entries
};

// acc += x times power row k, on the row's non-zero entries only: an entry that
// is exactly zero leaves its sum as it is, so the result is the whole row's.
void accumulate_power_row(std::uint8_t packed, const CompositionBasis& basis, std::size_t k, Series24& acc,
                          Enclosure x) noexcept;

// P[r][k] = integral over the window of B_r,7(t) u^k dt, t = midpoint + half_width u.
std::optional<ProjectionRows> window_projection_rows(const CellControls& cell) noexcept;

// 24 power rows.
std::optional<CompositionBasis> build_composition_basis(const CellControls& cell,
                                                        CompositionWorkspace& workspace) noexcept;

// 8 power rows, every row finite.
std::optional<CompositionBasis> build_reader_basis(const CellControls& cell, CompositionWorkspace& workspace) noexcept;

}  // namespace orrin::synth
