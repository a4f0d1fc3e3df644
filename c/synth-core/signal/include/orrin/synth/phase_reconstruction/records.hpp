// What the staged phase integrator is given and what it returns: its
// settings, the phase trajectory of one output sample, and the rows of
// certified moment enclosures of the 32 cells of that sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/phase_reconstruction/integration_error.hpp"

namespace orrin::synth {

// The panel stack holds this many pending panels per cell; one halving level
// adds at most one net entry, so a depth above kMaxPanelDepth could overflow it.
inline constexpr std::size_t kPanelStackEntries = 53;
inline constexpr std::uint32_t kMaxPanelDepth = 52;

enum class PhaseSettingsError : std::uint8_t { DepthLimitTooDeep };

std::string message(PhaseSettingsError error);

// Read-only settings of one integrator owner. Built through create(), which
// keeps the halving depth inside the fixed panel stack.
struct PhaseMixtureSettings {
    double accuracy_target = 0.0;
    double boundary_fraction = 0.0;
    std::uint32_t panel_limit = 0;
    std::uint32_t component_limit = 0;
    std::uint32_t boundary_panel_limit = 0;
    std::uint32_t depth_limit = 0;
    std::uint8_t kernel_mode = 0;

    static std::expected<PhaseMixtureSettings, PhaseSettingsError> create(
        double accuracy_target, double boundary_fraction, std::uint32_t panel_limit, std::uint32_t component_limit,
        std::uint32_t boundary_panel_limit, std::uint32_t depth_limit, std::uint8_t kernel_mode) noexcept;

    // The settings of the moment sources (3.75e-7, 0.25, 16384, 81920, 64, 32).
    static PhaseMixtureSettings moment_source(std::uint8_t kernel_mode) noexcept;
};

inline constexpr std::size_t kTrajectoryKnots = 20;
inline constexpr std::size_t kTrajectoryComponents = 5;
// Knot 9 is the block start, knot 10 its end.
inline constexpr std::size_t kBlockStartKnot = 9;

struct TrajectoryKnot {
    double phase = 0.0;         // cycles, cumulative
    double phase_offset = 0.0;  // radians
    double amplitude = 0.0;
    double position = 0.0;   // wavetable frame position
    double frequency = 0.0;  // Hz

    // Components in the order above (0..4); another index is a broken invariant.
    double component(std::size_t c) const noexcept;
};

struct PhaseTrajectory {
    std::uint64_t linear = 0;  // nonzero: equal phase steps of `increment` cycles
    double increment = 0.0;
    std::array<TrajectoryKnot, kTrajectoryKnots> knots{};
};

inline constexpr std::size_t kBlockCells = 32;
inline constexpr std::size_t kCellMoments = 8;

struct CellMoments {
    std::array<dsp::RoundedInterval, kCellMoments> enclosures{};
    std::array<double, kCellMoments> midpoints{};
    std::array<double, kCellMoments> radii{};
    std::uint32_t panels = 0;
};

struct MixtureMoments {
    std::array<CellMoments, kBlockCells> cells{};
    std::uint32_t candidate_panels = 0;
};

// The one midpoint and radius form of every enclosure of the integrator:
// midpoint 0.5 a + 0.5 b, radius covering both ends with outward rounding.
inline dsp::MidRad midpoint_radius(dsp::RoundedInterval a) noexcept { return dsp::interval_mid_rad(a); }

}  // namespace orrin::synth
