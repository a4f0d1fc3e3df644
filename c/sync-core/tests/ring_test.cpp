/*
 * Checks the single-producer, single-consumer ring from sizing through to threaded use. The early
 * tests cover how a request becomes a power-of-two capacity, and how one that is too large ends in
 * an error from create or stops the process in the constructor. The later ones drive push,
 * push_all and pop on small rings with known contents, then between threads. Push and pop return
 * how many records they moved, so callers advance by that count, while push_all takes the whole
 * batch or nothing. The threaded tests number their records, so the consumer detects loss,
 * repetition or reordering by comparing with a counter.
 */
#include "orrin/sync/channel/spsc/ring.hpp"

#include "orrin/testing/address_space_limit.hpp"
#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace orrin::sync {
namespace {

TEST(SpscRing, CapacityRounding) {
    // The smallest ring holds two records, so requests of 0 and 1 both give 2. An exact power of
    // two is kept, and one more doubles it: 1024 stays, 1025 becomes 2048.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 2},       {1, 2},       {2, 2},       {3, 4},
                                                             {1024, 1024}, {1025, 2048}, {4096, 4096}, {4097, 8192}};
    for (auto [requested, expected] : cases) {
        EXPECT_EQ(SpscRing<int>(requested).capacity(), expected) << requested;
    }
    // Only the sizing function is asked here, so a capacity of 2^62 can be checked without
    // building a ring of that size.
    EXPECT_EQ(ring_capacity_for((std::uint64_t{1} << 61) + 1, 1), std::uint64_t{1} << 62);
}

// Sizes whose power of two or byte count does not exist are refused, never wrapped.
TEST(SpscRing, RequestsThatCannotBeLaidOutAreRefused) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The first three fail on the count alone: no power of two at or above 2^63 + 1 fits in 64
    // bits, so even a record size of 0 does not rescue the request. The last two have a valid
    // count but too many bytes.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {(std::uint64_t{1} << 63) + 1, 1}, {kMax, 1}, {kMax, 0},
        {std::uint64_t{1} << 62, 16},  // wraps to 0 bytes in 64 bits
        {std::uint64_t{1} << 60, 8},   // 2^63 bytes: beyond one object
    };
    for (auto [requested, record_bytes] : cases) {
        const auto capacity = ring_capacity_for(requested, record_bytes);
        // The streamed text is evaluated only when the assertion fails, which is when a capacity
        // exists, so dereferencing it there is valid.
        ASSERT_FALSE(capacity) << requested << " x " << record_bytes << " gave " << *capacity;
        // The error carries the count as requested, not a rounded one.
        EXPECT_EQ(capacity.error(), RingError::capacity_too_large(requested, record_bytes));
    }
    EXPECT_EQ(RingError::capacity_too_large(kMax, 16).message(),
              "ring of 18446744073709551615 records of 16 bytes cannot be laid out in memory");

    const auto refused = SpscRing<std::array<std::uint64_t, 2>>::create(std::uint64_t{1} << 62);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().record_bytes(), 16u);
    const auto built = SpscRing<int>::create(5);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->capacity(), 8u);
}

// The constructor has no way to return an error, so an impossible size ends the process, where
// create would return a refusal. GoogleTest runs suites named with the DeathTest suffix first,
// ahead of the tests below that start threads.
TEST(SpscRingDeathTest, UncheckedOversizedRequestStops) {
    EXPECT_DEATH(SpscRing<std::uint64_t>(std::uint64_t{1} << 62), "ring capacity cannot be laid out in memory");
    // One record past the byte limit: the product is nowhere near overflowing, so this reaches the
    // limit itself, unlike the 2^65 bytes of the line before.
    EXPECT_DEATH(SpscRing<std::uint64_t>((kMaxRingBytes / 8) + 1), "ring capacity cannot be laid out in memory");
}

