#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "orrin/synth/modular/nodes/wavefolder/node.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// drive, bias, threshold, mix, output gain, output offset, retrigger
constexpr std::array<float, 7> kDefaults{2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f};

std::array<float, 4> step(WavefolderState& s, float input, std::array<float, 7> p = kDefaults, float reset = 0.0f,
                          float drive_cv = 0.0f) {
    const std::array<float, 6> in{input, drive_cv, 0.0f, 0.0f, 0.0f, reset};
    std::array<float, 4> out{};
    wavefolder_step(s, in, p, out, 48000.0f);
    return out;
}

TEST(Wavefolder, ConstantInputAveragesThenSettles) {
    WavefolderState s;
    const auto first = step(s, 0.25f);
    EXPECT_EQ(first[0], 0.25f);   // the transfer's average over [0, 0.5]
    EXPECT_EQ(first[2], 0.125f);  // dry: half a sample behind
    EXPECT_EQ(first[3], 1.0f);
    for (int i = 0; i < 3; ++i) {
        const auto later = step(s, 0.25f);
        EXPECT_EQ(later[0], 0.5f);
        EXPECT_EQ(later[2], 0.25f);
        EXPECT_EQ(later[3], 1.0f);
    }
}

TEST(Wavefolder, StepAcrossTheCuspAveragesTheTriangle) {
    WavefolderState s;
    EXPECT_EQ(step(s, 1.0f)[1], 0.5f);   // over [0, 2], not fold(2) = 0
    EXPECT_EQ(step(s, 1.0f)[3], -1.0f);  // falling side after the cusp at 1

    // A rising reset averages from 0 again, as after construction.
    WavefolderState fresh;
    const auto a = step(fresh, 0.3f);
    step(s, 0.9f);
    const auto b = step(s, 0.3f, kDefaults, 1.0f);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_NE(step(s, 0.3f, kDefaults, 1.0f)[2], b[2]);  // held high: no second clear
}

TEST(Wavefolder, AntiderivativeAndSplitAverageAgreeWhereTheyMeet) {
    std::mt19937 g(3);
    std::uniform_real_distribution<double> start(-9.0, 9.0), jitter(-1e-9, 1e-9);
    for (int i = 0; i < 2000; ++i) {
        const double lo = start(g);
        const double split = wavefolder_interval_average(lo, lo + 2.0 - 1e-9);
        const double whole = wavefolder_interval_average(lo, lo + 2.0 + std::fabs(jitter(g)));
        ASSERT_NEAR(split, whole, 1e-8) << lo;
        // Against a fine numerical average.
        const double hi = lo + 1.7;
        double sum = 0.0;
        const int n = 20000;
        for (int k = 0; k < n; ++k) sum += wavefolder_fold(lo + (hi - lo) * (k + 0.5) / n);
        ASSERT_NEAR(wavefolder_interval_average(hi, lo), sum / n, 1e-6) << lo;
    }
}

TEST(Wavefolder, BadInputsFallBack) {
    WavefolderState s;
    auto p = kDefaults;
    const auto nan_input = step(s, NAN, p);
    EXPECT_EQ(nan_input[0], 0.0f);
    WavefolderState t;
    step(t, 0.25f, p, 0.0f, INFINITY);  // drive + inf: falls back to 2
    EXPECT_EQ(t.drive, 2.0f);
    p[4] = 4.0f;
    p[5] = 4.0f;
    p[3] = 0.0f;  // all dry
    WavefolderState u;
    EXPECT_EQ(step(u, 3e38f, p)[0], 3.4028234663852886e38f);  // 4 × 1.5e38 held at the binary32 range
}

TEST(Wavefolder, StepsAllocateNothing) {
    WavefolderState s;
    testing::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 5000; ++i) sum += step(s, std::sin(0.01f * float(i)) * 3.0f)[0];
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
