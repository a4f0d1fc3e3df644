/*
 * Numbers block render reports, queues them in a bounded ring and mirrors progress and losses into
 * relaxed atomics. create gives the feed and an observer the same shared state, so the observer
 * can follow what publish writes. Once the feed is closed, further block reports are counted as
 * dropped.
 */
#include "orrin/synth/output/feed.hpp"

namespace orrin::synth {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

FeedShared::FeedShared(std::uint64_t requested) noexcept
    : ring(requested), status(std::make_shared<FeedStatus>()), capacity(requested) {}

std::string message(FeedError error) {
    switch (error) {
        case FeedError::InvalidCapacity: return "block report feed capacity must be 1..=64";
    }
    return "block report feed capacity must be 1..=64";
}

Result<std::pair<BlockReportFeed, std::shared_ptr<FeedShared>>, FeedError> BlockReportFeed::create(
    std::uint64_t capacity) {
    if (capacity == 0 || capacity > kMaxCapacity) return fail(FeedError::InvalidCapacity);
    auto shared = std::make_shared<FeedShared>(capacity);
    auto observer = shared;
    return std::pair{BlockReportFeed(std::move(shared)), std::move(observer)};
}

void BlockReportFeed::close_and_drop() noexcept {
    closed_ = true;
    // The loss count sticks at its maximum instead of wrapping to zero.
    if (dropped_ != UINT64_MAX) ++dropped_;
    FeedStatus& status = *shared_->status;
    status.dropped.store(dropped_, kRelaxed);
    status.progress.store(-1, kRelaxed);
}

void BlockReportFeed::publish(std::uint64_t position, std::uint64_t frames, const BlockRenderReport& report) noexcept {
    FeedShared& shared = *shared_;
    FeedStatus& status = *shared.status;
    if (report.kind == BlockRenderReport::kFrameCountReportKind) {
        // A frame-count report takes no sequence number or ring slot; it updates the progress
        // word, and only if its nonzero count matches the block.
        if (frames == 0 || frames != report.frames) return;
        status.progress.store(closed_ ? -2 : settled_word(count_), kRelaxed);
        return;
    }
    if (closed_ || count_ >= kMaxCount) {
        close_and_drop();
        return;
    }
    // The number is used up even when queueing fails: if report 3 finds the ring full, the next
    // queued entry is 4 and the gap shows the loss.
    const std::uint64_t sequence = ++count_;
    const FeedEntry entry{report, sequence, position, frames};
    const bool queued = shared.ring.size() < shared.capacity && shared.ring.push_one(entry);
    if (!queued) {
        // A loss that can no longer be counted closes the feed.
        if (dropped_ == UINT64_MAX) {
            closed_ = true;
            status.dropped.store(UINT64_MAX, kRelaxed);
            status.progress.store(-1, kRelaxed);
            return;
        }
        ++dropped_;
        status.dropped.store(dropped_, kRelaxed);
    }
    status.progress.store(current_word(sequence), kRelaxed);
}

}  // namespace orrin::synth
