// The polynomial reader of an interior panel: when, for every component, the
// panel's phase range stays strictly inside one table cell of the source's
// reader view, the mixture is integrated on the table cells' degree-7
// polynomials instead of the harmonic series. Declines otherwise.
#pragma once

#include <array>
#include <optional>

#include "orrin/synth/phase_reconstruction/panel/context.hpp"
#include "orrin/synth/phase_reconstruction/solve/cell_taylor.hpp"

namespace orrin::synth {

// A component's frame and level weights as affine factors of the position and
// frequency channels.
std::array<AmplitudeFactor, 2> component_factors(const MixtureTerm& term) noexcept;

// The phase channel's value over the piece's window.
std::optional<Enclosure> panel_phase(const CellControls& cell) noexcept;

struct PolynomialPanelInputs {
    const MixtureControls* controls = nullptr;
    const CellControls* cell = nullptr;
    const MixtureClassification* classification = nullptr;
    Lanes weights{};                              // Bernstein panel weights w_j
    LaneValues allowances{};                      // a_j
    double read_error = 0.0;                      // Q
    Enclosure amplitude{};                        // A over the panel
    dsp::RadiusPowerCache* whole_cell = nullptr;  // offered for whole-cell panels only
};

// Declined, eight admitted lanes, or WorkBudgetExceeded when a counter of the
// reader would pass 2^32 - 1. `workspace` holds the reader basis.
PanelOutcome read_polynomial_panel(const PolynomialPanelInputs& in, CompositionWorkspace& workspace,
                                   PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
