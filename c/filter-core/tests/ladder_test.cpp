/*
 * Checks a four-stage resonant ladder filter, from its parameter limits down to the exact bits of
 * its output. Tests build a LadderDesign, tune it with set or set_binary64, push samples through
 * process or process_binary64, then read back the responses, states, iteration count and counters.
 * Where a result must hold in both precisions, a loop repeats the run on a new design. Lower-level
 * tests call the stage update, the slope blend and the Newton kernels directly. Loud input comes
 * from ladder_noise, whose seed belongs to the caller, so the order of draws is part of a test's
 * input.
 */
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/filter/ladder/core.hpp"
#include "orrin/filter/ladder/response.hpp"

#include "ladder/solver.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/render_digest.hpp"
#include "response_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace orrin::filter {
namespace {

constexpr float kLadderNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kLadderInf = std::numeric_limits<float>::infinity();

// Deterministic loud noise: alternating quiet and very loud stretches.
float ladder_noise(std::uint32_t& seed, int n) {
    // The unsigned product wraps modulo 2^32, which makes the sequence repeatable. The top 24 bits
    // fit a float exactly, so the scaling below yields values from -1 up to but not including 1.
    seed = seed * 1664525u + 1013904223u;
    const float unit = float(seed >> 8) / float(1u << 23) - 1.0f;
    // Stretches last 500 samples: n = 499 still has gain 1, n = 500 starts gain 1000 and n = 1000
    // is quiet again.
    return unit * ((n / 500) % 2 == 0 ? 1.0f : 1000.0f);
}

TEST(LadderDesign, DefaultsAtCreation) {
    const LadderDesign d(48000.0f);
    EXPECT_EQ(d.sample_rate(), 48000.0);
    EXPECT_FALSE(d.parameters_are_binary64());
    EXPECT_EQ(d.parameters().cutoff_hz, 1200.0);
    // The default is 0.2f widened to double, about 0.200000003, so k below is four times that and
    // not exactly 0.8.
    EXPECT_EQ(d.parameters().resonance, double(0.2f));
    EXPECT_EQ(d.parameters().saturation, 1.0);
    EXPECT_EQ(d.k(), 0.800000011920929);
    EXPECT_EQ(d.input_gain(), 1.0);
    // 1200 Hz at 48 kHz gives tan(pi / 40), about 0.0787. The comparison is exact, so this
    // expression has to round just as the design's own does.
    EXPECT_EQ(d.g(), math::tan(1200.0 * std::numbers::pi / 48000.0));
    EXPECT_EQ(d.states(), (std::array<double, 4>{}));
    EXPECT_EQ(d.unconverged_count(), 0u);
    EXPECT_EQ(d.guard_count(), 0u);

    struct RateCase {
        float rate;
        double expected;
    };
    // Finite rates clamp to 8000 through 1536000, whereas NaN and infinity fall back to 48000
    // instead of the nearest limit.
    for (const RateCase c : {RateCase{3.0e6f, 1536000.0}, RateCase{0.0f, 8000.0}, RateCase{kLadderNaN, 48000.0},
                             RateCase{kLadderInf, 48000.0}, RateCase{96000.0f, 96000.0}}) {
        EXPECT_EQ(LadderDesign(c.rate).sample_rate(), c.expected) << c.rate;
    }
}

TEST(LadderDesign, ParameterDefaultsAndClamps) {
    struct Case {
        float cutoff, resonance, drive, saturation, compensation;
        LadderParameters expected;
    };
    // Finite values clamp to the ends of their ranges, with the top cutoff of 21600 being 0.45 of
    // the 48 kHz rate. Non-finite values take the defaults instead: an infinite cutoff becomes
    // 1200, not 21600.
    for (const Case c : {
             Case{0.0f, 2.0f, 50.0f, 3.0f, 7.0f, {20.0, 1.25, 36.0, 1.0, 1.0}},
             Case{30000.0f, -1.0f, -40.0f, -1.0f, -1.0f, {21600.0, 0.0, -24.0, 0.0, 0.0}},
             Case{kLadderNaN, kLadderNaN, kLadderNaN, kLadderNaN, kLadderNaN, {1200.0, double(0.2f), 0.0, 1.0, 0.0}},
             Case{kLadderInf, -kLadderInf, kLadderInf, -kLadderInf, kLadderInf, {1200.0, double(0.2f), 0.0, 1.0, 0.0}},
         }) {
        SCOPED_TRACE(c.cutoff);
        LadderDesign d(48000.0f);
        d.set(c.cutoff, c.resonance, c.drive, c.saturation, c.compensation);
        EXPECT_EQ(d.parameters(), c.expected);
        EXPECT_FALSE(d.parameters_are_binary64());
        EXPECT_EQ(d.k(), 4.0 * c.expected.resonance);
        // In the first row k is 5, so the gain is (1 * 5 + 1) * 10^(36 / 20), about 378.6. It is
        // built from the clamped values, not from the ones passed in.
        EXPECT_DOUBLE_EQ(d.input_gain(),
                         (c.expected.compensation * d.k() + 1.0) * std::pow(10.0, c.expected.drive_db / 20.0));

        LadderDesign d64(48000.0f);
        // The same floats, widened, go through the double setter: both setters must sanitise alike
        // and differ here only in the precision flag.
        d64.set_binary64(c.cutoff, c.resonance, c.drive, c.saturation, c.compensation);
        EXPECT_EQ(d64.parameters(), c.expected);
        EXPECT_TRUE(d64.parameters_are_binary64());
    }
    LadderDesign d(48000.0f);
    d.set_binary64(1000.0, std::nan(""), 0.0, 1.0, 0.0);
    // The binary64 setter also falls back to the widened 0.2f, so the default does not depend on
    // the precision in use.
    EXPECT_EQ(d.parameters().resonance, 0.20000000298023224);
    d.set(1000.0f, 2.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(d.k(), 5.0);
}

TEST(LadderDesign, RetuneRecomputesOnlyWhatChanged) {
    LadderDesign d(48000.0f);
    d.set(1000.0f, 0.5f, 6.0f, 1.0f, 0.5f);
    const double g = d.g();
    // Eight samples leave the stages holding non-zero values, so the state comparison below can
    // tell a retune that keeps them from one that clears them.
    for (int n = 0; n < 8; ++n) d.process(0.5f);
    const auto states = d.states();
    d.set(1000.0f, 0.9f, 6.0f, 1.0f, 0.5f);
    EXPECT_EQ(d.g(), g);
    EXPECT_EQ(d.states(), states);
    // Only the resonance changed, yet the gain has to follow because compensation multiplies k:
    // (0.5 * 3.6 + 1) * 10^0.3 is about 5.587.
    EXPECT_DOUBLE_EQ(d.input_gain(), (0.5 * 4.0 * double(0.9f) + 1.0) * math::pow(10.0, 0.3));
    // The binary64 twin of the same values keeps g but switches precision.
    d.set_binary64(1000.0, 0.9, 6.0, 1.0, 0.5);
    EXPECT_TRUE(d.parameters_are_binary64());
    EXPECT_EQ(d.g(), g);
    // The double 0.9 gives 3.6, while 0.9f would give about 3.5999999, so k shows which precision
    // was stored.
    EXPECT_EQ(d.k(), 3.6);
    // The binary32 call of before is no repeat now: it switches back.
    d.set(1000.0f, 0.9f, 6.0f, 1.0f, 0.5f);
    EXPECT_FALSE(d.parameters_are_binary64());
    EXPECT_EQ(d.parameters().resonance, double(0.9f));
    EXPECT_EQ(d.k(), 4.0 * double(0.9f));
}

TEST(LadderDesign, ClosedFormAtZeroSaturation) {
    for (const bool binary64 : {false, true}) {
        LadderDesign d(48000.0f);
        d.set(2000.0f, 1.0f, 12.0f, 0.0f, 0.5f);
        std::uint32_t seed = 7;
        for (int n = 0; n < 2000; ++n) {
            // The scaling brings the loud stretches down to a peak of 1 and the quiet ones to
            // 0.001, which suits the absolute residual bound below.
            const float x = ladder_noise(seed, n) * 1e-3f;
            if (binary64) {
                d.process_binary64(x);
            } else {
                d.process(x);
            }
            // Zero iterations means that saturation 0 skips the Newton solve. The residual bound
            // then judges the direct solution itself.
            ASSERT_EQ(d.iterations(), 0);
            ASSERT_LE(d.residual(), 1e-12);
        }
        EXPECT_EQ(d.unconverged_count(), 0u);
        EXPECT_EQ(d.guard_count(), 0u);
    }
}

// With a vanishing saturation the Newton solve must land on the closed form.
TEST(LadderDesign, NewtonAgreesWithTheClosedFormWhenNearlyLinear) {
    for (const bool binary64 : {false, true}) {
        SCOPED_TRACE(binary64);
        LadderDesign linear(48000.0f);
        LadderDesign newton(48000.0f);
        linear.set_binary64(3000.0, 0.9, 0.0, 0.0, 0.0);
        // A saturation of 1e-12 is not zero, so this design iterates, while its curve is so nearly
        // straight that both designs should agree.
        newton.set_binary64(3000.0, 0.9, 0.0, 1e-12, 0.0);
        std::uint32_t seed = 11;
        int newton_steps = 0;
        for (int n = 0; n < 4000; ++n) {
            // Passing 0 as n holds the noise at gain 1, so the input stays within about 1.1.
            const double x = std::sin(0.01 * n) + 0.1 * ladder_noise(seed, 0);
            LadderResponse64 a, b;
            if (binary64) {
                a = linear.process_binary64(x);
                b = newton.process_binary64(x);
            } else {
                const LadderResponse la = linear.process(float(x));
                const LadderResponse lb = newton.process(float(x));
                // Widening binary32 rows to double is exact, so both modes can share one
                // comparison.
                for (std::size_t r = 0; r < 3; ++r) {
                    for (std::size_t i = 0; i < 4; ++i) {
                        a.rows[r][i] = la.rows[r][i];
                        b.rows[r][i] = lb.rows[r][i];
                    }
                }
            }
            for (std::size_t r = 0; r < 3; ++r) {
                for (std::size_t i = 0; i < 4; ++i) {
                    // The tolerance is absolute near zero and relative for large values: 1e-6 at
                    // 0, 1.1e-5 at 10.
                    ASSERT_NEAR(a.rows[r][i], b.rows[r][i], 1e-6 * (1.0 + std::fabs(a.rows[r][i]))) << n;
                }
            }
            newton_steps += newton.iterations();
        }
        // If the second design had also taken the closed form, the comparison above would pass
        // without testing Newton at all.
        EXPECT_GT(newton_steps, 0);
        EXPECT_EQ(newton.unconverged_count(), 0u);
    }
}

// Full tanh saturation keeps the stages of a loud input within a few units,
// where the linear ladder would pass it at 150 times that.
TEST(LadderDesign, SaturationBoundsTheOutputAndConvergesQuickly) {
    for (const bool binary64 : {false, true}) {
        LadderDesign d(48000.0f);
        d.set(800.0f, 0.9f, 24.0f, 1.0f, 0.0f);
        int worst = 0;
        for (int n = 0; n < 4800; ++n) {
            // A drive of 24 dB is a gain of about 15.8, so this sine reaches the ladder with a
            // peak near 158.
            const double x = 10.0 * std::sin(2.0 * std::numbers::pi * 110.0 * n / 48000.0);
            const double lp1 = binary64 ? d.process_binary64(x).rows[0][0] : double(d.process(float(x)).rows[0][0]);
            ASSERT_LE(std::fabs(lp1), 3.0) << n;
            ASSERT_LE(std::fabs(d.outputs()[3]), 3.0) << n;
            worst = std::max<int>(worst, d.iterations());
        }
        // This limits the cost as well as the accuracy: a solver that still converges but needs
        // eight steps fails here.
        EXPECT_LT(worst, 8);
        EXPECT_EQ(d.unconverged_count(), 0u);
        EXPECT_EQ(d.guard_count(), 0u);
    }
}

// The unconverged count only ever rises on a solve stopped at the limit, by one.
TEST(LadderDesign, UnconvergedCountRisesOnlyAtTheIterationLimit) {
    for (const bool binary64 : {false, true}) {
        SCOPED_TRACE(binary64);
        LadderDesign d(48000.0f);
        // These are the upper limits of the parameters at 48 kHz. An input gain of about 378.6
        // meets noise of up to 1000, hard enough that some solves run out of steps.
        d.set(21600.0f, 1.25f, 36.0f, 1.0f, 1.0f);
        std::uint32_t seed = 1;
        std::uint64_t before = 0;
        int at_limit = 0;
        for (int n = 0; n < 48000; ++n) {
            const float x = ladder_noise(seed, n);
            if (binary64) {
                d.process_binary64(x);
            } else {
                d.process(x);
            }
            ASSERT_LE(d.iterations(), kLadderMaximumIterations);
            if (d.unconverged_count() != before) {
                ASSERT_EQ(d.unconverged_count(), before + 1);
                ASSERT_EQ(d.iterations(), kLadderMaximumIterations);
                before = d.unconverged_count();
            }
            // A solve may converge on its last permitted step, so this tally can exceed the
            // unconverged count but must not fall below it.
            at_limit += d.iterations() == kLadderMaximumIterations;
        }
        // Without a single unconverged solve, the assertions inside the branch above would never
        // have run.
        EXPECT_GT(d.unconverged_count(), 0u);
        EXPECT_GE(std::uint64_t(at_limit), d.unconverged_count());
    }
}

TEST(LadderDesign, InputIsSanitised) {
    struct Case {
        float input;
        float equivalent;
    };
    for (const Case c :
         {Case{kLadderNaN, 0.0f}, Case{kLadderInf, 0.0f}, Case{1.0e9f, 1.0e6f}, Case{-1.0e9f, -1.0e6f}}) {
        SCOPED_TRACE(c.input);
        LadderDesign a(48000.0f);
        LadderDesign b(48000.0f);
        // One ordinary sample gives both designs the same non-zero history. A NaN must then act
        // like a zero sample in mid-stream, not like a reset.
        for (LadderDesign* d : {&a, &b}) {
            d->set(500.0f, 0.5f, 0.0f, 1.0f, 0.0f);
            d->process(0.25f);
        }
        const LadderResponse ra = a.process(c.input);
        const LadderResponse rb = b.process(c.equivalent);
        // Comparing bytes also separates 0.0 from -0.0, which == treats as equal.
        EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
        EXPECT_EQ(a.states(), b.states());
    }
}

// A linear ladder driven far beyond its range clamps its stages and counts it.
TEST(LadderDesign, RunawayStagesAreClampedAndCounted) {
    LadderDesign d(48000.0f);
    // A drive of 36 dB is a gain of about 63, so an input of 1e6 pulls the linear stages towards
    // 6.3e7, far past the 1e6 bound. With zero resonance no feedback holds them back.
    d.set(20.0f, 0.0f, 36.0f, 0.0f, 0.0f);
    for (int n = 0; n < 20000; ++n) d.process_binary64(1.0e6);
    EXPECT_GT(d.guard_count(), 0u);
    for (const double y : d.outputs()) EXPECT_LE(std::fabs(y), 1.0e6);
    for (const double s : d.states()) EXPECT_LE(std::fabs(s), 1.0e6);
    // Bounded stages alone are not enough: the rows handed to the caller must keep the same limit.
    const LadderResponse64 r = d.process_binary64(1.0e6);
    for (const auto& row : r.rows) {
        for (const double v : row) EXPECT_LE(std::fabs(v), 1.0e6);
    }
}

// Whatever a host or modulation throws at it, the ladder answers with finite,
// bounded responses.
TEST(LadderDesign, HostileParametersAndInputsStayFiniteAndBounded) {
    const std::array<float, 8> extremes{kLadderNaN, kLadderInf, -kLadderInf, 0.0f, -1.0e9f, 1.0e9f, 1.0e-40f, 3.0f};
    // The seed lives outside the mode loop, so the second mode continues the sequence and meets
    // different draws from the first.
    std::uint32_t seed = 3;
    for (const bool binary64 : {false, true}) {
        LadderDesign d(48000.0f);
        for (int n = 0; n < 6000; ++n) {
            if (n % 50 == 0) {
                auto pick = [&](float normal) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top three bits pick an extreme in two cases out of eight. The index
                    // comes from lower bits, so it does not depend on that choice.
                    return (seed >> 29) < 2 ? extremes[(seed >> 8) % extremes.size()] : normal;
                };
                // At multiples of 50, n % 3 runs 0, 2, 1, so the normal saturation cycles through
                // 0, 1 and 0.5, covering both the closed form and the Newton solve.
                d.set(pick(float(n % 20000)), pick(1.25f), pick(36.0f), pick(float(n % 3) * 0.5f), pick(1.0f));
            }
            // The index n / 7 walks the table in order: n = 0 gives NaN, n = 7 gives infinity and
            // n = 56 starts over.
            const float x = n % 7 == 0 ? extremes[std::size_t(n / 7) % extremes.size()] : ladder_noise(seed, n);
            std::array<std::array<double, 4>, 3> rows{};
            if (binary64) {
                rows = d.process_binary64(x).rows;
            } else {
                const LadderResponse r = d.process(x);
                for (std::size_t i = 0; i < 3; ++i) {
                    for (std::size_t j = 0; j < 4; ++j) rows[i][j] = r.rows[i][j];
                }
            }
            for (const auto& row : rows) {
                for (const double v : row) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0e6) << n;
            }
            ASSERT_TRUE(std::isfinite(d.g()) && std::isfinite(d.k()) && std::isfinite(d.input_gain()));
        }
    }
}

