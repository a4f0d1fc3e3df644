/*
 * Checks the stream decoder and the single-message decoder against tables of bytes and expected
 * results, then runs the stream decoder over a large pseudo-random input. The tables pin exact
 * events and packed values, while the random run checks only properties: field ranges, no
 * allocation, and enough events of each sort. The clock error texts are checked at the end.
 */
#include "orrin/midi/stream/decoder.hpp"
#include "orrin/midi/message/channel.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orrin/midi/clock/error.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<MidiStreamEvent>;

// Every event a fresh decoder yields for the bytes, without the empty ones.
Events decode_stream(const Bytes& bytes) {
    // The decoder lives for one call, so running status or a half message from one table row
    // cannot affect the next.
    MidiStreamDecoder decoder;
    Events out;
    for (std::uint8_t b : bytes) {
        const MidiStreamEvent e = decoder.push_byte(b);
        if (!std::holds_alternative<std::monostate>(e)) out.push_back(e);
    }
    return out;
}

// Goes through make, so for pitch bend the two arguments are the low and high seven bits, and for
// the other kinds they are the plain data bytes.
ChannelMessage msg(ChannelKind kind, std::uint8_t channel, std::uint8_t first, std::uint8_t second = 0) {
    return ChannelMessage::make(kind, channel, first, second);
}

TEST(MidiStreamDecoder, DecodesByteStrings) {
    using K = ChannelKind;
    // Rows with dropped bytes show which state is cleared. After 0xF2 and two data bytes the extra
    // 0x10 bytes vanish because song position mode has ended. After 0xFF the bytes 0x64, 0x3C,
    // 0x64 yield nothing, since neither the half message nor its status survives. In the real-time
    // row eight bytes give six events, as 0xF9 and 0xFD produce none.
    const struct {
        const char* name;
        Bytes bytes;
        Events expected;
    } cases[] = {
        {"note on, then velocity 0 by running status",
         {0x90, 0x3C, 0x64, 0x3C, 0x00},
         {msg(K::NoteOn, 0, 60, 100), msg(K::NoteOn, 0, 60, 0)}},
        {"timing clock inside a note on",
         {0x90, 0x3C, 0xF8, 0x64},
         {RealTimeMessage::TimingClock, msg(K::NoteOn, 0, 60, 100)}},
        {"sysex and the data after it", {0xF0, 0x01, 0x02, 0xF7, 0x3C, 0x64}, {}},
        {"song position", {0xF2, 0x00, 0x08}, {SongPosition{1024}}},
        {"song position takes two bytes only", {0xF2, 0x7F, 0x7F, 0x10, 0x10}, {SongPosition{16383}}},
        {"pitch bend centre", {0xE0, 0x00, 0x40}, {msg(K::PitchBend, 0, 0x00, 0x40)}},
        {"program change by running status",
         {0xC5, 0x10, 0x11},
         {msg(K::ProgramChange, 5, 16), msg(K::ProgramChange, 5, 17)}},
        {"channel pressure, note off, poly pressure, control change",
         {0xDF, 0x22, 0x8A, 0x40, 0x00, 0xA1, 0x30, 0x31, 0xB2, 0x07, 0x7F},
         {msg(K::ChannelPressure, 15, 0x22), msg(K::NoteOff, 10, 0x40, 0), msg(K::PolyPressure, 1, 0x30, 0x31),
          msg(K::ControlChange, 2, 7, 127)}},
        {"real-time bytes",
         {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF},
         {RealTimeMessage::TimingClock, RealTimeMessage::Start, RealTimeMessage::Continue, RealTimeMessage::Stop,
          RealTimeMessage::ActiveSensing, RealTimeMessage::SystemReset}},
        {"system reset drops the message in progress and running status",
         {0x90, 0x3C, 0xFF, 0x64, 0x3C, 0x64},
         {RealTimeMessage::SystemReset}},
        {"real time inside sysex", {0xF0, 0x01, 0xFA, 0x02, 0xF7}, {RealTimeMessage::Start}},
        {"system common ends running status", {0x90, 0x3C, 0x64, 0xF3, 0x01, 0x3C, 0x64}, {msg(K::NoteOn, 0, 60, 100)}},
        {"a new status abandons a half message", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {msg(K::NoteOff, 0, 60, 0)}},
        {"stray data bytes", {0x00, 0x7F, 0x40}, {}},
    };
    // Whole vectors are compared, so a missing, extra or misordered event fails the row, and the
    // name says which one.
    for (const auto& c : cases) EXPECT_EQ(decode_stream(c.bytes), c.expected) << c.name;

    // std::get throws if the event is of another type, and indexing needs at least one event, so
    // this relies on the stream giving a pitch bend first. Both data bytes are 0x7F: 127 | (127 <<
    // 7) = 16383.
    const auto bend = std::get<ChannelMessage>(decode_stream({0xE3, 0x7F, 0x7F})[0]);
    EXPECT_EQ(bend.bend(), 16383);
    EXPECT_EQ(bend.channel(), 3);
    EXPECT_EQ(std::get<ChannelMessage>(decode_stream({0xE0, 0x00, 0x40})[0]).bend(), 8192);
}

