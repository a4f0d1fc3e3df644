// Certified steps of the waveform readers: the phase at a tick position as a
// fraction of a cycle with an error radius, the run of table cells a read
// window crosses, and the part of one cell the window covers over a parameter
// range. Each step works in outward-rounded interval arithmetic and answers
// nothing when it cannot certify its result; the caller then takes its slower
// path. Pure functions, safe on the audio thread.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth {

struct PhaseTickEnclosure {
    double fraction = 0.0;        // 0..=1 cycles: fractional part of the phase midpoint
    double tick_increment = 0.0;  // cycles per tick
    double radius = 0.0;          // certified distance bound between true phase and midpoint
    friend constexpr bool operator==(const PhaseTickEnclosure&, const PhaseTickEnclosure&) = default;
};

struct CellSpan {
    double start = 0.0;   // in cells
    double extent = 0.0;  // in cells, signed
    std::int64_t first_cell = 0;
    std::int64_t direction = 1;  // +1 or -1
    std::int64_t cells = 1;      // 1..=128
    friend constexpr bool operator==(const CellSpan&, const CellSpan&) = default;
};

// The phase `ticks` ticks (1/32 frame each) after an anchor phase interval
// moving at `increment` cycles per frame.
std::optional<PhaseTickEnclosure> phase_tick_enclosure(dsp::RoundedInterval anchor, double increment,
                                                       std::uint64_t ticks) noexcept;

// The cells of a power-of-two table of 8..=65536 cells that a window starting
// at `start` with signed `extent` (both fractions of the table) crosses.
std::optional<CellSpan> cell_span(double start, double extent, std::uint64_t table_size) noexcept;

// The covered part of cell `cell`, within [0, 1], for a window (start and
// extent in cells) over the parameter range `parameter`.
std::optional<dsp::RoundedInterval> cell_cover_fraction(double start, double extent, std::int64_t cell,
                                                        dsp::RoundedInterval parameter) noexcept;

}  // namespace orrin::synth
