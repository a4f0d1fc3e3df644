/*
 * Checks how a MIDI packet becomes a command at an audio frame. An input is created with a clock
 * writer, a producer and a consumer; publishing an anchor through the writer ties a frame to a
 * host instant, and a sender then turns packet timestamps into frames and queues them. Until an
 * anchor is published, submit can only fail with the clock's error. The refusal tests compare
 * error kinds, codes and message texts, so changing a wording breaks them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "orrin/synth/output/timed_midi.hpp"

namespace orrin::synth {
namespace {

using pcm::HostInstant;
using K = MidiScheduleError::Kind;

constexpr std::int64_t kMs = 1'000'000;

// The product is computed in 32 bits, so n may be at most 4294.
MidiDuration ms(std::uint32_t n) { return {0, n * 1'000'000u}; }

// Negative nanos step back in time. The sum has to stay within the instant range, because the
// result is dereferenced directly.
HostInstant later(HostInstant at, std::int64_t nanos) { return *pcm::add_nanos(at, nanos); }

MidiSchedulingBounds bounds(MidiDuration delay, MidiDuration age) {
    return MidiSchedulingBounds{.delivery_delay = delay, .maximum_packet_age = age};
}

const MidiEvent kNoteOn = midi::ChannelMessage::make(midi::ChannelKind::NoteOn, 2, 60, 100);

// An input whose clock has published frame 48000 at `anchor` (1 s after the
// clock's own base, so the anchor is accepted).
struct MidiFixture {
    TimedMidiInput input;
    HostInstant anchor;

    static MidiFixture make(MidiSchedulingBounds b) {
        auto input = TimedMidiInput::create(0, 48000, b);
        EXPECT_TRUE(input.has_value());
        const HostInstant anchor = later(HostInstant::now(), 1'000'000'000);
        EXPECT_TRUE(input->writer.publish(48000, 512, anchor, std::nullopt).has_value());
        return MidiFixture{std::move(*input), anchor};
    }
    // The default index of 3 is what the scheduled command later carries as its input.
    TimedMidiSender sender(MidiSchedulingBounds b, std::uint8_t index = 3) {
        return *TimedMidiSender::create(input.clock, input.producer, index, b);
    }
};

TEST(TimedMidiSender, BoundsAreAtMostSixtySecondsWithAPositiveAge) {
    struct Case {
        MidiDuration delay;
        MidiDuration age;
        bool accepted;
    };
    // Sixty seconds exactly passes for both fields and one nanosecond more fails for either. The
    // largest seconds value must be refused too, and not wrap into a small duration on the way.
    const Case cases[] = {
        {{0, 0}, {0, 1}, true},   {{60, 0}, {60, 0}, true},
        {{0, 0}, {0, 0}, false},  {{60, 1}, {1, 0}, false},
        {{0, 0}, {60, 1}, false}, {{std::numeric_limits<std::uint64_t>::max(), 0}, {1, 0}, false},
    };
    // The input itself gets valid bounds, so a refusal below can only concern the bounds handed to
    // the sender.
    auto input = TimedMidiInput::create(0, 48000, bounds(ms(1), ms(1)));
    ASSERT_TRUE(input.has_value());
    for (const Case& c : cases) {
        const auto sender = TimedMidiSender::create(input->clock, input->producer, 0, bounds(c.delay, c.age));
        EXPECT_EQ(sender.has_value(), c.accepted) << c.delay.seconds << "s " << c.delay.nanos << "ns";
        if (!sender) {
            EXPECT_EQ(sender.error().code(), 2);
            EXPECT_EQ(sender.error().message(),
                      "MIDI scheduling bounds must be at most 60 seconds, with positive packet age");
        }
    }
}

TEST(TimedMidiInput, FrameClockRefusalsComeBackAsIs) {
    EXPECT_EQ(TimedMidiInput::create(0, 0, bounds(ms(1), ms(1))).error(), pcm::AudioClockError::ZeroSampleRate);
    EXPECT_EQ(TimedMidiInput::create(0, 48000, bounds({61, 0}, ms(1))).error(), pcm::AudioClockError::InvalidBounds);
    // A zero delivery delay is refused here, although a sender created on an existing input
    // accepts it.
    EXPECT_EQ(TimedMidiInput::create(0, 48000, bounds({0, 0}, ms(1))).error(), pcm::AudioClockError::InvalidBounds);
}

TEST(TimedMidiSender, SchedulesAMidiCommandAtTheDeliveryFrame) {
    const auto b = bounds(ms(5), ms(10));
    MidiFixture f = MidiFixture::make(b);
    TimedMidiSender sender = f.sender(b);
    // The arrival is 1 ms after the timestamp to show which of them counts: a delay added to the
    // arrival would give 48288 and not 48240.
    const MidiPacket packet{.arrival = later(f.anchor, kMs), .timestamp = f.anchor, .event = kNoteOn};
    // The delivery instant is 5 ms after the anchor: 240 frames at 48 kHz.
    const auto frame = sender.submit(packet, later(f.anchor, 2 * kMs));
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    EXPECT_EQ(*frame, 48240u);
    ScheduleSlot slot;
    ASSERT_TRUE(f.input.consumer.shared().ring.pop_one(slot));
    EXPECT_EQ(slot.frame, 48240u);
    EXPECT_EQ(slot.command, EngineCommand(command::Midi{.input = 3, .event = kNoteOn}));
    EXPECT_EQ(slot.lane, std::nullopt);
}

TEST(TimedMidiSender, RefusalsInTheirOrderWithTheirTexts) {
    const auto b = bounds(ms(5), ms(10));
    MidiFixture f = MidiFixture::make(b);
    TimedMidiSender sender = f.sender(b);
    // Inside the clock's 10 ms anchor age.
    const HostInstant now = later(f.anchor, 8 * kMs);
    // An empty refusal marks a packet that must be accepted.
    struct Case {
        MidiPacket packet;
        std::optional<K> refusal;
        const char* text;
    };
    // The last instant there is, so adding the 5 ms delivery delay leaves the range.
    const HostInstant far{std::numeric_limits<std::int64_t>::max(), 999'999'999};
    // The first three cases share one timestamp and differ only in arrival, which shows that a
    // packet's age is measured from its arrival.
    const Case cases[] = {
        // Arrival after the observation, even though otherwise valid.
        {{later(now, 1), f.anchor, kNoteOn},
         K::ArrivalAfterObservation,
         "MIDI packet arrival is later than the supplied current observation"},
        // Exactly as old as the maximum passes; a nanosecond older expires.
        {{later(now, -10 * kMs), f.anchor, kNoteOn}, std::nullopt, ""},
        {{later(now, -10 * kMs - 1), f.anchor, kNoteOn}, K::Expired, "MIDI packet expired before scheduler delivery"},
        {{now, far, kNoteOn},
         K::DeliveryOutOfRange,
         "MIDI event plus explicit delivery delay is outside the host instant range"},
        // 70 s after the anchor lies beyond the clock's 5 ms horizon.
        {{now, later(f.anchor, 70'000 * kMs), kNoteOn}, K::FrameClock, "frame clock extrapolation horizon exceeded"},
    };
    for (const Case& c : cases) {
        const auto frame = sender.submit(c.packet, now);
        if (!c.refusal) {
            EXPECT_TRUE(frame.has_value()) << frame.error().message();
            continue;
        }
        ASSERT_FALSE(frame.has_value()) << c.text;
        EXPECT_EQ(frame.error().kind(), *c.refusal);
        EXPECT_EQ(frame.error().message(), c.text);
    }
    // Only the accepted packet reached the schedule.
    EXPECT_EQ(f.input.consumer.shared().ring.size(), 1u);
}

TEST(TimedMidiSender, ClockAndChannelFailuresCarryTheirErrors) {
    const auto b = bounds(ms(5), ms(10));
    auto input = TimedMidiInput::create(0, 48000, b);
    ASSERT_TRUE(input.has_value());
    const HostInstant now = later(HostInstant::now(), 1'000'000'000);
    // Arrival, timestamp and observation are the same instant, so the packet is neither early nor
    // expired and the clock or the channel decides the outcome.
    const MidiPacket packet{now, now, kNoteOn};
    // Nothing published yet.
    TimedMidiSender sender = *TimedMidiSender::create(input->clock, input->producer, 0, b);
    EXPECT_EQ(sender.submit(packet, now).error(), MidiScheduleError::frame_clock(pcm::AudioClockError::NoAnchor));

    // With an anchor in place the clock can answer, which leaves the closed channel as the reason
    // for the next refusal.
    ASSERT_TRUE(input->writer.publish(0, 512, now, std::nullopt).has_value());
    // Declared outside the block so that the sender outlives the channel ends created inside it.
    std::optional<TimedMidiSender> orphan;
    {
        // The consumer is destroyed at the end of this block, and submit then reports the schedule
        // as disconnected.
        auto [producer, consumer] = ScheduleChannel::create(0);
        orphan.emplace(*TimedMidiSender::create(input->clock, producer, 0, b));
    }
    const auto refused = orphan->submit(packet, now);
    ASSERT_FALSE(refused.has_value());
    // Code 1 marks a schedule failure, as opposed to 2 for refused bounds.
    EXPECT_EQ(refused.error().code(), 1);
    EXPECT_EQ(refused.error(), MidiScheduleError::schedule(ScheduleError::Disconnected));
    EXPECT_EQ(refused.error().message(), message(ScheduleError::Disconnected));
}

}  // namespace
}  // namespace orrin::synth
