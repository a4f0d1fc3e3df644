/*
 * Plays the render-ahead ring by absolute frame number. Records move from the ring through a small
 * local batch, which may carry over to the next read, and are matched against the next expected
 * frame.
 */
#include "orrin/pcm/render_ahead/consumer/reader.hpp"

#include <algorithm>

#include "orrin/base/saturating.hpp"

namespace orrin::pcm {

// Expected position moves on by the full request even on underrun, so a frame already played as
// silence counts as late when it arrives. With 10 expected, four frames asked and records 10 and
// 12 present, outputs 0 and 2 are filled, two frames count as underrun and 14 comes next.
void RenderAheadReader::read(std::span<float> left, std::span<float> right) noexcept {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::uint64_t m = std::min(left.size(), right.size());
    if (m == 0) return;
    RenderAheadShared& s = *shared_;
    // A backlog of late records may cost at most one ring's worth of work per read.
    std::uint64_t budget = saturating_add(m, s.ring.capacity());
    std::uint64_t done = 0;
    std::uint64_t delivered = 0;
    std::uint64_t late = 0;
    while (done < m && budget > 0) {
        if (next_ == count_) {
            count_ = s.ring.pop(local_.data(), std::min<std::uint64_t>(budget, kLocalRecords));
            next_ = 0;
            if (count_ == 0) break;
        }
        const RenderAheadFrame& record = local_[next_];
        if (record.frame < expected_) {
            ++late;
            ++next_;
            --budget;
        } else if (record.frame == expected_) {
            left[done] = record.left;
            right[done] = record.right;
            ++done;
            ++delivered;
            expected_ = saturating_add(expected_, 1);
            ++next_;
            --budget;
        } else {
            // The early record stays in the batch and costs no budget; it is delivered once the
            // expected frame reaches it, perhaps in a later read.
            const std::uint64_t gap = std::min(record.frame - expected_, m - done);
            done += gap;
            expected_ = saturating_add(expected_, gap);
        }
    }
    expected_ = saturating_add(expected_, m - done);
    if (delivered < m) {
        s.underrun_frames.fetch_add(m - delivered);
        s.underrun_blocks.fetch_add(1);
    }
    if (late) s.late_frames.fetch_add(late);
    s.consumer_position.store(expected_);
}

void RenderAheadConsumer::read_block(std::span<float> left, std::span<float> right) noexcept {
    const std::optional<HostInstant> playback = pending_playback;
    // Cleared at once so that an estimate serves one block and is not reused for the next.
    pending_playback.reset();
    if (clock) {
        const std::uint64_t block = std::min(left.size(), right.size());
        (void)clock->publish(reader.next_expected(), block, now(), playback);
    }
    reader.read(left, right);
}

}  // namespace orrin::pcm
