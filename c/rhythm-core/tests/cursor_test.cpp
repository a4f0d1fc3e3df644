/*
 * Plays small timelines through a cursor block by block and compares the emitted ids and offsets
 * with lists worked out by hand. Most tests go through two helpers: prepare fills a local buffer
 * and reads it back, and play also commits the whole block. The others call the cursor directly to
 * reach partial commits, refusals and overflow limits. A cursor moves on only when a block is
 * committed, so the order of prepare, commit and phase changes is part of what is tested.
 */
#include "orrin/rhythm/timeline/frame/cursor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::rhythm {
namespace {

struct Cmd {
    // The '?' marks a buffer slot that was never written, which lets a test show that a refused
    // call left the buffer alone.
    char id = '?';
    friend bool operator==(const Cmd&, const Cmd&) = default;
};

using Cursor = TimelineCursor<Cmd>;
using Emitted = std::vector<std::pair<char, std::uint32_t>>;
constexpr std::uint64_t kTimeline = 77;

// Sets only the cycle lists and the basic fields; tests that need an overlay, end list or stop
// list add it afterwards.
Timeline<Cmd> timeline(std::uint64_t cycle, bool repeats, std::vector<TimedEvent<Cmd>> first,
                       std::vector<TimedEvent<Cmd>> repeat = {}) {
    Timeline<Cmd> t;
    t.first_cycle = std::move(first);
    t.repeat_cycle = std::move(repeat);
    t.identity = kTimeline;
    t.cycle_length = cycle;
    t.repeats = repeats;
    return t;
}

// The parameters are in a different order from the cursor's limits, which start with the event
// count. The 5 is the owner token, which the stale block test sets against a 6.
Cursor cursor(std::uint32_t max_block, std::uint32_t max_wraps, std::uint64_t max_events = 256) {
    return Cursor({max_events, max_block, max_wraps}, kTimeline, 5);
}

struct Block {
    PreparedBlock prepared;
    Emitted events;
};

// Prepares one block and reads back what it emitted.
Block prepare(const Cursor& c, const Timeline<Cmd>& t, std::uint32_t frames) {
    // Sixteen slots bound what a test block may hold; a block with more events would be refused.
    std::array<EmittedEvent<Cmd>, 16> buffer{};
    auto prepared = c.emit_events(t, frames, buffer);
    EXPECT_TRUE(prepared) << (prepared ? "" : message(prepared.error()));
    // After a refusal an empty block is returned, so the error stays readable instead of the code
    // reading a missing result.
    if (!prepared) return {};
    Block b{*prepared, {}};
    for (std::uint64_t i = 0; i < prepared->event_count; ++i)
        b.events.emplace_back(buffer[i].payload.id, buffer[i].offset);
    return b;
}

// Prepares a block and commits all of it.
Emitted play(Cursor& c, const Timeline<Cmd>& t, std::uint32_t frames) {
    Block b = prepare(c, t, frames);
    const auto done = c.commit_block(t, b.prepared, frames, b.prepared.event_count);
    EXPECT_TRUE(done) << (done ? "" : message(done.error()));
    return b.events;
}

TEST(TimelineCursor, OneShotTimelineEndsInsideTheSecondBlock) {
    const auto t = timeline(100, false, {{{'A'}, 0}});
    Cursor c = cursor(64, 4);
    EXPECT_EQ(play(c, t, 64), (Emitted{{'A', 0}}));
    EXPECT_EQ(c.state().position, 64u);

    Block second = prepare(c, t, 64);
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(second.prepared.after.phase, CursorPhase::Finished);
    // The first block stopped at position 64, so 100 - 64 = 36 frames remain.
    EXPECT_EQ(second.prepared.after.position - second.prepared.before.position, 36u);  // ends at offset 36
    const auto done = c.commit_block(t, second.prepared, 64, 0);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->continues);
    // Both blocks count in full, 64 + 64, although the timeline itself holds only 100 frames.
    EXPECT_EQ(done->total_frames, 128u);
    // A finished cursor still accepts blocks; they are just empty.
    EXPECT_TRUE(prepare(c, t, 64).events.empty());
}

