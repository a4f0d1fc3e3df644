// The entry of the staged phase integrator: one output sample's trajectory
// prepared into channel polynomials, checked against the first source
// record, then the affine stage tried and, when it declines, the control
// channels validated and the 32 cells integrated by the panel route. Everything lives for one call, on the caller's
// stack.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "orrin/synth/phase_reconstruction/panel/partition.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace orrin::synth {

// Amplitude coefficients of the block's first cell, filled by the affine stage.
using AffineCells = std::array<std::optional<Enclosure>, kChannelCoefficients>;

// The control channels of one call over the channel polynomials, with their
// tables and once-state.
struct ValidatedControls {
    std::array<FullChannelTable, kControlChannels> tables{};
    WholeCellRows whole_cell;
    ControlChannels channels;
};

// Seeds each channel's table with its slope cells (k, 1) and the amplitude
// table with the affine cells (k, 0); a cell written twice stops the process.
// `out` must stay where it is while its channels are used.
void validate_controls(ValidatedControls& out, const ChannelPolynomials& polynomials, const AffineCells& affine,
                       std::uint64_t identity, std::uint8_t kernel_mode) noexcept;

// The rate-bound mixture the integrator reads, with the call's settings.
struct MixtureContext {
    const MixtureGeometry* geometry = nullptr;
    MixtureSourceTables tables;  // at least one source record
    PhaseMixtureSettings settings;
};

// Overwrites `work`. A trajectory or channel preparation that fails, or a
// first source record with a bound that is not finite and non-negative, gives
// InvalidTrajectory (interval 0, [0, 1], no work counted).
std::expected<MixtureMoments, PhaseMixtureIntegrationError> integrate_phase_mixture(const MixtureContext& context,
                                                                                    const PhaseTrajectory& trajectory,
                                                                                    PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