// Every request up to 2^63 and past it gives a ring or a refusal: nothing
// throws, and nothing reaches an allocator (a sanitizer's stops the process
// on sizes it cannot serve).
TEST(SpscRing, EveryRequestGivesARingOrARefusal) {
    using Record = std::array<std::uint64_t, 2>;
    std::vector<std::uint64_t> requests = {std::numeric_limits<std::uint64_t>::max()};
    // Each power of two is paired with its successor, which rounds up to the next power. At k = 63
    // the successor has no such power left.
    for (int k = 0; k < 64; ++k) {
        requests.push_back(std::uint64_t{1} << k);
        requests.push_back((std::uint64_t{1} << k) + 1);
    }
    for (const std::uint64_t requested : requests) {
        const auto ring = SpscRing<Record>::create(requested);
        const auto capacity = ring_capacity_for(requested, sizeof(Record));
        // Two bounds apply: the sizing function accepts far more than kMaxRingBytes, and create
        // must refuse whatever lies between them. The product cannot wrap, because sizes that
        // would wrap already came back without a capacity.
        if (capacity && *capacity * sizeof(Record) <= kMaxRingBytes) {
            ASSERT_TRUE(ring) << requested;
            EXPECT_EQ((*ring)->capacity(), *capacity);
        } else {
            ASSERT_FALSE(ring) << requested;
            EXPECT_EQ(ring.error(), RingError::capacity_too_large(requested, sizeof(Record)));
        }
    }
}

// Memory that cannot be had, though the request is within every bound, is a
// refusal too. A sanitizer's shadow memory takes the address space this limits.
TEST(SpscRing, MemoryThatCannotBeHadIsARefusal) {
    if (!orrin::testing::kAddressSpaceLimitUsable) GTEST_SKIP() << "a sanitizer maps its shadow in the same space";
    // The largest request the byte limit admits, so a refusal below comes from the failed
    // allocation and not from the size check.
    const std::uint64_t requested = kMaxRingBytes / sizeof(std::uint64_t);  // 1 GiB of records
    // The lambda confines the 64 MiB address-space limit to the create call. It is lifted before
    // the assertions run, as they may need memory themselves.
    const auto ring = [&] {
        const orrin::testing::AddressSpaceLimit limit(std::uint64_t{64} << 20);
        EXPECT_TRUE(limit.held());
        return SpscRing<std::uint64_t>::create(requested);
    }();
    ASSERT_FALSE(ring);
    EXPECT_EQ(ring.error(), RingError::capacity_too_large(requested, sizeof(std::uint64_t)));
}

// Traced on four slots: 1, 2, 3 go in, then only the 4 fits of the next five. Popping the 1 frees
// one slot, so push_all of two records is refused whole and push_all of the single 5 succeeds.
// Reading back 2, 3, 4, 5 shows that the refused call left nothing behind.
TEST(SpscRing, PartialAndAllOrNothingPush) {
    SpscRing<int> ring(4);
    const int three[] = {1, 2, 3};
    ASSERT_EQ(ring.push(three, 3), 3u);
    const int five[] = {4, 5, 6, 7, 8};
    EXPECT_EQ(ring.push(five, 5), 1u);
    int out[8] = {};
    ASSERT_EQ(ring.pop(out, 1), 1u);
    EXPECT_FALSE(ring.push_all(five, 2));
    EXPECT_TRUE(ring.push_all(five + 1, 1));
    EXPECT_EQ(ring.pop(out, 8), 4u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{out[0], out[1], out[2], out[3]}), (std::array{2, 3, 4, 5}));
    EXPECT_EQ(ring.pop(out, 8), 0u);
    // An empty batch counts as fully pushed.
    EXPECT_TRUE(ring.push_all(five, 0));
}

TEST(SpscRing, WorksAcrossIndexWrap) {
    // This is 2^64 - 6, used as the starting index. The first batch of five takes the indices up
    // to 2^64 - 2, and the second crosses from 2^64 - 1 to 0. A power-of-two capacity divides
    // 2^64, so the index modulo 8 goes from 7 to 0 there without a jump.
    const std::uint64_t near_end = ~std::uint64_t{0} - 5;
    SpscRing<std::uint64_t> ring(8, near_end);
    std::uint64_t next_in = 0;
    std::uint64_t next_out = 0;
    for (int round = 0; round < 20; ++round) {
        std::uint64_t batch[5];
        for (auto& v : batch) v = next_in++;
        ASSERT_EQ(ring.push(batch, 5), 5u);
        std::uint64_t out[5];
        ASSERT_EQ(ring.pop(out, 5), 5u);
        for (auto v : out) EXPECT_EQ(v, next_out++);
    }
}