TEST(TimelineCursor, RepeatingCycleEmitsFrameZeroEventsAtEveryWrap) {
    const auto t = timeline(10, true, {{{'A'}, 0}}, {{{'B'}, 0}});
    Cursor c = cursor(64, 2);
    // The cycle ends at offsets 10 and 20, and each wrap emits B at once. Five frames then remain,
    // which is the position checked below.
    EXPECT_EQ(play(c, t, 25), (Emitted{{'A', 0}, {'B', 10}, {'B', 20}}));
    EXPECT_EQ(c.state().completed_cycles, 2u);
    EXPECT_EQ(c.state().position, 5u);
    // From position 5 a 15-frame block ends exactly on the next wrap.
    EXPECT_EQ(play(c, t, 15), (Emitted{{'B', 5}, {'B', 15}}));
    EXPECT_EQ(c.state().completed_cycles, 4u);

    std::array<EmittedEvent<Cmd>, 8> buffer{};
    // 25 frames of a 10-frame cycle need two wraps, one more than this cursor allows.
    const auto refused = cursor(64, 1).emit_events(t, 25, buffer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CursorError::TooManyWraps);
}

TEST(TimelineCursor, EventAtTheBlockLengthCommitsEitherWay) {
    const auto t = timeline(10, true, {{{'A'}, 0}}, {{{'B'}, 0}});
    Cursor applied = cursor(64, 2);
    Block b = prepare(applied, t, 20);
    EXPECT_EQ(b.events, (Emitted{{'A', 0}, {'B', 10}, {'B', 20}}));
    EXPECT_EQ(b.prepared.after.position, 0u);
    // An index of 1 with position 0 means that B at the start of the new cycle has already been
    // handed out.
    EXPECT_EQ(b.prepared.after.list_index, 1u);
    EXPECT_EQ(b.prepared.after.phase, CursorPhase::RepeatCycles);

    // A consumer that applied the boundary event: the next block does not repeat it.
    ASSERT_TRUE(applied.commit_block(t, b.prepared, 20, 3));
    // Only the B after the next wrap appears; a B at offset 0 would be the boundary event played
    // twice.
    EXPECT_EQ(play(applied, t, 10), (Emitted{{'B', 10}}));

    // A consumer that left it out: it comes first in the next block.
    Cursor deferred = cursor(64, 2);
    const Block same = prepare(deferred, t, 20);
    // Two of three events are taken over the full 20 frames. The replay meets the third at offset
    // 20, the end of the prefix, and leaves it pending.
    const auto outcome = deferred.commit_block(t, same.prepared, 20, 2);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->position, 0u);
    // The second wrap counts as done even though the event at its start is still to come.
    EXPECT_EQ(outcome->completed_cycles, 2u);
    EXPECT_EQ(play(deferred, t, 10), (Emitted{{'B', 0}, {'B', 10}}));
}

TEST(TimelineCursor, SameFrameEventsComeTogetherAndCapacityIsEnforced) {
    const auto t = timeline(100, false, {{{'A'}, 7}, {{'B'}, 7}, {{'C'}, 30}});
    EXPECT_EQ(prepare(cursor(64, 1), t, 64).events, (Emitted{{'A', 7}, {'B', 7}, {'C', 30}}));

    std::array<EmittedEvent<Cmd>, 1> one{};
    // Both events at frame 7 fall within these 20 frames, but there is one slot.
    const auto small_buffer = cursor(64, 1).emit_events(t, 20, one);
    ASSERT_FALSE(small_buffer);
    EXPECT_EQ(small_buffer.error(), CursorError::TooManyEvents);
    std::array<EmittedEvent<Cmd>, 8> eight{};
    // Here the buffer has room for all three events and the cursor's own limit of two refuses the
    // block.
    EXPECT_EQ(cursor(64, 1, 2).emit_events(t, 64, eight).error(), CursorError::TooManyEvents);
    // Nothing was written by the refused call.
    EXPECT_EQ(eight[0].payload.id, '?');

    // The stepping routine never writes past the buffer it is given.
    CursorState state;
    // The capacity argument says 16 but the span holds two, and the span must win.
    EXPECT_EQ(Cursor::emit_block(t, state, 64, 1, false, 16, std::span(eight).first(2)).error(),
              CursorError::TooManyEvents);
    // Starts from a fresh state, because a refused run may already have moved the old one.
    state = {};
    EXPECT_EQ(*Cursor::emit_block(t, state, 64, 1, false, 16, std::span(eight).first(3)), 3u);
    EXPECT_EQ(eight[2].payload.id, 'C');
    EXPECT_EQ(state.position, 64u);
    EXPECT_EQ(state.total_frames, 64u);
}

