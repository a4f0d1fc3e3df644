// What the panel integration of a cell shares with its readers and its
// Taylor completion: the eight Bernstein moments of a panel as lanes, the
// Bernstein weights of a panel, the split of the accuracy target into
// interior and boundary shares, the admission of boundary panels, the read
// error bound and the anchor cache of one integrator call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"
#include "orrin/synth/phase_reconstruction/anchors/derivatives.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"
#include "orrin/synth/phase_reconstruction/taylor/basis.hpp"

namespace orrin::synth {

using Lanes = std::array<Enclosure, kLanes>;
using LaneValues = std::array<double, kLanes>;

struct ToleranceShares {
    double interior = 0.0;   // T_i
    double boundary = 0.0;   // T_b
    double per_panel = 0.0;  // t_b
};

// Absent unless all three shares are positive (so a fraction of 0 or 1, or no
// boundary panels, gives none).
std::optional<ToleranceShares> split_tolerance(double accuracy_target, double boundary_fraction,
                                               std::uint32_t boundary_panel_limit) noexcept;

// The boundary panels admitted into one cell's sum.
struct BoundaryAdmission {
    LaneValues totals{};
    double total_limit = 0.0;  // T_b
    double panel_limit = 0.0;  // t_b
    std::uint32_t admitted = 0;
    std::uint32_t limit = 0;

    // Admits finite lanes whose radii fit the per-panel limit and keep every
    // running total within the total limit; refused once the count is used up.
    bool admit(const Lanes& lanes) noexcept;
};

// Enclosures of the integrals of B_j,7 over [begin, end]; exactly 1/8 each for
// the whole cell and zero for an empty panel.
Lanes bernstein_panel_weights(double begin, double end) noexcept;

// The radius powers of whole-cell panels, filled on first use and shared by
// every cell of one call (whole cells share one expansion radius).
using WholeCellTable = dsp::RadiusPowerCache;

struct AnchorCache {
    std::uint64_t anchor_flag = 0;  // 1: derivative anchors may be used
    Enclosure anchor_value{};       // the phase at the block's midpoint
    std::optional<CompositionWorkspace> workspace;
    DerivativeAnchors anchors;
    WholeCellTable whole_cell;
    CauchyCarry cauchy;
};

AnchorCache anchor_cache_new(const ControlChannels& controls) noexcept;

// Upper bound of the error of reading a panel from direct evaluations:
// amplitude error e_a, amplitude range A, scale g, mixture bound K. Absent
// unless ±0 or positive and finite.
std::optional<double> read_error_bound(double amplitude_error, Enclosure amplitude, double scale,
                                       double mixture_bound) noexcept;

LaneValues lane_radii(const Lanes& lanes) noexcept;
LaneValues lane_midpoints(const Lanes& lanes) noexcept;
Lanes scale_lanes(const Lanes& lanes, Enclosure s) noexcept;
Lanes scale_lanes_by_point(const Lanes& lanes, double p) noexcept;
Lanes shift_lanes(const Lanes& lanes, Enclosure s) noexcept;
// Per lane the upper end of max(lo q, hi q) one ulp up (+inf when undefined,
// the smallest subnormal instead of 0).
LaneValues lane_read_shares(const Lanes& lanes, double q) noexcept;
// Per lane the lower end of (8 w_j) T_i: what lane j may spend on a panel.
LaneValues lane_allowances(const Lanes& weights, double interior_tolerance) noexcept;
Lanes clamped_lane_weights(const Lanes& lanes, Enclosure scale) noexcept;
bool lanes_within(const Lanes& lanes, const LaneValues& tolerances) noexcept;
std::optional<LaneValues> finite_lanes(const LaneValues& values) noexcept;
ChannelCoefficients scale_coefficients(const ChannelCoefficients& coefficients, Enclosure x) noexcept;

}  // namespace orrin::synth
