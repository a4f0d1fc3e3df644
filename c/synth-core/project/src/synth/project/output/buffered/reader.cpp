/*
 * Delivers one block to the listener from the render-ahead ring, padding with silence whatever the
 * take or a stopped render cannot supply. It reads the status that ProjectSource writes and
 * advances the shared delivered count.
 */
#include "orrin/synth/project/output/buffered/reader.hpp"

#include <algorithm>

namespace orrin::synth {

void BufferedOutput::read_block(std::span<float> left, std::span<float> right) noexcept {
    SourceCursor& cursor = *cursor_;
    const SourceStatus& status = *cursor.status;
    const std::uint8_t state = status.state.load();
    const bool at_end = status.at_end.load();
    const std::uint64_t delivered = cursor.delivered.load();
    // A stopped replay committed a prefix: play no further than it and the ring have.
    std::uint64_t limit = delivered;
    if (state == SourceStatus::Running) {
        limit = cursor.end;
    } else if (state == SourceStatus::RenderFault) {
        // Both bounds matter: with 1100 frames rendered but 1024 produced into the ring, play
        // stops at 1024.
        limit = std::min(status.rendered_frames.load(), reader_.shared().produced.load());
    }
    const std::uint64_t start = std::min(delivered, cursor.end);
    const bool playing = state == SourceStatus::Running || state == SourceStatus::RenderFault;
    if (!playing || start >= limit || !(state == SourceStatus::RenderFault || !at_end || delivered < cursor.end)) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return;
    }
    // The return above guarantees start < limit, so the subtraction cannot wrap. With 100 frames
    // left and a block of 256, k is 100 and the last 156 samples are zeroed.
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>(limit - start, std::min<std::uint64_t>(left.size(), right.size())));
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(k), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(k), right.end(), 0.0f);
    reader_.read(left.first(k), right.first(k));
    cursor.delivered.store(std::min(cursor.end, reader_.next_expected()));
}

}  // namespace orrin::synth
