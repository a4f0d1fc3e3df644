/*
 * Turns render-ahead errors into text and builds the shared state through which producer and
 * reader exchange frames. The channel sizes its ring from block frames times ahead blocks, then
 * gives the caller one reference to the shared state and the reader another, so the state lives
 * until its last holder is gone.
 */
#include "orrin/pcm/render_ahead/channel.hpp"

#include <fmt/format.h>

#include <limits>

#include "orrin/pcm/render_ahead/consumer/reader.hpp"

namespace orrin::pcm {

std::string RenderAheadError::message() const {
    switch (kind_) {
        case Kind::InvalidPolicy: return "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks";
        case Kind::WorkerCreation: return fmt::format("could not create render-ahead worker: {}", os_error_);
        case Kind::StartupTimeout: return "render-ahead worker did not prepare its initial audio within five seconds";
        case Kind::WorkerStopped: return "render-ahead worker stopped before preparing its initial audio";
        case Kind::WorkerPanicked: return "render-ahead source panicked";
        case Kind::SourceFailed: return "render-ahead source refused the remaining audio";
        case Kind::InvalidSourcePrefix:
            return fmt::format("render-ahead source reported {} completed frames for {} requested frames", completed_,
                               requested_);
        case Kind::FrameClockExhausted: return "render-ahead absolute frame clock is exhausted";
        case Kind::WindowTooLarge:
            return fmt::format("render-ahead window of {} frames cannot be laid out in memory", requested_);
    }
    return "unknown render-ahead error";
}

std::string RenderAheadError::debug() const {
    switch (kind_) {
        case Kind::InvalidPolicy: return "InvalidPolicy";
        // The debug format puts the system's text in quotes and escapes special characters, so it
        // stays distinct from the variant name around it.
        case Kind::WorkerCreation: return fmt::format("WorkerCreation({:?})", os_error_);
        case Kind::StartupTimeout: return "StartupTimeout";
        case Kind::WorkerStopped: return "WorkerStopped";
        case Kind::WorkerPanicked: return "WorkerPanicked";
        case Kind::SourceFailed: return "SourceFailed";
        case Kind::InvalidSourcePrefix:
            return fmt::format("InvalidSourcePrefix {{ completed: {}, requested: {} }}", completed_, requested_);
        case Kind::FrameClockExhausted: return "FrameClockExhausted";
        // The window is stored in requested_, which this variant shares with InvalidSourcePrefix,
        // but is printed under its own field name.
        case Kind::WindowTooLarge: return fmt::format("WindowTooLarge {{ window: {} }}", requested_);
    }
    return "InvalidPolicy";
}

std::expected<std::pair<std::shared_ptr<RenderAheadShared>, RenderAheadReader>, RenderAheadError> render_ahead_channel(
    std::uint64_t block_frames, std::uint64_t ahead_blocks) {
    std::uint64_t window = 0;
    // A product that wraps could look like a small, valid window. Saturating to the maximum keeps
    // it huge, and that value is also what the error reports. A valid policy reaches at most 4096
    // × 16 = 65536 frames.
    if (__builtin_mul_overflow(block_frames, ahead_blocks, &window)) window = std::numeric_limits<std::uint64_t>::max();
    auto slots = sync::RingSlots<RenderAheadFrame>::allocate(window);
    // Refused before the shared state is created, so a failure leaves nothing to undo.
    if (!slots) return std::unexpected(RenderAheadError::window_too_large(window));
    auto shared = std::make_shared<RenderAheadShared>(std::move(*slots));
    return std::pair{shared, RenderAheadReader(shared)};
}

}  // namespace orrin::pcm
