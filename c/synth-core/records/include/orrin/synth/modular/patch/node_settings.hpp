// Runtime quantities derived from node kind settings: the comb resonator's
// response display and the grain capacity layout of a granular node.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orrin::synth {

// Level, signed gain and mix of a comb resonator's response view.
struct CombResponseDisplay {
    double level = 1.0;        // 0..=4
    double signed_gain = 1.0;  // -4..=4
    double mix = 1.0;          // 0..=1

    // Each value that is not finite becomes 1, then each is clamped to its range.
    static CombResponseDisplay sanitized(double level, double signed_gain, double mix) noexcept;

    // |response × mix + (1 − mix)| × |signed gain| × level.
    double magnitude(std::complex<double> response) const noexcept;
};

// How a granular node's grain storage is laid out for a grain count n.
struct GrainCapacityLayout {
    std::size_t grains;            // n
    std::size_t grain_states;      // n
    std::size_t slot_block_bytes;  // 40 × next_power_of_two(64 × n)
    std::size_t index_entries;     // n
    std::size_t index_bytes;       // 32 per index entry
    std::size_t remainder_bytes;   // slot block minus index area
    std::size_t remainder_slots;   // remainder / 16
    std::size_t slot_bytes;        // remainder rounded down to a multiple of 16
    std::size_t capacity;          // largest power of two not above remainder_slots (0 when none)
    std::size_t mask;              // capacity − 1, or 0

    // None for a count outside 1..=64 (compilation admits only those).
    static std::optional<GrainCapacityLayout> for_grains(std::uint32_t grains) noexcept;
};

}  // namespace orrin::synth
