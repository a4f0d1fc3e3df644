/*
 * Drives the transport, the per-track sequencer and the installer of new sequences at hand-picked
 * frames and compares what they did with exact values. A sequence goes in through replace, advance
 * then plays what is due at a frame, and the fake instrument's note log shows which note-ons and
 * note-offs came out. The transport holds position, loop and playing flag. A stop or an installed
 * update has to keep it, the sequencer cursors and the held keys in step, which the last two tests
 * check across several tracks.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fake_instrument.hpp"
#include "orrin/synth/engine/sequencer.hpp"
#include "orrin/synth/engine/transport.hpp"

namespace orrin::synth {
namespace {

using testing::FakeInstrument;
using testing::NoteLogEntry;

NoteSequence sequence(std::vector<SequenceNote> notes, std::uint64_t end) { return {std::move(notes), end}; }

SequenceNote note(std::uint64_t start, std::uint64_t length, std::uint8_t key) {
    // The velocity of 0.5 is what the expected note-on entries below compare against.
    return {.start_frame = start, .length = length, .detune_cents = 0.0f, .velocity = 0.5f, .key = key};
}

// The two vectors are sized from one count, so index t pairs a sequencer with the instrument it
// plays.
struct Tracks final : SequencedTracks {
    explicit Tracks(std::size_t count) : sequencers(count), instruments(count) {}
    std::size_t track_count() const noexcept override { return sequencers.size(); }
    TrackSequencer& sequencer(std::size_t t) noexcept override { return sequencers[t]; }
    Instrument& instrument(std::size_t t) noexcept override { return instruments[t]; }
    std::vector<TrackSequencer> sequencers;
    std::vector<FakeInstrument> instruments;
};

TEST(EngineTransport, AppliesCommandsAndWrapsAtTheLoopEnd) {
    EngineTransport t;
    // Start and end are equal, so the region is empty and no loop is set.
    t.apply(transport::SetLoop{LoopRegion{100, 100}});
    EXPECT_FALSE(t.loop.has_value());
    t.apply(transport::SetLoop{LoopRegion{100, 200}});
    EXPECT_EQ(t.loop, (LoopRegion{100, 200}));
    t.apply(transport::Seek{150});
    EXPECT_FALSE(t.advance(100)) << "a stopped transport does not move";
    EXPECT_EQ(t.position, 150u);
    t.apply(transport::Play{});
    // 150 + 50 lands exactly on the loop end at 200, which already counts as a wrap: advance
    // returns true and the position is back at 100.
    EXPECT_TRUE(t.advance(50));
    EXPECT_EQ(t.position, 100u);
    t.apply(transport::Seek{250});
    EXPECT_FALSE(t.advance(10)) << "past the loop end it never wraps";
    EXPECT_EQ(t.position, 260u);
    t.apply(transport::Stop{});
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(t.position, 260u);
    t.apply(transport::SetLoop{});
    EXPECT_FALSE(t.loop.has_value());
}

TEST(TrackSequencer, PlaysNotesHoldsKeysAndReleasesThemWhenDue) {
    TrackSequencer s;
    FakeInstrument inst;
    // The second note on key 60 starts while the first is still held and ends before it. The note
    // at 512 is never reached, so it must not show up in the log.
    NoteSequence seq = sequence({note(0, 100, 60), note(50, 10, 60), note(480, 10, 200), note(512, 5, 62)}, 600);
    s.replace(seq, inst);
    // replace swaps the old sequence out into its argument, and a new sequencer had no events to
    // give back.
    EXPECT_TRUE(seq.events.empty());

    s.advance(0, inst);
    s.advance(50, inst);
    EXPECT_EQ(s.held_count(), 1u) << "overlapping notes of one key share a slot";
    // 50 + 10 = 60 replaces the earlier release at 100, although it shortens the hold.
    EXPECT_EQ(s.held(60), 60u) << "the later start moves the release";
    EXPECT_EQ(s.next_boundary(51), 60u);
    s.advance(60, inst);
    EXPECT_EQ(s.held_count(), 0u);
    s.advance(480, inst);
    EXPECT_EQ(s.held(127), 490u) << "keys above 127 play as 127";
    EXPECT_EQ(s.next_boundary(481), 490u);

    // Key 60 gets two note-ons but a single note-off, because both notes shared one held slot.
    const std::vector<NoteLogEntry> expected{{true, 60, 0.5f}, {true, 60, 0.5f}, {false, 60, 0.0f}, {true, 127, 0.5f}};
    EXPECT_EQ(inst.notes, expected);
}

TEST(TrackSequencer, NextBoundaryTakesTheEarlierOfReleaseAndNextEvent) {
    TrackSequencer s;
    FakeInstrument inst;
    NoteSequence seq = sequence({note(400, 80, 10), note(512, 1, 11)}, 600);
    s.replace(seq, inst);
    EXPECT_EQ(s.next_boundary(0), 400u);
    s.advance(400, inst);
    // The note at 400 is due for release at 400 + 80 = 480, ahead of the next start at 512.
    EXPECT_EQ(s.next_boundary(401), 480u);
    s.advance(480, inst);
    EXPECT_EQ(s.next_boundary(481), 512u);
    s.advance(512, inst);
    // Key 11 was due at 513 and no event is left, so from 514 on there is no boundary, even though
    // the sequencer was not advanced to 513.
    EXPECT_EQ(s.next_boundary(514), std::nullopt);
}

TEST(TrackSequencer, SeekPlacesTheCursorAndForgetsHeldKeysSilently) {
    TrackSequencer s;
    FakeInstrument inst;
    NoteSequence seq = sequence({note(10, 5, 1), note(20, 5, 2), note(30, 5, 3)}, 40);
    s.replace(seq, inst);
    // The cursor counts the events that start before the frame. Seeking to 20 gives 1, so the note
    // at 20 is still to be played, while 31 lies past all three starts.
    for (const auto& [frame, cursor] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {15, 1}, {20, 1}, {31, 3}}) {
        s.seek(frame);
        EXPECT_EQ(s.cursor(), cursor) << frame;
    }
    s.seek(10);
    s.advance(10, inst);
    ASSERT_EQ(s.held_count(), 1u);
    // Emptying the log removes the note-on, so any entry found after the seek would come from the
    // seek itself.
    inst.notes.clear();
    s.seek(0);
    EXPECT_EQ(s.held_count(), 0u);
    EXPECT_TRUE(inst.notes.empty());
}

TEST(TrackSequencer, StopReleasesHeldKeysInKeyOrderAndKeepsThePosition) {
    Tracks tracks(2);
    // The keys are listed as 64, 3, 40 so that key order differs from the order in which they were
    // started.
    NoteSequence seq = sequence({note(0, 1000, 64), note(0, 1000, 3), note(0, 1000, 40)}, 1000);
    tracks.sequencers[1].replace(seq, tracks.instruments[1]);
    tracks.sequencers[1].advance(0, tracks.instruments[1]);
    tracks.instruments[1].notes.clear();
    EngineTransport t{.loop = std::nullopt, .position = 300, .playing = true};
    apply_transport(t, tracks, transport::Stop{});
    const std::vector<NoteLogEntry> offs{{false, 3, 0.0f}, {false, 40, 0.0f}, {false, 64, 0.0f}};
    EXPECT_EQ(tracks.instruments[1].notes, offs);
    EXPECT_TRUE(tracks.instruments[0].notes.empty());
    EXPECT_EQ(t.position, 300u);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(tracks.sequencers[1].held_count(), 0u);
}

TEST(SequenceUpdate, InstallsKnownTracksAndHandsBackTheRest) {
    Tracks tracks(8);
    // Key 9 stays held until 500, so installing over this track at 100 has to send its note-off.
    NoteSequence old = sequence({note(0, 500, 9)}, 500);
    tracks.sequencers[2].replace(old, tracks.instruments[2]);
    tracks.sequencers[2].advance(0, tracks.instruments[2]);
    tracks.instruments[2].notes.clear();

    EngineTransport t{.loop = std::nullopt, .position = 100, .playing = true};
    std::uint64_t end = 500;
    SequenceUpdate update;
    update.entries.push_back({2, sequence({note(50, 10, 1), note(150, 10, 2)}, 900)});
    // Only indices 0 to 7 exist, so this entry must come back as it was, and its end of 5000 must
    // not reach `end`.
    update.entries.push_back({9, sequence({note(0, 1, 1)}, 5000)});
    SequenceUpdate::install(t, end, tracks, update);

    EXPECT_EQ(tracks.instruments[2].notes, (std::vector<NoteLogEntry>{{false, 9, 0.0f}}));
    // Position 100 lies between the starts at 50 and 150, so one event is already behind the
    // cursor.
    EXPECT_EQ(tracks.sequencers[2].cursor(), 1u) << "seeked to the transport position";
    EXPECT_EQ(update.entries[0].sequence.end_frame, 500u) << "the previous sequence comes back";
    EXPECT_EQ(update.entries[0].sequence.events.size(), 1u);
    EXPECT_EQ(update.entries[1].sequence.end_frame, 5000u) << "track 9 of 8: unchanged";
    EXPECT_EQ(end, 900u);
    // The update gave neither a seek frame nor a play state, and leaving them out keeps the
    // transport as it is.
    EXPECT_EQ(t, (EngineTransport{.loop = std::nullopt, .position = 100, .playing = true}));

    // An update without entries still moves the sequencers: 160 is past both starts of track 2,
    // which puts its cursor at 2.
    SequenceUpdate seek_and_stop{.seek_frame = 160, .entries = {}, .play = false};
    SequenceUpdate::install(t, end, tracks, seek_and_stop);
    EXPECT_EQ(t.position, 160u);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(tracks.sequencers[2].cursor(), 2u);
}

}  // namespace
}  // namespace orrin::synth