TEST(LadderStageUpdate, GuardsNonFiniteAndRunawayValues) {
    using detail::LadderNumerics;
    constexpr double kNaN64 = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        LadderNumerics numerics;
        double y, s;
        double stored_y, stored_s;
        std::uint64_t guards;
    };
    // Each row gives y and s, then the values to be stored. An ordinary state becomes 2y - s, so
    // 0.5 and 0.25 give 0.75. With 0.9e6 and -0.5e6 that is 2.3e6, so the state is clamped
    // although y is in range.
    for (const Case c : {
             Case{LadderNumerics::Binary64, kNaN64, 0.5, 0.0, 0.0, 1},
             Case{LadderNumerics::Binary64, HUGE_VAL, 0.5, 0.0, 0.0, 1},
             Case{LadderNumerics::Binary64, 2.0e6, 0.0, 1.0e6, 1.0e6, 1},
             Case{LadderNumerics::Binary64, 0.9e6, -0.5e6, 0.9e6, 1.0e6, 1},
             Case{LadderNumerics::Binary64, 0.5, 0.25, 0.5, 0.75, 0},
             Case{LadderNumerics::Binary64, 1e-40, 0.0, 1e-40, 2e-40, 0},
             Case{LadderNumerics::Legacy, kNaN64, 0.5, 0.0, 0.0, 1},
             Case{LadderNumerics::Legacy, -3.0e6, 0.0, -1.0e6, -1.0e6, 1},
             Case{LadderNumerics::Legacy, 0.5, 0.25, 0.5, 0.75, 0},
             Case{LadderNumerics::Legacy, 1e-40, 0.0, 0.0, 0.0, 0},
             Case{LadderNumerics::Legacy, 0.5, 1.0 - 1e-31, 0.5, 0.0, 0},
         }) {
        SCOPED_TRACE(::testing::Message() << int(c.numerics) << " y=" << c.y << " s=" << c.s);
        double y = c.y, s = c.s;
        std::uint64_t guards = 0;
        // One call adds at most one guard: y = 2e6 clamps both y and the state but counts once.
        // Legacy turns 1e-40 into zero without counting it, where Binary64 keeps it.
        detail::ladder_stage_update(y, s, guards, c.numerics);
        EXPECT_EQ(y, c.stored_y);
        EXPECT_EQ(s, c.stored_s);
        EXPECT_EQ(guards, c.guards);
    }
    // The counter saturates instead of wrapping.
    double y = kNaN64, s = 0.0;
    // From the maximum, a plain increment would wrap to 0.
    std::uint64_t guards = std::numeric_limits<std::uint64_t>::max();
    detail::ladder_stage_update(y, s, guards, LadderNumerics::Binary64);
    EXPECT_EQ(guards, std::numeric_limits<std::uint64_t>::max());
}

