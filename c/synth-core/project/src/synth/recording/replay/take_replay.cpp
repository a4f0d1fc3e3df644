/*
 * Plays a recorded Take back through an engine, one stretch of commands and frames at a time.
 * TakeCursor holds the take, the next command, the current frame and reusable command slots.
 * TakeReplay::render copies a stretch into the slots with frames relative to the cursor, renders
 * it, and advances the cursor by what the engine reports as committed.
 */
#include "orrin/synth/recording/replay/take_replay.hpp"

#include <algorithm>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"

namespace orrin::synth {

Result<TakeCursor, RecordingError> TakeCursor::create(dsp::SharedHandle<Take> take, std::uint64_t slot_count) {
    if (slot_count == 0 || slot_count > kMaxReplayCommandSlots) return std::unexpected(RecordingError::InvalidCapacity);
    return TakeCursor(std::move(take), slot_count);
}

// The slots are allocated here, so render can fill them without allocating.
TakeCursor::TakeCursor(dsp::SharedHandle<Take> take, std::uint64_t slot_count)
    : take_(std::move(take)),
      slots_(slot_count, TimedCommand{command::Nop{}, 0}),
      position_(take_->metadata().start_frame) {}

// Swaps rather than assigns, so the old take and slots leave through the arguments and are
// released by the caller. position_ stays, so next has to suit the current frame in the new take.
void TakeCursor::exchange(dsp::SharedHandle<Take>& take, std::vector<TimedCommand>& slots,
                          std::uint64_t next) noexcept {
    std::swap(take_, take);
    std::swap(slots_, slots);
    next_command_ = next;
}

void TakeCursor::advance(std::uint64_t commands, std::uint64_t frames) noexcept {
    check(commands <= take_->commands().size() - next_command_, "replay cursor passes the take's commands");
    check(frames <= take_->metadata().end_frame - position_, "replay cursor passes the take's end");
    next_command_ += commands;
    position_ += frames;
}

RenderOutcome TakeReplay::render(TakeCursor& cursor, Engine& engine, std::span<float> left, std::span<float> right,
                                 std::uint64_t end, ObservationProbe probe, InstrumentRender how) noexcept {
    const std::span<const RecordedCommand> recorded = cursor.take().commands();
    const std::uint64_t next = cursor.next_command();
    check(next <= end && end <= recorded.size(), "replay stretch lies inside the take's commands");
    const std::uint64_t count = end - next;
    check(count <= cursor.slot_count(), "replay stretch fits the command slots");

    // Command offsets are relative to this frame: at position 1000, a command recorded at frame
    // 1024 gets offset 24.
    const std::uint64_t position = cursor.position();
    const std::span<TimedCommand> slots = cursor.slots().first(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const RecordedCommand& from = recorded[next + i];
        // A frame before the stretch wraps far past its end, which the engine
        // refuses below like any other out-of-range command.
        slots[i] = TimedCommand{from.command, from.frame - position};
    }

    auto rendered = render_block(engine, {.left = left, .right = right, .commands = slots, .how = how, .probe = probe});
    if (!rendered) stop("validated trace emits chronological in-range commands");

    const std::uint64_t frames = std::min(left.size(), right.size());
    check(rendered->committed_commands <= count && rendered->completed_host_frames <= frames,
          "engine committed more than the stretch holds");
    // A partial render may commit less on either count; a complete one must not.
    if (rendered->complete) {
        check(rendered->committed_commands == count && rendered->completed_host_frames == frames,
              "complete render commits the whole stretch");
    }
    // After a partial render the cursor rests at the first uncommitted command and frame, so
    // another call can go on from there.
    cursor.advance(rendered->committed_commands, rendered->completed_host_frames);
    return std::move(*rendered);
}

}  // namespace orrin::synth
