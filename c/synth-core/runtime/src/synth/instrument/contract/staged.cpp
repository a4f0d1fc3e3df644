/*
 * Adds one frame's counters to a running total; a counter that would wrap stays at UINT64_MAX, and
 * the saturated flag, once set, stays set.
 */
#include "orrin/synth/instrument/contract/staged.hpp"

namespace orrin::synth {

void StagedStatistics::accumulate(const StagedStatistics& frame) noexcept {
    bool overflowed = false;
    for (std::size_t i = 0; i < kCounters; ++i) {
        if (__builtin_add_overflow(counters[i], frame.counters[i], &counters[i])) {
            counters[i] = UINT64_MAX;
            overflowed = true;
        }
    }
    saturated = saturated || frame.saturated || overflowed;
}

}  // namespace orrin::synth
