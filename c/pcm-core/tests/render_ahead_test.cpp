/*
 * Tests render-ahead from both ends: the producer thread that fills the ring and the reader that
 * drains it. Start tests go through open_render_ahead with small sources that count, throw, block
 * or stop early. Production tests call run_render_ahead_source directly on a channel, and reader
 * tests queue records by hand with push_frames, so gaps and late frames can be placed exactly.
 * Results are mostly read from the counters and state in RenderAheadShared; where another thread
 * sets them, the test polls, waits for the start signal or joins first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "orrin/pcm/render_ahead/channel.hpp"
#include "orrin/pcm/render_ahead/consumer/reader.hpp"
#include "orrin/pcm/render_ahead/production/source_loop.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::pcm {
namespace {

using namespace std::chrono_literals;
using Kind = RenderAheadError::Kind;

// Waits (bounded) until the condition holds. The limit only ends a failing
// test: far above any wait of a loaded machine.
template <class F>
bool eventually(F&& condition, std::chrono::milliseconds limit = 60000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that became true during the last sleep
    // still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// Renders the absolute frame number into left and its negation into right.
class CountingSource : public RenderAheadSource {
public:
    RenderAheadFill fill(float* left, float* right, std::uint64_t n) override {
        for (std::uint64_t i = 0; i < n; ++i) {
            // Floats hold whole numbers exactly up to 2^24, far above the frame numbers compared
            // here.
            left[i] = static_cast<float>(next_ + i);
            right[i] = -static_cast<float>(next_ + i);
        }
        next_ += n;
        return {n, false};
    }

private:
    std::uint64_t next_ = 0;
};

// Stands in for the producer, with frame numbers of the caller's choice. It returns void because
// ASSERT_TRUE needs that, and a failure leaves only this helper.
void push_frames(RenderAheadShared& shared, std::uint64_t first, std::uint64_t count) {
    std::vector<RenderAheadFrame> records;
    for (std::uint64_t f = first; f < first + count; ++f) records.push_back({f, static_cast<float>(f), -1.0f});
    ASSERT_TRUE(shared.ring.push_all(records.data(), records.size()));
}

TEST(RenderAheadErrors, MessagesAreExact) {
    EXPECT_EQ(RenderAheadError::of(Kind::InvalidPolicy).message(),
              "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks");
    EXPECT_EQ(RenderAheadError::worker_creation("Resource temporarily unavailable").message(),
              "could not create render-ahead worker: Resource temporarily unavailable");
    EXPECT_EQ(RenderAheadError::of(Kind::StartupTimeout).message(),
              "render-ahead worker did not prepare its initial audio within five seconds");
    EXPECT_EQ(RenderAheadError::of(Kind::WorkerStopped).message(),
              "render-ahead worker stopped before preparing its initial audio");
    EXPECT_EQ(RenderAheadError::of(Kind::WorkerPanicked).message(), "render-ahead source panicked");
    EXPECT_EQ(RenderAheadError::of(Kind::SourceFailed).message(), "render-ahead source refused the remaining audio");
    EXPECT_EQ(RenderAheadError::invalid_source_prefix(300, 256).message(),
              "render-ahead source reported 300 completed frames for 256 requested frames");
    EXPECT_EQ(RenderAheadError::of(Kind::FrameClockExhausted).message(),
              "render-ahead absolute frame clock is exhausted");
    // 2^62 written out in full, which shows that the window is printed as an unsigned 64-bit
    // number.
    EXPECT_EQ(RenderAheadError::window_too_large(std::uint64_t{1} << 62).message(),
              "render-ahead window of 4611686018427387904 frames cannot be laid out in memory");
}

TEST(RenderAheadStart, PolicyLimits) {
    struct Case {
        std::uint64_t block, ahead;
        bool ok;
    };
    // The two accepted policies sit on the limits, 4096 x 16 and 1 x 2; each refused one is a
    // single step outside on one side.
    for (const Case& c : {Case{4096, 16, true}, Case{1, 2, true}, Case{4097, 4, false}, Case{0, 4, false},
                          Case{256, 1, false}, Case{256, 17, false}}) {
        EXPECT_EQ((RenderAheadPolicy{c.block, c.ahead}.valid()), c.ok) << c.block << "x" << c.ahead;
        if (!c.ok) {
            // The policy is checked before the channel or the thread is made, so this starts
            // nothing.
            auto opened = open_render_ahead(std::make_unique<CountingSource>(), {c.block, c.ahead});
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().kind(), Kind::InvalidPolicy);
        }
    }
    // The ring rounds the window up to a power of two: 4096 x 16 = 65536 already is one, while 100
    // x 3 = 300 becomes 512.
    EXPECT_EQ(render_ahead_channel(4096, 16)->first->ring.capacity(), 65536u);
    EXPECT_EQ(render_ahead_channel(100, 3)->first->ring.capacity(), 512u);
    // Windows whose ring would wrap its byte size, or has no power of two, are refused.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // 2^31 x 2^31 = 2^62 frames fits in 64 bits, but at 16 bytes a frame it is 2^66 bytes and does
    // not. In the second case the product saturates at the maximum, above which u64 has no power
    // of two.
    for (auto [block, ahead, window] :
         {std::tuple{std::uint64_t{1} << 31, std::uint64_t{1} << 31, std::uint64_t{1} << 62},
          std::tuple{kMax, std::uint64_t{2}, kMax}}) {
        auto refused = render_ahead_channel(block, ahead);
        ASSERT_FALSE(refused) << block << "x" << ahead;
        EXPECT_EQ(refused.error().kind(), Kind::WindowTooLarge);
        EXPECT_EQ(refused.error().requested(), window);
    }
    // Every pair of powers of two up to 2^63 gives a channel or a refusal, never
    // an exception; a window of 2^58 frames lays out but cannot be had.
    for (int b = 0; b < 64; b += 3) {
        for (int a = 0; a < 64; a += 3) {
            const std::uint64_t block = std::uint64_t{1} << b;
            const std::uint64_t ahead = std::uint64_t{1} << a;
            const auto channel = render_ahead_channel(block, ahead);
            // 2^b blocks of 2^a frames at 2^4 bytes give 2^(a + b + 4) bytes. The exponent is
            // capped at 63 because a shift by 64 or more is undefined.
            const bool fits = (std::uint64_t{1} << std::min(b + a + 4, 63)) <= sync::kMaxRingBytes;  // 16-byte frames
            EXPECT_EQ(channel.has_value(), fits) << block << "x" << ahead;
        }
    }
    // 2^58 frames of 16 bytes are 2^62 bytes, a size that can be expressed but not allocated.
    const auto unhad = render_ahead_channel(std::uint64_t{1} << 29, std::uint64_t{1} << 29);
    ASSERT_FALSE(unhad);
    EXPECT_EQ(unhad.error(), RenderAheadError::window_too_large(std::uint64_t{1} << 58));
}

TEST(RenderAheadStartConcurrent, ProducerStaysOneWindowAhead) {
    auto opened = open_render_ahead(std::make_unique<CountingSource>(), {256, 4});
    ASSERT_TRUE(opened) << opened.error().message();
    auto& [reader, worker] = *opened;
    // The producer stores the state and the count before it signals, so both can be read without
    // polling: 256 x 4 = 1024 frames.
    EXPECT_EQ(worker.shared().state.load(), RenderAheadState::Prepared);
    EXPECT_EQ(worker.shared().produced.load(), 1024u);

    std::vector<float> left(256), right(256);
    reader.read(left, right);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[255], 255.0f);
    EXPECT_EQ(right[7], -7.0f);
    // Reading 256 frames moves the limit from 1024 to 1280, which lets the producer render exactly
    // one more block.
    EXPECT_TRUE(eventually([&] { return worker.shared().produced.load() == 1280; }));
    // Leaves time for many of the producer's 250 µs polls, so one that overran its window would be
    // caught by the next check.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(worker.shared().produced.load(), 1280u);

    // Stopping while the window is full ends production promptly: within the
    // producer's idle poll unloaded; the bound leaves room for a loaded machine.
    const auto t0 = std::chrono::steady_clock::now();
    worker.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    // stop has joined the thread, so the state is final and needs no polling.
    EXPECT_EQ(worker.shared().state.load(), RenderAheadState::Stopped);
}

TEST(RenderAheadStartConcurrent, FailuresBeforeTheFirstWindow) {
    struct Throwing : RenderAheadSource {
        RenderAheadFill fill(float*, float*, std::uint64_t) override { throw std::runtime_error("broken source"); }
    };
    // The throw comes before any signal, so the starter is woken by the close at the end of the
    // thread body and then finds the panicked flag.
    auto panicked = open_render_ahead(std::make_unique<Throwing>(), {64, 2});
    ASSERT_FALSE(panicked);
    EXPECT_EQ(panicked.error().message(), "render-ahead source panicked");

    // The timed-out producer outlives this scope until it notices the stop flag,
    // so everything it touches is shared with it.
    struct Flags {
        std::atomic<bool> release{false};
        std::atomic<bool> source_gone{false};
    };
    struct Blocking : RenderAheadSource {
        std::shared_ptr<Flags> flags;
        explicit Blocking(std::shared_ptr<Flags> f) : flags(std::move(f)) {}
        // Runs when the thread lets go of its source, so the flag proves that the detached
        // producer came to its end.
        ~Blocking() override { flags->source_gone.store(true); }
        // Ignores the stop flag on purpose; the 20 ms start limit therefore passes while the
        // thread is still inside this call.
        RenderAheadFill fill(float*, float*, std::uint64_t n) override {
            while (!flags->release.load()) std::this_thread::sleep_for(1ms);
            return {n, false};
        }
    };
    auto flags = std::make_shared<Flags>();
    auto timed_out = open_render_ahead(std::make_unique<Blocking>(flags), {64, 2}, 20ms);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind(), Kind::StartupTimeout);
    // Once released, fill returns, the producer sees the stop flag set by the timeout, and the
    // source is destroyed.
    flags->release.store(true);
    EXPECT_TRUE(eventually([&] { return flags->source_gone.load(); }));

    // A source that gives up after its first block still releases the starter.
    struct OneBlock : RenderAheadSource {
        RenderAheadFill fill(float*, float*, std::uint64_t n) override { return {n, true}; }
    };
    // No callback is given, so 64 of the 128 window frames are enough to open, and the worker is
    // handed over although production has ended.
    auto ended = open_render_ahead(std::make_unique<OneBlock>(), {64, 2});
    ASSERT_TRUE(ended);
    EXPECT_TRUE(eventually([&] { return ended->worker.shared().state.load() == RenderAheadState::Ended; }));

    // Its owner may refuse such an early end: the open then fails with the producer's error.
    auto refused =
        open_render_ahead(std::make_unique<OneBlock>(), {64, 2}, kRenderAheadStartLimit, [] { return false; });
    // With half a window produced the callback is asked and declines; the starter then joins the
    // thread and passes on its error.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), Kind::SourceFailed);
    EXPECT_TRUE(open_render_ahead(std::make_unique<OneBlock>(), {64, 2}, kRenderAheadStartLimit, [] { return true; }));
}

TEST(RenderAheadProduction, OverlongSourceResultEndsProduction) {
    struct Overlong : RenderAheadSource {
        // Claims 300 frames for a request of 256 without touching the buffers, so the count alone
        // must trigger the refusal.
        RenderAheadFill fill(float*, float*, std::uint64_t) override { return {300, false}; }
    };
    auto [shared, reader] = *render_ahead_channel(256, 4);
    Overlong source;
    StartSignal start;
    // Can run on the test's own thread because the first fill ends the loop.
    auto result = run_render_ahead_source(*shared, 256, 4, source, start);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), Kind::InvalidSourcePrefix);
    EXPECT_EQ(result.error().completed(), 300u);
    EXPECT_EQ(result.error().requested(), 256u);
    EXPECT_EQ(shared->state.load(), RenderAheadState::Ended);
    // A zero limit only polls: the failing path must already have sent the signal, or a starter
    // would go on waiting.
    EXPECT_EQ(start.wait_for(0ms), StartSignal::Outcome::Sent);
}

TEST(RenderAheadProductionConcurrent, ProducerSkipsFramesTheConsumerPassed) {
    auto [shared, reader] = *render_ahead_channel(64, 2);
    // The consumer starts at 100, so with a window of 128 the producer has to render up to frame
    // 228.
    shared->consumer_position.store(100);
    CountingSource source;
    StartSignal start;
    std::thread producer([&, s = shared] { (void)run_render_ahead_source(*s, 64, 2, source, start); });
    // The signal means that the window is full. Setting stop any earlier could end the loop before
    // the totals below are reached.
    EXPECT_EQ(start.wait_for(60s), StartSignal::Outcome::Sent);
    shared->stop.store(true);
    producer.join();
    // The first block, 0 to 63, is wholly late, and the second, 64 to 127, loses 36 frames: 64 +
    // 36 = 100.
    EXPECT_EQ(shared->late_frames.load(), 100u);
    // Skipped frames count as produced too, because the source had to render them: 100 + 128 =
    // 228.
    EXPECT_EQ(shared->produced.load(), 228u);
    RenderAheadFrame first{};
    ASSERT_TRUE(shared->ring.pop_one(first));
    EXPECT_EQ(first.frame, 100u);
    EXPECT_EQ(first.left, 100.0f);
}

TEST(RenderAheadReader, GapsPlaySilenceUntilFramesArrive) {
    auto [shared, reader] = *render_ahead_channel(256, 4);
    // The reader expects frame 0, so 512 to 767 lie two whole reads ahead.
    push_frames(*shared, 512, 256);
    // Filled with 9 so that silence has to be written, not merely left in place.
    std::vector<float> left(256, 9.0f), right(256, 9.0f);

    // The two reads cover frames 0 to 255 and 256 to 511. They must leave the waiting records in
    // the ring, or the third read would have nothing to play.
    for (int silent = 0; silent < 2; ++silent) {
        {
            orrin::testing::AllocationGuard guard;
            reader.read(left, right);
        }
        EXPECT_EQ(left[0], 0.0f);
        EXPECT_EQ(left[255], 0.0f);
        EXPECT_EQ(reader.next_expected(), 256u * (silent + 1));
        EXPECT_EQ(shared->underrun_frames.load(), 256u * (silent + 1));
        EXPECT_EQ(shared->underrun_blocks.load(), static_cast<std::uint64_t>(silent + 1));
    }
    reader.read(left, right);
    EXPECT_EQ(left[0], 512.0f);
    EXPECT_EQ(left[255], 767.0f);
    // Still two: a read that finds all its frames adds no underrun.
    EXPECT_EQ(shared->underrun_blocks.load(), 2u);
    EXPECT_EQ(shared->consumer_position.load(), 768u);
}

TEST(RenderAheadReader, LateRecordsAreDroppedAndCounted) {
    auto [shared, reader] = *render_ahead_channel(16, 2);
    push_frames(*shared, 0, 4);
    std::vector<float> left(4), right(4);
    reader.read(left, right);
    push_frames(*shared, 2, 6);  // 2 and 3 are already played
    {
        orrin::testing::AllocationGuard guard;
        reader.read(left, right);
    }
    // The late records are thrown away inside the read, so output starts at the expected frame 4
    // and no gap is reported.
    EXPECT_EQ(left[0], 4.0f);
    EXPECT_EQ(left[3], 7.0f);
    EXPECT_EQ(shared->late_frames.load(), 2u);
    EXPECT_EQ(shared->underrun_frames.load(), 0u);

    // A partial gap inside a read: frames 8, 9 missing, 10, 11 present; right shorter than left.
    push_frames(*shared, 10, 2);
    std::vector<float> longer(6, 5.0f);
    reader.read(longer, right);
    // The shorter span sets the count, so four frames are read: 8 and 9 as silence, then 10 and
    // 11. The two extra samples of left are zeroed rather than left at 5.
    EXPECT_EQ(longer, (std::vector<float>{0, 0, 10, 11, 0, 0}));
    EXPECT_EQ(shared->underrun_frames.load(), 2u);
    // The position moves by the four frames read, from 8 to 12, not by the six of the longer span.
    EXPECT_EQ(reader.next_expected(), 12u);
}

TEST(RenderAheadReader, ConsumerBlockPublishesTheClockBeforeReading) {
    auto [shared, reader] = *render_ahead_channel(16, 2);
    push_frames(*shared, 0, 8);
    auto [clock, writer] =
        *AudioClock::create(48000, {std::chrono::seconds(1), std::chrono::seconds(1)}, HostInstant{10, 0});
    // The injected clock returns the same instant on each call, so the published callback time can
    // be compared exactly.
    RenderAheadConsumer consumer{std::move(writer), HostInstant{10, 500}, std::move(reader), []() noexcept {
                                     return HostInstant{10, 100};
                                 }};
    std::vector<float> left(4), right(4);
    consumer.read_block(left, right);
    auto snap = clock.snapshot();
    ASSERT_TRUE(snap);
    // The anchor carries the position before the block is read; publishing afterwards would give
    // 4.
    EXPECT_EQ(snap->frames, 0u);
    EXPECT_EQ(snap->block_frames, 4u);
    EXPECT_EQ(snap->callback_instant, (HostInstant{10, 100}));
    EXPECT_EQ(snap->playback_instant, (HostInstant{10, 500}));
    // The playback estimate serves a single block: the first read uses it up, so the second anchor
    // has none.
    EXPECT_FALSE(consumer.pending_playback.has_value());

    consumer.read_block(left, right);
    snap = clock.snapshot();
    EXPECT_EQ(snap->frames, 4u);
    EXPECT_FALSE(snap->playback_instant.has_value());
    // Fourth sample of the second block, frame 7: publishing the anchor did not disturb the
    // reading position.
    EXPECT_EQ(left[3], 7.0f);
}

}  // namespace
}  // namespace orrin::pcm
