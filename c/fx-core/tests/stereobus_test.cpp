/*
 * Checks the stereo width processor frame by frame at 48 kHz against results worked out by hand. A
 * processor is built from an eight-value list, given a second list through stereo_width_update
 * when a target has to move, and fed single frames whose outputs are compared. Its ramps advance
 * as frames are processed, so the number of frames run after an update decides which values a
 * check may expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/fx/graph/stereobus.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

// width, bass Hz, slope, mid dB, shelf Hz, shelf dB, monitor, trim dB.
StereoWidth width_of(double width, double monitor = 0.0, double shelf_hz = 3500.0, double shelf_db = 0.0) {
    const double values[] = {width, 0.0, 0.0, 0.0, shelf_hz, shelf_db, monitor, 0.0};
    return stereo_width_new(48000.0f, values);
}

TEST(StereoWidth, RecombinesMidAndSide) {
    struct Case {
        double width;
        float side_scale;
    };
    const Case cases[] = {{1.0, 1.0f}, {0.0, 0.0f}, {2.0, 2.0f}, {0.5, 0.5f}};
    const float l = 0.7f;
    const float r = -0.3f;
    for (const Case& c : cases) {
        StereoWidth w = width_of(c.width);
        const float m = (l + r) / 2.0f;
        // At width 2 the inputs 0.7 and -0.3 give a mid of 0.2 and a side of 0.5 doubled to 1.0,
        // so the outputs are about 1.2 and -0.8.
        const float s = (l - r) / 2.0f * c.side_scale;
        const std::array<float, 2> out = stereo_width_process(w, l, r);
        EXPECT_EQ(out[0], m + s) << c.width;
        EXPECT_EQ(out[1], m - s) << c.width;
    }
    // Non-finite input is silence.
    StereoWidth w = width_of(1.5, 0.0, 2000.0, 6.0);
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 2> out = stereo_width_process(w, std::nanf(""), -inf);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // The shelf is set to 6 dB here, so a NaN that reached its filter memory would linger; being
    // at rest shows that none was kept.
    EXPECT_TRUE(stereo_width_at_rest(w));
}

TEST(StereoWidth, MonitorCrossfadesLinearlyToTheSide) {
    StereoWidth w = width_of(1.0);
    ASSERT_EQ(w.ramp_length, 384u);
    const double values[] = {1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 2.0, 0.0};
    stereo_width_update(w, values);
    // M = 0.5, S = 0.5: the left output stays 1 - k/384 x 0.5 ... to the side 0.5;
    // the right goes 0 -> 0.5 along a straight line.
    for (std::uint32_t k = 1; k <= 384; ++k) {
        const std::array<float, 2> out = stereo_width_process(w, 1.0f, 0.0f);
        const double u = static_cast<double>(k) / 384.0;
        EXPECT_NEAR(out[0], 1.0 - 0.5 * u, 1e-6) << k;
        EXPECT_NEAR(out[1], 0.5 * u, 1e-6) << k;
    }
    const std::array<float, 2> end = stereo_width_process(w, 1.0f, 0.0f);
    EXPECT_EQ(end[0], 0.5f);
    EXPECT_EQ(end[1], 0.5f);
}

TEST(StereoWidth, ZeroDecibelShelfIsBypassedAtAnyFrequency) {
    for (const double hz : {500.0, 3500.0, 12000.0}) {
        StereoWidth shelf = width_of(1.3, 0.0, hz, 0.0);
        StereoWidth plain = width_of(1.3);
        for (int n = 0; n < 64; ++n) {
            const auto x = static_cast<float>(std::sin(0.3 * n));
            EXPECT_EQ(stereo_width_process(shelf, x, 0.25f * x), stereo_width_process(plain, x, 0.25f * x)) << hz;
        }
        EXPECT_EQ(shelf.shelf_amplitude, 1.0);
    }
}

TEST(StereoWidth, BassMonoFadesInAndOutAndClearsItsSections) {
    StereoWidth w = width_of(1.0);
    const double on[] = {1.0, 150.0, 1.0, 0.0, 3500.0, 0.0, 0.0, 0.0};
    stereo_width_update(w, on);
    // Opposite channels carry side and no mid. The sine runs at about 76 Hz, under the 150 Hz
    // setting, and 2000 frames outlast the 384-frame fade.
    for (int n = 0; n < 2000; ++n) stereo_width_process(w, std::sin(0.01 * n), -std::sin(0.01 * n));
    EXPECT_EQ(w.bass_enable.value, 1.0);
    EXPECT_FALSE(stereo_width_at_rest(w));
    // A low side signal is mostly removed once bass mono is on.
    const std::array<float, 2> low = stereo_width_process(w, 0.5f, -0.5f);
    EXPECT_LT(std::fabs(low[0]), 0.5f);

    const double off[] = {1.0, 0.0, 1.0, 0.0, 3500.0, 0.0, 0.0, 0.0};
    stereo_width_update(w, off);
    // 383 frames leave the fade one step short of zero. The next frame must land on zero exactly
    // and leave the sections cleared, although the input is still 0.5 and -0.5.
    for (int n = 0; n < 383; ++n) stereo_width_process(w, 0.5f, -0.5f);
    EXPECT_GT(w.bass_enable.value, 0.0);
    stereo_width_process(w, 0.5f, -0.5f);
    EXPECT_EQ(w.bass_enable.value, 0.0);
    EXPECT_TRUE(stereo_width_at_rest(w));
}

}  // namespace
}  // namespace orrin::fx
