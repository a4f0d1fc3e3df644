// The cell loop of the phase mixture integrator: each of the 32 cells of an
// output sample is cut adaptively into panels, each panel integrated into its
// eight Bernstein moments by the cheapest route that meets its share of the
// accuracy target (polynomial reader, Taylor completion, then the direct
// enclosure of the reader hull), halved when none does. Fixed-size stack and
// scratch: nothing is allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orrin/synth/phase_reconstruction/panel/context.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

// The halving point 0.5 b + 0.5 e; none when it is not strictly inside (the
// panel has reached the precision of doubles).
std::optional<double> panel_midpoint(double b, double e) noexcept;

std::expected<MixtureMoments, PhaseMixtureIntegrationError> integrate_cells(const MixtureControls& controls,
                                                                            const PhaseTrajectory& trajectory,
                                                                            PhaseMixtureWork& work) noexcept;

std::expected<CellMoments, PhaseMixtureIntegrationError> integrate_cell_panels(const MixtureControls& controls,
                                                                               const PhaseTrajectory& trajectory,
                                                                               std::uint64_t cell,
                                                                               PhaseMixtureWork& work,
                                                                               AnchorCache& anchors) noexcept;

}  // namespace orrin::synth