TEST(LadderSlopeResponse, BlendsBetweenOrders) {
    LadderResponse r;
    // The values differ per order, and the signs differ per row, so a wrong column or a wrong row
    // shows in the result.
    r.rows[0] = {1.0f, 3.0f, 7.0f, 15.0f};
    r.rows[1] = {-1.0f, -2.0f, -4.0f, -8.0f};
    struct Case {
        float slope;
        float low_pass;
        float high_pass;
    };
    // Orders sit 6 dB apart with a linear blend between them: 9 dB lies halfway between 1 and 3
    // and gives 2. Slopes outside 6 to 24 clamp to the nearer end, and NaN acts as 24.
    for (const Case c : {Case{6.0f, 1.0f, -1.0f}, Case{12.0f, 3.0f, -2.0f}, Case{18.0f, 7.0f, -4.0f},
                         Case{24.0f, 15.0f, -8.0f}, Case{9.0f, 2.0f, -1.5f}, Case{15.0f, 5.0f, -3.0f},
                         Case{kLadderNaN, 15.0f, -8.0f}, Case{0.0f, 1.0f, -1.0f}, Case{100.0f, 15.0f, -8.0f}}) {
        SCOPED_TRACE(c.slope);
        EXPECT_EQ(ladder_slope_response(r, kLadderLowPassRow, c.slope), c.low_pass);
        EXPECT_EQ(ladder_slope_response(r, kLadderHighPassRow, c.slope), c.high_pass);
        LadderResponse64 r64;
        // Filling row 0 is enough, since the binary64 form is compared for the low-pass row alone.
        for (std::size_t i = 0; i < 4; ++i) r64.rows[0][i] = r.rows[0][i];
        EXPECT_EQ(ladder_slope_response_binary64(r64, kLadderLowPassRow, c.slope), double(c.low_pass));
    }
}

