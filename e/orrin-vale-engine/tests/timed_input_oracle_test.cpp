/*
 * Checks the integer arithmetic that places timed MIDI messages on frames, then checks a real
 * engine run against it. The reference turns a rate into a delivery delay and into frame
 * positions; the oracle sends fixture packets through the session and returns frame mappings,
 * recorded commands and two PCM renders. The tests compare these with literal frames, with the
 * policy's delay and with a literal command trace. The last test drives the mapping check alone on
 * a small rig, including its refusals.
 */
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midi_input_rig.hpp"
#include "orrin/service/timed_input/oracle.hpp"
#include "orrin/service/timed_input/policy.hpp"

namespace orrin::service {
namespace {

// A frame is the delay plus an offset in nanoseconds, scaled by the rate and rounded. For the
// first notes 34 ms + 1.301 ms = 35.301 ms, which at 48000 Hz is 1694.448 and gives 1694; the
// pressure comes to 1735.536 and gives 1736.
TEST(TimedInputReference, FramesAt48000And44100) {
    const auto r = timed_input_reference(48000);
    EXPECT_EQ(r.delay_ns, 34'000'000u);
    EXPECT_EQ(r.f1, 1776u);
    EXPECT_EQ(r.f2, 2592u);
    EXPECT_EQ(r.frames(1'301'000), 1694u);  // the first notes
    EXPECT_EQ(r.frames(2'157'000), 1736u);  // the pressure
    EXPECT_EQ(r.frames(7'000'000), 1968u);  // the note the reset cancels
    // Messages after the reset count from f1, so the same offset of 1.301 ms lands at 1776 + 1694
    // = 3470.
    EXPECT_EQ(r.f1 + r.frames(1'301'000), 3470u);
    EXPECT_EQ(r.f1 + r.frames(3'700'000), 3586u);
    EXPECT_EQ(r.f1 + r.f2, 4368u);
    EXPECT_EQ(r.keyboard_end, 4848u);
    EXPECT_EQ(r.end, 9168u);
    EXPECT_EQ(timed_input_reference(44100).f1, 1757u);
}

TEST(TimedInputReference, DelayEqualsThePolicyAndHalvesRoundUp) {
    // The list runs up to the largest 32-bit rate, where 1536 frames last under a microsecond and
    // rounding the delay up matters.
    for (const std::uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u, 4294967295u}) {
        const auto policy = timed_input_policy(rate, 512, 2);
        ASSERT_TRUE(policy) << rate;
        EXPECT_EQ(policy->delivery_delay.total_nanos(), timed_input_reference(rate).delay_ns) << rate;
    }
    // At 1 Hz the delay is 1,536,002,000,000 ns: 498 ms later lies exactly half way between frames.
    EXPECT_EQ(timed_input_reference(1).frames(498'000'000), 1537u);
    // One nanosecond less falls short of the half and rounds down.
    EXPECT_EQ(timed_input_reference(1).frames(497'999'999), 1536u);
}

// Gives a timestamp the stated number of microseconds before a 64-bit clock wraps; unsigned
// subtraction is defined to wrap. The fixture crosses that point: from 1,000,001 before the wrap
// to 998,700 before it is 1,301, the offset expected in the first rows below.
constexpr std::uint64_t below_wrap(std::uint64_t value) { return 0 - value; }

// The fixture's packets through the MIDI session, the live graph, the
// schedule and a real engine: every message on its integer frame, the note
// the reset withdrew never applied, and the direct engine's PCM bit for bit.
TEST(TimedInputOracle, FixtureMessagesLandOnTheIntegerFramesOfARealEngine) {
    // In the expected rows the fifth value is the offset in microseconds, the sixth the base frame
    // and the seventh the requested frame. The row at 3,700 reads 1776 + 1810 = 3586. The
    // withdrawn note keeps its requested frame, 1968, but has no applied one.
    const auto result = run_timed_input_oracle(48000, 0);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->delay_ns, 34'000'000u);
    EXPECT_EQ(result->cutoff_frame, 1776u);
    // clang-format off
    const std::vector<FrameMapping> expected{
        {1694, 1, below_wrap(998'700), 5'000, 1'301, 0, 1694, false},
        {1694, 1, below_wrap(998'700), 5'000, 1'301, 0, 1694, false},
        {1694, 1, below_wrap(998'700), 5'000, 1'301, 0, 1694, false},
        {1736, 1, below_wrap(997'844), 8'000, 2'157, 0, 1736, false},
        {std::nullopt, 1, below_wrap(993'001), 9'000, 7'000, 0, 1968, true},
        {3470, 2, 1'301, 5'000, 1'301, 1776, 3470, false},
        {3586, 2, 3'700, 8'000, 3'700, 1776, 3586, false},
        {4368, 2, 20'000, 24'000, 20'000, 1776, 4368, false},
    };
    // clang-format on
    EXPECT_EQ(result->mappings, expected);

    ASSERT_EQ(result->native_pcm.size(), 2u * 9168);
    ASSERT_EQ(result->reference_pcm.size(), result->native_pcm.size());
    // Bits are compared because float equality would accept -0.0 for 0.0 and reject identical
    // NaNs. The sizes were asserted first, so the index stays in range.
    for (std::size_t i = 0; i < result->native_pcm.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(result->native_pcm[i]),
                  std::bit_cast<std::uint32_t>(result->reference_pcm[i]))
            << i;
    }
    const auto& commands = result->project.take().commands();
    const auto trace = literal_reference_trace(timed_input_reference(48000));
    ASSERT_EQ(commands.size(), trace.size());
    // Order counts as well as content, since commands are matched by position.
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(commands[i].command, trace[i].command) << i;
        EXPECT_EQ(commands[i].frame, trace[i].frame) << i;
    }
}

TEST(TimedInputOracle, OtherRatesAndQualities) {
    struct Case {
        std::uint32_t rate;
        std::uint8_t quality;
        std::uint64_t cutoff;
    };
    // The cutoff depends on the rate and not on the quality. At 96000 Hz the 1536 frames last 16
    // ms, so the cutoff falls at 21 ms, which is frame 2016.
    for (const Case c : {Case{44100, 0, 1757}, Case{48000, 1, 1776}, Case{48000, 2, 1776}, Case{96000, 0, 2016}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " X" << (1 << c.quality));
        const auto result = run_timed_input_oracle(c.rate, c.quality);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->cutoff_frame, c.cutoff);
        EXPECT_EQ(result->native_pcm, result->reference_pcm);
        EXPECT_EQ(result->mappings.size(), 8u);
    }
    EXPECT_EQ(run_timed_input_oracle(0, 0).error(), "MIDI output rate must be positive");
}

// The delivered packet asks for frame 3168, which is base frame 1536 plus the 1632 frames of a 34
// ms delay. Predicting from base 0 gives 1632, so the check refuses.
TEST(TimedInputOracle, VerifyRequestedFramesRefusals) {
    struct Case {
        const char* what;
        bool inject;
        std::uint64_t base_frame;
        std::string error;  // empty: verified
    };
    const Case cases[] = {
        {"on the predicted frame", true, 1536, ""},
        {"predicted from another base frame", true, 0, "Requested frame 3168 differs from integer oracle"},
        {"nothing delivered", false, 1536, "Packet not delivered: MIDI connected; timestamp scheduling active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        midi_rig::Rig rig;
        rig.block(3);
        rig.connect();
        const std::uint64_t anchor = rig.anchor_us();
        // A note-on for key 60 with velocity 100, stamped exactly at the anchor, so its offset is
        // zero.
        if (c.inject) rig.inject(anchor, {0x90, 60, 100});
        const std::vector<ExpectedDelivery> expected{{anchor, anchor, 0}};
        std::vector<FrameMapping> mappings;
        const auto verified = verify_requested_frames(rig.session, timed_input_reference(midi_rig::kRate), expected,
                                                      rig.anchor(), c.base_frame, mappings);
        if (c.error.empty()) {
            ASSERT_TRUE(verified.has_value()) << verified.error();
            ASSERT_EQ(mappings.size(), 1u);
            EXPECT_EQ(mappings[0], (FrameMapping{3168, 1, anchor, anchor, 0, 1536, 3168, false}));
        } else {
            ASSERT_FALSE(verified.has_value());
            EXPECT_EQ(verified.error(), c.error);
            // A refused check must not leave a partial mapping behind.
            EXPECT_TRUE(mappings.empty());
        }
    }
}

}  // namespace
}  // namespace orrin::service
