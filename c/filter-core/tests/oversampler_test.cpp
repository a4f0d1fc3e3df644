/*
 * Checks the decimating side of the oversampler: impulses read the filter taps back, a constant
 * input must keep its level and a copied state must continue exactly like its source. An
 * Oversampler is built from a mode and a tap count, and downsample turns one frame into one output
 * sample. Some tests look at the final stage's ring and position directly, so they also pin how
 * history is stored.
 */
#include "orrin/filter/oversample/engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orrin::filter {
namespace {

TEST(Oversampler, FactorOneReturnsTheSampleAndKeepsItsState) {
    Oversampler o(0, 79);
    const std::array<float, 1> frame{0.625f};
    EXPECT_EQ(o.downsample(frame), 0.625f);
    EXPECT_EQ(o.final_stage().position, 0);
    for (float v : o.final_stage().ring) EXPECT_EQ(v, 0.0f);
}

// An impulse in the newer sample of the first pair walks the even taps, one
// per output frame; in the older sample, the odd taps.
TEST(Oversampler, FactorTwoImpulseWalksTheTaps) {
    const std::vector<float> taps = kaiser_lowpass_taps(79);
    for (int older = 0; older < 2; ++older) {
        Oversampler o(1, 79);
        std::array<float, 2> frame{};
        frame[older == 1 ? 0 : 1] = 1.0f;
        for (std::size_t n = 0; n < 39; ++n) {
            // With 79 taps, the 39 frames read even taps 0 to 76 or odd taps 1 to 77.
            EXPECT_EQ(o.downsample(frame), taps[2 * n + static_cast<std::size_t>(older)]) << n;
            frame = {};
        }
    }
}

TEST(Oversampler, DcPassesAtEveryFactor) {
    for (std::uint8_t mode : {1, 2, 7}) {
        Oversampler o(mode, 79);
        const std::array<float, 4> frame{1.0f, 1.0f, 1.0f, 1.0f};
        float y = 0.0f;
        // The first outputs still mix in the zeros of an empty ring, so only the last one is
        // judged.
        for (int n = 0; n < 200; ++n) y = o.downsample(frame);
        EXPECT_NEAR(y, 1.0f, 2e-4f) << int(mode);
    }
}

TEST(Oversampler, CopyStateNeedsTheSameMode) {
    Oversampler x2(1, 79);
    Oversampler x4(2, 79);
    const std::array<float, 4> frame{0.5f, -0.25f, 0.125f, 1.0f};
    x4.downsample(frame);
    EXPECT_FALSE(oversampler_copy_state(x2, x4));
    // A refused copy must leave the target untouched.
    EXPECT_EQ(x2.final_stage().position, 0);

    Oversampler copy(2, 79);
    ASSERT_TRUE(oversampler_copy_state(copy, x4));
    for (int n = 0; n < 20; ++n) EXPECT_EQ(copy.downsample(frame), x4.downsample(frame)) << n;

    x4.clear_state();
    Oversampler fresh(2, 79);
    for (int n = 0; n < 20; ++n) EXPECT_EQ(x4.downsample(frame), fresh.downsample(frame)) << n;
}

TEST(Oversampler, EmptyTapsGiveZeroAndStillWriteTheRing) {
    FirStage stage;
    const std::array<float, 4> input{1.0f, 2.0f, 3.0f, 4.0f};
    std::array<float, 2> output{9.0f, 9.0f};
    fir_decimate(stage, input, output);
    EXPECT_EQ(output, (std::array<float, 2>{0.0f, 0.0f}));
    // Slot 4 holds the fourth input, so position points at the newest sample.
    EXPECT_EQ(stage.position, 4);
    EXPECT_EQ(stage.ring[4], 4.0f);
}

TEST(OversamplerDeathTest, MismatchedTapCountsStop) {
    Oversampler a(1, 79);
    // Both modes are 1, so the copy gets past the mode check and stops on 79 against 64 taps.
    const Oversampler b(1, 64);
    EXPECT_DEATH((void)oversampler_copy_state(a, b), "slice length mismatch");
    EXPECT_DEATH(Oversampler(1, 129), "FIR taps exceed the ring");
}

}  // namespace
}  // namespace orrin::filter