TEST(LadderSlopeResponseDeathTest, BandPassRowIsNotBlended) {
    // The call has to end the process with this message. GoogleTest runs it in a child process, so
    // the test program itself carries on.
    EXPECT_DEATH(ladder_slope_response(LadderResponse{}, kLadderBandPassRow, 12.0f), "low-pass or high-pass");
}

// Impulse responses of the linear ladder without feedback: LP1 is 3 dB down at
// the cutoff, and each slope step adds 6 dB per octave, in the low-pass stop
// band and in the high-pass stop band alike.
TEST(LadderDesign, MeasuredSlopesStepBySixDecibelsPerOctave) {
    constexpr float kRate = 48000.0f;
    auto response = [&](float cutoff, std::size_t row, double slope) {
        // A new design per response makes the impulse start from zero states. Zero saturation
        // keeps the ladder linear, without which an impulse response would not describe its
        // slopes.
        LadderDesign d(kRate);
        d.set(cutoff, 0.0f, 0.0f, 0.0f, 0.0f);
        return probe::impulse_response(
            32768, [&](double x) { return ladder_slope_response_binary64(d.process_binary64(x), row, slope); });
    };
    const auto lp1 = response(1000.0f, kLadderLowPassRow, 6.0);
    // Half power is 10 * log10(1 / 2), or -3.0103 dB.
    EXPECT_NEAR(probe::magnitude_db(lp1, 1000.0, kRate), -3.0103, 0.01);

    for (const double slope : {6.0, 12.0, 18.0, 24.0}) {
        SCOPED_TRACE(slope);
        // Both probes lie at least four octaves above the 50 Hz cutoff, where the curve is almost
        // a straight line. The high-pass case mirrors this, more than five octaves below 8000 Hz.
        const auto low = response(50.0f, kLadderLowPassRow, slope);
        const double low_octave = probe::magnitude_db(low, 800.0, kRate) - probe::magnitude_db(low, 1600.0, kRate);
        // The tolerance grows with the order, from 0.05 dB for one stage to 0.2 dB for four.
        EXPECT_NEAR(low_octave, slope, 0.05 * slope / 6.0);
        const auto high = response(8000.0f, kLadderHighPassRow, slope);
        const double high_octave = probe::magnitude_db(high, 200.0, kRate) - probe::magnitude_db(high, 100.0, kRate);
        EXPECT_NEAR(high_octave, slope, 0.05 * slope / 6.0);
    }
}

