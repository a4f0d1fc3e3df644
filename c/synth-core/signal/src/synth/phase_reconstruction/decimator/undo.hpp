// What one decimator call can overwrite in a state, saved before the call so a
// refused call can be put back: a few dozen entries instead of a copy of the
// whole state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/phase_reconstruction/decimator/rings.hpp"

namespace orrin::synth::decimator_detail {

// The 30 pairs one call pushes over the four stages, the two final values,
// and the positions.
template <class T>
class UndoLog {
public:
    explicit UndoLog(const DecimatorState<T>& s) noexcept {
        std::size_t slot = 0;
        for (std::size_t stage = 0; stage < 4; ++stage) {
            const HalfbandStage<T>& h = s.stages[stage];
            positions_[stage] = h.position;
            for (std::size_t t = 1; t <= kStageOutputs[stage]; ++t, ++slot) {
                even_[slot] = h.even[(h.position + t) & 63];
                odd_[slot] = h.odd[(h.position + t) & 31];
            }
        }
        final_position_ = s.final_ring.position;
        final_[0] = s.final_ring.ring[(final_position_ + 1) & 255];
        final_[1] = s.final_ring.ring[(final_position_ + 2) & 255];
    }

    void restore(DecimatorState<T>& s) const noexcept {
        std::size_t slot = 0;
        for (std::size_t stage = 0; stage < 4; ++stage) {
            HalfbandStage<T>& h = s.stages[stage];
            h.position = positions_[stage];
            for (std::size_t t = 1; t <= kStageOutputs[stage]; ++t, ++slot) {
                const std::size_t p = (h.position + t) & 63;
                h.even[p] = even_[slot];
                h.even[p + 64] = even_[slot];
                h.odd[p & 31] = odd_[slot];
            }
        }
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t p = (final_position_ + 1 + i) & 255;
            s.final_ring.ring[p] = final_[i];
            s.final_ring.ring[p + 256] = final_[i];
        }
        s.final_ring.position = final_position_;
    }

private:
    std::array<T, 30> even_;
    std::array<T, 30> odd_;
    std::array<std::uint32_t, 4> positions_;
    std::array<T, 2> final_;
    std::uint32_t final_position_;
};

}  // namespace orrin::synth::decimator_detail
