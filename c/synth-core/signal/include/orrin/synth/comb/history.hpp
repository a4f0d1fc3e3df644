// The comb's delay history: binary64 frames in memory the node reserved (as
// many as its comb memory layout gives), the write position and the number of
// frames written so far.
#pragma once

#include <cstdint>
#include <span>

namespace orrin::synth {

struct CombHistory {
    std::span<double> frames;
    std::uint64_t write_position = 0;
    std::uint64_t written = 0;

    // Copies every frame and both counters; both histories must have the same
    // number of frames (a mismatch stops the process).
    void copy_from(const CombHistory& other) noexcept;
};

}  // namespace orrin::synth
