// Block-by-block walk over a timeline of timed events, for the audio thread.
//
// Two phases: `emit_events` writes the next block's events into the caller's
// buffer without moving the cursor; `commit_block` then advances the cursor by
// the prefix of that block that was really rendered, checking that exactly the
// expected events fall into it. Both run the same stepping routine on a copy of
// the cursor state. Nothing here allocates, locks or waits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orrin/base/error.hpp"

namespace orrin::rhythm {

enum class CursorError : std::uint8_t {
    NoProgress = 1,
    WrongTimeline = 3,
    StaleBlock = 4,
    BlockTooLong = 5,
    TooManyEvents = 6,
    TooManyWraps = 7,
    PrefixMismatch = 8,
    CounterOverflow = 9,
};

std::string message(CursorError error);

enum class CursorPhase : std::uint8_t {
    FirstCycle = 0,
    RepeatCycles = 1,
    End = 2,
    Stop = 3,
    Finished = 4,
};

struct CursorState {
    std::uint64_t position = 0;    // frames into the current cycle
    std::uint64_t list_index = 0;  // into the current cycle, end or stop list
    std::uint64_t completed_cycles = 0;
    std::uint64_t total_frames = 0;
    std::uint64_t cut_frame = 0;
    std::uint64_t overlay_index = 0;
    std::uint64_t tail_index = 0;
    CursorPhase phase = CursorPhase::FirstCycle;
    std::uint8_t finishing = 0;
    std::uint8_t tail_start_known = 0;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

// A payload at `frame`, counted from the start of the cycle.
template <class P>
struct TimedEvent {
    P payload;
    std::uint64_t frame = 0;
};

// A payload at `offset` frames into the block. The offset may equal the block
// length: such an event is due on the first frame after the block, so a
// consumer applies it after rendering the block (or commits a prefix without
// it, which leaves it for the next block); it never indexes the block with it.
template <class P>
struct EmittedEvent {
    P payload;
    std::uint32_t offset = 0;
};

// Immutable while a cursor walks it. Every timed list is ordered by frame; a
// repeating timeline needs a positive cycle length.
template <class P>
struct Timeline {
    std::vector<TimedEvent<P>> first_cycle;
    std::vector<TimedEvent<P>> repeat_cycle;
    std::vector<TimedEvent<P>> overlay;  // merged in while finishing
    std::vector<P> end_list;
    std::vector<P> stop_list;
    std::uint64_t identity = 0;
    std::uint64_t cycle_length = 0;
    bool repeats = false;
};

struct PreparedBlock {
    std::uint64_t timeline_identity = 0;
    std::uint64_t owner_token = 0;
    std::uint64_t generation = 0;
    std::uint64_t event_count = 0;
    CursorState before;
    CursorState after;
    std::uint32_t block_frames = 0;
};

struct CommitOutcome {
    std::uint64_t events_used = 0;
    std::uint64_t position = 0;
    std::uint64_t completed_cycles = 0;
    std::uint64_t total_frames = 0;
    std::uint32_t frames_used = 0;
    bool continues = false;
};

struct CursorLimits {
    std::uint64_t max_events_per_block = 256;
    std::uint32_t max_block_frames = 0;
    std::uint32_t max_wraps_per_block = 0;
};

// The stepping core sees a timeline through this payload-free view.
namespace cursor_detail {

enum class Source : std::uint8_t { FirstCycle, RepeatCycle, Overlay, End, Stop };

struct FrameList {
    const void* events = nullptr;
    std::uint64_t count = 0;
    std::uint64_t (*frame_of)(const void* events, std::uint64_t index) noexcept = nullptr;
    std::uint64_t frame(std::uint64_t index) const noexcept { return frame_of(events, index); }
};

struct Shape {
    FrameList first_cycle;
    FrameList repeat_cycle;
    FrameList overlay;
    std::uint64_t end_count = 0;
    std::uint64_t stop_count = 0;
    std::uint64_t identity = 0;
    std::uint64_t cycle_length = 0;
    bool repeats = false;
};

// Receives emission number `slot`: element `index` of list `source` at `offset`.
struct Sink {
    void* context = nullptr;
    void (*emit)(void* context, std::uint64_t slot, Source source, std::uint64_t index,
                 std::uint32_t offset) noexcept = nullptr;
};

Result<std::uint64_t, CursorError> emit_block(const Shape& timeline, CursorState& state, std::uint32_t frames,
                                              std::uint32_t max_wraps, bool exact, std::uint64_t capacity,
                                              const Sink* sink) noexcept;

template <class P>
FrameList frames_of(const std::vector<TimedEvent<P>>& list) noexcept {
    return {list.data(), list.size(), [](const void* events, std::uint64_t i) noexcept {
                return static_cast<const TimedEvent<P>*>(events)[i].frame;
            }};
}

template <class P>
Shape shape_of(const Timeline<P>& t) noexcept {
    return {frames_of(t.first_cycle), frames_of(t.repeat_cycle),
            frames_of(t.overlay),     t.end_list.size(),
            t.stop_list.size(),       t.identity,
            t.cycle_length,           t.repeats};
}

template <class P>
struct Writer {
    const Timeline<P>* timeline;
    EmittedEvent<P>* out;

