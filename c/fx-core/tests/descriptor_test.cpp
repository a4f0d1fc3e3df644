/*
 * Checks how effect parameter descriptors are listed for a kind, adjusted to a sample rate, used
 * to clamp a value, and turned into planned parameters for a node. A sweep over kinds and rates
 * tests general rules, and fixed examples then pin single numbers. Listed descriptors do not
 * depend on the rate; the at-rate calls take them and narrow frequency and delay ranges. Failures
 * come back as values whose whole message is compared, so rewording a message breaks these tests.
 */
#include "orrin/fx/graph/descriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "graph_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kDescriptorNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDescriptorInf = std::numeric_limits<double>::infinity();
// The one refusal expected below from list adjustment, single descriptors, clamping, controls and
// planning alike.
constexpr std::string_view kRateText = "effect graph sample rate must be finite8..=384kHz";

// Every kind, with fields chosen to give each of its lists.
std::vector<EffectKind> every_kind() {
    std::vector<EffectKind> kinds;
    // Runs over the codes below the count, so a kind added to the enumeration joins the sweep by
    // itself. Echo is built with a capacity of its own, and phaser is given 4 where the others
    // take 0.
    for (std::uint8_t byte = 0; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<EffectKindCode>(byte);
        if (code == C::Echo) {
            kinds.push_back(EffectKind::echo(5000.0f));
        } else {
            kinds.push_back(EffectKind::from_bits(code, code == C::Phaser ? 4 : 0));
        }
    }
    // Extra variants of kinds already in the list. The 1 ms echo has a capacity far below the
    // usual 350 ms delay default, so the default must come down with the maximum.
    kinds.push_back(EffectKind::equalizer(EqualizerMode::Highpass));
    kinds.push_back(EffectKind::echo(1.0f));
    return kinds;
}

// The result refers into `list`, so the list must outlive it; callers keep theirs in a named
// variable.
const EffectParameterDescriptor& entry(const std::vector<EffectParameterDescriptor>& list, EffectParameter key) {
    const auto it = std::find_if(list.begin(), list.end(), [key](const auto& d) { return d.parameter == key; });
    EXPECT_NE(it, list.end());
    return *it;
}

TEST(EffectParameterDescriptor, ListsAtRatesKeepDefaultsInRangeAndCapFrequencies) {
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f}) {
        const double cap45 = 0.45 * rate;
        for (const EffectKind& kind : every_kind()) {
            const auto listed = effect_parameter_descriptors(kind);
            const auto adjusted = effect_parameter_descriptors_at_rate(kind, rate);
            ASSERT_TRUE(adjusted.has_value()) << rate << " " << int(kind.byte());
            // A rate changes ranges, never the number or order of entries, which lets index `i`
            // pair the two lists.
            ASSERT_EQ(adjusted->size(), listed.size());
            for (std::size_t i = 0; i < listed.size(); ++i) {
                const EffectParameterDescriptor& d = (*adjusted)[i];
                SCOPED_TRACE(::testing::Message() << rate << " " << int(kind.byte()) << " " << d.label);
                EXPECT_GE(d.default_value, d.minimum);
                EXPECT_LE(d.default_value, d.maximum);
                EXPECT_EQ(d.label, listed[i].label);
                EXPECT_EQ(d.ramp_ms, listed[i].ramp_ms);
                const std::string_view name = synth::effect_parameter_name(d.parameter);
                // Needs both the prefix and the suffix, and is tested before the other frequencies
                // because its factor is lower: at 8000 Hz the limit is 3360, not 3600.
                const bool resonance = name.starts_with("resonance_") && name.ends_with("_hz");
                // Names are spelled out here. A frequency parameter missing from this list falls
                // to the last branch, which demands an unchanged range.
                const bool capped = name == "frequency" || name == "damping_hz" || name == "low_cut_hz" ||
                                    name == "high_cut_hz" || name == "low_crossover_hz" ||
                                    name == "high_crossover_hz" || name == "octave_wet_cutoff_hz" ||
                                    name == "side_shelf_hz";
                if (resonance) {
                    // The rate can only lower a listed maximum, hence the minimum of the two.
                    EXPECT_EQ(d.maximum, std::min(listed[i].maximum, 0.42 * rate));
                } else if (capped) {
                    EXPECT_EQ(d.maximum, std::min(listed[i].maximum, cap45));
                    // DelayMs is left out of the unchanged case, since its minimum becomes the
                    // length of one sample.
                    EXPECT_LE(d.maximum, cap45);
                } else if (d.parameter != P::DelayMs) {
                    EXPECT_EQ(d.maximum, listed[i].maximum);
                    EXPECT_EQ(d.minimum, listed[i].minimum);
                }
            }
        }
    }
}

