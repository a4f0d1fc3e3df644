// The fixed ingredients of a panel's Taylor routes: the powers of the phase
// deviation as series in the panel variable u (to compose a series in phase
// into one in u), and the projection rows that turn a series in u into the
// panel's eight degree-7 Bernstein moments.
#pragma once

#include <array>
#include <optional>

#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

namespace orrin::synth {

// Caller-owned storage of a basis.
struct CompositionWorkspace {
    std::array<Series24, kSeriesTerms> powers{};
    ProjectionRows window_rows{};
};

struct CompositionBasis {
    const CellControls* cell = nullptr;
    const std::array<Series24, kSeriesTerms>* powers = nullptr;  // rows 0..count-1 are valid
    std::size_t power_count = 0;
    const ProjectionRows* projection = nullptr;  // the workspace's rows or the shared whole-cell rows
};

// P[r][k] = integral over the window of B_r,7(t) u^k dt, t = midpoint + half_width u.
std::optional<ProjectionRows> window_projection_rows(const CellControls& cell) noexcept;

// 24 power rows.
std::optional<CompositionBasis> build_composition_basis(const CellControls& cell,
                                                        CompositionWorkspace& workspace) noexcept;

// 8 power rows, every row finite.
std::optional<CompositionBasis> build_reader_basis(const CellControls& cell, CompositionWorkspace& workspace) noexcept;

}  // namespace orrin::synth
