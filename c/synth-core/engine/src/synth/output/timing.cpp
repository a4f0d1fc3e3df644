/*
 * Measures audio callbacks against the playing time of their blocks and keeps the results in
 * relaxed atomics, each updated separately, so a reader may see a mix of two blocks.
 */
#include "orrin/synth/output/timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/saturating.hpp"

namespace orrin::synth {

std::uint32_t block_real_time_us(std::uint64_t frames, float sample_rate) noexcept {
    // For example, 512 frames at 48000 Hz last 10666.67 microseconds, which rounds to 10667.
    const float length = static_cast<float>(frames) * 1'000'000.0f / sample_rate;
    return saturating_u32(std::round(static_cast<double>(length)));
}

void CallbackTiming::record(std::uint64_t frames_in_block, float sample_rate, std::uint64_t elapsed) noexcept {
    const auto took =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, std::numeric_limits<std::uint32_t>::max()));
    const std::uint32_t length = block_real_time_us(frames_in_block, sample_rate);
    elapsed_us.store(took, std::memory_order_relaxed);
    real_time_us.store(length, std::memory_order_relaxed);
    // Taking exactly the block's length is no overrun. late is a flag that stays set here, while
    // overruns counts.
    if (length < took) {
        overruns.fetch_add(1, std::memory_order_relaxed);
        late.store(1, std::memory_order_relaxed);
    }
    blocks.fetch_add(1, std::memory_order_relaxed);
    frames.fetch_add(frames_in_block, std::memory_order_relaxed);
}

}  // namespace orrin::synth