TEST(EffectParameterDescriptor, RateAdjustmentExamples) {
    const auto echo48 = *effect_parameter_descriptors_at_rate(EffectKind::echo(100.0f), 48000.0f);
    // 0.45 x 48000 is 21600, above the listed 20000, so the listed maximum stands. At 44100 Hz the
    // product is 19845 and wins.
    EXPECT_EQ(entry(echo48, P::HighCutHz).maximum, 20000.0);
    EXPECT_EQ(entry(echo48, P::DelayMs).minimum, 1000.0 / 48000.0);
    EXPECT_EQ(entry(echo48, P::DelayMs).maximum, 100.0);
    EXPECT_EQ(entry(echo48, P::DelayMs).default_value, 100.0);
    // With room for 5000 ms the default is 350; the 100 ms echo above has to lower it to 100. The
    // delay is the first entry of an echo's list.
    EXPECT_EQ(effect_parameter_descriptors(EffectKind::echo(5000.0f)).front().default_value, 350.0);
    const auto echo441 = *effect_parameter_descriptors_at_rate(EffectKind::echo(100.0f), 44100.0f);
    EXPECT_EQ(entry(echo441, P::HighCutHz).maximum, 19845.0);
    const auto eq = *effect_parameter_descriptors_at_rate(EffectKind::equalizer(EqualizerMode::Peak), 48000.0f);
    EXPECT_EQ(entry(eq, P::Frequency).minimum, 20.0);
    EXPECT_EQ(entry(eq, P::Frequency).maximum, 21600.0);
    EXPECT_EQ(entry(eq, P::Frequency).default_value, 1000.0);
    const auto room = *effect_parameter_descriptors_at_rate(EffectKind::plain(C::RoomReverb), 8000.0f);
    EXPECT_EQ(entry(room, P::HighCutHz).maximum, 3600.0);
    // The default follows the maximum down to 0.45 x 8000 = 3600, or it would lie outside its own
    // range.
    EXPECT_EQ(entry(room, P::HighCutHz).default_value, 3600.0);
    const auto resonance = *effect_parameter_descriptors_at_rate(EffectKind::plain(C::ResonanceSuppressor), 8000.0f);
    EXPECT_EQ(entry(resonance, P::ResonanceLowHz).maximum, 3360.0);
    EXPECT_EQ(entry(resonance, P::ResonanceHighHz).maximum, 3360.0);

    // A capacity below one sample, or not a number, leaves no range.
    for (const float capacity : {0.01f, std::nanf("")}) {
        // 0.01 ms is 0.48 of a sample at 48 kHz, so the minimum of 1000 / 48000, about 0.0208 ms,
        // would exceed the maximum.
        const auto d = effect_parameter_descriptors(EffectKind::echo(capacity)).front().at_rate(48000.0f);
        ASSERT_FALSE(d.has_value());
        EXPECT_EQ(d.error().message(), "invalid effect graph: invalid physical parameter range");
    }
}

TEST(EffectParameterDescriptor, RatesOutsideTheRangeAreRefused) {
    // Both ends of the range are inclusive.
    for (const float rate : {8000.0f, 384000.0f}) {
        EXPECT_TRUE(effect_parameter_descriptors_at_rate(EffectKind(), rate).has_value());
    }
    // The neighbouring floats just outside each end show that the comparison has no tolerance.
    const float bad[] = {std::nextafter(8000.0f, 0.0f), std::nextafter(384000.0f, 1e9f), std::nanf(""),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float rate : bad) {
        for (const EffectKind& kind : {EffectKind(), EffectKind::plain(C::Gain)}) {
            const auto list = effect_parameter_descriptors_at_rate(kind, rate);
            ASSERT_FALSE(list.has_value()) << rate;
            EXPECT_EQ(list.error().message(), kRateText);
        }
        const auto d = effect_parameter_descriptors(EffectKind::plain(C::Gain)).front();
        EXPECT_EQ(d.at_rate(rate).error().message(), kRateText);
        EXPECT_EQ(d.clamp_at_rate(0.5, rate).error().message(), kRateText);
        // The value is NaN as well, yet the rate error is reported: `make` checks the rate first,
        // the reverse of `clamp_at_rate`.
        EXPECT_EQ(EffectParameterControl::make(d, 1, P::Level, kDescriptorNaN, rate).error().message(), kRateText);
    }
}

