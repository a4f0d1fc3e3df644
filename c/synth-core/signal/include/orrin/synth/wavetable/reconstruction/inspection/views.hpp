// What the integrator reads of a rate-bound geometry: the reader view of one
// level and frame (the source's waveform as n degree-7 table cells, n a power
// of two) and the amplitude over the first cell of a block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

namespace orrin::synth {

// None when the geometry's rate is not positive and finite, or the level or
// the frame lies outside the prepared tables.
std::optional<ReaderView> reader_view(const MixtureGeometry& geometry, std::uint64_t level,
                                      std::uint64_t frame) noexcept;

// The amplitude channel's value over the first cell of the block (centred
// block time), read through `value_row` (the block's one-row table, filled on
// first use); none when the window or the value is not finite.
std::optional<Enclosure> amplitude_window(const ChannelPolynomials& channels,
                                          std::span<TableCell, kValueRowCells> value_row) noexcept;

}  // namespace orrin::synth
