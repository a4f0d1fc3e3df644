// The last-resort bound of a panel: enclosures of the trajectory's controls
// and their rates over a window of block time, straight from the 20 knots by
// the Lagrange formula in interval arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/synth/phase_reconstruction/enclosure.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

struct ReaderHull {
    // Rates with respect to block position, then values over the window.
    Enclosure phase_rate{};
    Enclosure frequency_rate{};
    Enclosure amplitude_rate{};
    Enclosure position_rate{};
    Enclosure phase{};  // cycles, offset included
    Enclosure frequency{};
    Enclosure amplitude{};
    Enclosure position{};
};

// The hull over block positions [t.lower, t.upper] (within [0, 1]). Never
// fails: a bad trajectory gives wide or infinite enclosures.
ReaderHull trajectory_hull(const PhaseTrajectory& trajectory, Enclosure t) noexcept;

// The hull over the panel [b, e] of cell c; absent unless 0 <= b <= e <= 1.
std::optional<ReaderHull> reader_hull(const PhaseTrajectory& trajectory, std::uint64_t cell, double b,
                                      double e) noexcept;

}  // namespace orrin::synth
