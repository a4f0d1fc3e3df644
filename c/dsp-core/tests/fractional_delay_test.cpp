/*
 * Tests the taps from design_fractional_delay by their symmetry and gain, by filtering a sine and
 * comparing the output with the shifted sine, and by requiring the process to stop on a fraction
 * outside (0, 1).
 */
#include "orrin/dsp/delay/fractional.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orrin::dsp {
namespace {

TEST(FractionalDelay, HalfSampleTapsAreSymmetricWithUnitGain) {
    const auto h = design_fractional_delay(0.5f);
    double sum = 0.0;
    for (std::size_t j = 0; j < kFractionalDelayTaps; ++j) {
        EXPECT_NEAR(h[j], h[kFractionalDelayTaps - 1 - j], 1e-7f) << j;
        sum += h[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    const auto largest = std::max_element(h.begin(), h.end()) - h.begin();
    // At a delay of 31.5 the two middle taps tie, and rounding may make either one the maximum.
    EXPECT_TRUE(largest == 31 || largest == 32) << largest;
    EXPECT_NEAR(h[31], h[32], 1e-7f);
}

// A sine through the filter comes out delayed by 31 + fraction samples.
TEST(FractionalDelay, DelaysASineByTheWholeAndFractionalPart) {
    for (const float fraction : {0.1f, 0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(fraction);
        const auto h = design_fractional_delay(fraction);
        double sum = 0.0;
        for (const float tap : h) sum += tap;
        EXPECT_NEAR(sum, 1.0, 1e-6);
        const double omega = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
        // 1000 Hz at 48000 Hz is 48 samples a cycle, so these 60 outputs cover a full period. The
        // input is computed as a sine at n - j, so there is no start-up transient to skip.
        for (int n = 200; n < 260; ++n) {
            double y = 0.0;
            for (std::size_t j = 0; j < kFractionalDelayTaps; ++j) y += h[j] * std::sin(omega * (n - int(j)));
            EXPECT_NEAR(y, std::sin(omega * (n - 31.0 - double(fraction))), 2e-5) << n;
        }
    }
}

TEST(FractionalDelayDeathTest, FractionOutsideTheOpenUnitIntervalStops) {
    // NaN fails both comparisons in the asserted condition, so it stops like the others.
    for (const float fraction : {0.0f, 1.0f, -0.25f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_DEATH(design_fractional_delay(fraction), "assertion failed: fraction > 0.0 && fraction < 1.0")
            << fraction;
    }
}

}  // namespace
}  // namespace orrin::dsp
