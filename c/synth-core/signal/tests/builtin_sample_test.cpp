/*
 * Pins the built-in stereo sample to exact metadata and values, recovers its tremolo gain by
 * dividing the known partials out of the left channel, and requires two builds to agree byte for
 * byte.
 */
#include "orrin/synth/modular/sample/builtin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace orrin::synth {
namespace {

TEST(BuiltinSample, FixedAssetAndFirstFrame) {
    const SampleSpec sample = builtin_preset_sample();
    EXPECT_EQ(sample.id, 1u);
    EXPECT_EQ(sample.sample_rate, 48000u);
    EXPECT_EQ(sample.root_frequency, 220.0f);
    EXPECT_EQ(sample.channels, 2);
    EXPECT_EQ(sample.edge, SampleEdge::Clamp);
    EXPECT_EQ(sample.reduction, SampleReduction::OrderedF64);
    // Two interleaved channels of 24000 frames make 48000 floats, half a second at 48 kHz. The
    // size is asserted because the next lines index the data.
    ASSERT_EQ(sample.pcm.size(), 48000u);
    EXPECT_EQ(sample.pcm[0], 0.0f);
    EXPECT_EQ(sample.pcm[1], 0.06406231224536896f);
    EXPECT_TRUE(validate_sample_asset(sample).has_value());
}

TEST(BuiltinSample, TremoloAndPeaks) {
    const SampleSpec sample = builtin_preset_sample();
    // The tremolo gain divides out of the left channel at a frame where the
    // partials are known: left(k) = (0.25 sin θ + 0.06 sin 3.01θ) · g.
    const auto gain_at = [&](std::size_t k) {
        const double theta = 1382.300767579509 * (static_cast<double>(k) / 48000.0);
        const double partials = 0.25 * std::sin(theta) + 0.06 * std::sin(3.01 * theta);
        return sample.pcm[2 * k] / partials;
    };
    EXPECT_NEAR(gain_at(6000 + 7), 0.7, 1e-3);
    EXPECT_NEAR(gain_at(12000 + 7), 0.4, 1e-5);
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t k = 0; k < 24000; ++k) {
        left = std::fmax(left, std::fabs(sample.pcm[2 * k]));
        right = std::fmax(right, std::fabs(sample.pcm[2 * k + 1]));
    }
    // 0.31 is 0.25 + 0.06, the sum of the partials' amplitudes, so a left peak above it would mean
    // a tremolo gain above 1.
    EXPECT_LE(left, 0.31f);
    EXPECT_LE(right, 0.26f);
    EXPECT_GT(left, 0.25f);
}

TEST(BuiltinSample, TwoBuildsAreBitIdentical) {
    const SampleSpec a = builtin_preset_sample();
    const SampleSpec b = builtin_preset_sample();
    ASSERT_EQ(a.pcm.size(), b.pcm.size());
    // Comparing bytes also tells 0.0 from -0.0, which a float comparison would call equal.
    EXPECT_EQ(std::memcmp(a.pcm.data(), b.pcm.data(), a.pcm.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace orrin::synth
