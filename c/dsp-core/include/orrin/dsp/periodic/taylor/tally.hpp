// What the Taylor batches of the calling thread have done since it started:
// entries formed and harmonics visited (counted per source), for benchmarks.
#pragma once

#include <cstdint>

namespace orrin::dsp {

struct TaylorTally {
    std::uint64_t entries = 0;
    std::uint64_t harmonic_visits = 0;
};

TaylorTally& taylor_tally() noexcept;

}  // namespace orrin::dsp