TEST(TimelineCursor, CommitChecksThePrefixAndTheBlock) {
    const auto t = timeline(100, false, {{{'A'}, 5}});
    Cursor c = cursor(64, 1);
    const Block b = prepare(c, t, 64);
    ASSERT_EQ(b.events, (Emitted{{'A', 5}}));

    // The first row fails when the replay meets an event it has no room for, the third when the
    // replay ends with no event found. The second and fourth exceed the block's own counts and
    // fail before any replay.
    const struct {
        std::uint32_t frames;
        std::uint64_t events;
        CursorError error;
    } refusals[] = {
        {10, 0, CursorError::PrefixMismatch},  // the event at 5 lies inside the prefix
        {10, 2, CursorError::PrefixMismatch},  // more than were prepared
        {4, 1, CursorError::PrefixMismatch},   // the event lies beyond the prefix
        {65, 1, CursorError::PrefixMismatch},  // longer than the block
    };
    for (const auto& r : refusals) {
        const auto refused = c.commit_block(t, b.prepared, r.frames, r.events);
        ASSERT_FALSE(refused) << r.frames << "/" << r.events;
        EXPECT_EQ(refused.error(), r.error);
        // A refused commit must change nothing, which is also why the same block can still be
        // committed further down.
        EXPECT_EQ(c.generation(), 0u);
        EXPECT_EQ(c.state(), CursorState{});
    }
    Timeline<Cmd> other = t;
    other.identity = kTimeline + 1;
    EXPECT_EQ(c.commit_block(other, b.prepared, 10, 1).error(), CursorError::WrongTimeline);
    // The timeline is checked before the block's length.
    PreparedBlock too_long = b.prepared;
    // One frame above the cursor's limit of 64. The length is also checked before staleness, so
    // the second call reports BlockTooLong.
    too_long.block_frames = 65;
    EXPECT_EQ(c.commit_block(other, too_long, 10, 1).error(), CursorError::WrongTimeline);
    EXPECT_EQ(c.commit_block(t, too_long, 10, 1).error(), CursorError::BlockTooLong);

    // Takes 10 of the 64 prepared frames. The replay passes the event at 5 and stops at position
    // 10.
    const auto done = c.commit_block(t, b.prepared, 10, 1);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->events_used, 1u);
    EXPECT_EQ(done->position, 10u);
    EXPECT_EQ(done->frames_used, 10u);
    EXPECT_TRUE(done->continues);
    EXPECT_EQ(c.generation(), 1u);
    // The commit raised the generation to 1 while the block still carries 0.
    EXPECT_EQ(c.commit_block(t, b.prepared, 10, 1).error(), CursorError::StaleBlock);

    // A block prepared for another owner, or before the owner changed the state, is stale.
    Cursor stranger({256, 64, 1}, kTimeline, 6);
    EXPECT_EQ(stranger.commit_block(t, prepare(c, t, 8).prepared, 8, 0).error(), CursorError::StaleBlock);
    // Entering the stop phase leaves the generation as it is, so this block is caught by its saved
    // state.
    const Block before_stop = prepare(c, t, 8);
    c.enter_stop_phase();
    EXPECT_EQ(c.commit_block(t, before_stop.prepared, 8, 0).error(), CursorError::StaleBlock);
}

