/*
 * Runs a table of rates and block layouts through the timed input policy and compares the delivery
 * delay or the refusal text. The delay covers one block more than the ahead count, rounded up to a
 * nanosecond, plus 2 ms. Accepted rows must also share the same packet age, anchor and rounding.
 */
#include <gtest/gtest.h>

#include <optional>

#include "orrin/service/timed_input/policy.hpp"

namespace orrin::service {
namespace {

constexpr const char* kRenderAhead = "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks";
constexpr const char* kTooLong = "MIDI scheduling bounds must be at most 60 seconds, with positive packet age";

// Worked row: 512 x (2 + 1) = 1536 frames at 48000 Hz last 32 ms, and 2 ms more make 34,000,000
// ns. At 1160 Hz the largest layout, 4096 x 17 = 69,632 frames, lasts just over 60 s and is
// refused.
TEST(TimedInputPolicy, DelaysAndRefusals) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t length;
        std::uint64_t count;
        std::optional<unsigned __int128> delay_ns;
        const char* refusal;
    };
    // clang-format off
    const Case cases[] = {
        {48000, 512, 2, 34'000'000, nullptr},
        {44100, 512, 2, 36'829'932, nullptr},      // 1536 / 44100 s rounded up, plus 2 ms
        {48000, 1, 2, 62'500 + 2'000'000, nullptr},
        {1161, 4096, 16, 59'977'882'860, nullptr},  // just inside a minute, the carry into seconds included
        {1160, 4096, 16, std::nullopt, kTooLong},
        {1, 4096, 16, std::nullopt, kTooLong},
        {0, 512, 2, std::nullopt, "MIDI output rate must be positive"},
        // The block layout is checked before the rate.
        {0, 0, 2, std::nullopt, kRenderAhead},
        {48000, 0, 2, std::nullopt, kRenderAhead},
        {48000, 4097, 2, std::nullopt, kRenderAhead},
        {48000, 512, 1, std::nullopt, kRenderAhead},
        {48000, 512, 17, std::nullopt, kRenderAhead},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.length << " x " << c.count);
        const auto bounds = timed_input_policy(c.rate, c.length, c.count);
        if (c.refusal != nullptr) {
            ASSERT_FALSE(bounds.has_value());
            EXPECT_EQ(bounds.error(), c.refusal);
            // A refused result holds no bounds, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(bounds.has_value()) << bounds.error();
        EXPECT_TRUE(bounds->delivery_delay.total_nanos() == *c.delay_ns);
        // The nanosecond part stays below one second: 59,977,882,860 ns must be held as 59 s and
        // 977,882,860 ns.
        EXPECT_LT(bounds->delivery_delay.nanos, 1'000'000'000u);
        EXPECT_EQ(bounds->max_packet_age.seconds, 0u);
        EXPECT_EQ(bounds->max_packet_age.nanos, 250'000'000u);
        EXPECT_EQ(bounds->playback_anchor, 0);
        EXPECT_EQ(bounds->rounding, 1);
    }
}

}  // namespace
}  // namespace orrin::service
