/*
 * Tests the two-channel biquad section and the design function under it, from parameter clamps to
 * measured sound. Clamp and design tests compare stored values exactly, while the response tests
 * run samples through process and compare levels within a tolerance. The remaining tests cover
 * what happens over time: decay to exact rest, reuse of coefficients, stability while parameters
 * jump, and the absence of allocations.
 */
#include "orrin/filter/biquad/equalizer.hpp"

#include "orrin/testing/allocation_guard.hpp"
#include "response_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orrin::filter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(BiquadSection, RateAndParameterClamps) {
    struct RateCase {
        float rate;
        double expected;
    };
    // Negative infinity takes the 48000 default rather than the 8000 minimum, because the default
    // for non-finite values comes before the clamp.
    for (const RateCase c : {RateCase{0.0f, 8000.0}, RateCase{1.0e6f, 384000.0},
                             RateCase{std::numeric_limits<float>::quiet_NaN(), 48000.0},
                             RateCase{-std::numeric_limits<float>::infinity(), 48000.0}, RateCase{44100.0f, 44100.0}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(BiquadSection({}, c.rate).sample_rate(), c.expected);
    }

    struct Case {
        BiquadParameters in;
        double frequency;
        double gain;
        double q;
    };
    // Finite values clamp to the nearest limit, such as 30000 to 0.45 * 48000 = 21600, while
    // non-finite ones take the default, so a gain of -infinity becomes 0 and not -24. The lowpass
    // row shows that the gain is clamped and stored even in a mode whose shape ignores it.
    for (const Case c : {
             Case{{30000.0, 0.0, 1.0, EqualizerMode::Peak}, 21600.0, 0.0, 1.0},
             Case{{5.0, 0.0, 1.0, EqualizerMode::Peak}, 20.0, 0.0, 1.0},
             Case{{kNaN, kNaN, kNaN, EqualizerMode::Peak}, 1000.0, 0.0, 0.707},
             Case{{500.0, 40.0, 0.0, EqualizerMode::LowShelf}, 500.0, 24.0, 0.1},
             Case{{500.0, -kInf, 100.0, EqualizerMode::HighShelf}, 500.0, 0.0, 24.0},
             Case{{500.0, -30.0, 2.0, EqualizerMode::Lowpass}, 500.0, -24.0, 2.0},
         }) {
        SCOPED_TRACE(c.in.frequency_hz);
        BiquadSection section(c.in, 48000.0f);
        EXPECT_EQ(section.frequency_hz(), c.frequency);
        EXPECT_EQ(section.gain_db(), c.gain);
        EXPECT_EQ(section.q(), c.q);
        EXPECT_EQ(section.mode(), c.in.mode);
        // set applies the same clamps as construction.
        BiquadSection other({}, 48000.0f);
        other.set(c.in);
        // Exact equality: both routes must end in the same coefficients, not merely close ones.
        EXPECT_EQ(other.coefficients(), section.coefficients());
    }
}

