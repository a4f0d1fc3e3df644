// The affine reader over a block: per cell its segment and tolerance, the
// piece budget, then the moments of every cell admitted against its own
// tolerance, retried once without moment-tree blocks. Declining hands the
// block to the harmonic carrier. Rendering thread; allocates nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/phase_reconstruction/integration/affine/reader/moments.hpp"

namespace orrin::synth {

// Pieces one block may read over all its cells and entries.
inline constexpr std::uint64_t kReaderBlockPieces = 16384;

// The moments widened by [-t, t]; none unless t is finite and not negative
// and every end, midpoint and radius is finite with radii within the target.
// `packed` as the packed interval kernels take it.
std::optional<CellMoments> admit_reader_cell(std::uint8_t packed, const CellMomentSums& moments, double tolerance,
                                             double accuracy_target) noexcept;

struct AffineReadContext {
    const MixtureGeometry* geometry = nullptr;
    MixtureSourceTables tables;
    PhaseMixtureSettings settings;
};

// `mixture_bound` is the mixture's own error bound for the block.
StageOutcome<MixtureMoments> read_affine_cells(double mixture_bound, const AffineReadContext& context,
                                               const AffinePhase& phase, const MixtureClassification& classification,
                                               std::uint64_t first, std::uint64_t end, PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
