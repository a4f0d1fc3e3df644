// The graph return decimator: pass-through, tap order, ring wrap, and the
// run form against the calls one at a time on every tier.
#include "orrin/synth/modular/runtime/output/return_decimator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

// Equal bits, or both NaN: which NaN an add of two NaNs keeps depends on its
// operand order, which the compiler may swap (adds commute), in the scalar
// form as in the lanes.
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a != a && b != b);
}

bool same_state(const ReturnDecimator& a, const ReturnDecimator& b) {
    const auto same_ring = [](const auto& x, const auto& y) { return std::equal(x.begin(), x.end(), y.begin(), same); };
    return a.final_position == b.final_position && a.half_position == b.half_position &&
           same_ring(a.final_ring, b.final_ring) && same_ring(a.half_ring, b.half_ring);
}

// Ordinary values, with stretches of NaNs of both signs, infinities, signed
// zeros, subnormals and magnitudes whose products overflow; between the
// stretches the filters clear again, so most outputs stay finite.
std::vector<double> run_samples(std::size_t count) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = {kNan, -kNan, kInf, -kInf, 0.0, -0.0, 4.9e-324, -2.2e-308, 1e300, -1.7e308};
    std::vector<double> x(count);
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t r = seed >> 33;
        x[i] = i % 700 < 40 && r % 5 == 0 ? specials[(r / 5) % std::size(specials)]
                                          : static_cast<double>(r % 20001) / 10000.0 - 1.0;
    }
    return x;
}

// Runs of 1 to 70 outputs in a row, starting from odd ring positions so the
// rings wrap mid-run, each against as many process calls: outputs and the
// whole state keep their bits, on every tier of this processor. A zero and a
// negative tap make 0 × inf and sign flips.
TEST(ReturnDecimator, ARunGivesTheCallsOneAtATimeOnEveryTier) {
    auto c = numbered();
    c[3] = 0.0;
    c[24 + 5] = 0.0;
    c[24 + 6] = -0.75;
    const std::vector<double> x = run_samples(4 * 70 * 71 / 2);
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const ReturnKernels& kernels = return_kernel_tiers().of(tier);
        for (const std::uint8_t code : {0, 1, 2, 3}) {
            const std::size_t per = code == 1 ? 2 : (code == 2 ? 4 : 1);
            ReturnDecimator one;
            one.half_position = 61;
            one.final_position = 101;
            for (std::size_t i = 0; i < one.final_ring.size(); ++i) one.final_ring[i] = 0.001 * double(i);
            ReturnDecimator run = one;
            std::size_t at = 0;
            for (std::size_t length = 1; length <= 70; ++length) {
                std::vector<double> want(length);
                for (std::size_t f = 0; f < length; ++f) {
                    want[f] = ReturnDecimator::process(one, c, code, std::span(x).subspan(at + f * per, per));
                }
                std::vector<double> got(length + 1, 7.0);
                ReturnDecimator::process_run(run, c, code, std::span(x).subspan(at, length * per),
                                             std::span(got).first(length), kernels);
                at += length * per;
                ASSERT_EQ(got[length], 7.0);
                for (std::size_t f = 0; f < length; ++f) {
                    ASSERT_TRUE(same(got[f], want[f]))
                        << "tier " << int(tier) << " code " << int(code) << " length " << length << " output " << f
                        << ": " << got[f] << " against " << want[f];
                }
                ASSERT_TRUE(same_state(run, one))
                    << "tier " << int(tier) << " code " << int(code) << " length " << length;
            }
        }
    }
    ReturnDecimator state;
    double out[2];
    EXPECT_DEATH(ReturnDecimator::process_run(state, c, 2, std::span(x).first(7), out),
                 "one oversampled period per call");
}

}  // namespace
}  // namespace orrin::synth