// Called directly, the design function answers a non-finite input with a pass-through filter.
// BiquadSection instead replaces such values with defaults before designing.
TEST(BiquadDesign, UnusableInputsGiveTheIdentity) {
    const BiquadCoefficients identity{1.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(design_biquad(EqualizerMode::Peak, kInf, 6.0, 48000.0, 1.0), identity);
    EXPECT_EQ(design_biquad(EqualizerMode::Lowpass, 1000.0, 0.0, kNaN, 1.0), identity);
    EXPECT_EQ(design_biquad(EqualizerMode::Highpass, 1000.0, 0.0, 48000.0, kNaN), identity);
    EXPECT_EQ(design_biquad(EqualizerMode::LowShelf, 1000.0, kNaN, 48000.0, 1.0), identity);
    // The pass modes ignore the gain, even a NaN one.
    EXPECT_NE(design_biquad(EqualizerMode::Lowpass, 1000.0, kNaN, 48000.0, 1.0), identity);
    // Out-of-range values are clamped, not refused.
    const BiquadCoefficients high = design_biquad(EqualizerMode::Lowpass, 1.0e9, 0.0, 48000.0, 0.0);
    // A cutoff of 1e9 and a Q of 0 would break the formulas if they were used as given.
    EXPECT_TRUE(std::isfinite(high.b0) && std::isfinite(high.a1) && std::isfinite(high.a2));
}

// At 0 dB the numerator equals the denominator, so the filter cancels itself. The feedback terms
// still run, which is why the samples are compared within 1e-12 and not exactly.
TEST(BiquadSection, FlatPeakPassesTheInputUnchanged) {
    BiquadSection section({3000.0, 0.0, 2.0, EqualizerMode::Peak}, 48000.0f);
    const BiquadCoefficients& c = section.coefficients();
    EXPECT_EQ(c.b0, 1.0);
    EXPECT_EQ(c.b1, c.a1);
    EXPECT_EQ(c.b2, c.a2);
    for (int n = 0; n < 256; ++n) {
        double left = std::sin(0.37 * n);
        double right = std::cos(1.3 * n);
        const double l0 = left, r0 = right;
        section.process(left, right);
        EXPECT_NEAR(left, l0, 1e-12);
        EXPECT_NEAR(right, r0, 1e-12);
    }
}

// Run an impulse through one channel and compare the measured magnitude with
// what each shape promises at its characteristic frequency.
TEST(BiquadSection, MeasuredResponsesMatchTheDesigns) {
    constexpr float kRate = 48000.0f;
    struct Case {
        BiquadParameters parameters;
        double probe_hz;
        double expected_db;
        double tolerance_db;
    };
    // Half power, 20 * log10(1 / sqrt(2)): the level of a second-order Butterworth filter, Q
    // 0.7071, at its cutoff.
    const double kCorner = -3.0103;
    for (const Case c : {
             Case{{1000.0, 12.0, 2.0, EqualizerMode::Peak}, 1000.0, 12.0, 1e-6},
             Case{{250.0, -18.0, 0.5, EqualizerMode::Peak}, 250.0, -18.0, 1e-6},
             Case{{8000.0, 24.0, 8.0, EqualizerMode::Peak}, 8000.0, 24.0, 1e-6},
             Case{{1000.0, 12.0, 2.0, EqualizerMode::Peak}, 10.0, 0.0, 0.01},
             Case{{500.0, 9.0, 0.707, EqualizerMode::LowShelf}, 5.0, 9.0, 0.01},
             Case{{500.0, 9.0, 0.707, EqualizerMode::LowShelf}, 20000.0, 0.0, 0.01},
             Case{{4000.0, -6.0, 0.707, EqualizerMode::HighShelf}, 23990.0, -6.0, 0.01},
             Case{{4000.0, -6.0, 0.707, EqualizerMode::HighShelf}, 20.0, 0.0, 0.01},
             Case{{1000.0, 0.0, 0.70710678, EqualizerMode::Lowpass}, 1000.0, kCorner, 0.01},
             Case{{12000.0, 0.0, 0.70710678, EqualizerMode::Lowpass}, 12000.0, kCorner, 0.01},
             Case{{1000.0, 0.0, 0.70710678, EqualizerMode::Highpass}, 1000.0, kCorner, 0.01},
             Case{{1000.0, 0.0, 0.70710678, EqualizerMode::Lowpass}, 10.0, 0.0, 0.01},
         }) {
        SCOPED_TRACE(::testing::Message() << equalizer_mode_name(c.parameters.mode) << " " << c.parameters.frequency_hz
                                          << " Hz probed at " << c.probe_hz);
        BiquadSection section(c.parameters, kRate);
        // Only the left channel gets the impulse. The right one must stay exactly 0, which shows
        // that no signal crosses between the channels.
        const auto h = probe::impulse_response(65536, [&](double x) {
            double left = x, right = 0.0;
            section.process(left, right);
            EXPECT_EQ(right, 0.0);
            return left;
        });
        // The peak cases are tightest at their own centre, where the gain is exact by design.
        // Shelves and pass bands only approach their final level, so they get 0.01 dB.
        EXPECT_NEAR(probe::magnitude_db(h, c.probe_hz, kRate), c.expected_db, c.tolerance_db);
    }
}

// After a signal, silence brings every mode back to exact rest within a
// second instead of circling among subnormals.
TEST(BiquadSection, SilenceBringsEveryModeToRest) {
    for (const auto mode : {EqualizerMode::Peak, EqualizerMode::LowShelf, EqualizerMode::HighShelf,
                            EqualizerMode::Lowpass, EqualizerMode::Highpass}) {
        SCOPED_TRACE(equalizer_mode_name(mode));
        BiquadSection section({2000.0, 6.0, 4.0, mode}, 48000.0f);
        EXPECT_TRUE(section.is_at_rest());
        double left = 0.5, right = -0.25;
        section.process(left, right);
        EXPECT_FALSE(section.is_at_rest());
        int steps = 0;
        // The limit of 48000 steps is one second at this rate. It also ends the loop if the state
        // never reaches zero, so the test fails instead of hanging.
        while (!section.is_at_rest() && steps < 48000) {
            // process writes its output into these variables, so they must be set to zero again
            // before each step or the output would be fed back in.
            left = 0.0;
            right = 0.0;
            section.process(left, right);
            ++steps;
        }
        EXPECT_TRUE(section.is_at_rest()) << "state never decayed to exact zero";
    }
}

TEST(BiquadSection, AtRestOnlyWhenEveryStateValueIsZero) {
    BiquadSection section({2000.0, 6.0, 1.0, EqualizerMode::Peak}, 48000.0f);
    for (std::size_t i = 0; i < 8; ++i) {
        section.reset();
        // 1e-300 is tiny but not zero, so a check against a small threshold would wrongly call
        // this rest. The reset before it leaves just this one value set.
        section.state()[i] = 1e-300;
        EXPECT_FALSE(section.is_at_rest()) << i;
    }
    section.reset();
    EXPECT_TRUE(section.is_at_rest());
}

TEST(BiquadSection, UnchangedParametersKeepTheCoefficients) {
    BiquadSection section({1000.0, 3.0, 1.0, EqualizerMode::HighShelf}, 48000.0f);
    const BiquadParameters next{2000.0, 3.0, 1.0, EqualizerMode::HighShelf};
    section.set(next);
    // A copy, since coefficients() refers to the section's own storage and would otherwise be
    // compared with itself.
    const BiquadCoefficients once = section.coefficients();
    section.set(next);
    // Comparing bytes is stricter than ==, which treats 0 and -0 as equal.
    EXPECT_EQ(std::memcmp(&once, &section.coefficients(), sizeof once), 0);
    // A mode change alone designs anew.
    section.set({2000.0, 3.0, 1.0, EqualizerMode::LowShelf});
    EXPECT_NE(section.coefficients(), once);
}

// Every clamped design is stable: a loud, hostile parameter sweep keeps the
// output finite and bounded.
TEST(BiquadSection, HostileParametersStayStable) {
    const std::array<double, 7> extremes{kNaN, kInf, -kInf, 0.0, -1.0e9, 1.0e9, 1.0e-300};
    BiquadSection section({}, 48000.0f);
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n) {
        // New parameters arrive every 100 samples without a reset, so the state left by one design
        // runs straight into the next.
        if (n % 100 == 0) {
            // The offset k gives frequency, gain and Q different extremes within one block.
            const auto e = [&](int k) { return extremes[std::size_t(n / 100 + k) % extremes.size()]; };
            const auto mode = static_cast<EqualizerMode>((n / 100) % 5);
            // Every third block has an extreme frequency and every odd block an extreme Q, while
            // the gain is always extreme. The cycles of 7, 5, 3 and 2 blocks line up again after
            // 210 blocks, so the 480 blocks here run through the whole pattern twice.
            section.set({(n / 100) % 3 == 0 ? e(0) : 20.0 + (n % 21000), e(1), (n / 100) % 2 ? e(2) : 24.0, mode});
        }
        double left = std::sin(0.05 * n), right = -left;
        section.process(left, right);
        // Stops at the first bad sample, because a NaN in the feedback would make the later ones
        // fail as well.
        ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << n;
        peak = std::max({peak, std::fabs(left), std::fabs(right)});
    }
    // 24 dB of gain at Q 24 on a unit sine stays within a few hundred.
    EXPECT_LT(peak, 1000.0);
}

// Names must map back to the same mode, and an unknown name gives nullopt rather than some default
// mode.
TEST(BiquadSection, ModeNamesRoundTrip) {
    for (const auto mode : {EqualizerMode::Peak, EqualizerMode::LowShelf, EqualizerMode::HighShelf,
                            EqualizerMode::Lowpass, EqualizerMode::Highpass}) {
        EXPECT_EQ(equalizer_mode_from_name(equalizer_mode_name(mode)), mode);
    }
    EXPECT_EQ(equalizer_mode_name(EqualizerMode::LowShelf), "low_shelf");
    EXPECT_EQ(equalizer_mode_from_name("bandpass"), std::nullopt);
}

TEST(BiquadSection, ProcessAndSetDoNotAllocate) {
    BiquadSection section({1000.0, 3.0, 1.0, EqualizerMode::Peak}, 48000.0f);
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 256; ++n) {
        // The frequency moves at each step after the first, so the guard covers real redesigns and
        // not just the path for unchanged parameters.
        section.set({1000.0 + n, 3.0, 1.0, EqualizerMode::Peak});
        double left = 1.0, right = 1.0;
        section.process(left, right);
    }
}

}  // namespace
}  // namespace orrin::filter
