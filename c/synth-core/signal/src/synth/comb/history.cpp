/*
 * Copies one comb's stored frames and both cursors into another; the frame counts must match, as
 * the destination is never resized.
 */
#include "orrin/synth/comb/history.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

void CombHistory::copy_from(const CombHistory& other) noexcept {
    check(frames.size() == other.frames.size(), "comb history copy needs equal frame counts");
    std::copy(other.frames.begin(), other.frames.end(), frames.begin());
    write_position = other.write_position;
    written = other.written;
}

}  // namespace orrin::synth
