/*
 * Checks how paired frequency parameters are kept apart and how a single parameter's control is
 * reported for a document at a given rate. The clamp tests fix the rules for a low and high pair,
 * and the control tests then expect the same limits to appear as a parameter's maximum and
 * effective value. A control lookup has three outcomes: an error, a success holding nothing, or a
 * control. The tests unwrap these in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/parameter_control.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// Band edges are double and the rate is float, hence a NaN of each width.
constexpr double kControlNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// The high edge is bounded by the rate and fixed limits, and the low edge then has to stay a fixed
// ratio below it. For 5000 and 4000 Hz the high edge stays at 4000 and the low one drops to 4000 /
// 1.1225, about 3563.6. A NaN edge falls back to its default, and a NaN rate still gives a usable
// pair.
TEST(BandClamps, KeepPairsInOrderAndInRange) {
    struct Case {
        const char* name;
        // Chooses the clamp and with it the limits: at 8 kHz the filter pair stops at 3600 Hz,
        // 0.45 of the rate, and the resonance pair at 3360 Hz, 0.42 of it. The smallest gap is two
        // semitones for the filter and one for resonance.
        bool resonance;
        float rate;
        double low, high;
        FrequencyPair expected;
    };
    // clang-format off
    const Case cases[] = {
        {"all NaN", false, kNaNf, kControlNaN, kControlNaN, {180.0, 2800.0}},
        {"crossed", false, 48000.0f, 5000.0, 4000.0, {4000.0 / 1.122462048309373, 4000.0}},
        {"high above 0.45 x rate", false, 8000.0f, 100.0, 9000.0, {100.0, 3600.0}},
        {"high above 20 kHz", false, 384000.0f, 20.0, 1e9, {30.0, 20000.0}},
        {"low above its ceiling", false, 384000.0f, 19000.0, 20000.0, {20000.0 / 1.122462048309373, 20000.0}},
        {"high below 80", false, 48000.0f, 10.0, -5.0, {30.0, 80.0}},
        {"infinite rate", false, std::numeric_limits<float>::infinity(), 180.0, 1e9, {180.0, 20000.0}},
        {"resonance all NaN", true, kNaNf, kControlNaN, kControlNaN, {1400.0, 5800.0}},
        {"resonance at 8 kHz", true, 8000.0f, 1400.0, kControlNaN, {1400.0, 3360.0}},
        {"resonance crossed", true, 48000.0f, 9000.0, 2000.0, {2000.0 / 1.059463094359, 2000.0}},
        {"resonance floors", true, 48000.0f, 0.0, 0.0, {90.0, 300.0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const FrequencyPair got =
            c.resonance ? resonance_band_clamp(c.rate, c.low, c.high) : filter_frequency_clamp(c.rate, c.low, c.high);
        // Exact comparison works because the expected low edges are written as the same division
        // by the ratio.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(BandWeights, SplitTheSpectrumIntoThreeShares) {
    const FrequencyPair pair{180.0, 2800.0};
    const BandWeights dc = crossover_band_weights(48000.0f, pair, 0.0);
    EXPECT_EQ(dc.low, 1.0);
    EXPECT_EQ(dc.mid, 0.0);
    EXPECT_EQ(dc.high, 0.0);
    // At the low crossover itself the low band holds exactly half.
    EXPECT_EQ(crossover_band_weights(48000.0f, pair, 180.0).low, 0.5);
    EXPECT_NEAR(crossover_band_weights(48000.0f, pair, 24000.0).high, 1.0, 1e-12);
    // A NaN frequency is weighted like 0 Hz, all in the low band.
    EXPECT_EQ(crossover_band_weights(48000.0f, pair, kControlNaN).low, 1.0);
    std::mt19937 rng(11);
    // Draws reach 30 kHz, past the 24 kHz half rate, where the shares must still sum to one and
    // none may be negative.
    std::uniform_real_distribution<double> f(0.0, 30000.0);
    for (int i = 0; i < 200; ++i) {
        const BandWeights w = crossover_band_weights(48000.0f, pair, f(rng));
        EXPECT_NEAR(w.low + w.mid + w.high, 1.0, 1e-12);
        EXPECT_GE(std::min({w.low, w.mid, w.high}), 0.0);
    }
}

// Takes the node by value, so passing a table entry copies it and leaves the table as it was.
EffectDocument with_node(EffectNodeSpec node) { return single(std::move(node)); }

TEST(EffectParameterControl, AppliesTheSiblingBounds) {
    struct Case {
        const char* name;
        EffectNodeSpec node;
        EffectParameter key;
        float rate;
        // The stored number is reported untouched as requested, while value is that number held to
        // maximum. With 3000 stored against a high crossover of 2800, requested stays 3000 and
        // both others are 2800 / 1.1225, about 2494.5.
        double maximum, requested, value;
    };
    const double gap = 1.122462048309373;
    const double semitone = 1.059463094359;
    const Case cases[] = {
        {"multiband default", plain_node(1, C::MultibandCompressor), P::LowCrossoverHz, 48000.0f, 2800.0 / gap, 180.0,
         180.0},
        {"multiband stored 3000",
         plain_node(1, C::MultibandCompressor)
             .with_parameter(P::LowCrossoverHz, 3000.0)
             .with_parameter(P::HighCrossoverHz, 2800.0),
         P::LowCrossoverHz, 48000.0f, 2800.0 / gap, 3000.0, 2800.0 / gap},
        {"drive high 10000", plain_node(1, C::HarmonicDrive).with_parameter(P::HighCrossoverHz, 10000.0),
         P::LowCrossoverHz, 48000.0f, 10000.0 / gap, 180.0, 180.0},
        {"drive high keeps its range", plain_node(1, C::HarmonicDrive), P::HighCrossoverHz, 48000.0f, 20000.0, 2800.0,
         2800.0},
        {"resonance at 48 kHz", plain_node(1, C::ResonanceSuppressor), P::ResonanceLowHz, 48000.0f, 5800.0 / semitone,
         1400.0, 1400.0},
        {"resonance at 8 kHz", plain_node(1, C::ResonanceSuppressor), P::ResonanceLowHz, 8000.0f, 3360.0 / semitone,
         1400.0, 1400.0},
        // The own maximum (210) is below 350 / semitone; a low high partner bounds it.
        {"octave default", plain_node(1, C::OctaveSynth), P::TrackingLowHz, 48000.0f, 210.0, 27.0, 27.0},
        {"octave high 100",
         plain_node(1, C::OctaveSynth).with_parameter(P::TrackingHighHz, 100.0).with_parameter(P::TrackingLowHz, 200.0),
         P::TrackingLowHz, 48000.0f, 100.0 / semitone, 200.0, 100.0 / semitone},
    };
    for (const Case& c : cases) {
        const auto control = effect_parameter_control(with_node(c.node), 1, c.key, c.rate);
        // The outer result carries errors and the inner optional says whether the node has the
        // parameter; both must be checked before the double dereference below.
        ASSERT_TRUE(control) << c.name << ": " << control.error().message();
        ASSERT_TRUE(control->has_value()) << c.name;
        const EffectParameterControl& got = **control;
        // Derived bounds may differ in the last bits, so they get a few units of slack; requested
        // is a plain copy and must match exactly.
        EXPECT_DOUBLE_EQ(got.maximum, c.maximum) << c.name;
        EXPECT_EQ(got.requested, c.requested) << c.name;
        EXPECT_DOUBLE_EQ(got.value, c.value) << c.name;
    }
    // The figures the pages show.
    const auto multiband = effect_parameter_control(
        with_node(plain_node(1, C::MultibandCompressor).with_parameter(P::LowCrossoverHz, 3000.0)), 1,
        P::LowCrossoverHz, 48000.0f);
    EXPECT_NEAR((*multiband)->value, 2494.516, 1e-3);
    const auto resonance =
        effect_parameter_control(with_node(plain_node(1, C::ResonanceSuppressor)), 1, P::ResonanceLowHz, 8000.0f);
    EXPECT_NEAR((*resonance)->maximum, 3171.418, 1e-3);
}

TEST(EffectParameterControl, DocumentErrorThenRateThenNone) {
    const EffectDocument valid = with_node(plain_node(1, C::MultibandCompressor));
    const auto rate = effect_parameter_control(valid, 1, P::Mix, 7000.0f);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error().message(), "effect graph sample rate must be finite8..=384kHz");
    EXPECT_FALSE(effect_parameter_control(valid, 1, P::Mix, kNaNf));

    EffectDocument invalid = valid;
    invalid.output = 99;
    // At 7000 Hz both the document and the rate are wrong, and the document's error has to win. At
    // 48000 Hz only the document is wrong.
    for (const float r : {7000.0f, 48000.0f}) {
        const auto got = effect_parameter_control(invalid, 1, P::Mix, r);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().kind(), EffectGraphError::Kind::SampleRate);
    }

    // An unknown node is not an error: the call succeeds with an empty optional, as it does for a
    // parameter the node's kind lacks, such as a gain on a lowpass.
    const auto missing_node = effect_parameter_control(valid, 7, P::Mix, 48000.0f);
    ASSERT_TRUE(missing_node);
    EXPECT_FALSE(missing_node->has_value());
    const EffectDocument lowpass = with_node(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Lowpass)));
    const auto missing_key = effect_parameter_control(lowpass, 1, P::GainDb, 48000.0f);
    ASSERT_TRUE(missing_key);
    EXPECT_FALSE(missing_key->has_value());
    const auto plain = effect_parameter_control(valid, 1, P::Mix, 48000.0f);
    ASSERT_TRUE(plain && plain->has_value());
    // Mix has no partner to bound it, so its own maximum of 1 stands.
    EXPECT_EQ((*plain)->maximum, 1.0);
    EXPECT_EQ((*plain)->value, 1.0);
}

}  // namespace
}  // namespace orrin::fx
