/*
 * Guards the creation of mixture settings and gives indexed access to the fields of a trajectory
 * knot. The depth limit is the one setting that create can refuse; the others are stored as given.
 */
#include "orrin/synth/phase_reconstruction/records.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

std::string message(PhaseSettingsError error) {
    switch (error) {
        case PhaseSettingsError::DepthLimitTooDeep: return "phase mixture depth limit exceeds 52";
    }
    // Reached for a value that matches no case, so the function returns text on every path.
    return "phase mixture depth limit exceeds 52";
}

std::expected<PhaseMixtureSettings, PhaseSettingsError> PhaseMixtureSettings::create(
    double accuracy_target, double boundary_fraction, std::uint32_t panel_limit, std::uint32_t component_limit,
    std::uint32_t boundary_panel_limit, std::uint32_t depth_limit, std::uint8_t kernel_mode) noexcept {
    // The panel stack is fixed; a deeper limit could overflow it on the audio thread.
    if (depth_limit > kMaxPanelDepth) {
        return std::unexpected(PhaseSettingsError::DepthLimitTooDeep);
    }
    return PhaseMixtureSettings{accuracy_target,      boundary_fraction, panel_limit, component_limit,
                                boundary_panel_limit, depth_limit,       kernel_mode};
}

PhaseMixtureSettings PhaseMixtureSettings::moment_source(std::uint8_t kernel_mode) noexcept {
    // The unchecked dereference needs create to succeed, which holds as long as kMaxPanelDepth is
    // at least 32.
    return *create(3.75e-7, 0.25, 16384, 81920, 64, 32, kernel_mode);
}

double TrajectoryKnot::component(std::size_t c) const noexcept {
    // The order is part of the contract: 3 is position and 4 is frequency, and an index of 5 or
    // more stops.
    switch (c) {
        case 0: return phase;
        case 1: return phase_offset;
        case 2: return amplitude;
        case 3: return position;
        case 4: return frequency;
        default: stop("trajectory component index");
    }
}

}  // namespace orrin::synth
