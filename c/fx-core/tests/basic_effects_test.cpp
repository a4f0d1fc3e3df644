/*
 * Checks the soft clipper, equalizer and phaser against results worked out independently:
 * tabulated curve points, the magnitude formula of a biquad, and a double-precision all-pass
 * chain. The clipper and the fixed phaser are called directly, while the equalizer and the phaser
 * tail run through a whole graph runtime. There, frames must be processed before a reading means
 * anything, since filters need time to settle and parameter changes are read after further frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "orrin/fx/graph/basic_effects.hpp"
#include "orrin/fx/modulation/phaser.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using filter::EqualizerMode;

constexpr double kPi = std::numbers::pi;

TEST(SoftClipper, ShapesByMode) {
    struct Case {
        SoftClipperMode mode;
        float in;
        float out;
    };
    const float asym = 1.0f - std::exp(-1.0f);
    // Each curve is probed inside and beyond its limit. Cubic reaches 2/3 at an input of 1 and
    // must stay there at 1.5 and 40; Tanh at 5 must equal tanh(3), so its input is limited to 3;
    // Hard passes 0.75 unchanged but holds 1.25 at 1.
    const Case cases[] = {
        {SoftClipperMode::Cubic, 1.0f, 2.0f / 3.0f},    {SoftClipperMode::Cubic, 1.5f, 2.0f / 3.0f},
        {SoftClipperMode::Cubic, 40.0f, 2.0f / 3.0f},   {SoftClipperMode::Cubic, -1.0f, -2.0f / 3.0f},
        {SoftClipperMode::Tanh, 5.0f, std::tanh(3.0f)}, {SoftClipperMode::Tanh, -100.0f, -std::tanh(3.0f)},
        {SoftClipperMode::Hard, 0.75f, 0.75f},          {SoftClipperMode::Hard, -1.0f, -1.0f},
        {SoftClipperMode::Hard, 1.25f, 1.0f},           {SoftClipperMode::Hard, -7.0f, -1.0f},
        {SoftClipperMode::Asymmetric, 0.5f, asym},      {SoftClipperMode::Asymmetric, -0.5f, -asym},
    };
    for (const Case& c : cases) {
        const SoftClipperState state = soft_clipper_new(c.mode, 0.0, 1.0);
        EXPECT_FLOAT_EQ(soft_clip(state.left, c.in), c.out) << int(c.mode) << " " << c.in;
    }
    // Pins the computed expectations to plain decimals, so the table does not rest on the formulas
    // alone.
    EXPECT_NEAR(std::tanh(3.0f), 0.99505f, 1e-5f);
    EXPECT_NEAR(asym, 0.632f, 1e-3f);

    // Drive and level come back only through a changed pair.
    SoftClipperState state = soft_clipper_new(SoftClipperMode::Hard, 0.0, 1.0);
    // -20 dB is a drive of 0.1, so an input of 5 becomes 0.5, inside the hard limit, and the level
    // of 0.5 then makes it 0.25.
    soft_clipper_update(state, -20.0, 0.5);
    EXPECT_FLOAT_EQ(state.right.drive, 0.1f);
    EXPECT_FLOAT_EQ(soft_clip(state.right, 5.0f), 0.25f);
    EXPECT_TRUE(soft_clipper_at_rest(state));
}

// The runtime's equalizer node measured with steady sines against the
// analytic magnitude of its own coefficients.
double analytic_db(const filter::BiquadCoefficients& c, double frequency, double rate) {
    // The negative angle makes z a delay of one sample, so b1 and a1 multiply z and b2 and a2 its
    // square. The leading denominator coefficient is taken as 1.
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * frequency / rate);
    const std::complex<double> h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

// The gain of a sine of `frequency` through the graph's output after it settles.
double measured_db(EffectGraphRuntime& runtime, double frequency, double rate) {
    // One second at 48 kHz is discarded first, which also lets the tail of the previous probe die
    // away when a runtime is reused.
    const int settle = 48000;
    const int span = 48000;  // whole periods of every probe
    double sin_sum = 0.0;
    double cos_sum = 0.0;
    for (int n = 0; n < settle + span; ++n) {
        const double phase = 2.0 * kPi * frequency * n / rate;
        const float x = static_cast<float>(0.5 * std::sin(phase));
        const float y = process_effect_block(runtime, x, x).left;
        if (n >= settle) {
            // Correlating with both sine and cosine finds the amplitude whatever phase shift the
            // filter adds.
            sin_sum += y * std::sin(phase);
            cos_sum += y * std::cos(phase);
        }
    }
    // A sine of amplitude A sums to A * span / 2 against itself, hence the factor 2 / span.
    // Dividing by the input's 0.5 makes an unchanged signal read 0 dB.
    const double amplitude = 2.0 / span * std::hypot(sin_sum, cos_sum);
    return 20.0 * std::log10(amplitude / 0.5);
}

TEST(Equalizer, SteadySinesMatchTheAnalyticMagnitude) {
    struct Case {
        EqualizerMode mode;
        double frequency;
        double gain_db;
        double q;
    };
    const Case cases[] = {{EqualizerMode::Peak, 3000.0, 9.0, 1.5},
                          {EqualizerMode::LowShelf, 300.0, -12.0, 0.707},
                          {EqualizerMode::HighShelf, 3000.0, 6.0, 0.707},
                          {EqualizerMode::Lowpass, 1000.0, 0.0, 2.0},
                          {EqualizerMode::Highpass, 300.0, 0.0, 0.707}};
    const double rate = 48000.0;
    for (const Case& c : cases) {
        EffectNodeSpec node =
            EffectNodeSpec(1, EffectKind::equalizer(c.mode)).with_parameter(P::Frequency, c.frequency);
        // The pass modes have no gain parameter, and a document that sets one is rejected.
        if (c.mode != EqualizerMode::Lowpass && c.mode != EqualizerMode::Highpass) {
            node = std::move(node).with_parameter(P::GainDb, c.gain_db);
        }
        EffectGraphRuntime runtime = built(single(std::move(node).with_parameter(P::Q, c.q)));
        const auto& section = *std::get<EqualizerProcessor>(runtime.nodes[1].processor).section;
        for (const double probe : {30.0, 300.0, 3000.0, 12000.0}) {
            EXPECT_NEAR(measured_db(runtime, probe, rate), analytic_db(section.coefficients(), probe, rate), 0.01)
                << int(c.mode) << " at " << probe;
        }
        // The comparison above uses the section's own coefficients, so wrongly designed ones would
        // still agree with themselves. A peak must also show the requested gain at its centre,
        // which ties the result to the parameters.
        if (c.mode == EqualizerMode::Peak) {
            EXPECT_NEAR(measured_db(runtime, c.frequency, rate), c.gain_db, 0.01);
        }
    }
}

TEST(Equalizer, PassModesHaveTwoSlotsAndHoldTheirTop) {
    EffectGraphRuntime runtime = built(
        single(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Lowpass)).with_parameter(P::Frequency, 90000.0)));
    ASSERT_EQ(runtime.nodes[1].slots.size(), 2u);
    // A reference into the runtime, so the second frequency check below sees the value after the
    // new target has been processed.
    const auto& section = *std::get<EqualizerProcessor>(runtime.nodes[1].processor).section;
    // 90000 Hz is held at 0.45 of the rate, 21600 Hz at 48 kHz.
    EXPECT_DOUBLE_EQ(section.frequency_hz(), 0.45 * 48000.0);
    EXPECT_TRUE(set_effect_parameter_target(runtime, 1, P::Frequency, 1e9));
    // A tenth of a second of silence lets the new target take effect before the cap is checked
    // again.
    for (int i = 0; i < 4800; ++i) process_effect_block(runtime, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ(section.frequency_hz(), 0.45 * 48000.0);
    EXPECT_FALSE(set_effect_parameter_target(runtime, 1, P::GainDb, 3.0));
}

// The second-order all-pass (Q 1) at `frequency`, in binary64, stage by stage.
struct ReferenceAllpass {
    std::vector<double> x1, x2, y1, y2;
    double b0, b1, a1;

    ReferenceAllpass(std::size_t stages, double frequency, double rate)
        : x1(stages), x2(stages), y1(stages), y2(stages) {
        const double w = 2.0 * kPi * frequency / rate;
        const double alpha = 0.5 * std::sin(w);
        // The numerator is the denominator reversed: b0 doubles as a2, b1 as a1, and b2 is 1. That
        // symmetry keeps the magnitude at 1 for every frequency.
        b0 = (1.0 - alpha) / (1.0 + alpha);
        b1 = -2.0 * std::cos(w) / (1.0 + alpha);
        a1 = b1;
    }
    double process(double u) {
        for (std::size_t i = 0; i < x1.size(); ++i) {
            const double y = b0 * u + b1 * x1[i] + x2[i] - a1 * y1[i] - b0 * y2[i];
            // The older sample is saved before the newer one overwrites it; swapped, both would
            // hold the same value.
            x2[i] = x1[i];
            x1[i] = u;
            y2[i] = y1[i];
            y1[i] = y;
            // The output of one stage is the input of the next.
            u = y;
        }
        return u;
    }
};

TEST(Phaser, DepthZeroIsAFixedAllpassChain) {
    const float rate = 48000.0f;
    PhaserState pure = phaser_new(6, rate, {0.3, 0.0, 0.0, 1.0});
    // Differs from the first state only in the third control. The expected result is the plain
    // chain minus 0.285 of the input, so that control must not alter what runs through the stages.
    PhaserState negative = phaser_new(6, rate, {0.3, 0.0, -0.95, 1.0});
    ReferenceAllpass reference(6, 1100.0, rate);
    double in_energy = 0.0;
    double out_energy = 0.0;
    for (int n = 0; n < 48000; ++n) {
        // One sine lies below the 1100 Hz of the stages and one above, so their phases shift by
        // different amounts while their levels must hold.
        const auto x = static_cast<float>(0.4 * std::sin(2.0 * kPi * 440.0 * n / rate) +
                                          0.3 * std::sin(2.0 * kPi * 5000.0 * n / rate));
        const float chain = phaser_channel_process(pure.left, x);
        EXPECT_NEAR(chain, reference.process(x), 2e-4) << n;
        EXPECT_FLOAT_EQ(phaser_channel_process(negative.left, x), chain - 0.285f * x);
        // Only the second half counts, past the starting transient. It spans whole periods of both
        // sines, 220 and 2500.
        if (n >= 24000) {
            in_energy += double{x} * x;
            out_energy += double{chain} * chain;
        }
    }
    // Flat magnitude: every component passes at full level.
    EXPECT_NEAR(10.0 * std::log10(out_energy / in_energy), 0.0, 0.01);

    // Reset clears the history and the phase but must keep the mix, which is a setting.
    phaser_channel_reset(pure.left);
    EXPECT_TRUE(phaser_channel_at_rest(pure.left));
    EXPECT_EQ(pure.left.phase, 0.0f);
    EXPECT_EQ(pure.left.mix, 1.0f);
}

// A tail through the stages settles to exact zeros instead of a subnormal cycle.
TEST(Phaser, TailComesToRest) {
    EffectGraphRuntime runtime = built(single(EffectNodeSpec(1, EffectKind::phaser(12))));
    for (int n = 0; n < 256; ++n) process_effect_block(runtime, n % 7 == 0 ? 0.9f : -0.2f, 0.3f);
    // Without this check a runtime that never left rest would pass with zero frames.
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    int frames = 0;
    // The frame cap turns a tail that never reaches zero into a failure instead of an endless
    // loop.
    while (!effect_graph_at_rest(runtime) && frames < 480000) {
        process_effect_block(runtime, 0.0f, 0.0f);
        ++frames;
    }
    EXPECT_TRUE(effect_graph_at_rest(runtime)) << frames;
}

}  // namespace
}  // namespace orrin::fx
