// Plays stretches of a recorded take through the engine: the cursor says how
// far the take has been passed on, the replay step hands the engine the next
// commands with frames relative to the stretch and moves the cursor by what
// the engine committed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/render/render_loop.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/take/take.hpp"
#include "orrin/synth/replacement/outcome.hpp"

namespace orrin::synth {

class Engine;

inline constexpr std::uint64_t kMaxReplayCommandSlots = 16384;

// How far a take has been played: the next command not yet passed to the
// engine and the host frame of the next frame to render. The command slots
// are allocated once here so that a block never allocates.
class TakeCursor {
public:
    // Slot counts outside 1..=16384 are InvalidCapacity.
    static Result<TakeCursor, RecordingError> create(dsp::SharedHandle<Take> take, std::uint64_t slot_count);

    const Take& take() const noexcept { return *take_; }
    const dsp::SharedHandle<Take>& shared_take() const noexcept { return take_; }
    std::span<TimedCommand> slots() noexcept { return slots_; }
    std::uint64_t slot_count() const noexcept { return slots_.size(); }
    std::uint64_t next_command() const noexcept { return next_command_; }
    std::uint64_t position() const noexcept { return position_; }

    // Moves on by what the engine committed; the take's end is never passed.
    void advance(std::uint64_t commands, std::uint64_t frames) noexcept;
    // Goes on at the same frame in another take from its command `next`,
    // with other slots; the old take and slots come back in the arguments.
    void exchange(dsp::SharedHandle<Take>& take, std::vector<TimedCommand>& slots, std::uint64_t next) noexcept;

private:
    TakeCursor(dsp::SharedHandle<Take> take, std::uint64_t slot_count);
    dsp::SharedHandle<Take> take_;
    std::vector<TimedCommand> slots_;
    std::uint64_t next_command_ = 0;
    std::uint64_t position_ = 0;
};

class TakeReplay {
public:
    // Renders min(left, right) frames with the take's commands from the
    // cursor's next command up to `end` (exclusive). The caller guarantees
    // that they fit the slots and fall inside the stretch; a refused command
    // list or an outcome the engine cannot have produced stops the process.
    // A stopped outcome is returned as it is, the cursor moved by its prefix.
    // `how` picks the engine's in-thread take render or its offline replay
    // render; both behave alike.
    static RenderOutcome render(TakeCursor& cursor, Engine& engine, std::span<float> left, std::span<float> right,
                                std::uint64_t end, ObservationProbe probe,
                                InstrumentRender how = InstrumentRender::InThread) noexcept;
};

}  // namespace orrin::synth
