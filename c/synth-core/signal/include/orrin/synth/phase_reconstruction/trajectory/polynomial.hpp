// From the block's trajectory (20 knots of five components) to what every
// later stage of the phase integrator reads: the checked trajectory with its
// constant components and a rigorous bound of the rounding made when a
// component is evaluated from its knots, and the four control channels as
// interval polynomials of centred block time x = position - 1/2.
//
// A component's interpolant is the degree-19 Lagrange polynomial through its
// knots at block positions -9..10. Fixed work, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

struct PreparedTrajectory {
    const PhaseTrajectory* trajectory = nullptr;  // referenced, not copied
    double phase_error = 0.0;                     // of the phase in cycles, offset included
    // Per component (phase, phase_offset, amplitude, position, frequency).
    std::array<double, kTrajectoryComponents> component_errors{};
    std::array<std::uint8_t, kTrajectoryComponents> constant{};

    double frequency_error() const noexcept { return component_errors[4]; }
    double amplitude_error() const noexcept { return component_errors[2]; }
    double position_error() const noexcept { return component_errors[3]; }
};

// The common value when the component is the same in all 20 knots (NaN never
// is); a component above 4 is a broken invariant.
std::optional<double> component_is_constant(const PhaseTrajectory& trajectory, std::size_t component) noexcept;

// Absent on a non-finite knot value, a non-finite increment of a linear
// trajectory, or a non-finite error bound.
std::optional<PreparedTrajectory> prepare_trajectory(const PhaseTrajectory& trajectory) noexcept;
std::optional<PreparedTrajectory> prepare_trajectory(const PhaseTrajectory&& trajectory) = delete;

// Row i (< 20) of the stored Lagrange basis in powers of x: the exact
// coefficients rounded to nearest, as point intervals.
std::array<Enclosure, 20> midpoint_basis_row(std::size_t i) noexcept;

// Pairs (lower[i], upper[i]) as intervals after checking that both ends are
// finite and ordered; a stored table failing it stops the process.
std::array<Enclosure, 20> ordered_interval_row(std::span<const double, 20> lower,
                                               std::span<const double, 20> upper) noexcept;

// One order of the four component polynomials: (phase in cycles, frequency,
// amplitude, position).
using PolynomialRow = std::array<Enclosure, 4>;

struct ComponentCoefficients {
    std::array<ChannelCoefficients, kTrajectoryComponents> components{};
};

// Order k (< 20) of the component coefficients as a row.
PolynomialRow polynomial_row(const ComponentCoefficients& coefficients, std::size_t k) noexcept;

// All 20 rows; absent when any end is not finite.
std::optional<std::array<PolynomialRow, 20>> trajectory_polynomials(const PreparedTrajectory& prepared) noexcept;

inline constexpr std::size_t kChannelCells = 39;

struct ChannelPolynomial {
    // c_0..c_19, then the slope cells k c_k for k = 1..19 ([0, 0] beyond the degree).
    std::array<Enclosure, kChannelCells> cells{};
    std::uint64_t degree = 0;

    const Enclosure* coefficients() const noexcept { return cells.data(); }
    Enclosure slope_cell(std::size_t k) const noexcept { return cells[kChannelCoefficients + k - 1]; }
};

// Channels 0 phase (cycles), 1 amplitude, 2 frequency, 3 wavetable position.
struct ChannelPolynomials {
    std::array<ChannelPolynomial, kControlChannels> channels{};
    std::array<Enclosure, kControlChannels> errors{};
};

std::optional<ChannelPolynomials> prepare_channels(const PreparedTrajectory& prepared) noexcept;

// The largest k whose coefficient is not exactly [0, 0] (NaN is not zero); 0 when none.
std::uint64_t polynomial_degree(std::span<const Enclosure, 20> coefficients) noexcept;

}  // namespace orrin::synth
