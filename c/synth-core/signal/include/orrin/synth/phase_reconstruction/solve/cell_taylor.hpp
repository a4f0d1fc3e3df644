// The polynomial reader's expansion of one mixture component over a cell
// piece whose phase stays inside one table cell of the source's reader view:
// the table cell's degree-7 polynomial composed with the piece's phase, times
// the component's amplitude, projected onto the eight lanes and widened by
// the lanes' shares of a certified truncation bound. Fixed sizes, no
// allocation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"
#include "orrin/synth/phase_reconstruction/taylor/basis.hpp"

namespace orrin::synth {

struct CellTaylorPlan {
    const CellControls* cell = nullptr;
    std::array<double, 8> table_cell{};  // power-basis coefficients on the local coordinate
    Enclosure local_midpoint{};          // local coordinate of the piece midpoint, within [0, 1]
    Enclosure scale{};                   // [n, n]: local coordinate per cycle
    // n times the phase coefficients 1..19, with an exact zero in slot 0.
    ChannelCoefficients displacement{};
    AmplitudeFactorSet factors;
    Series25 amplitude_product{};
};

struct CellTaylorLanes {
    bool present = false;
    std::array<Enclosure, kLanes> lanes{};
    std::uint32_t radius_evaluations = 0;  // reported also when the lanes are absent
};

// a mod n in [0, n); n must not be 0.
std::uint64_t floor_mod(std::int64_t a, std::uint64_t n) noexcept;

// None unless n is a power of two and the local midpoint and scaled phase
// coefficients are finite, or when the factor set or its product is absent.
std::optional<CellTaylorPlan> plan_cell_taylor(const CellControls& cell, const std::array<double, 8>& table_cell,
                                               std::uint64_t n, std::int64_t j,
                                               const std::array<AmplitudeFactor, 2>& factors) noexcept;

// `rows` is the reader basis of `cell` (eight power rows); `powers` is the
// whole-cell radius memo when the piece is a whole cell, else null.
CellTaylorLanes solve_cell_taylor_lanes(const CellControls& cell, const CellTaylorPlan& plan,
                                        const CompositionBasis& rows, dsp::RadiusPowerCache* powers) noexcept;

}  // namespace orrin::synth