    static void emit(void* context, std::uint64_t slot, Source source, std::uint64_t index,
                     std::uint32_t offset) noexcept {
        const auto& self = *static_cast<const Writer*>(context);
        const Timeline<P>& t = *self.timeline;
        EmittedEvent<P>& e = self.out[slot];
        e.offset = offset;
        switch (source) {
            case Source::FirstCycle: e.payload = t.first_cycle[index].payload; break;
            case Source::RepeatCycle: e.payload = t.repeat_cycle[index].payload; break;
            case Source::Overlay: e.payload = t.overlay[index].payload; break;
            case Source::End: e.payload = t.end_list[index]; break;
            case Source::Stop: e.payload = t.stop_list[index]; break;
        }
    }
};

}  // namespace cursor_detail

// Bookkeeping shared by every payload type.
class TimelineCursorCore {
public:
    TimelineCursorCore(CursorLimits limits, std::uint64_t timeline_identity, std::uint64_t owner_token) noexcept
        : limits_(limits), timeline_identity_(timeline_identity), owner_token_(owner_token) {}

    const CursorLimits& limits() const noexcept { return limits_; }
    std::uint64_t timeline_identity() const noexcept { return timeline_identity_; }
    std::uint64_t owner_token() const noexcept { return owner_token_; }
    std::uint64_t generation() const noexcept { return generation_; }
    const CursorState& state() const noexcept { return state_; }

    // Owner controls. Each changes the state, so a block prepared before no longer commits.
    // Ends the timeline through the end phase, with the overlay events before `cut_frame` as its tail.
    void start_finishing(std::uint64_t cut_frame) noexcept;
    // Emits the stop list next, then finishes.
    void enter_stop_phase() noexcept;

protected:
    Result<PreparedBlock, CursorError> prepare(const cursor_detail::Shape& timeline, std::uint32_t frames,
                                               std::uint64_t buffer_capacity,
                                               const cursor_detail::Sink& writer) const noexcept;
    Result<CommitOutcome, CursorError> commit(const cursor_detail::Shape& timeline, const PreparedBlock& block,
                                              std::uint32_t frames_used, std::uint64_t events_used) noexcept;

private:
    CursorLimits limits_;
    std::uint64_t timeline_identity_;
    std::uint64_t owner_token_;
    std::uint64_t generation_ = 0;
    CursorState state_;
};

template <class P>
class TimelineCursor : public TimelineCursorCore {
    static_assert(std::is_trivially_copyable_v<P>, "payloads are copied on the audio thread");

public:
    using TimelineCursorCore::TimelineCursorCore;

    // Steps `state` over `frames` and returns the number of events. With an
    // empty `out` it only counts; otherwise it writes the events to `out`, whose
    // size then also bounds the capacity.
    static Result<std::uint64_t, CursorError> emit_block(const Timeline<P>& timeline, CursorState& state,
                                                         std::uint32_t frames, std::uint32_t max_wraps, bool exact,
                                                         std::uint64_t capacity,
                                                         std::span<EmittedEvent<P>> out = {}) noexcept {
        cursor_detail::Writer<P> writer{&timeline, out.data()};
        const cursor_detail::Sink sink{&writer, &cursor_detail::Writer<P>::emit};
        if (!out.empty()) capacity = std::min<std::uint64_t>(capacity, out.size());
        return cursor_detail::emit_block(cursor_detail::shape_of(timeline), state, frames, max_wraps, exact, capacity,
                                         out.empty() ? nullptr : &sink);
    }

    // The next block's events, written to the front of `out`; the cursor does not move.
    Result<PreparedBlock, CursorError> emit_events(const Timeline<P>& timeline, std::uint32_t frames,
                                                   std::span<EmittedEvent<P>> out) const noexcept {
        cursor_detail::Writer<P> writer{&timeline, out.data()};
        return prepare(cursor_detail::shape_of(timeline), frames, out.size(),
                       {&writer, &cursor_detail::Writer<P>::emit});
    }

    // Advances by the first `frames_used` frames of `block`, which must hold exactly `events_used` events.
    Result<CommitOutcome, CursorError> commit_block(const Timeline<P>& timeline, const PreparedBlock& block,
                                                    std::uint32_t frames_used, std::uint64_t events_used) noexcept {
        return commit(cursor_detail::shape_of(timeline), block, frames_used, events_used);
    }
};

}  // namespace orrin::rhythm
