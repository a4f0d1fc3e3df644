/*
 * Checks the comb filter from memory sizing to tuned design. A layout is created from a sample
 * rate and a lowest frequency, raw settings are resolved against that layout, and the resonator
 * design turns both into a delay, a gain and a decay factor. The evaluation tests then feed such a
 * design back in and compare its response with closed formulas. History copying is tested on its
 * own, over buffers the test owns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "orrin/synth/comb/history.hpp"
#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/synth/modular/comb_memory/layout.hpp"

namespace {

using namespace orrin::synth;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives the other tests their limits: at this layout a resolved frequency lies between 20 Hz and
// 6000 Hz, an eighth of the rate.
CombMemoryLayout layout_48k() { return CombMemoryLayout::create(48000.0, 20).value(); }

TEST(CombMemoryLayout, SizesTheHistoryFromRateAndMinimum) {
    const CombMemoryLayout a = layout_48k();
    // One period of 20 Hz is 48000 / 20 = 2400 frames, and 4 more make 2404. At 8 bytes per double
    // that is 19232 bytes.
    EXPECT_EQ(a.frames, 2404u);
    EXPECT_EQ(a.bytes, 19232u);
    EXPECT_EQ(a.lowest_hz, 20);
    EXPECT_EQ(CombMemoryLayout::create(1536000.0, 20).value().frames, 76804u);
    EXPECT_EQ(CombMemoryLayout::create(44100.0, 1000).value().frames, 49u);  // ceil(44.1) + 4
}

TEST(CombMemoryLayout, RefusesRatesAndMinimaOutOfRange) {
    const std::string rate = "comb sample rate must be finite and in 8000..=1536000 Hz";
    const std::string minimum = "comb construction minimum must be in 20..=1000 Hz";
    struct Case {
        double rate;
        int lowest;
        const std::string& text;
    };
    // Each row breaks one argument and keeps the other valid, so the message shows which check
    // refused it. The rows refer to the two strings above instead of copying them.
    const Case cases[] = {
        {7999.0, 20, rate},     {kNaN, 20, rate},         {1536001.0, 20, rate},  {INFINITY, 20, rate},
        {48000.0, 19, minimum}, {48000.0, 1001, minimum}, {48000.0, -5, minimum},
    };
    for (const Case& c : cases) {
        const auto got = CombMemoryLayout::create(c.rate, c.lowest);
        ASSERT_FALSE(got.has_value()) << c.rate << " " << c.lowest;
        EXPECT_EQ(message(got.error()), c.text);
    }
    // Only the text is checked for this error: even the highest rate with the lowest minimum needs
    // just 76804 frames.
    EXPECT_EQ(message(CombLayoutError::TooLarge), "comb history capacity or byte count exceeds addressable memory");
}

TEST(CombSettings, ResolvesNonFiniteAndOutOfRangeValues) {
    const CombMemoryLayout layout = layout_48k();
    const CombSettings nan = CombSettings::resolve({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, layout);
    // Each NaN is replaced by its field's default, which is also what makes this equality
    // possible, as a NaN left in place would compare unequal to itself.
    EXPECT_EQ(nan, CombSettings{});
    const CombSettings wide = CombSettings::resolve({1e9, 5, 2, 1e9, 9, -9, 3}, layout);
    EXPECT_EQ(wide, (CombSettings{6000.0, 0.999999, 0.95, 60000.0, 4.0, -4.0, 1.0}));
    const CombSettings low = CombSettings::resolve({1, -5, -1, 0, -1, -1, -1}, layout);
    // The 1 Hz request rises to the layout's minimum of 20 Hz. The sixth value keeps its -1
    // because its range is signed, -4 to 4, while the fifth and seventh stop at 0.
    EXPECT_EQ(low, (CombSettings{20.0, -0.999999, 0.0, 50.0, 0.0, -1.0, 0.0}));
}

TEST(ResonatorResponse, NegativeFeedbackTunesAHalfTurn) {
    const CombMemoryLayout layout = layout_48k();
    CombSettings raw;
    raw.frequency = 500.0;
    raw.feedback = -0.5;
    const CombDesign d = resonator_response::design(layout, CombMode::Feedback, raw);
    EXPECT_EQ(d.gain, -0.5);
    EXPECT_EQ(d.unclamped_gain, -0.5);
    EXPECT_FALSE(d.gain_limited);
    EXPECT_EQ(d.decay_factor, 1.0);
    // Delay path and damping filter together turn by exactly half a turn at
    // the fundamental: P H is real and negative there.
    const double w = 2.0 * std::numbers::pi * 500.0 / 48000.0;
    // P is the delay of n whole frames followed by a linear blend of two neighbouring taps with
    // weight f, written out as real and imaginary parts.
    const double f = d.fraction_weight;
    const double n = static_cast<double>(d.delay_frames);
    const double tap_re = (1.0 - f) + f * std::cos(w), tap_im = -f * std::sin(w);
    const double p_re = tap_re * std::cos(n * w) + tap_im * std::sin(n * w);
    const double p_im = tap_im * std::cos(n * w) - tap_re * std::sin(n * w);
    // H is the one-pole filter 0.75 / (1 - 0.25 z^-1), evaluated by multiplying with the conjugate
    // of the denominator. The 0.25 stands for the default damping, as raw leaves that field alone,
    // so a new default must be carried over here.
    const double den_re = 1.0 - 0.25 * std::cos(w), den_im = 0.25 * std::sin(w);
    const double h_re = 0.75 * den_re / (den_re * den_re + den_im * den_im);
    const double h_im = -0.75 * den_im / (den_re * den_re + den_im * den_im);
    // A zero imaginary part alone would also fit a whole turn; the negative real part below rules
    // that out.
    EXPECT_NEAR(p_re * h_im + p_im * h_re, 0.0, 1e-9);
    EXPECT_LT(p_re * h_re - p_im * h_im, 0.0);
    // A positive loop peaks at 1000 Hz too, a negative one does not.
    raw.feedback = 0.5;
    const CombDesign positive = resonator_response::design(layout, CombMode::Feedback, raw);
    // A period of 500 Hz is 96 frames. The positive loop has to turn by a whole period and the
    // negative one by half of it, so the positive delay is longer.
    EXPECT_GT(positive.delay_frames, d.delay_frames);
}

TEST(ResonatorResponse, ZeroHertzWithoutDampingIsOneOverOneMinusGain) {
    const CombMemoryLayout layout = layout_48k();
    for (const double g : {0.3, 0.8, 0.99}) {
        CombSettings raw;
        raw.feedback = g;
        raw.damping = 0.0;
        const CombDesign d = resonator_response::design(layout, CombMode::Feedback, raw);
        const ComplexResponse r = resonator_response::evaluate(d, 0.0);
        // At 0 Hz the delay and the undamped filter pass the signal unchanged, so the loop sums 1
        // + g + g² and so on: 5 for g = 0.8 and 100 for g = 0.99. The tolerance grows with that
        // sum.
        EXPECT_NEAR(r.re, 1.0 / (1.0 - g), 1e-9 / (1.0 - g));
        EXPECT_EQ(r.im, 0.0);
        // A non-finite frequency counts as 0 Hz.
        const ComplexResponse nan = resonator_response::evaluate(d, kNaN);
        EXPECT_EQ(nan.re, r.re);
        raw.mix = 0.5;
        raw.output = -2.0;
        raw.excitation = kNaN;
        // The design d was made before these fields changed, so they act only in the magnitude:
        // half response plus half direct signal, times the absolute output. For g = 0.8 that is
        // (2.5 + 0.5) × 2 = 6. The NaN excitation must not reach the result.
        EXPECT_NEAR(resonator_response::magnitude(d, raw, 0.0), (0.5 * r.re + 0.5) * 2.0, 1e-9);
    }
}

TEST(ResonatorResponse, DecayModesLimitTheGainAndClampTheFrequency) {
    const CombMemoryLayout layout = layout_48k();
    CombSettings raw;
    raw.frequency = 1e6;  // designed at rate / 8
    raw.decay_ms = 60000.0;
    raw.damping = 0.95;
    const CombDesign limited = resonator_response::design(layout, CombMode::DecayPositive, raw);
    EXPECT_EQ(limited.requested_frequency, 1e6);
    EXPECT_EQ(limited.frequency, 6000.0);
    EXPECT_TRUE(limited.gain_limited);
    EXPECT_EQ(limited.gain, 0.999999);
    // The long decay and heavy damping ask for more loop gain than the limit allows. The design
    // keeps the unclamped value beside the limited one, and the decay factor must still stay below
    // 1.
    EXPECT_GT(limited.unclamped_gain, 0.999999);
    EXPECT_LT(limited.decay_factor, 1.0);

    raw.frequency = kNaN;
    raw.decay_ms = 50.0;
    raw.damping = 0.0;
    const CombDesign negative = resonator_response::design(layout, CombMode::DecayNegative, raw);
    // A NaN request is recorded as the default 440 Hz, whereas the finite 1e6 above was recorded
    // as given and only the design frequency was clamped.
    EXPECT_EQ(negative.requested_frequency, 440.0);
    EXPECT_FALSE(negative.gain_limited);
    EXPECT_LT(negative.gain, 0.0);
    // The loop loses 60 dB over the decay time: gain^(samples per period)...
    // per sample the aimed amplitude factor is exp(-lambda).
    const double lambda = std::log(1000.0) / (50.0 * 48000.0 * 0.001);
    EXPECT_DOUBLE_EQ(negative.decay_factor, std::exp(-lambda));
    EXPECT_GE(negative.fraction_weight, 0.0);
    EXPECT_LE(negative.fraction_weight, 1.0);
}

TEST(CombHistory, CopiesFramesAndCounters) {
    std::vector<double> a{1, 2, 3}, b(3, 0.0);
    // A history works on the caller's vector, so the copy shows up in b itself. The write position
    // 2 lies inside the three frames, while the written count of 7 exceeds them and must be copied
    // without wrapping.
    CombHistory source{a, 2, 7};
    CombHistory target{b};
    target.copy_from(source);
    EXPECT_EQ(b, a);
    EXPECT_EQ(target.write_position, 2u);
    EXPECT_EQ(target.written, 7u);
    std::vector<double> c(4, 0.0);
    CombHistory wrong{c};
    EXPECT_DEATH(wrong.copy_from(source), "comb history copy needs equal frame counts");
}

}  // namespace
