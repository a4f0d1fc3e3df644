// The affine stage of the phase integrator: a block whose phase advances at
// one constant rate while every other control holds still reads a fixed
// mixture of at most four sources. The affine reader tries it first, then the
// harmonic carrier; a decline hands the block to the panel route with the
// counters already counted. Rendering thread; allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/phase_reconstruction/integration/affine/carrier/carrier.hpp"
#include "orrin/synth/phase_reconstruction/integration/affine/reader/cells.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace orrin::synth {

// The amplitude's coefficients over the block's first cell, filled when the
// stage reads the amplitude window; the panel route seeds its table with them.
using AffineCellTable = std::array<TableCell, kValueRowCells>;

struct AffineStageContext {
    const MixtureGeometry* geometry = nullptr;
    MixtureSourceTables tables;
    const ChannelPolynomials* polynomials = nullptr;
    AffineCellTable* affine_cells = nullptr;
    PhaseMixtureSettings settings;
};

// At most four weighted sources, in the classification's order.
struct AffineComponents {
    std::array<WeightedSource, 4> sources{};
    std::size_t count = 0;
    std::span<const WeightedSource> list() const noexcept { return {sources.data(), count}; }
};

// The live sources of the classification with their coefficients; silent
// sources count `zero_components` and are left out.
StageOutcome<AffineComponents> gather_affine_components(const AffineStageContext& context,
                                                        const MixtureClassification& classification,
                                                        std::uint64_t first, double amplitude,
                                                        PhaseMixtureWork& work) noexcept;

// The mixture's own error bound for the block; none when not admissible.
std::optional<double> mixture_tolerance(const AffineStageContext& context,
                                        const MixtureClassification& classification) noexcept;

// The stage over cells [first, end) of the block.
StageOutcome<MixtureMoments> integrate_affine_block(const AffineStageContext& context,
                                                    const PhaseTrajectory& trajectory, std::uint64_t first,
                                                    std::uint64_t end, PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
