#include "orrin/synth/oscillator/blep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

TEST(BlepOscillator, FrequencyIsCappedAndNonFiniteMeans440) {
    BlepOscillator osc(48000.0f);
    EXPECT_FLOAT_EQ(osc.increment(), 440.0f / 48000.0f);
    osc.set_frequency(1e9f);
    EXPECT_FLOAT_EQ(osc.increment(), 0.45f);
    EXPECT_FLOAT_EQ(osc.leak(), 1.0f - 0.45f / 4.0f);
    osc.set_frequency(-5.0f);
    EXPECT_EQ(osc.increment(), 0.0f);
    EXPECT_FLOAT_EQ(osc.leak(), 1.0f - 1.0f / (0.15f * 48000.0f));
    osc.set_frequency(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(osc.increment(), 440.0f / 48000.0f);
}

TEST(BlepOscillator, EveryWaveformStaysInRangeAndPulseHalfAveragesZero) {
    for (std::uint8_t w = 0; w < 5; ++w) {
        BlepOscillator osc(48000.0f);
        osc.set_waveform(w);
        osc.set_frequency(1000.0f);
        double sum = 0.0;
        const int n = 48000;  // a whole number of cycles
        for (int i = 0; i < n; ++i) {
            const float y = osc.tick();
            ASSERT_LE(std::fabs(y), 1.0f) << int(w);
            sum += y;
        }
        if (w == BlepOscillator::kPulse || w == BlepOscillator::kSine) {
            EXPECT_NEAR(sum / n, 0.0, 1e-3) << int(w);
        }
    }
}

TEST(BlepOscillator, SawIsBandLimitedAroundItsWrap) {
    BlepOscillator osc(48000.0f);
    osc.set_frequency(4800.0f);  // ten samples a cycle
    float previous = osc.tick();
    float largest_step = 0.0f;
    for (int i = 0; i < 100; ++i) {
        const float y = osc.tick();
        largest_step = std::max(largest_step, std::fabs(y - previous));
        previous = y;
    }
    EXPECT_LT(largest_step, 1.5f);  // a naive saw jumps by 2 minus one step
}

}  // namespace
}  // namespace orrin::synth
