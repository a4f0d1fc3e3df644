/*
 * Checks how a track's latency is padded up to a shared target. A plan turns a latency and a
 * target into a mode, a frame count, a byte count and a buffer delay without allocating. A delay
 * line built from the same two numbers then allocates its history, charges it to a budget if one
 * is given, and processes stereo samples one at a time. The alignment cases go one step further
 * back and choose the target itself from a list of latencies, then confirm that a line can be
 * built from each latency to that target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "orrin/dsp/delay/fractional.hpp"
#include "orrin/synth/latency/alignment.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/latency/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;
using orrin::dsp::StorageLayoutError;

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr const char* kShapeText = "synthesis storage does not match a valid construction shape";

TEST(LatencyPlan, PlansBypassWholeAndFractionalDelays) {
    struct Case {
        float latency, target;
        LatencyMode mode;
        float fraction;
        std::uint64_t frames, bytes, buffer_delay;
    };
    // A frame takes 8 bytes, so 10 frames need 80. In the fractional rows the buffer delay is the
    // whole part of the delay minus 31, and the frame count is 64 more than that: 40.25 gives 40 -
    // 31 = 9, then 9 + 64 = 73 frames and 584 bytes. The mode depends on the difference and not on
    // the inputs, so 24.5 to 56.5 is a whole delay of 32.
    const Case cases[] = {
        {128, 128, LatencyMode::Bypass, 0, 0, 0, 0},
        {65536, 65536, LatencyMode::Bypass, 0, 0, 0, 0},
        {0, 10, LatencyMode::Whole, 0, 10, 80, 0},
        {0, 40, LatencyMode::Whole, 0, 40, 320, 0},
        {0, 40.25f, LatencyMode::Fractional, 0.25f, 73, 584, 9},
        {0, 40.5f, LatencyMode::Fractional, 0.5f, 73, 584, 9},
        {0.5f, 32.75f, LatencyMode::Fractional, 0.25f, 65, 520, 1},  // the shortest fractional line
        {19, 56.5f, LatencyMode::Fractional, 0.5f, 70, 560, 6},
        {24.5f, 56.5f, LatencyMode::Whole, 0, 32, 256, 0},
    };
    for (const Case& c : cases) {
        const auto plan = LatencyPlan::create(c.latency, c.target);
        ASSERT_TRUE(plan) << c.latency << " -> " << c.target;
        EXPECT_EQ(*plan,
                  (LatencyPlan{c.mode, c.fraction, c.frames, c.bytes, c.buffer_delay, c.latency, c.target - c.latency}))
            << c.latency << " -> " << c.target;
    }
}

TEST(LatencyPlan, RefusesOutOfRangeAndUnaddressableDelays) {
    struct Case {
        float latency, target;
        StorageLayoutError error;
    };
    // A latency above 65536 is refused even when it equals the target, so the range check also
    // covers what would otherwise be a bypass. Infinity counts as a bad shape, while a finite but
    // huge target such as 3e38 is a capacity overflow.
    const Case cases[] = {
        {10, 10.5f, StorageLayoutError::InvalidShape},  // fractional with fewer than 32 whole samples
        {0, 20.25f, StorageLayoutError::InvalidShape},
        {0, 31.5f, StorageLayoutError::InvalidShape},
        {65536.5f, 70000, StorageLayoutError::InvalidShape},
        {70000, 70000, StorageLayoutError::InvalidShape},
        {-1, 10, StorageLayoutError::InvalidShape},
        {kNaNf, 10, StorageLayoutError::InvalidShape},
        {0, kNaNf, StorageLayoutError::InvalidShape},
        {0, kInf, StorageLayoutError::InvalidShape},
        {11, 10, StorageLayoutError::InvalidShape},
        {0, 1152921504606846976.0f, StorageLayoutError::CapacityOverflow},  // 2^60 frames
        {0, 3e38f, StorageLayoutError::CapacityOverflow},
    };
    for (const Case& c : cases) {
        const auto plan = LatencyPlan::create(c.latency, c.target);
        ASSERT_FALSE(plan) << c.latency << " -> " << c.target;
        EXPECT_EQ(plan.error(), c.error) << c.latency << " -> " << c.target;
    }
    // The largest addressable whole delay is planned (and only allocated later).
    EXPECT_TRUE(LatencyPlan::create(0, std::nextafter(1152921504606846976.0f, 0.0f)));
}

// Feeds one impulse and then silence, collecting one output for each input. The channels get
// different values, 1 and -0.5, so swapped or mixed channels show up. The line keeps its history
// between calls, so pass a freshly created one or older samples will leak into the response.
std::vector<StereoSample> impulse_response(LatencyDelay& line, std::size_t length) {
    std::vector<StereoSample> out;
    for (std::size_t n = 0; n < length; ++n) out.push_back(line.process(n == 0 ? 1.0f : 0.0f, n == 0 ? -0.5f : 0.0f));
    return out;
}

TEST(LatencyDelay, WholeDelayMovesAnImpulseByItsLength) {
    auto line = LatencyDelay::create(nullptr, 0, 10);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode(), LatencyMode::Whole);
    const auto out = impulse_response(*line, 30);
    for (std::size_t n = 0; n < out.size(); ++n) {
        EXPECT_EQ(out[n], (n == 10 ? StereoSample{1.0f, -0.5f} : StereoSample{})) << n;
    }
}

TEST(LatencyDelay, FractionalDelayPlaysItsFilterAfterTheBufferDelay) {
    auto line = LatencyDelay::create(nullptr, 0, 40.5f);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode(), LatencyMode::Fractional);
    EXPECT_EQ(line->fir_offset(), 9u);
    EXPECT_EQ(line->capacity(), 73u);
    const auto taps = orrin::dsp::design_fractional_delay(0.5f);
    EXPECT_EQ(line->taps(), taps);
    const auto out = impulse_response(*line, 200);
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Tap i comes out at sample 9 + i, because the buffer delay holds the impulse back before
        // the filter reaches it. Outside that window the output must be exactly zero.
        const bool in_filter = n >= 9 && n < 9 + taps.size();
        const float tap = in_filter ? taps[n - 9] : 0.0f;
        EXPECT_EQ(out[n].left, tap) << n;
        // Halving a float is exact, so strict equality holds here. Where the tap is zero the
        // product is -0.0, which compares equal to 0.0.
        EXPECT_EQ(out[n].right, static_cast<float>(-0.5 * tap)) << n;
    }
    // Centred on 40.5 samples: the two outputs around it are the largest.
    EXPECT_NEAR(out[40].left, out[41].left, 1e-6);
    EXPECT_GT(out[40].left, out[39].left);
    EXPECT_GT(out[41].left, out[42].left);
}

TEST(LatencyDelay, BypassPassesSamplesThroughWithoutStorage) {
    orrin::dsp::SynthesisBudget budget({1024, 4});
    auto line = LatencyDelay::create(&budget, 128, 128);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode(), LatencyMode::Bypass);
    EXPECT_EQ(line->capacity(), 0u);
    // A bypass takes no reservation even though a budget was supplied, so the budget must still
    // read zero afterwards.
    EXPECT_FALSE(line->reservation());
    EXPECT_EQ(budget.retained(), orrin::dsp::StorageSize{});
    EXPECT_EQ(line->process(0.25f, -2.0f), (StereoSample{0.25f, -2.0f}));
}

TEST(LatencyDelay, ReservesItsHistoryFromTheBudgetAndReturnsItWhenDropped) {
    // Exactly one 40.25-sample line fits: 73 frames of 8 bytes are 584 bytes, in one allocation.
    orrin::dsp::SynthesisBudget budget({584, 1});
    {
        auto line = LatencyDelay::create(&budget, 0, 40.25f);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->capacity(), 73u);
        EXPECT_EQ(budget.retained(), (orrin::dsp::StorageSize{584, 1}));
        // The budget is spent: the next line is refused with the budget's own error.
        const auto refused = LatencyDelay::create(&budget, 0, 10);
        ASSERT_FALSE(refused);
        // A non-null resource marks a refusal by the budget, as opposed to a layout error, and it
        // is dereferenced next.
        ASSERT_NE(refused.error().resource(), nullptr);
        // The refused request is 10 frames, or 80 bytes in one allocation. The other two entries
        // are equal because the budget is exactly full.
        EXPECT_EQ(refused.error().resource()->limit_exceeded(),
                  (orrin::dsp::LimitExceeded{{80, 1}, {584, 1}, {584, 1}}));
    }
    // The line went out of scope with the block above, and its destruction must hand the
    // reservation back.
    EXPECT_EQ(budget.retained(), orrin::dsp::StorageSize{});
}

TEST(LatencyDelay, InvalidConstructionsAreRefusedWithTheShapeError) {
    const float cases[][2] = {{0, 20.25f}, {10, 10.5f}, {70000, 70000}, {kNaNf, 0}, {5, 4}};
    // Large enough that the budget cannot be the cause of a refusal, so the message has to come
    // from the shape check.
    orrin::dsp::SynthesisBudget budget({1 << 20, 16});
    for (const auto& c : cases) {
        const auto line = LatencyDelay::create(&budget, c[0], c[1]);
        ASSERT_FALSE(line) << c[0] << " -> " << c[1];
        EXPECT_EQ(line.error().message(), kShapeText);
    }
    EXPECT_EQ(budget.retained(), orrin::dsp::StorageSize{});
}

TEST(LatencyDelay, AnUnobtainableHistoryIsRefusedInsteadOfAborting) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports oversized allocations instead of failing them";
#endif
    // 2^59 frames: 2^62 bytes, far beyond any address space.
    const auto line = LatencyDelay::create(nullptr, 0, 576460752303423488.0f);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().message(), "synthesis storage exceeds an addressable allocation layout");
}

TEST(LatencyDelay, NonSilentCountReturnsToZeroAfterCapacitySilentSamples) {
    for (const float target : {10.0f, 40.5f}) {
        auto line = LatencyDelay::create(nullptr, 0, target);
        ASSERT_TRUE(line);
        // The last sample, n = 99, is 0.5 on the left and 0.25 on the right, so the newest history
        // entry is audible when the silence starts. Some frames hold 0.0 and -0.0, which must not
        // leave the count stuck above zero.
        for (int n = 0; n < 100; ++n) line->process(n % 3 == 0 ? 0.5f : 0.0f, n % 2 == 0 ? -0.0f : 0.25f);
        EXPECT_GT(line->non_silent(), 0u);
        // Stops one short of the capacity: 9 silent samples for the 10-frame line, 72 for the
        // 73-frame one. The sample from n = 99 is then the oldest entry still held, and one more
        // silent sample pushes it out.
        for (std::uint64_t n = 0; n + 1 < line->capacity(); ++n) line->process(0, 0);
        EXPECT_GT(line->non_silent(), 0u);
        line->process(0, 0);
        EXPECT_EQ(line->non_silent(), 0u) << target;
    }
}

TEST(LatencyDelay, ProcessingAllocatesNothing) {
    auto whole = LatencyDelay::create(nullptr, 0, 64);
    auto fractional = LatencyDelay::create(nullptr, 0, 40.25f);
    auto bypass = LatencyDelay::create(nullptr, 3, 3);
    ASSERT_TRUE(whole && fractional && bypass);
    // Must come after the three lines are created, because building a history allocates. The 1000
    // samples then wrap both histories many times.
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 1000; ++n) {
        whole->process(1, 2);
        fractional->process(1, 2);
        bypass->process(1, 2);
    }
}

TEST(LatencyAlignment, TargetLeavesRoomForEveryFractionalLine) {
    EXPECT_EQ(alignment_target({}), 0.0f);
    const float whole[] = {0, 19};
    EXPECT_EQ(alignment_target(whole), 19.0f);
    const float mixed[] = {0, 19, 24.5f};
    // The largest latency alone, 24.5, would leave delays of 24.5 and 5.5 samples for the other
    // two, both fractional and under the 32-sample minimum. Adding 32 gives 56.5, so the delays
    // become 56.5, 37.5 and 32.
    const float target = alignment_target(mixed);
    EXPECT_EQ(target, 56.5f);
    const std::pair<LatencyMode, float> expected[] = {
        {LatencyMode::Fractional, 56.5f}, {LatencyMode::Fractional, 37.5f}, {LatencyMode::Whole, 32.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto line = LatencyDelay::create(nullptr, mixed[i], target);
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->mode(), expected[i].first);
        EXPECT_EQ(line->delay(), expected[i].second);
    }
    EXPECT_EQ(track_alignment_delay(19, 19).mode(), LatencyMode::Bypass);
}

TEST(LatencyAlignmentDeathTest, EngineLatenciesOutsideTheirRangeStopTheProcess) {
    const float broken[] = {0, kNaNf};
    // One NaN anywhere in the list has to stop the process, even next to a valid latency.
    EXPECT_DEATH(alignment_target(broken), "invalid instrument latency: NaN");
    EXPECT_DEATH(check_instrument_latency(65537), "invalid instrument latency: 65537");
    // A target below the latency stops the process here, whereas LatencyDelay::create reports the
    // same kind of input as an error.
    EXPECT_DEATH(track_alignment_delay(2, 1), "valid addressable track alignment");
}

}  // namespace
