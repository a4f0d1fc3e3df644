/*
 * Checks the conversion of a block's frame count to microseconds and the counting of blocks that
 * took longer than that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/output/timing.hpp"

namespace orrin::synth {
namespace {

TEST(OutputTiming, RealTimeLengthOfABlock) {
    struct Case {
        std::uint64_t frames;
        float rate;
        std::uint32_t us;
    };
    // 512 frames at 48 kHz last 10666.67 us and give 10667. Lengths that do not fit 32 bits,
    // including the unbounded one at rate 0, saturate at the maximum, whereas a NaN rate gives 0.
    const Case cases[] = {
        {512, 48000.0f, 10667},
        {441, 44100.0f, 10000},
        {0, 48000.0f, 0},
        {std::numeric_limits<std::uint64_t>::max(), 8000.0f, std::numeric_limits<std::uint32_t>::max()},
        {512, 0.0f, std::numeric_limits<std::uint32_t>::max()},
        {512, NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(block_real_time_us(c.frames, c.rate), c.us) << c.frames << " " << c.rate;
}

TEST(OutputTiming, ASlowerBlockCountsAnOverrun) {
    CallbackTiming timing;
    timing.record(512, 48000.0f, 10667);  // exactly in time
    EXPECT_EQ(timing.overruns.load(), 0u);
    timing.record(512, 48000.0f, 10668);
    EXPECT_EQ(timing.overruns.load(), 1u);
    EXPECT_EQ(timing.elapsed_us.load(), 10668u);
    EXPECT_EQ(timing.real_time_us.load(), 10667u);
    // 2^40 us does not fit the 32-bit field. The stored time saturates and the block still counts
    // as an overrun.
    timing.record(512, 48000.0f, std::uint64_t{1} << 40);
    EXPECT_EQ(timing.elapsed_us.load(), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(timing.overruns.load(), 2u);
}

}  // namespace
}  // namespace orrin::synth
