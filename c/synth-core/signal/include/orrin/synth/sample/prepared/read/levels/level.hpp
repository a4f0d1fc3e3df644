// The second read of one lane of a multi-lane prepared-sample read: the lane's
// read one level coarser, needed only where its blend weight is not 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orrin/synth/sample/prepared/levels.hpp"

namespace orrin::synth {

// Built on the stack of one multi-lane read, N = 8 or 4.
template <std::size_t N>
struct LevelRequest {
    std::array<double, N> weights{};
    std::array<LevelRead, N> first_reads{};
    std::array<std::uint64_t, N> levels{};
    std::array<double, N> steps{};
    const PreparedSample* sample = nullptr;
    std::array<double, N> positions{};

    // Lane i < N: its first read when the weight is exactly 0 (no level is
    // touched, so level + 1 need not exist); else the read one level coarser.
    // A NaN weight is not 0.
    LevelRead lane_read(std::size_t lane) const noexcept;
};

extern template struct LevelRequest<4>;
extern template struct LevelRequest<8>;

}  // namespace orrin::synth
