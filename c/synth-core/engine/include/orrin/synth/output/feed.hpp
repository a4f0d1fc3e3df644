// The bounded hand-over of block reports from the render thread to one
// observer: a single-producer ring of report entries and a status record the
// observer may read at any time. The producer end lives with the output
// engine; publishing never blocks, locks, allocates or fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/render_report.hpp"

namespace orrin::synth {

// The status word of a numbered hand-over from the render thread: 2n + 1
// while entry n (numbered from 1) is the current one, 2n once a later block
// passed without one, negative once the hand-over closed. Past 2^62 entries
// the word wraps as two's complement rather than trap.
constexpr std::int64_t current_word(std::uint64_t n) noexcept { return static_cast<std::int64_t>(2 * n + 1); }
constexpr std::int64_t settled_word(std::uint64_t n) noexcept { return static_cast<std::int64_t>(2 * n); }
// The number of the current entry, or none for an even, negative or zero-entry word.
constexpr std::optional<std::uint64_t> current_entry(std::int64_t word) noexcept {
    if (word < 0 || (word & 1) == 0 || (word >> 1) == 0) return std::nullopt;
    return static_cast<std::uint64_t>(word >> 1);
}

struct FeedEntry {
    BlockRenderReport report;
    std::uint64_t sequence = 0;  // numbering from 1
    std::uint64_t position = 0;  // as the output engine passed it
    std::uint64_t frames = 0;
};

// Written by single relaxed stores on the render thread. `progress` reads
// 2s + 1 after report s was numbered (queued or dropped), 2c when a
// frame-count report arrived after c numbered ones, -1 once the feed closed
// while numbering and -2 for a frame-count report on a closed feed.
struct FeedStatus {
    std::atomic<std::int64_t> progress{0};
    std::atomic<std::uint64_t> dropped{0};
};

// Shared by the producer end and the observer, which pops entries from `ring`.
struct FeedShared {
    explicit FeedShared(std::uint64_t requested) noexcept;

    sync::SpscRing<FeedEntry> ring;
    std::shared_ptr<FeedStatus> status;
    // At most this many entries are queued, even when the ring has more slots.
    std::uint64_t capacity;
};

enum class FeedError : std::uint8_t { InvalidCapacity = 0 };

std::string message(FeedError error);

class BlockReportFeed {
public:
    static constexpr std::uint64_t kMaxCapacity = 64;
    // Past this count the feed closes rather than number another report.
    static constexpr std::uint64_t kMaxCount = (std::uint64_t{1} << 63) - 2;

    // The producer end and the observer's reference; capacity 1..=64.
    static Result<std::pair<BlockReportFeed, std::shared_ptr<FeedShared>>, FeedError> create(std::uint64_t capacity);

    // Once per rendered block, on the render thread.
    void publish(std::uint64_t position, std::uint64_t frames, const BlockRenderReport& report) noexcept;

    std::uint64_t count() const noexcept { return count_; }
    std::uint64_t dropped() const noexcept { return dropped_; }
    bool closed() const noexcept { return closed_; }
    const std::shared_ptr<FeedShared>& shared() const noexcept { return shared_; }

    // Sets the two counters directly: only for tests of their limits.
    void set_counts_for_testing(std::uint64_t count, std::uint64_t dropped) noexcept {
        count_ = count;
        dropped_ = dropped;
    }

private:
    explicit BlockReportFeed(std::shared_ptr<FeedShared> shared) noexcept : shared_(std::move(shared)) {}

    void close_and_drop() noexcept;

    std::shared_ptr<FeedShared> shared_;
    std::uint64_t count_ = 0;
    std::uint64_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace orrin::synth