TEST(TimelineCursor, EmitRefusals) {
    const auto once = timeline(100, false, {{{'A'}, 5}});
    std::array<EmittedEvent<Cmd>, 4> buffer{};
    EXPECT_EQ(cursor(64, 1).emit_events(once, 65, buffer).error(), CursorError::BlockTooLong);
    Timeline<Cmd> other = once;
    other.identity = 1;
    EXPECT_EQ(cursor(64, 1).emit_events(other, 10, buffer).error(), CursorError::WrongTimeline);
    // Both the timeline and the length are wrong here, and the timeline must be reported.
    EXPECT_EQ(cursor(64, 1).emit_events(other, 65, buffer).error(), CursorError::WrongTimeline);

    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // These states would take far too long to reach by playing, so they are set directly and given
    // to the stepping routine without a cursor.
    const struct {
        const char* name;
        Timeline<Cmd> timeline;
        CursorState state;
        std::uint32_t frames;
        CursorError error;
    } cases[] = {
        {"unordered events", timeline(100, false, {{{'A'}, 5}, {{'B'}, 3}}), {}, 10, CursorError::NoProgress},
        {"empty repeating cycle", timeline(0, true, {}), {}, 10, CursorError::NoProgress},
        {"total frames overflow", once, {.total_frames = kMax - 5}, 10, CursorError::CounterOverflow},
        {"position overflow", timeline(kMax, true, {}), {.position = kMax - 5}, 10, CursorError::CounterOverflow},
        {"completed cycles overflow",
         timeline(10, true, {}),
         {.position = 9, .completed_cycles = kMax},
         5,
         CursorError::CounterOverflow},
    };
    for (const auto& c : cases) {
        CursorState state = c.state;
        const auto refused = Cursor::emit_block(c.timeline, state, c.frames, 4, false, 16);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.error) << c.name;
    }
}

TEST(TimelineCursor, FinishingPlaysTheOverlayThenTheEndList) {
    auto t = timeline(10, true, {{{'A'}, 0}}, {{{'A'}, 0}});
    t.overlay = {{{'P'}, 2}, {{'Q'}, 6}};
    t.end_list = {Cmd{'E'}, Cmd{'F'}};
    Cursor c = cursor(64, 4);
    c.start_finishing(5);
    // Overlay events from the cut on merge in; those before it form the tail at the cycle's end.
    Block b = prepare(c, t, 30);
    // The cut at 5 puts P, at frame 2, into the tail and leaves Q to merge at 6. At the cycle's
    // end the tail comes first and the end list follows, all at offset 10, and no new cycle
    // starts.
    EXPECT_EQ(b.events, (Emitted{{'A', 0}, {'Q', 6}, {'P', 10}, {'E', 10}, {'F', 10}}));
    const auto done = c.commit_block(t, b.prepared, 30, 5);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->continues);
}

TEST(TimelineCursor, StopPhaseEmitsTheStopListAtOnce) {
    auto t = timeline(10, true, {{{'A'}, 0}}, {{{'B'}, 3}});
    t.stop_list = {Cmd{'S'}, Cmd{'T'}};
    Cursor c = cursor(64, 4);
    // The wrap at 10 leaves the cursor at position 2, just short of B at frame 3. The stop phase
    // then starts, so B is never heard.
    EXPECT_EQ(play(c, t, 12), (Emitted{{'A', 0}}));
    c.enter_stop_phase();
    EXPECT_EQ(play(c, t, 12), (Emitted{{'S', 0}, {'T', 0}}));
    EXPECT_EQ(c.state().phase, CursorPhase::Finished);
}

TEST(TimelineCursor, BlocksRunWithoutAllocating) {
    const auto t = timeline(10, true, {{{'A'}, 0}, {{'B'}, 4}}, {{{'C'}, 0}, {{'D'}, 9}});
    Cursor c = cursor(64, 8);
    std::array<EmittedEvent<Cmd>, 32> buffer{};
    std::uint64_t events = 0;
    {
        // The timeline, cursor and buffer are built before the guard, so it covers just the
        // prepare and commit calls.
        testing::AllocationGuard guard;
        for (int i = 0; i < 20; ++i) {
            const auto prepared = c.emit_events(t, 37, buffer);
            ASSERT_TRUE(prepared);
            ASSERT_TRUE(c.commit_block(t, *prepared, 37, prepared->event_count));
            events += prepared->event_count;
        }
    }
    // 740 frames: the first cycle's two events, then two per later cycle up to position 0 of cycle 74.
    EXPECT_EQ(events, 2u + 73u * 2u + 1u);
}

}  // namespace
}  // namespace orrin::rhythm