TEST(ChannelMessage, DecodePacksOrRefuses) {
    const struct {
        Bytes bytes;
        // Read from the low byte up: 0x643C'0001 is kind 1, channel 0, first byte 0x3C, second
        // byte 0x64. Refused rows expect 7, the NotChannel kind with all other bits zero.
        std::uint32_t packed;
    } cases[] = {
        {{0x90, 0x3C, 0x64}, 0x643C'0001},
        {{0x8F, 0x01, 0x02}, 0x0201'0F00},
        {{0xC5, 0x10}, 0x0010'0504},
        {{0xE0, 0x00, 0x40}, 0x2000'0006},  // bend 8192 in bits 16-29
        {{0xE1, 0x7F, 0x7F}, 0x3FFF'0106},
        {{}, 7},
        {{0x90, 0x3C}, 7},              // too short
        {{0x90, 0x3C, 0x64, 0x00}, 7},  // too long
        {{0xC0, 0x10, 0x11}, 7},
        {{0xF0, 0x01, 0xF7}, 7},
        {{0x3C, 0x64, 0x00}, 7},
        {{0x80, 0x80, 0x00}, 7},  // data byte with the top bit set
        {{0x80, 0x00, 0xFF}, 7},
    };
    for (const auto& c : cases) {
        const ChannelMessage m = ChannelMessage::decode(c.bytes);
        EXPECT_EQ(m.packed(), c.packed) << std::hex << m.packed();
        // Ties the two functions together: whatever decode accepts must be valid, and its refusal
        // value must not be.
        EXPECT_EQ(ChannelMessage::is_valid(m), c.packed != 7);
    }
}

TEST(ChannelMessage, ValidityChecksChannelAndDataWidths) {
    // Each refused row breaks one rule. 0x4000'0006 holds bend 16384, one past the largest, while
    // 0x3FFF'0006 holds 16383 and passes. Kind 9 has no enumerator, so it matches no case in
    // is_valid and ends at the final return.
    const struct {
        std::uint32_t packed;
        bool valid;
    } cases[] = {
        {0x7F7F'0F03, true},  {0x7F7F'1003, false},                        // channel 16
        {0x807F'0000, false}, {0x0080'0001, false},                        // data bytes with the top bit
        {0x0010'0004, true},  {0xFF10'0004, true},                         // program change ignores the second byte
        {0x0080'0005, false}, {0x3FFF'0006, true},  {0x4000'0006, false},  // bend beyond 14 bits
        {0x0000'0007, false}, {0x0000'0009, false},                        // not channel messages
    };
    for (const auto& c : cases) {
        // from_packed stores the bits as given, which is needed here because decode could not
        // produce most of the invalid values.
        EXPECT_EQ(ChannelMessage::is_valid(ChannelMessage::from_packed(c.packed)), c.valid) << std::hex << c.packed;
    }
}

TEST(MidiStreamDecoder, RandomBytesNeverYieldInvalidMessagesOrAllocate) {
    // The fixed seed keeps the generator's output the same on every run with the same library, so
    // a failure can be repeated.
    std::mt19937_64 rng(20261216);
    std::vector<std::uint8_t> bytes(1 << 20);
    // Half data bytes, the rest spread over status, system and real-time bytes.
    std::uniform_int_distribution<int> any(0, 255);
    std::bernoulli_distribution data(0.5);
    // The mask decides the class of byte: & 0x7F always gives a data byte and | 0x80 always gives
    // one with the top bit set.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(data(rng) ? any(rng) & 0x7F : any(rng) | 0x80);

    // One decoder takes the whole input, so modes and half messages carry across all the random
    // bytes.
    MidiStreamDecoder decoder;
    std::uint64_t channel = 0, realtime = 0, song = 0;
    bool all_valid = true;
    {
        // The guard covers just the decoding loop. The byte vector is filled before it, and the
        // expectations wait until after it, so their own allocations are not in its scope.
        testing::AllocationGuard guard;
        for (std::uint8_t b : bytes) {
            const MidiStreamEvent e = decoder.push_byte(b);
            if (const auto* m = std::get_if<ChannelMessage>(&e)) {
                ++channel;
                // Results are gathered in a flag so that no test macro runs while the guard is
                // alive.
                all_valid = all_valid && ChannelMessage::is_valid(*m);
            } else if (std::holds_alternative<RealTimeMessage>(e)) {
                ++realtime;
            } else if (const auto* p = std::get_if<SongPosition>(&e)) {
                ++song;
                // Two seven-bit data bytes can reach at most 16383.
                all_valid = all_valid && p->value < 16384;
            }
        }
    }
    EXPECT_TRUE(all_valid);
    // Without minimum counts the validity check could pass on no events at all.
    EXPECT_GT(channel, 1000u);
    EXPECT_GT(realtime, 1000u);
    // Song positions are rarer: about one byte in 256 is 0xF2, and two data bytes follow in
    // roughly a quarter of those cases. That makes around a thousand in 1 << 20 bytes, far above
    // this limit.
    EXPECT_GT(song, 10u);
}

// The full texts are pinned, so rewording a message in the switch must be matched here.
TEST(MidiClockError, Messages) {
    EXPECT_EQ(message(MidiClockError::InvalidSettings), "invalid MIDI clock rate, initial tempo or timeout");
    EXPECT_EQ(message(MidiClockError::TimestampsBackwards),
              "MIDI clock timestamps moved backwards or repeated a timing pulse");
    EXPECT_EQ(message(MidiClockError::SongPositionTooWide), "MIDI song position must fit 14 bits");
    EXPECT_EQ(message(MidiClockError::PositionExhausted), "MIDI clock position counter is exhausted");
}

}  // namespace
}  // namespace orrin::midi
