/*
 * Compares output captures and reads the render-ahead counters into a plain struct. Equality
 * checks the cheap fields first and compares block bytes last.
 */
#include "orrin/service/playback/session/output_figures.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace orrin::service {

static_assert(sizeof(pcm::CaptureBlock) == 2 * pcm::kCaptureBlockFrames * sizeof(float) + 3 * 8 + 2 * 4,
              "a capture block has no padding to compare");

bool operator==(const OutputCapture& a, const OutputCapture& b) noexcept {
    if (a.dropped != b.dropped || a.active != b.active || a.block.has_value() != b.block.has_value()) return false;
    // The block is plain bytes without padding, so its bits compare whole.
    return !a.block || std::memcmp(&*a.block, &*b.block, sizeof(pcm::CaptureBlock)) == 0;
}

OutputStats OutputStats::read(const pcm::RenderAheadShared& shared) noexcept {
    constexpr auto order = std::memory_order_acquire;
    OutputStats stats;
    // The fields are loaded one after another, so they may come from slightly different moments.
    stats.counters = {shared.produced.load(order),        shared.consumer_position.load(order),
                      shared.underrun_frames.load(order), shared.underrun_blocks.load(order),
                      shared.late_frames.load(order),     shared.render_time_us.load(order)};
    // Larger state values are read as kFailedState.
    stats.state = std::min(static_cast<std::uint8_t>(shared.state.load(order)), kFailedState);
    return stats;
}

}  // namespace orrin::service
