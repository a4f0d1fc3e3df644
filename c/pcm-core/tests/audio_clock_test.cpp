/*
 * Checks how an AudioClock turns the anchors published by its writer, a frame count with host
 * instants, into snapshots and frame positions. Most tests build a pair with make_clock, publish
 * at offsets from kBase and read back through the clock. They cover creation bounds, rejected
 * anchors, the end of the sequence counter, rounding, the age and horizon limits, and reads that
 * race with a publisher. Instants are passed in as fixed values, so apart from that race the
 * results do not depend on machine speed.
 */
#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "orrin/pcm/clock/audio_clock.hpp"

namespace orrin::pcm {
namespace {

using namespace std::chrono_literals;

// Starts well above zero so that tests can name an instant before it, such as {999, 0}.
constexpr HostInstant kBase{1000, 0};
constexpr AudioClockBounds kBounds{1s, 1s};

HostInstant at_ns(std::int64_t ns) { return *add_nanos(kBase, ns); }

std::pair<AudioClock, AudioClockWriter> make_clock(std::uint32_t rate = 48000, AudioClockBounds bounds = kBounds) {
    auto made = AudioClock::create(rate, bounds, kBase);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(AudioClock, BoundsAreCheckedBeforeTheRate) {
    struct Case {
        std::chrono::nanoseconds horizon, age;
        bool ok;
    };
    // 60 s is accepted and one nanosecond more is not. Each rejected case breaks one bound and
    // keeps the other valid, so both are shown to be checked.
    for (const Case& c : {Case{60s, 60s, true}, Case{1ns, 1ns, true}, Case{0s, 1s, false}, Case{1s, 0s, false},
                          Case{60s + 1ns, 1s, false}, Case{1s, 60s + 1ns, false}, Case{-1s, 1s, false}}) {
        EXPECT_EQ(AudioClock::validate_bounds({c.horizon, c.age}).has_value(), c.ok) << c.horizon.count();
        auto made = AudioClock::create(48000, {c.horizon, c.age}, kBase);
        EXPECT_EQ(made.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(made.error(), AudioClockError::InvalidBounds);
        }
    }
    // Bounds and rate are both wrong here, and the bounds error wins; the next line repairs the
    // bounds and gets the rate error.
    EXPECT_EQ(AudioClock::create(0, {0s, 1s}, kBase).error(), AudioClockError::InvalidBounds);
    EXPECT_EQ(AudioClock::create(0, kBounds, kBase).error(), AudioClockError::ZeroSampleRate);
    EXPECT_EQ(message(AudioClockError::InvalidBounds), "frame clock bounds must be positive and at most 60 seconds");
    EXPECT_EQ(message(AudioClockError::FrameOutOfRange), "mapped frame is outside the u64 stream timeline");
}

TEST(AudioClock, SnapshotFollowsPublicationsUntilTheWriterIsDropped) {
    auto [clock, writer] = make_clock();
    EXPECT_EQ(clock.snapshot().error(), AudioClockError::NoAnchor);

    ASSERT_TRUE(writer.publish(960, 480, at_ns(5'000'000), at_ns(25'000'000)));
    auto snap = clock.snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->frames, 960u);
    EXPECT_EQ(snap->block_frames, 480u);
    EXPECT_EQ(snap->callback_instant, at_ns(5'000'000));
    EXPECT_EQ(snap->playback_instant, at_ns(25'000'000));
    EXPECT_EQ(snap->sample_rate, 48000u);
    EXPECT_EQ(snap->horizon, 1s);

    // Publishing without a playback instant clears the former one; the 25 ms value must not
    // survive into this snapshot.
    ASSERT_TRUE(writer.publish(1440, 480, at_ns(15'000'000), std::nullopt));
    EXPECT_FALSE(clock.snapshot()->playback_instant.has_value());

    {
        // The guard's scope holds the invalidation alone, because the assertions around it may
        // allocate.
        orrin::testing::AllocationGuard guard;
        writer.invalidate();
    }
    EXPECT_EQ(clock.snapshot().error(), AudioClockError::InvalidAnchor);
    // Invalidation is not final: the next accepted anchor makes snapshots work again.
    ASSERT_TRUE(writer.publish(1920, 480, at_ns(20'000'000), std::nullopt));
    EXPECT_TRUE(clock.snapshot());

    { AudioClockWriter dropped = std::move(writer); }
    // The writer was moved into the inner scope and died there, while the clock lives on and
    // reports the loss.
    EXPECT_EQ(clock.snapshot().error(), AudioClockError::Disconnected);
}

TEST(AudioClock, RegressedAnchorsAreRejectedUntilAnAcceptableOne) {
    auto [clock, writer] = make_clock();
    // The first publication accepts any frame count.
    ASSERT_TRUE(writer.publish(5000, 256, at_ns(10'000), std::nullopt));

    struct Case {
        const char* what;
        std::uint64_t frames;
        HostInstant callback;
        std::optional<HostInstant> playback;
    };
    // Each case breaks one rule against the accepted anchor of frame 5000 at 10 000 ns: one frame
    // fewer, one nanosecond earlier, or an instant before kBase.
    for (const Case& c : {Case{"frames regress", 4999, at_ns(20'000), std::nullopt},
                          Case{"callback regresses", 6000, at_ns(9'999), std::nullopt},
                          Case{"callback before base", 6000, HostInstant{999, 0}, std::nullopt},
                          Case{"playback before base", 6000, at_ns(20'000), HostInstant{999, 0}}}) {
        // A rejection shows twice: publish returns the error, and the clock then refuses snapshots
        // instead of serving the older anchor.
        EXPECT_EQ(writer.publish(c.frames, 256, c.callback, c.playback).error(), AudioClockError::InvalidAnchor)
            << c.what;
        EXPECT_EQ(clock.snapshot().error(), AudioClockError::InvalidAnchor) << c.what;
        // Rejected values leave the last accepted anchor as the reference.
        ASSERT_TRUE(writer.publish(5000, 256, at_ns(10'000), std::nullopt)) << c.what;
        // Republishing the very same frame count and instant was accepted, so equal values do not
        // count as a regression.
        EXPECT_EQ(clock.snapshot()->frames, 5000u);
    }
}

TEST(AudioClock, ExhaustedCounterIsFinal) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The sequence starts at 2^64 - 4 and one publication moves it by two, which leaves too little
    // room for a second.
    auto made = AudioClock::create_at_sequence(48000, kBounds, kBase, kMax - 3);
    ASSERT_TRUE(made);
    auto& [clock, writer] = *made;
    ASSERT_TRUE(writer.publish(0, 64, at_ns(1), std::nullopt));  // the writer's sequence is now 2^64 - 2
    EXPECT_EQ(writer.publish(64, 64, at_ns(2), std::nullopt).error(), AudioClockError::CounterExhausted);
    EXPECT_EQ(clock.snapshot().error(), AudioClockError::CounterExhausted);
    // Exhaustion outranks invalidation: the error must not turn into InvalidAnchor.
    writer.invalidate();
    EXPECT_EQ(clock.snapshot().error(), AudioClockError::CounterExhausted);
}

TEST(AudioClock, FrameAtRoundsAsAsked) {
    struct Case {
        std::uint32_t rate;
        std::int64_t offset_ns;  // target relative to the anchor
        FrameRounding rounding;
        std::uint64_t expected;
    };
    // Large enough that targets before the anchor still map to frames above zero.
    constexpr std::uint64_t a = 1'000'000;
    // A value outside the named roundings; the table expects it to act like Ceiling.
    const auto raw7 = static_cast<FrameRounding>(7);
    // At 48 kHz one nanosecond is a tiny fraction of a frame, so it shows the direction of each
    // rounding. At 8 kHz a frame lasts 125 000 ns, so 62 500 is an exact half: a + 0.5 gives a + 1
    // and a - 0.5 gives a, meaning that ties go to the later frame. 10 ms at 48 kHz is 480 frames.
    for (const Case& c : {
             Case{48000, 1, FrameRounding::Floor, a},
             Case{48000, 1, FrameRounding::Nearest, a},
             Case{48000, 1, FrameRounding::Ceiling, a + 1},
             Case{48000, 1, raw7, a + 1},
             Case{48000, -1, FrameRounding::Floor, a - 1},
             Case{48000, -1, FrameRounding::Nearest, a},
             Case{48000, -1, FrameRounding::Ceiling, a},
             Case{8000, 62'500, FrameRounding::Nearest, a + 1},
             Case{8000, -62'500, FrameRounding::Nearest, a},
             Case{8000, 62'499, FrameRounding::Nearest, a},
             Case{48000, 10'000'000, FrameRounding::Floor, a + 480},
         }) {
        auto [clock, writer] = make_clock(c.rate);
        ASSERT_TRUE(writer.publish(a, 256, at_ns(500'000'000), std::nullopt));
        // The observation time equals the anchor, so its age is zero and the rounding alone
        // decides the result.
        auto frame = clock.frame_at(at_ns(500'000'000 + c.offset_ns), false, c.rounding, at_ns(500'000'000));
        ASSERT_TRUE(frame) << c.rate << " " << c.offset_ns;
        EXPECT_EQ(*frame, c.expected) << c.rate << " " << c.offset_ns << " " << int(c.rounding);
    }
}

TEST(AudioClock, FrameAtRefusesOutsideItsLimits) {
    // Horizon and age differ, 100 ms and 50 ms, so a mix-up of the two would show.
    auto [clock, writer] = make_clock(48000, {100ms, 50ms});
    ASSERT_TRUE(writer.publish(10, 256, at_ns(500'000'000), std::nullopt));
    const HostInstant anchor = at_ns(500'000'000);
    const HostInstant oldest_now = at_ns(550'000'000);

    // Both limits are inclusive: an anchor exactly 50 ms old still answers and one nanosecond more
    // is stale. The horizon checks below do the same at 100 ms.
    EXPECT_TRUE(clock.frame_at(anchor, false, FrameRounding::Floor, oldest_now));
    EXPECT_EQ(clock.frame_at(anchor, false, FrameRounding::Floor, at_ns(550'000'001)).error(), AudioClockError::Stale);
    EXPECT_EQ(clock.frame_at(anchor, false, FrameRounding::Floor, at_ns(499'999'999)).error(),
              AudioClockError::ObservationInFuture);
    EXPECT_TRUE(clock.frame_at(at_ns(600'000'000), false, FrameRounding::Floor, anchor));
    EXPECT_EQ(clock.frame_at(at_ns(600'000'001), false, FrameRounding::Floor, anchor).error(),
              AudioClockError::HorizonExceeded);
    // 10 frames at 48 kHz are ~208 µs; a target 1 ms earlier falls before frame 0.
    EXPECT_EQ(clock.frame_at(at_ns(499'000'000), false, FrameRounding::Floor, anchor).error(),
              AudioClockError::FrameOutOfRange);
    // The anchor was published without a playback instant, so a position on the playback timeline
    // cannot be derived.
    EXPECT_EQ(clock.frame_at(anchor, true, FrameRounding::Floor, anchor).error(), AudioClockError::NoPlaybackEstimate);

    // Playback lies 20 ms after the callback. Measured from playback, the target is the anchor
    // itself, frame 20; measured from the callback, it is 20 ms later, which adds 960 frames at 48
    // kHz.
    ASSERT_TRUE(writer.publish(20, 256, at_ns(500'000'000), at_ns(520'000'000)));
    EXPECT_EQ(*clock.frame_at(at_ns(520'000'000), true, FrameRounding::Floor, anchor), 20u);
    EXPECT_EQ(*clock.frame_at(at_ns(520'000'000), false, FrameRounding::Floor, anchor), 20u + 960u);
}

TEST(AudioClock, ConcurrentSnapshotsNeverTear) {
    auto [clock, writer] = make_clock(48000, {60s, 60s});
    std::atomic<bool> stop{false};
    // The thread owns the writer until stop is set, so the reading loop cannot meet a disconnected
    // clock.
    std::thread publisher([&, w = std::move(writer)]() mutable {
        // Every field is derived from k so a torn read is visible.
        for (std::uint64_t k = 1; !stop.load(); ++k) {
            (void)w.publish(k, 2 * k, at_ns(static_cast<std::int64_t>(k)), at_ns(static_cast<std::int64_t>(3 * k)));
        }
    });
    std::uint64_t consistent = 0;
    // Ends after 20 000 reads unloaded; the deadline is for a starved reader.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (consistent < 20'000 && std::chrono::steady_clock::now() < deadline) {
        auto snap = clock.snapshot();
        if (!snap) {
            // NoAnchor can occur before the first publication and Contended when a read collides
            // with a write; any other error is a failure.
            EXPECT_TRUE(snap.error() == AudioClockError::NoAnchor || snap.error() == AudioClockError::Contended)
                << message(snap.error());
            continue;
        }
        const std::uint64_t k = snap->frames;
        if (snap->block_frames != 2 * k || snap->callback_instant != at_ns(static_cast<std::int64_t>(k)) ||
            snap->playback_instant != at_ns(static_cast<std::int64_t>(3 * k))) {
            ADD_FAILURE() << "torn snapshot at frame " << k;
            // Leaves the loop rather than returning, because the thread must still be stopped and
            // joined: destroying a joinable std::thread terminates the process.
            break;
        }
        ++consistent;
    }
    stop.store(true);
    publisher.join();
    // A starved run may end at the deadline with fewer reads, but it must have compared at least
    // one snapshot.
    EXPECT_GT(consistent, 0u);
}

}  // namespace
}  // namespace orrin::pcm
