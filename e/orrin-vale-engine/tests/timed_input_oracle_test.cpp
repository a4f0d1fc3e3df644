#include <cstdint>

#include <gtest/gtest.h>

#include "orrin/service/timed_input/oracle.hpp"
#include "orrin/service/timed_input/policy.hpp"

namespace orrin::service {
namespace {

TEST(TimedInputReference, FramesAt48000And44100) {
    const auto r = timed_input_reference(48000);
    EXPECT_EQ(r.delay_ns, 34'000'000u);
    EXPECT_EQ(r.f1, 1776u);
    EXPECT_EQ(r.f2, 2592u);
    EXPECT_EQ(r.frames(1'301'000), 1694u);  // the first notes
    EXPECT_EQ(r.frames(2'157'000), 1736u);  // the pressure
    EXPECT_EQ(r.frames(7'000'000), 1968u);  // the note the reset cancels
    EXPECT_EQ(r.f1 + r.frames(1'301'000), 3470u);
    EXPECT_EQ(r.f1 + r.frames(3'700'000), 3586u);
    EXPECT_EQ(r.f1 + r.f2, 4368u);
    EXPECT_EQ(r.keyboard_end, 4848u);
    EXPECT_EQ(r.end, 9168u);
    EXPECT_EQ(timed_input_reference(44100).f1, 1757u);
}

TEST(TimedInputReference, DelayEqualsThePolicyAndHalvesRoundUp) {
    for (const std::uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u, 4294967295u}) {
        const auto policy = timed_input_policy(rate, 512, 2);
        ASSERT_TRUE(policy) << rate;
        EXPECT_EQ(policy->delivery_delay.total_nanos(), timed_input_reference(rate).delay_ns) << rate;
    }
    // At 1 Hz the delay is 1,536,002,000,000 ns: 498 ms later lies exactly half way between frames.
    EXPECT_EQ(timed_input_reference(1).frames(498'000'000), 1537u);
    EXPECT_EQ(timed_input_reference(1).frames(497'999'999), 1536u);
}

}  // namespace
}  // namespace orrin::service
