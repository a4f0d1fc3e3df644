/*
 * Drives a TimestampCorrelator through short message sequences and checks the mapped event or the
 * exact error and its text. Each test starts its own correlator, but the calls inside a test
 * depend on one another through the stored anchor, last stamp and last arrival. Refused calls are
 * followed by accepted ones in places to show that the refusal left that state alone, so
 * reordering calls changes what is tested.
 */
#include "orrin/midi/time/correlate.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orrin::midi {
namespace {

// An instant `ms` milliseconds after 100 s.
HostInstant at_ms(std::int64_t ms) {
    // Working in whole nanoseconds lets milliseconds carry into seconds: 260 gives 100'260'000'000
    // ns, which splits into 100 s and 260'000'000 ns.
    const std::int64_t ns = 100'000'000'000 + ms * 1'000'000;
    return {ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

MessageTiming stamped(std::uint64_t stamp_us, HostInstant arrival) { return {true, stamp_us, arrival}; }

TEST(TimestampCorrelator, BoundsAgeAndSkewAroundTheFirstAnchor) {
    TimestampCorrelator c = TimestampCorrelator::for_connection();
    // The first timestamped message anchors connection time 1 s to the instant 100 s.
    auto first = c.correlate(stamped(1'000'000, at_ms(0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->event, at_ms(0));

    // Exactly 250 ms old passes; 300 ms old does not.
    auto aged = c.correlate(stamped(1'010'000, at_ms(260)));
    ASSERT_TRUE(aged);
    EXPECT_EQ(aged->event, at_ms(10));
    EXPECT_EQ(aged->timing.arrival, at_ms(260));
    // The stamp is 20 ms past the anchor, so the event falls at 20 ms, 300 ms before the arrival
    // at 320 ms.
    auto stale = c.correlate(stamped(1'020'000, at_ms(320)));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), MidiTimestampError::TooOld);
    EXPECT_EQ(message(stale.error()), "MIDI correlated event is older than the allowed callback delivery age");

    // 25 ms ahead of its callback is refused; exactly 20 ms ahead passes.
    auto early = c.correlate(stamped(1'400'000, at_ms(375)));
    // Stamp 1'400'000 lies 400 ms past the anchor, against an arrival at 375 ms.
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), MidiTimestampError::TooFarAhead);
    EXPECT_EQ(message(early.error()), "MIDI correlated event is ahead of its callback beyond the allowed skew");
    // The same stamp is sent again with a later arrival; at 380 ms the lead shrinks to exactly the
    // 20 ms bound.
    auto ahead = c.correlate(stamped(1'400'000, at_ms(380)));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->event, at_ms(400));
}

TEST(TimestampCorrelator, RegressionsAreRefusedAndChangeNothing) {
    TimestampCorrelator c = TimestampCorrelator::for_connection();
    ASSERT_TRUE(c.correlate(stamped(5'000'000, at_ms(0))));
    ASSERT_TRUE(c.correlate(stamped(5'100'000, at_ms(100))));

    // This stamp is later than the anchor's 5'000'000 but earlier than the last accepted
    // 5'100'000, so the check must compare with the last stamp and not with the anchor.
    auto back = c.correlate(stamped(5'050'000, at_ms(120)));
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), MidiTimestampError::ConnectionTimestampRegressed);
    EXPECT_EQ(message(back.error()), "MIDI connection timestamp regressed; start a new connection clock");

    // The stamp moves forward here, leaving the arrival as the only reason to refuse: 99 ms is
    // before the last accepted 100 ms. The refused message at 120 ms did not count.
    auto late_arrival = c.correlate(stamped(5'200'000, at_ms(99)));
    ASSERT_FALSE(late_arrival);
    EXPECT_EQ(late_arrival.error(), MidiTimestampError::ArrivalRegressed);
    EXPECT_EQ(message(late_arrival.error()), "MIDI callback arrival regressed in the monotonic timebase");

    // The anchor is still the first message's: 0.2 s of connection time later is 0.2 s later.
    auto next = c.correlate(stamped(5'200'000, at_ms(200)));
    ASSERT_TRUE(next);
    // Stamp 5'200'000 was already refused once with a bad arrival, and is accepted now because
    // that refusal stored nothing.
    EXPECT_EQ(next->event, at_ms(200));
}

TEST(TimestampCorrelator, UntimedMessagesTakeTheirArrival) {
    TimestampCorrelator c = TimestampCorrelator::for_connection();
    auto untimed = c.correlate({false, 0, at_ms(50)});
    ASSERT_TRUE(untimed);
    EXPECT_EQ(untimed->event, at_ms(50));
    // One millisecond before the previous untimed arrival is refused, so untimed messages do
    // advance the arrival order.
    EXPECT_EQ(c.correlate({false, 0, at_ms(49)}).error(), MidiTimestampError::ArrivalRegressed);
    // They do not anchor the connection clock.
    auto anchored = c.correlate(stamped(9, at_ms(60)));
    // Any stamp value can start the connection clock: 9 becomes the anchor at 60 ms, and the event
    // is that arrival.
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->event, at_ms(60));
}

TEST(TimestampCorrelator, EventsBeyondTheInstantRangeAreRefused) {
    TimestampCorrelator c = TimestampCorrelator::for_connection();
    // The largest second an instant can hold, with 1 ms left before it would roll over.
    const HostInstant last{std::numeric_limits<std::int64_t>::max(), 999'000'000};
    ASSERT_TRUE(c.correlate(stamped(0, last)));
    // 2'000 us adds 2 ms, so 999 ms carries into a second beyond the 64-bit range. The lead would
    // be only 2 ms, inside the skew bound, which leaves the range as the sole cause of refusal.
    auto beyond = c.correlate(stamped(2'000, last));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), MidiTimestampError::OutOfRange);
    EXPECT_EQ(message(beyond.error()), "MIDI correlated timestamp is outside the host instant range");
}

TEST(TimestampCorrelator, CreateChecksItsBounds) {
    // The accepted rows include both upper limits of 60 s and the smallest age, 1 ns, with zero
    // skew. Among the refused ones, {0, 1'000'000'000} is only one second long but fails because
    // nanoseconds must stay below a full second.
    const struct {
        MidiDuration age;
        MidiDuration skew;
        bool ok;
    } cases[] = {
        {{0, 250'000'000}, {0, 20'000'000}, true}, {{60, 0}, {60, 0}, true}, {{0, 1}, {0, 0}, true},
        {{0, 0}, {0, 20'000'000}, false},          {{60, 1}, {0, 0}, false}, {{1, 0}, {61, 0}, false},
        {{0, 1'000'000'000}, {0, 0}, false},
    };
    for (const auto& c : cases) {
        const auto made = TimestampCorrelator::create(c.age, c.skew);
        EXPECT_EQ(made.has_value(), c.ok) << c.age.seconds << "." << c.age.nanoseconds;
        if (!made) {
            EXPECT_EQ(message(made.error()),
                      "MIDI timestamp bounds must be at most 60 seconds, with positive event age");
        }
    }
}

}  // namespace
}  // namespace orrin::midi
