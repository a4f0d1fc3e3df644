// Taylor completion of one panel: every component's source expanded in
// phase, composed with the panel's phase polynomial, multiplied by its
// amplitude and projected onto the eight lanes; the components summed and
// widened by the panel's lane radii. Derivative anchors first (coefficients
// built once at the block's anchor phase and re-centred per panel), a fresh
// Taylor batch at the panel's phase otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/phase_reconstruction/panel/context.hpp"
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"
#include "orrin/synth/phase_reconstruction/taylor/basis.hpp"

namespace orrin::synth {

struct ComponentEnclosure {
    Lanes enclosures{};
    Lanes padded{};  // each enclosure once more through interval_add with [-0, +0]
    LaneValues midpoints{};
    LaneValues radii{};
    LaneValues padded_midpoints{};
    LaneValues padded_radii{};
    LaneValues slack{};
    double remainder_bound = 0.0;
};

// Refused (none) unless the solution, source, basis and entry belong together
// and every result is finite.
std::optional<ComponentEnclosure> complete_component(const ControlChannels& channels, const AmplitudeSolution& solution,
                                                     const HarmonicSource& source, const CompositionBasis& basis,
                                                     const TaylorEntry& entry) noexcept;

// Each lane widened by its radius; none for a negative or non-finite radius
// (-0 is accepted) or a non-finite result.
std::optional<Lanes> widen_lanes(const Lanes& lanes, const LaneValues& radii) noexcept;

bool any_nonfinite_interval(std::span<const Enclosure> a, std::span<const Enclosure> b) noexcept;
// True when a value is not finite or is negative (-0 is not negative).
bool any_invalid_radius(std::span<const double> a, std::span<const double> b, std::span<const double> c) noexcept;

// Completes the panel's n components (solutions and sources in component
// order). `cell` may be null only when n is 0. Declined, completed, or
// WorkBudgetExceeded when a derivative-anchor counter would pass 2^32 - 1.
PanelOutcome complete_candidates(const MixtureControls& controls, const CellControls* cell,
                                 std::span<const AmplitudeSolution> solutions,
                                 std::span<const HarmonicSource* const> sources, std::uint64_t n,
                                 const LaneValues& radii, const LaneValues& tolerances, AnchorCache& anchors,
                                 PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
