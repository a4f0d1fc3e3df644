/*
 * Checks the path of MIDI input from injection into a packet queue to the reader that drains it,
 * and the joining of sysex chunks ahead of that queue. One test injects and drains on a single
 * thread under an allocation guard. Another runs a producer thread against a consumer and derives
 * each packet's length and bytes from its index, so both sides can compute them without sharing
 * data. The last feeds chunks to an assembler and passes an overlong result to the receive
 * function.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orrin/infra/input/midi/fixture.hpp"
#include "orrin/infra/input/midi/sequencer.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::service {
namespace {

TEST(MidiInputCallback, HundredThousandInjectionsAllocateNothing) {
    MidiPacketQueue queue;
    const pcm::HostInstant base{5, 0};
    const std::uint8_t note[3] = {0x90, 60, 100};
    // Built before the guard and destroyed after its scope, so the vector's own allocation and
    // free are not counted.
    std::vector<std::uint8_t> sysex(300, 0x10);
    sysex.front() = 0xF0;
    MidiPacket drained[kMidiQueuePackets];
    std::uint64_t received = 0;
    {
        orrin::testing::AllocationGuard guard;
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            MidiFixture::inject(queue, base, i, i, note);
            // Every seventh step adds a 300-byte message, 14,286 in total. The final count of
            // exactly 100,000 shows that none of them reaches the ring.
            if (i % 7 == 0) MidiFixture::inject(queue, base, i, i, sysex);
            // Draining at 32 waiting packets keeps the ring from filling up.
            if (queue.ring.size() >= 32) received += queue.ring.pop(drained, kMidiQueuePackets);
        }
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    // Packets that arrived after the last drain are counted here.
    received += queue.ring.size();
    EXPECT_EQ(received, 100'000u);
    EXPECT_FALSE(queue.overflowed.load());
}

// The input thread hands packets over while the session takes them: every
// packet arrives once, whole and in order.
TEST(MidiInputCallbackConcurrent, PacketsCrossTheRingWholeAndInOrder) {
    constexpr std::uint64_t kPackets = 200'000;
    MidiPacketQueue queue;
    std::atomic<std::uint64_t> producer_allocations{0};
    std::thread producer([&] {
        std::array<std::uint8_t, kMidiPacketBytes> bytes{};
        // Created inside the thread's own function, so starting the thread lies outside the
        // guarded span.
        orrin::testing::AllocationGuard guard;
        for (std::uint64_t i = 0; i < kPackets; ++i) {
            // Lengths cycle from 1 to kMidiPacketBytes, so both the shortest and the full packet
            // occur.
            const std::size_t length = 1 + i % kMidiPacketBytes;
            bytes[0] = 0x90;
            // The sum wraps at 256: 255 + 1 is stored as 0. The consumer applies the same cast.
            for (std::size_t k = 1; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(i + k);
            // The session keeps up here; wait for room instead of overflowing.
            while (queue.ring.size() == kMidiQueuePackets) std::this_thread::yield();
            // The index travels as the device timestamp, so a lost, repeated or reordered packet
            // shows up as a mismatch with `next`.
            MidiFixture::inject(queue, {1, 0}, i, 0, std::span<const std::uint8_t>(bytes.data(), length));
        }
        producer_allocations.store(guard.counts().allocations + guard.counts().frees);
    });
    std::uint64_t next = 0;
    bool intact = true;
    MidiPacket packet;
    while (next < kPackets && intact) {
        if (!queue.ring.pop_one(packet)) {
            std::this_thread::yield();
            continue;
        }
        const std::size_t length = 1 + next % kMidiPacketBytes;
        intact = packet.time.device_timestamp_us == next && packet.length == length && packet.data[0] == 0x90;
        for (std::size_t k = 1; k < length && intact; ++k)
            intact = packet.data[k] == static_cast<std::uint8_t>(next + k);
        // Runs after a mismatch too, which is why the failure message names `next - 1`.
        ++next;
    }
    // The join comes before the allocation total is read, so the producer has already stored it.
    producer.join();
    EXPECT_TRUE(intact) << "packet " << next - 1;
    EXPECT_EQ(next, kPackets);
    EXPECT_FALSE(queue.overflowed.load());
    EXPECT_EQ(producer_allocations.load(), 0u);
}

TEST(SysexAssembler, JoinsChunksIntoOneBoundedMessage) {
    SysexAssembler assembler;
    const std::vector<std::uint8_t> start{0xF0, 1, 2};
    const std::vector<std::uint8_t> end{3, 0xF7};
    EXPECT_TRUE(assembler.add(start).empty());
    const auto whole = assembler.add(end);
    EXPECT_EQ(std::vector<std::uint8_t>(whole.begin(), whole.end()), (std::vector<std::uint8_t>{0xF0, 1, 2, 3, 0xF7}));
    // A continuation with no start is dropped.
    EXPECT_TRUE(assembler.add(end).empty());

    // 300 bytes in three events: handed on once, too long for a packet, so
    // the callback drops it without marking overflow.
    std::vector<std::uint8_t> first(100, 0x22);
    first.front() = 0xF0;
    const std::vector<std::uint8_t> middle(100, 0x22);
    std::vector<std::uint8_t> last(100, 0x22);
    last.back() = 0xF7;
    EXPECT_TRUE(assembler.add(first).empty());
    EXPECT_TRUE(assembler.add(middle).empty());
    const auto long_message = assembler.add(last);
    // The result stops at one byte past the limit instead of growing to 300, and that extra byte
    // is what shows the message was too long.
    ASSERT_EQ(long_message.size(), SysexAssembler::kBytes + 1);
    EXPECT_EQ(long_message.front(), 0xF0);
    MidiPacketQueue queue;
    receive_midi_message(queue, 0, {}, long_message);
    EXPECT_FALSE(queue.overflowed.load());
    EXPECT_EQ(queue.ring.size(), 0u);

    // A new start discards an unfinished message.
    EXPECT_TRUE(assembler.add(first).empty());
    EXPECT_EQ(assembler.add(start).size(), 0u);
    // 3 + 2 bytes: the 100 from the abandoned message are gone, otherwise this would be longer.
    EXPECT_EQ(assembler.add(end).size(), 5u);
}

}  // namespace
}  // namespace orrin::service
