// The affine reader's moments of one block cell: along an affine phase a
// cell sweeps a straight run of table cells of each source's reader view, so
// its eight Bernstein moments are sums over the table cells crossed, each the
// moments of a table cell's polynomial composed with a linear map of time.
// Aligned runs of eight or more table cells come from the moment tree in one
// step. Rendering thread; allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/phase_reconstruction/integration/affine/carrier/carrier.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth {

using CellMomentSums = std::array<Enclosure, kCellMoments>;

// One component of the mixture as the reader sees it.
struct ReaderEntry {
    std::optional<ReaderView> view;
    const ReaderRecord* record = nullptr;  // none: no moment tree for this source
    Enclosure coefficient{};               // amplitude x frame weight x level weight
};

// Where a block cell's phase starts (cycles, reduced into [0, 1]), how far it
// moves over the cell (cycles) and a radius bounding the rounding of both.
struct AffineCellSegment {
    double start = 0.0;
    double advance = 0.0;
    double radius = 0.0;
    friend bool operator==(const AffineCellSegment&, const AffineCellSegment&) = default;
};

// Segment of cell `cell` (0..31) of the affine phase; none when not finite.
std::optional<AffineCellSegment> affine_cell_segment(const AffinePhase& phase, std::uint64_t cell) noexcept;

// sums += coefficient x moments, entry by entry; true when all sixteen ends
// stay finite.
bool accumulate_scaled_moments(CellMomentSums& sums, Enclosure coefficient, const CellMomentSums& moments) noexcept;

// Mode 1 skips aligned runs through the moment trees; mode 0 integrates every
// table cell's polynomial. Counter overflow fails at `cell`.
StageOutcome<CellMomentSums> reader_cell_moments(std::span<const ReaderEntry> entries, const AffineCellSegment& segment,
                                                 std::uint64_t cell, std::uint8_t kernel_mode, PhaseMixtureWork& work,
                                                 std::uint8_t mode) noexcept;

}  // namespace orrin::synth
