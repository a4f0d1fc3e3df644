// Ring addressing shared by the point and enclosure forms of the phase return.
#pragma once

#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"

#include <cstddef>
#include <cstdint>

namespace orrin::synth::decimator_detail {

// Stage sizes in outputs: 16, 8, 4, 2.
inline constexpr std::size_t kStageOutputs[4] = {16, 8, 4, 2};

// Where the run of even values of a call's first output starts: output j's 32
// values are even[first + j .. first + j + 31] (first + j + 31 <= 109 < 128).
inline std::size_t first_window(std::uint32_t position_before) noexcept { return (position_before + 1 + 64 - 31) & 63; }

// The odd ring slot of output j's centre: the pair pushed 16 pairs earlier.
inline std::size_t centre_slot(std::uint32_t position_before, std::size_t j) noexcept {
    return (position_before + 1 + j + 32 - 16) & 31;
}

template <class T>
void push_pair(HalfbandStage<T>& s, const T& even, const T& odd) noexcept {
    s.position = (s.position + 1) & 63;
    s.even[s.position] = even;
    s.even[s.position + 64] = even;
    s.odd[s.position & 31] = odd;
}

template <class T>
void push_final(FinalReturnRing<T>& r, const T& v) noexcept {
    r.position = (r.position + 1) & 255;
    r.ring[r.position] = v;
    r.ring[r.position + 256] = v;
}

// The newest 129 values, oldest first.
template <class T>
const T* final_window(const FinalReturnRing<T>& r) noexcept {
    return r.ring.data() + r.position + 128;
}

}  // namespace orrin::synth::decimator_detail