TEST(SpscRing, OperationsDoNotAllocate) {
    // Built before the guard's scope opens, so only the transfers run under it: a completely full
    // ring, a completely emptied one and a push_all.
    SpscRing<int> ring(16);
    int buf[16] = {};
    {
        orrin::testing::AllocationGuard guard;
        ring.push(buf, 16);
        ring.pop(buf, 16);
        ring.push_all(buf, 3);
    }
}

// Two threads move a few million records; each arrives exactly once and in order.
TEST(SpscRingConcurrent, StressDeliversExactlyOnceInOrder) {
    constexpr std::uint64_t kCount = 3'000'000;
    SpscRing<std::uint64_t> ring(1024);
    std::thread producer([&] {
        std::uint64_t next = 0;
        // Batches of 37 do not divide the 1024 slots, so they keep landing at new offsets and
        // sometimes straddle the end of the storage.
        std::uint64_t batch[37];
        while (next < kCount) {
            const std::uint64_t n = std::min<std::uint64_t>(37, kCount - next);
            // The batch is refilled from next on every pass, so after a partial push the records
            // left over lead the following batch. If 20 of 37 are taken, the next batch starts 20
            // further on.
            for (std::uint64_t i = 0; i < n; ++i) batch[i] = next + i;
            const std::uint64_t pushed = ring.push(batch, n);
            next += pushed;
            // Give a consumer on the same core its turn instead of spinning out the time slice.
            if (pushed == 0) std::this_thread::yield();
        }
    });
    std::uint64_t expected = 0;
    bool in_order = true;
    std::uint64_t out[64];
    while (expected < kCount) {
        const std::uint64_t k = ring.pop(out, 64);
        for (std::uint64_t i = 0; i < k; ++i) in_order &= out[i] == expected++;
        if (k == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(in_order);
    // The loop stopped after exactly kCount records and the producer has finished, so anything
    // still in the ring would be an extra record.
    EXPECT_EQ(ring.pop(out, 64), 0u);
}

// A second producer entering a busy end gets nothing at once; nothing is lost or duplicated.
TEST(SpscRingConcurrent, SecondProducerGivesUpWhileEndIsBusy) {
    constexpr std::uint64_t kPerProducer = 200'000;
    SpscRing<std::uint64_t> ring(256);
    std::atomic<std::uint64_t> refused{0};
    auto produce = [&](std::uint64_t tag) {
        for (std::uint64_t i = 0; i < kPerProducer;) {
            // The producer's tag sits in the upper 32 bits and its sequence number in the lower
            // 32, which 200,000 never outgrows. Tag 2 with number 5 is 0x200000005.
            const std::uint64_t value = (tag << 32) | i;
            if (ring.push_all(&value, 1)) {
                // The number advances only on success, so a refused record is offered again with
                // the same value.
                ++i;
            } else {
                refused.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        }
    };
    std::thread a(produce, 1);
    std::thread b(produce, 2);
    // Indexed directly by tag, so slot 0 stays at zero and slots 1 and 2 hold the next number due
    // from each producer.
    std::uint64_t next[3] = {0, 0, 0};
    bool in_order = true;
    std::uint64_t received = 0;
    std::uint64_t out[32];
    while (received < 2 * kPerProducer) {
        const std::uint64_t k = ring.pop(out, 32);
        for (std::uint64_t i = 0; i < k; ++i) {
            const std::uint64_t tag = out[i] >> 32;
            // Order is checked per producer, since the two streams may interleave freely.
            in_order &= (out[i] & 0xffffffffu) == next[tag]++;
        }
        received += k;
        if (k == 0) std::this_thread::yield();
    }
    a.join();
    b.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next[1], kPerProducer);
    EXPECT_EQ(next[2], kPerProducer);
}

}  // namespace
}  // namespace orrin::sync
