/*
 * Follows MIDI packets from the receive callback through a bounded queue and the session's poll to
 * the engine, and checks what a lost connection leaves behind. The session tests drive a Rig:
 * inject fills the current connection's queue, poll turns packets into scheduled commands, and
 * block runs the audio side. Losing or replacing a connection starts a release, which a block
 * applies and a later poll notices before the next connection opens. The order of poll and block
 * calls therefore matters, and results are read from the status text and from the commands the
 * engine applied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "midi_input_rig.hpp"

namespace orrin::service {
namespace {

using midi_rig::kDelayFrames;
using midi_rig::Rig;

constexpr const char* kConnected = "MIDI connected; timestamp scheduling active";
constexpr const char* kRefused = "Enable MIDI and start audio before connecting";

// Builds the command expected from a 0x90 or 0x80 packet, whose low four status bits give channel
// 0.
synth::EngineCommand note(midi::ChannelKind kind, std::uint8_t pitch, std::uint8_t velocity) {
    return synth::command::Midi{.input = 0, .event = midi::ChannelMessage::make(kind, 0, pitch, velocity)};
}

// The frame a message received at `us` lands on: its instant plus 34 ms.
std::uint64_t landing_frame(std::uint64_t us) { return us * midi_rig::kRate / 1'000'000 + kDelayFrames; }

// A fresh queue for each row keeps an earlier row from filling the ring or leaving its overflow
// flag set. A row ends in one of three ways: queued, dropped quietly, or dropped with the flag
// raised.
TEST(MidiInputCallback, WhatReachesTheQueue) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint64_t queued;
        bool overflowed;
    };
    // Sets the status byte after filling, so n must be at least 1 for front() to be valid.
    const auto sized = [](std::size_t n, std::uint8_t first) {
        std::vector<std::uint8_t> v(n, 0x11);
        v.front() = first;
        return v;
    };
    // A timing clock byte is dropped when it is the whole message: {0xF8} queues nothing, while
    // {0xF8, 0xF8} queues one packet. 256 bytes still fit. With 257 bytes a system exclusive
    // message is dropped quietly, but 300 bytes starting with 0x90 raise the overflow flag.
    const Case cases[] = {
        {"empty", {}, 0, false},
        {"timing clock", {0xF8}, 0, false},
        {"active sensing", {0xFE}, 0, false},
        {"clock inside a longer message", {0xF8, 0xF8}, 1, false},
        {"start", {0xFA}, 1, false},
        {"note on", {0x90, 60, 100}, 1, false},
        {"256-byte system exclusive", sized(256, 0xF0), 1, false},
        {"257-byte system exclusive", sized(257, 0xF0), 0, false},
        {"300-byte system exclusive", sized(300, 0xF0), 0, false},
        {"256 bytes of notes", sized(256, 0x90), 1, false},
        {"300 bytes of notes", sized(300, 0x90), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiPacketQueue queue;
        receive_midi_message(queue, 7, {1, 2}, c.bytes);
        EXPECT_EQ(queue.ring.size(), c.queued);
        EXPECT_EQ(queue.overflowed.load(), c.overflowed);
        MidiPacket packet;
        // The pop is part of the condition, so size() has to be checked first; afterwards the ring
        // is empty.
        if (c.queued == 1 && queue.ring.pop_one(packet)) {
            EXPECT_EQ(packet.length, c.bytes.size());
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), packet.data.begin()));
            EXPECT_EQ(packet.time.kind, MidiPacketTime::Kind::DeviceAndReceive);
            EXPECT_EQ(packet.time.device_timestamp_us, 7u);
            EXPECT_EQ(packet.time.receive, (midi::HostInstant{1, 2}));
        }
    }
}

TEST(MidiInputCallback, FullRingOverflowsAndClosedOrOverflowedQueuesTakeNothing) {
    const std::vector<std::uint8_t> on{0x90, 60, 100};
    MidiPacketQueue queue;
    // The ring has 64 places: the 64th packet fits without raising the flag, and the 65th is
    // dropped and raises it.
    for (int i = 0; i < 64; ++i) receive_midi_message(queue, 0, {}, on);
    EXPECT_FALSE(queue.overflowed.load());
    receive_midi_message(queue, 0, {}, on);
    EXPECT_TRUE(queue.overflowed.load());
    MidiPacket packet;
    ASSERT_TRUE(queue.ring.pop_one(packet));
    // The pop freed a place, yet the size stays at 64 - 1 = 63: a raised overflow flag turns
    // packets away even when there is room.
    receive_midi_message(queue, 0, {}, on);
    EXPECT_EQ(queue.ring.size(), 63u);

    MidiPacketQueue closed;
    closed.open.store(false);
    receive_midi_message(closed, 0, {}, on);
    EXPECT_EQ(closed.ring.size(), 0u);
}

// Three blocks put the anchor at 32 ms, and the packets are stamped 30, 32 and 33 ms. With the
// delay of 34 ms they land at 64, 66 and 67 ms, inside the eight blocks, about 85 ms, that have
// run by the time the engine's list is read.
TEST(MidiInputSession, PacketsLandOnThePolicyFrameAndEarlyOnesWait) {
    Rig rig;
    rig.block(3);
    rig.connect();
    ASSERT_EQ(rig.session.status(), kConnected);
    EXPECT_EQ(rig.session.delivery_delay_us(), 34'000u);
    const std::uint64_t anchor = rig.anchor_us();  // 32 ms
    rig.inject(anchor - 2000, {0x90, 60, 100});
    rig.inject(anchor, {0x80, 60, 0});
    // 1 ms after the poll's `now`: not yet.
    rig.inject(anchor + 1000, {0xFA});
    // The poll's time is the anchor, so a packet stamped exactly then is already due. The one at
    // 33 ms stays queued until the next block has moved the anchor past it.
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.scheduled_count(), 2u);
    EXPECT_EQ(rig.session.last_scheduled_frame(), landing_frame(anchor));

    rig.block();
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.scheduled_count(), 3u);
    EXPECT_EQ(rig.session.last_scheduled_frame(), landing_frame(anchor + 1000));
    EXPECT_EQ(rig.session.status(), kConnected);

    rig.block(4);
    const auto midi = rig.engine.midi();
    ASSERT_EQ(midi.size(), 3u);
    EXPECT_EQ(midi[0].command, note(midi::ChannelKind::NoteOn, 60, 100));
    EXPECT_EQ(midi[0].frame, landing_frame(anchor - 2000));
    EXPECT_EQ(midi[1].command, note(midi::ChannelKind::NoteOff, 60, 0));
    EXPECT_EQ(midi[1].frame, landing_frame(anchor));
    EXPECT_EQ(midi[2].command,
              synth::EngineCommand(synth::command::Midi{.input = 0, .event = midi::RealTimeMessage::Start}));
    EXPECT_EQ(midi[2].frame, landing_frame(anchor + 1000));
    EXPECT_EQ(rig.engine.resets(), 0u);
}

TEST(MidiInputSession, OverflowReleasesBeforeTheNextConnectionOpens) {
    Rig rig;
    rig.block(3);
    rig.connect();
    const auto first = rig.fixture->connected();
    for (int i = 0; i < 65; ++i) rig.inject(rig.anchor_us(), {0x90, 60, 100});
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.status(), "MIDI input overflow; disconnected, releasing notes");
    EXPECT_TRUE(rig.session.releasing());
    EXPECT_FALSE(rig.session.connected());
    // The 64 packets that did fit are given up as well; an overflow schedules none of them.
    EXPECT_EQ(rig.session.scheduled_count(), 0u);

    // The request waits for the release.
    rig.connect();
    // No block has run since the loss, so the engine has not applied the reset and this poll must
    // not open a second connection.
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.fixture->connection_count(), 1u);
    EXPECT_EQ(rig.engine.resets(), 0u);

    rig.block();
    EXPECT_EQ(rig.engine.resets(), 1u);
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_FALSE(rig.session.releasing());
    EXPECT_EQ(rig.fixture->connection_count(), 2u);
    EXPECT_EQ(rig.session.status(), kConnected);
    EXPECT_EQ(rig.session.connection_identity(), 2u);

    // A late packet of the first connection goes nowhere; the new one's does.
    EXPECT_FALSE(first->open.load());
    // The old ring may still hold packets from before the loss, so its size is compared with
    // itself and not with zero.
    const std::uint64_t held = first->ring.size();
    rig.inject_into(*first, rig.anchor_us(), rig.anchor_us(), {0x90, 61, 100});
    EXPECT_EQ(first->ring.size(), held);
    rig.inject(rig.anchor_us(), {0x90, 62, 100});
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.scheduled_count(), 1u);
    rig.block(4);
    const auto midi = rig.engine.midi();
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].command, note(midi::ChannelKind::NoteOn, 62, 100));
}

// The same fixture steps with a real engine behind the schedule: the notes
// sound on their policy frames, an overflow's release silences them before the
// next connection opens, and the new connection plays.
TEST(MidiInputSession, FixtureThroughARealEngine) {
    Rig rig(true);
    const auto voices = [&] { return rig.engine.real->telemetry()->active_voices.load(); };
    rig.block(3);
    rig.connect();
    const std::uint64_t anchor = rig.anchor_us();
    // The status bytes 0x91, 0x92 and 0x93 put one note on each of three channels, which should
    // give three voices.
    rig.inject(anchor - 2000, {0x91, 60, 100});
    rig.inject(anchor, {0x92, 64, 100});
    rig.inject(anchor + 1000, {0x93, 67, 100});
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.scheduled_count(), 2u);
    rig.block();
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.scheduled_count(), 3u);
    rig.block(4);
    const auto midi = rig.engine.midi();
    ASSERT_EQ(midi.size(), 3u);
    EXPECT_EQ(midi[0].frame, landing_frame(anchor - 2000));
    EXPECT_EQ(midi[1].frame, landing_frame(anchor));
    EXPECT_EQ(midi[2].frame, landing_frame(anchor + 1000));
    EXPECT_EQ(voices(), 3u);
    EXPECT_TRUE(std::ranges::any_of(rig.engine.pcm, [](float s) { return s != 0.0f; }));

    for (int i = 0; i < 65; ++i) rig.inject(rig.anchor_us(), {0x94, 70, 100});
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.session.status(), "MIDI input overflow; disconnected, releasing notes");
    rig.connect();
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.fixture->connection_count(), 1u);
    rig.block();
    EXPECT_EQ(rig.engine.resets(), 1u);
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.fixture->connection_count(), 2u);
    // A 5 ms release: the reset's notes are gone within two blocks.
    rig.block(2);
    EXPECT_EQ(voices(), 0u);

    rig.inject(rig.anchor_us(), {0x91, 62, 100});
    ASSERT_TRUE(rig.poll().has_value());
    // The note lands 34 ms after the anchor, a little over three blocks of about 10.7 ms, so five
    // blocks are enough to start it.
    rig.block(5);
    EXPECT_EQ(voices(), 1u);
    EXPECT_EQ(rig.engine.midi().size(), 4u);
}

// Connecting while connected releases the old connection first. The note is stamped 32 ms and
// would land at 66 ms, but the release is applied in the next block, which ends near 42.7 ms.
// Eight blocks have run at the end, so an empty list means the note was withdrawn and is not just
// late.
TEST(MidiInputSession, SecondPortOpensOnlyAfterTheReleaseWithdrewQueuedNotes) {
    Rig rig;
    rig.block(3);
    rig.connect();
    rig.inject(rig.anchor_us(), {0x90, 60, 100});
    ASSERT_TRUE(rig.poll().has_value());
    ASSERT_EQ(rig.session.scheduled_count(), 1u);

    rig.connect();
    EXPECT_EQ(rig.session.status(), "Releasing previous MIDI input");
    EXPECT_TRUE(rig.session.releasing());
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.fixture->connection_count(), 1u);

    rig.block();
    ASSERT_TRUE(rig.poll().has_value());
    EXPECT_EQ(rig.fixture->connection_count(), 2u);
    EXPECT_EQ(rig.session.status(), kConnected);
    // The note was still queued for a later frame: withdrawn, never applied.
    rig.block(4);
    EXPECT_TRUE(rig.engine.midi().empty());
    EXPECT_EQ(rig.engine.resets(), 1u);
}

// Each row sends one good packet at 30 ms and then a bad one. The good one stays counted as
// scheduled, and the bad one ends the connection.
TEST(MidiInputSession, TimingFailuresDisconnect) {
    struct Case {
        std::uint64_t device_us;
        std::int64_t receive_shift_us;  // from the first packet's receive instant
        const char* text;
    };
    // In the first row 29'000 is below the first packet's device time of 30'000. In the second the
    // device time is fine, but the arrival at 29'999 comes before 30'000. In the third the device
    // clock has moved on 30 ms while the callback came 1 ms later, which puts the event 29 ms
    // ahead of its callback.
    const Case cases[] = {
        {29'000, 1000,
         "MIDI timing failed: MIDI connection timestamp regressed; start a new connection clock; disconnected, "
         "releasing notes"},
        {30'500, -1,
         "MIDI timing failed: MIDI callback arrival regressed in the monotonic timebase; disconnected, releasing "
         "notes"},
        {60'000, 1000,
         "MIDI timing failed: MIDI correlated event is ahead of its callback beyond the allowed skew; disconnected, "
         "releasing notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        rig.block(3);
        rig.connect();
        rig.inject(30'000, {0x90, 60, 100});
        rig.inject_into(*rig.fixture->connected(), c.device_us, static_cast<std::uint64_t>(30'000 + c.receive_shift_us),
                        {0x80, 60, 0});
        ASSERT_TRUE(rig.poll().has_value());
        EXPECT_EQ(rig.session.scheduled_count(), 1u);
        EXPECT_EQ(rig.session.status(), c.text);
        EXPECT_FALSE(rig.session.connected());
        EXPECT_TRUE(rig.session.releasing());
        rig.settle();
        EXPECT_EQ(rig.engine.resets(), 1u);
    }
}

TEST(MidiInputSession, ExpiredPacketsDisconnectWithTheSchedulerText) {
    Rig rig;
    rig.block(30);  // 320 ms
    rig.connect();
    rig.inject(rig.anchor_us(), {0x90, 60, 100});
    // The packet's own times are in order; it expires because this poll's time is 251 ms after its
    // arrival.
    ASSERT_TRUE(rig.poll(midi_rig::later(rig.anchor(), 251'000'000)).has_value());
    EXPECT_EQ(rig.session.status(),
              "MIDI timing failed: MIDI packet expired before scheduler delivery; disconnected, releasing notes");
}

TEST(MidiInputSession, RequestsAndTheirTexts) {
    Rig rig;
    rig.session.handle_request(midi_request::Refresh{}, true);
    EXPECT_EQ(rig.session.status(), "MIDI ports refreshed");
    EXPECT_EQ(rig.session.ports(), (std::vector<MidiPortInfo>{{"simulated", "Simulated packets"}}));

    // Two different conditions give the same refusal: connect(false), and then a connect with
    // routing {0, 0, 0}. Neither reaches the fixture or uses up an identity, which stays at 0.
    rig.connect(false);
    EXPECT_EQ(rig.session.status(), kRefused);
    rig.session.set_routing({0, 0, 0});
    rig.connect();
    EXPECT_EQ(rig.session.status(), kRefused);
    rig.session.set_routing({1, 0, 0});
    EXPECT_EQ(rig.fixture->connection_count(), 0u);
    EXPECT_EQ(rig.session.connection_identity(), 0u);

    // An unknown port gets further than a refusal does: the failed attempt still uses up an
    // identity, so the count goes from 0 to 1.
    rig.session.handle_request(midi_request::Connect{"x"}, true);
    EXPECT_EQ(rig.session.status(), "Unknown fixture port");
    EXPECT_EQ(rig.session.connection_identity(), 1u);
    EXPECT_FALSE(rig.session.connected_port().has_value());

    auto second = open_timed_midi_binding(rig.input->clock, rig.input->producer, rig.bounds);
    ASSERT_TRUE(second.has_value());
    const auto bound = rig.session.bind_output(std::move(*second));
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error(), "Stop previous audio stream before binding MIDI");

    // At the maximum there is no next identity, so the request ends before the fixture opens
    // anything, and the number does not wrap to 0.
    rig.session.set_connection_identity(std::numeric_limits<std::uint64_t>::max());
    rig.connect();
    EXPECT_EQ(rig.session.status(), "MIDI connection identities exhausted");
    EXPECT_EQ(rig.fixture->connection_count(), 0u);

    rig.session.set_connection_identity(5);
    rig.connect();
    EXPECT_EQ(rig.session.status(), kConnected);
    EXPECT_EQ(rig.session.connected_port(), (MidiPortInfo{"simulated", "Simulated packets"}));
    const MidiInputStatus published = rig.session.published();
    EXPECT_EQ(published.connection_id, 6u);
    EXPECT_EQ(published.connected_port, rig.session.connected_port());
    EXPECT_EQ(published.delivery_delay_us, 34'000u);
    EXPECT_EQ(published.ports, rig.session.ports());
    EXPECT_EQ(published.status_text, kConnected);
    EXPECT_EQ(published.routing, (MidiRouting{1, 0, 0}));
    rig.session.handle_request(midi_request::Disconnect{}, true);
    EXPECT_EQ(rig.session.status(), "MIDI disconnected; releasing notes");
    EXPECT_FALSE(rig.session.connected_port().has_value());

    // Unbound: polls do nothing, connecting is refused.
    MidiInputSession unbound(rig.fixture);
    // The routing is one that connected above, which leaves the missing binding as the reason for
    // the refusal.
    unbound.set_routing({1, 0, 0});
    unbound.handle_request(midi_request::Connect{"simulated"}, true);
    EXPECT_EQ(unbound.status(), kRefused);
    EXPECT_TRUE(unbound.poll(256, rig.anchor()).has_value());
}

TEST(MidiInputSession, AudioStoppedMidReleaseFailsEveryPollUntilClose) {
    Rig rig;
    rig.block(3);
    rig.connect();
    rig.session.handle_request(midi_request::Disconnect{}, true);
    ASSERT_EQ(rig.session.binding()->state(), TimedMidiBinding::State::AwaitingReceipt);
    // Takes the input away while the release still waits for its receipt, which no block can
    // deliver any more.
    rig.input.reset();
    // Polls twice because the error has to last, not be reported once and then forgotten.
    for (int i = 0; i < 2; ++i) {
        const auto polled = rig.poll();
        ASSERT_FALSE(polled.has_value());
        EXPECT_EQ(polled.error(), "Audio stopped before releasing MIDI input");
    }
    // close() drops the binding, and the pending release and the delay go with it. A poll then has
    // nothing to do and succeeds.
    rig.session.close("MIDI disconnected; audio stopped");
    EXPECT_EQ(rig.session.status(), "MIDI disconnected; audio stopped");
    EXPECT_EQ(rig.session.binding(), nullptr);
    EXPECT_FALSE(rig.session.delivery_delay_us().has_value());
    EXPECT_FALSE(rig.session.releasing());
    EXPECT_TRUE(rig.poll().has_value());
}

// Mixes bursts, overflows, stale timestamps, disconnects and reconnects at random, then checks the
// order of the engine's log. The pitch of a note is the number of its connection, so a packet that
// outlives its connection gives itself away.
TEST(MidiInputSession, RandomLossesNeverLeakPacketsAcrossConnections) {
    std::uint64_t applied_midi = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        Rig rig;
        rig.block(3);
        std::uint64_t last_us = 0;
        // Stopping at about 120 connections keeps the number within the 0 to 127 of a MIDI data
        // byte, since it is sent as the pitch.
        for (int step = 0; step < 300 && rig.fixture->connection_count() < 120; ++step) {
            const auto generation = static_cast<std::uint8_t>(rig.fixture->connection_count());
            switch (rng() % 12) {
                case 0:
                case 1:
                case 2:
                case 3:
                    if (rig.session.connected()) {
                        for (std::uint64_t n = rng() % 4 + 1; n > 0; --n) {
                            // Goes back less than 8 ms but not behind the last time used, so
                            // ordinary bursts do not count as regressed. The anchor is at least 32
                            // ms here, so the unsigned subtraction cannot wrap.
                            last_us = std::max(last_us, rig.anchor_us() - rng() % 8000);
                            rig.inject(last_us, {0x90, generation, 100});
                        }
                    }
                    break;
                case 4:
                    if (rig.session.connected()) {
                        for (int n = 0; n < 70; ++n) rig.inject(last_us, {0x90, generation, 100});
                    }
                    break;
                case 5:
                    // The lower bound keeps last_us - 1000 from wrapping. The device time steps
                    // back 1 ms while the arrival does not, which fails the connection if it has
                    // already taken a packet stamped last_us.
                    if (rig.session.connected() && last_us >= 1000) {
                        rig.inject_into(*rig.fixture->connected(), last_us - 1000, last_us, {0x90, generation, 1});
                    }
                    break;
                case 6: rig.session.handle_request(midi_request::Disconnect{}, true); break;
                case 7:
                    rig.connect();
                    last_us = rig.anchor_us();
                    break;
                default: rig.block(); break;
            }
            ASSERT_TRUE(rig.poll().has_value());
            // A connect that had to wait for a release opens inside the poll, so the time floor
            // moves up to the anchor for the new connection.
            if (rig.fixture->connection_count() != generation) last_us = rig.anchor_us();
        }
        // The last connection has to be released too, or the count of releases would fall one
        // short of the connections.
        rig.session.handle_request(midi_request::Disconnect{}, true);
        rig.settle();
        rig.block(4);
        EXPECT_FALSE(rig.session.releasing());
        // Connection g's messages all apply before the release of g, and
        // every connection was released once.
        std::uint64_t releases = 0;
        // Whatever is not MIDI in the log counts as a release. A note of connection 3 has pitch 3
        // and must follow exactly two releases; pitch 2 at that place would have leaked from the
        // connection before.
        for (const auto& applied : rig.engine.applied) {
            if (const auto* m = std::get_if<synth::command::Midi>(&applied.command)) {
                const auto& message = std::get<midi::ChannelMessage>(m->event);
                ASSERT_EQ(message.first(), releases + 1) << "at frame " << applied.frame;
            } else {
                ++releases;
            }
        }
        EXPECT_EQ(releases, rig.fixture->connection_count());
        applied_midi += rig.engine.midi().size();
    }
}

TEST(MidiFixture, ConnectedWithoutConnectionsIsABrokenInvariant) {
    // The call runs in a child process that has to die with these words in its error output.
    EXPECT_DEATH((void)MidiFixture().connected(), "connected fixture");
}

}  // namespace
}  // namespace orrin::service