// Pins every bit a render leaves: responses, iterations, residuals and
// counters of each numerics, and of one design switching between them every
// few samples, over moving parameters (cutoff sweeps, resonance up to the top,
// partial and full saturation, the linear case, loud noise, NaN and huge
// inputs, guard events and solves stopped at the limit). Any reordering of the
// solver's arithmetic, or a value carried from one sample to the next that
// the next does not compute itself, shows here.
TEST(LadderDesign, RendersKeepTheirBits) {
    struct Case {
        float resonance, drive, saturation, compensation;
        std::array<std::uint64_t, 3> digests;  // legacy, binary64, switching
    };
    // clang-format off
    const Case cases[] = {
        {0.7f, 6.0f, 1.0f, 0.5f, {0x5a58d6db5d8b0904ull, 0x45b1fb0f94d828b0ull, 0x373d40f611e83f58ull}},
        {1.25f, 36.0f, 1.0f, 1.0f, {0xf70eb182fbebdb28ull, 0xcda2d68a090fa72full, 0xd5104e14f52aa758ull}},
        {0.4f, -6.0f, 0.35f, 0.0f, {0x3e8d64f823755fb2ull, 0xe9834d3671b10c73ull, 0x455506b16590d53bull}},
        {1.0f, 12.0f, 0.0f, 0.2f, {0x2938b2a524f59b1dull, 0x4c5b9f8a25f6fa73ull, 0x3d877a32eee5528eull}},
        {1.25f, 36.0f, 0.0f, 1.0f, {0x9ee22f6e9a89b0adull, 0x7e44e7c3b08ea9d1ull, 0xbe5aa1198c911845ull}},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const std::size_t mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << c.resonance << " " << c.drive << " " << c.saturation << " " << mode);
            LadderDesign d(48000.0f);
            std::uint32_t seed = 7;
            std::uint64_t h = 14695981039346656037ull;
            const auto mix = [&h](auto value) {
                // Raw bytes make NaNs and signed zeros count exactly, and passing h back in makes
                // the order count. The size of the type enters too, so changing what iterations()
                // returns would change the digests.
                const auto bits = std::bit_cast<std::array<std::uint8_t, sizeof(value)>>(value);
                h = orrin::testing::digest(bits, h);
            };
            for (int n = 0; n < 8000; ++n) {
                // The sweep climbs almost ten octaves from 60 Hz in 1000 samples. From about n %
                // 1000 = 850 it exceeds 21600 Hz, so the clamped cutoff is covered as well.
                const float cutoff = 60.0f * std::exp2(float(n % 1000) / 100.0f);
                const float saw = 2.0f * (float(n % 97) / 97.0f) - 1.0f;
                float x = n < 2000 ? saw * (n < 1000 ? 0.5f : 8.0f) : ladder_noise(seed, n);
                // Samples 700, 3700 and 6700 become 1e9, while 2200 and 5200 become NaN.
                if (n % 1500 == 700) x = n % 3000 == 700 ? 1e9f : kLadderNaN;
                // Mode 2 changes numerics every seven samples: 0 to 6 run as legacy, 7 to 13 as
                // binary64, on the same states.
                if (mode == 1 || (mode == 2 && n / 7 % 2 == 1)) {
                    d.set_binary64(cutoff, c.resonance, c.drive, c.saturation, c.compensation);
                    for (const auto& row : d.process_binary64(x).rows) mix(row);
                } else {
                    d.set(cutoff, c.resonance, c.drive, c.saturation, c.compensation);
                    for (const auto& row : d.process(x).rows) mix(row);
                }
                mix(d.iterations());
                mix(d.residual());
            }
            mix(d.unconverged_count());
            mix(d.guard_count());
            EXPECT_EQ(h, c.digests[mode]) << std::hex << h;
        }
    }
}

