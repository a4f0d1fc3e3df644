// Render-ahead hand-over: a producer thread renders audio ahead of the device
// into a ring of frames stamped with their absolute stream frame number; the
// consumer takes exactly the frames it needs by number.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "orrin/sync/channel/spsc/ring.hpp"

namespace orrin::pcm {

struct RenderAheadFrame {
    std::uint64_t frame;  // absolute stream frame
    float left;
    float right;
};
static_assert(sizeof(RenderAheadFrame) == 16);

// Window = block frames × ahead blocks; block frames 1..=4096, ahead blocks 2..=16.
struct RenderAheadPolicy {
    std::uint64_t block_frames = 0;
    std::uint64_t ahead_blocks = 0;
    bool valid() const noexcept {
        return block_frames >= 1 && block_frames <= 4096 && ahead_blocks >= 2 && ahead_blocks <= 16;
    }
};

class RenderAheadError {
public:
    enum class Kind : std::uint8_t {
        InvalidPolicy,
        WorkerCreation,
        StartupTimeout,
        WorkerStopped,
        WorkerPanicked,
        SourceFailed,
        InvalidSourcePrefix,
        FrameClockExhausted,
        WindowTooLarge,
    };

    static RenderAheadError of(Kind kind) { return RenderAheadError(kind); }
    static RenderAheadError worker_creation(std::string os_error) {
        RenderAheadError e(Kind::WorkerCreation);
        e.os_error_ = std::move(os_error);
        return e;
    }
    // The ring for `window` frames cannot be laid out in memory.
    static RenderAheadError window_too_large(std::uint64_t window) {
        RenderAheadError e(Kind::WindowTooLarge);
        e.requested_ = window;
        return e;
    }
    static RenderAheadError invalid_source_prefix(std::uint64_t completed, std::uint64_t requested) {
        RenderAheadError e(Kind::InvalidSourcePrefix);
        e.completed_ = completed;
        e.requested_ = requested;
        return e;
    }

    Kind kind() const noexcept { return kind_; }
    std::uint64_t completed() const noexcept { return completed_; }
    // InvalidSourcePrefix: the frames asked of the source; WindowTooLarge: the window.
    std::uint64_t requested() const noexcept { return requested_; }
    std::string message() const;
    // The variant's name with its fields, e.g. "InvalidSourcePrefix { completed: 3, requested: 4 }".
    std::string debug() const;

    friend bool operator==(const RenderAheadError&, const RenderAheadError&) = default;

private:
    explicit RenderAheadError(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::string os_error_;
    std::uint64_t completed_ = 0;
    std::uint64_t requested_ = 0;
};

enum class RenderAheadState : std::uint8_t { Starting = 0, Prepared = 1, Stopped = 2, Ended = 3 };

// Producer, reader and owner hold it. Plain counters have exactly one writer.
struct RenderAheadShared {
    explicit RenderAheadShared(sync::RingSlots<RenderAheadFrame> slots) noexcept : ring(std::move(slots)) {}

    sync::SpscRing<RenderAheadFrame> ring;
    std::atomic<std::uint64_t> produced{0};
    std::atomic<std::uint64_t> consumer_position{0};
    std::atomic<std::uint64_t> underrun_frames{0};
    std::atomic<std::uint64_t> underrun_blocks{0};
    std::atomic<std::uint64_t> late_frames{0};
    std::atomic<std::uint64_t> render_time_us{0};
    std::atomic<RenderAheadState> state{RenderAheadState::Starting};
    std::atomic<bool> stop{false};
};

class RenderAheadReader;

// The ring holds the whole window (saturating product, rounded up to a power of two).
// Callers check the policy first; a window whose ring cannot be laid out or
// allocated is refused.
std::expected<std::pair<std::shared_ptr<RenderAheadShared>, RenderAheadReader>, RenderAheadError> render_ahead_channel(
    std::uint64_t block_frames, std::uint64_t ahead_blocks);

}  // namespace orrin::pcm