TEST(EffectParameterDescriptor, Clamps) {
    const auto chorus = effect_parameter_descriptors(EffectKind::plain(C::Chorus));
    const EffectParameterDescriptor& voices = entry(chorus, P::Voices);
    struct Case {
        double value;
        std::optional<double> clamped;
    };
    // Voices is an integer parameter from 1 to 4. 2.5 rounds to 3, 3.49 to 3, and 9 is held at 4.
    // Infinities give no value instead of the nearest bound.
    for (const Case c : {Case{2.5, 3.0}, Case{-2.5, 1.0}, Case{0.0, 1.0}, Case{9.0, 4.0}, Case{3.49, 3.0},
                         Case{kDescriptorNaN, std::nullopt}, Case{kDescriptorInf, std::nullopt},
                         Case{-kDescriptorInf, std::nullopt}}) {
        EXPECT_EQ(voices.clamp(c.value), c.clamped) << c.value;
    }
    // Rounding is half away from zero; non-integer descriptors are not rounded.
    const EffectParameterDescriptor negative{"", "", -5.0, 5.0, 0.0, 0.0, P::Level, true};
    // Rounding by floor(x + 0.5), or half to even, would give -2 here.
    EXPECT_EQ(negative.clamp(-2.5), -3.0);
    EXPECT_EQ(entry(chorus, P::Depth).clamp(0.25), 0.25);

    // Unlike `clamp`, the at-rate form applies the range without rounding, so 2.4 survives on an
    // integer parameter.
    EXPECT_EQ(voices.clamp_at_rate(2.4, 48000.0f), 2.4);
    EXPECT_EQ(voices.clamp_at_rate(7.0, 48000.0f), 4.0);
    const auto eq = effect_parameter_descriptors(EffectKind::equalizer(EqualizerMode::Peak));
    EXPECT_EQ(entry(eq, P::Frequency).clamp_at_rate(100000.0, 48000.0f), 21600.0);
    // The value is checked before the rate.
    EXPECT_EQ(voices.clamp_at_rate(kDescriptorNaN, 1.0f).error().message(),
              "invalid effect graph: non-finite physical effect parameter");

    const auto control = EffectParameterControl::make(voices, 7, P::Voices, 2.5, 48000.0f);
    ASSERT_TRUE(control.has_value());
    // A control does round: 2.5 becomes 3 voices, while `requested` keeps the number as it was
    // asked for.
    EXPECT_EQ(control->value, 3.0);
    EXPECT_EQ(control->requested, 2.5);
    EXPECT_EQ(control->node, 7u);
    EXPECT_EQ(control->descriptor, voices);
    EXPECT_EQ(EffectParameterControl::make(voices, 7, P::Voices, kDescriptorInf, 48000.0f).error().message(),
              "invalid effect graph: non-finite physical effect parameter");
}

TEST(PlannedParameters, DefaultsValuesAndEchoRamps) {
    const EffectNodeSpec echo = EffectNodeSpec(4, EffectKind::echo(200.0f)).with_parameter(P::DampingHz, 100000.0);
    const auto list = effect_parameter_descriptors(echo.kind);
    // Takes the listed descriptors, not adjusted ones, and applies the rate itself. Results keep
    // the list's order.
    const auto planned = planned_parameters(echo, list, 48000.0f);
    ASSERT_TRUE(planned.has_value());
    ASSERT_EQ(planned->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const PlannedParameter& p = (*planned)[i];
        EXPECT_EQ(p.descriptor.parameter, list[i].parameter);
        // For an echo, Feedback and Mix are planned without a ramp, whatever their descriptors
        // say.
        const bool unramped = list[i].parameter == P::Feedback || list[i].parameter == P::Mix;
        EXPECT_EQ(p.ramp_ms, unramped ? 0.0 : list[i].ramp_ms);
    }
    EXPECT_EQ((*planned)[0].value, 200.0);    // delay default: the capacity below 350
    EXPECT_EQ((*planned)[3].value, 21600.0);  // damping lowered at the rate
    // The descriptor inside an entry keeps its own ramp, separate from the planned `ramp_ms`
    // beside it.
    EXPECT_EQ((*planned)[1].descriptor.ramp_ms, 15.0);

    const EffectNodeSpec chorus = plain_node(2, C::Chorus);
    const auto chorus_planned = *planned_parameters(chorus, effect_parameter_descriptors(chorus.kind), 8000.0f);
    // The node sets no parameters, so this is a default.
    EXPECT_EQ(chorus_planned[4].value, 0.35);
    EXPECT_EQ(chorus_planned[4].ramp_ms, 0.0);
    EXPECT_EQ(planned_parameters(chorus, effect_parameter_descriptors(chorus.kind), 1.0f).error().message(), kRateText);
}

}  // namespace
}  // namespace orrin::fx