// Every tier's Newton solve against the baseline's, bit for bit: solve after
// solve as a design runs them (memo carried, stages updated) over moving
// coefficients, both numerics and a switch between them, with huge, NaN and
// subnormal inputs; then single solves from start points holding NaN,
// infinities, zeros of both signs, subnormals and values past tanh's plateau.
TEST(LadderKernels, EveryTierSolvesToTheBaselineBits) {
    using detail::LadderNumerics;
    using detail::LadderSolution;
    // Comparing bit patterns lets equal NaNs match and keeps 0.0 apart from -0.0, neither of which
    // == on doubles would do.
    const auto same = [](const LadderSolution& a, const LadderSolution& b) {
        return std::bit_cast<std::array<std::uint64_t, 4>>(a.y) == std::bit_cast<std::array<std::uint64_t, 4>>(b.y) &&
               std::bit_cast<std::uint64_t>(a.residual) == std::bit_cast<std::uint64_t>(b.residual) &&
               a.iterations == b.iterations && a.converged == b.converged;
    };
    const detail::LadderKernels& baseline = detail::ladder_kernel_tiers().of(CpuTier::baseline);
    for (const CpuTier tier : {CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        // Tiers above the running CPU's are skipped, as their instructions could not execute. This
        // relies on CpuTier being ordered from lowest to highest.
        if (tier > cpu_tier()) continue;
        const detail::LadderKernels& kernels = detail::ladder_kernel_tiers().of(tier);
        // Had the lookup fallen back to the baseline, the loops below would compare that kernel
        // with itself and pass.
        ASSERT_NE(kernels.tier, CpuTier::baseline);
        for (const int mode : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << cpu_tier_name(tier) << " mode " << mode);
            struct Run {
                detail::LadderLoop loop;
                std::array<double, 4> y{};
                detail::LadderMemo memo{};
                std::uint64_t guards = 0;
            };
            // Run 0 belongs to the baseline and run 1 to the tier under test. Each feeds on its
            // own results, so a difference can carry over into later samples.
            std::array<Run, 2> runs{};
            std::uint32_t seed = 11;
            std::size_t mismatches = 0;
            for (int n = 0; n < 6000; ++n) {
                const double cutoff = 40.0 * std::exp2(double(n % 1200) / 100.0);
                const auto numerics =
                    mode == 1 || (mode == 2 && n / 7 % 2 == 1) ? LadderNumerics::Binary64 : LadderNumerics::Legacy;
                double x = n < 3000 ? 4.0 * double(ladder_noise(seed, n)) : 2.0 * (double(n % 89) / 89.0) - 1.0;
                if (n % 1000 == 400) x = n % 2000 == 400 ? 1e9 : 1e-310;
                LadderSolution solutions[2];
                for (std::size_t r = 0; r < 2; ++r) {
                    Run& run = runs[r];
                    // The sweep passes 80 kHz, so the cap at 21000 Hz keeps the angle below pi /
                    // 2, beyond which tan turns negative.
                    run.loop.g = std::tan(std::numbers::pi * std::min(cutoff, 21000.0) / 48000.0);
                    run.loop.k = 4.0 * double(n % 600) / 480.0;
                    run.loop.saturation = n % 3000 < 2000 ? 1.0 : 0.35;
                    // The previous y is the starting point and the memo carries over. The stage
                    // update then guards run.y, while solutions[r] keeps the raw result for the
                    // comparison.
                    solutions[r] = (r == 0 ? baseline : kernels).newton(run.loop, x, run.y, numerics, &run.memo);
                    run.y = solutions[r].y;
                    for (std::size_t i = 0; i < 4; ++i)
                        detail::ladder_stage_update(run.y[i], run.loop.s[i], run.guards, numerics);
                }
                // The increment runs only on a mismatch, so the total stays complete while just
                // the first three are printed.
                if (!same(solutions[0], solutions[1]) && mismatches++ < 3) ADD_FAILURE() << "sample " << n;
            }
            EXPECT_EQ(mismatches, 0u);
        }
        const double specials[] = {kLadderNaN, kLadderInf, -kLadderInf, 0.0,  -0.0,  4e-320,
                                   -1e-300,    0.75,       -3.0,        25.0, -1e300};
        std::size_t mismatches = 0;
        for (const auto numerics : {LadderNumerics::Legacy, LadderNumerics::Binary64}) {
            for (std::size_t i = 0; i < 4; ++i) {
                for (const double special : specials) {
                    const detail::LadderLoop loop{0.3, 3.5, 0.8, {0.1, -0.2, 0.05, 0.4}};
                    std::array<double, 4> start{0.2, -0.1, 0.3, -0.6};
                    // One stage at a time gets the special value, so a failure message can name
                    // the stage that caused it.
                    start[i] = special;
                    for (const double x : {0.5, -30.0, special}) {
                        // A null memo leaves the start point as the only guess, so these solves do
                        // not depend on one another.
                        const LadderSolution want = baseline.newton(loop, x, start, numerics, nullptr);
                        const LadderSolution got = kernels.newton(loop, x, start, numerics, nullptr);
                        if (!same(want, got) && mismatches++ < 3) {
                            ADD_FAILURE()
                                << cpu_tier_name(tier) << " stage " << i << " start " << special << " x " << x;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(LadderDesign, ProcessAndSetDoNotAllocate) {
    LadderDesign d(48000.0f);
    // The guard starts after the design is built, so its lifetime covers the set and process calls
    // but not construction.
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 256; ++n) {
        // The cutoff moves on each pass and the saturation alternates between 1 and 0, so
        // retuning, the Newton solve and the closed form all run under the guard.
        d.set(500.0f + float(n), 0.7f, 6.0f, n % 2 == 0 ? 1.0f : 0.0f, 0.2f);
        d.process(std::sin(0.1f * float(n)));
        d.process_binary64(std::cos(0.1 * n));
    }
}

}  // namespace
}  // namespace orrin::filter
