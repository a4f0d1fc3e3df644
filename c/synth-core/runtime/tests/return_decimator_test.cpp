// The graph return decimator: pass-through, tap order and ring wrap.
#include "orrin/synth/modular/runtime/output/return_decimator.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orrin::synth {
namespace {

// Distinct coefficients so every tap shows where it was read.
std::array<double, kReturnCoefficients> numbered() {
    std::array<double, kReturnCoefficients> c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = 1.0 + static_cast<double>(i) / 128.0;
    return c;
}

TEST(ReturnDecimator, FactorZeroPassesTheFirstSampleBitForBit) {
    const auto c = numbered();
    ReturnDecimator state;
    const double samples[] = {-std::numeric_limits<double>::quiet_NaN(), 2.0};
    const double odd[] = {-0.0};
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ReturnDecimator::process(state, c, 0, samples)),
              std::bit_cast<std::uint64_t>(samples[0]));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ReturnDecimator::process(state, c, 0, odd)),
              std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_EQ(state.final_position, 0u);
    EXPECT_EQ(state.half_position, 0u);
}

TEST(ReturnDecimator, AnImpulseWalksThroughTheFinalTaps) {
    const auto c = numbered();
    ReturnDecimator state;
    const double impulse[] = {0.0, 1.0};
    EXPECT_EQ(ReturnDecimator::process(state, c, 1, impulse), c[24]);
    const double zeros[] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t call = 1; call < 40; ++call) {
        const double expected = 24 + 2 * call <= 102 ? c[24 + 2 * call] : 0.0;
        EXPECT_EQ(ReturnDecimator::process(state, c, 1, zeros), expected) << call;
    }
}

TEST(ReturnDecimator, FourTimesRunsTheHalfBandThenTheFinalStage) {
    auto c = numbered();
    ReturnDecimator state;
    // An impulse as the newest half-band sample gives y1 = 0, y2 = c[0].
    const double samples[] = {0.0, 0.0, 0.0, 1.0};
    const double y = ReturnDecimator::process(state, c, 2, samples);
    // y1 = 0, y2 = c[0]: the final stage reads y2 at delay 0 and y1 at delay 1.
    EXPECT_EQ(y, c[24] * c[0]);
    EXPECT_EQ(state.half_position, 4u);
    // An impulse at an odd delay meets no tap until it reaches the centre.
    ReturnDecimator h;
    EXPECT_EQ(halfband_step(h, c, {1.0, 0.0}), 0.0);
    double centre = 0.0;
    for (int n = 0; n < 11; ++n) centre = halfband_step(h, c, {0.0, 0.0});
    EXPECT_EQ(centre, 0.5);  // the impulse sits at delay 23 after 12 pairs
}

TEST(ReturnDecimator, RingPositionsWrap) {
    const auto c = numbered();
    ReturnDecimator state;
    state.half_position = 17;
    state.final_position = 90;
    for (int n = 0; n < 32; ++n) halfband_step(state, c, {0.0, 0.0});
    EXPECT_EQ(state.half_position, 17u);
    const double pair[] = {0.0, 0.0};
    for (int n = 0; n < 64; ++n) ReturnDecimator::process(state, c, 1, pair);
    EXPECT_EQ(state.final_position, 90u);
}

}  // namespace
}  // namespace orrin::synth
