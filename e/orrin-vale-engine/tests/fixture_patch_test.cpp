/*
 * Checks how a text id becomes a patch and how a node's parameters are chosen and bounded for
 * variation. The patch tests compare fixture_patch results with the factory presets or with the
 * node kind an id should produce. The variation tests check variation_range against hand-worked
 * and random rows, and variation_targets against both its fixed choices and a general rule worked
 * out again here from the parameter catalog.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/fixture/variation.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::service {
namespace {

using synth::NodeKind;
using synth::NodeKindCode;
using synth::ParameterDescriptor;
using synth::ParameterId;
using synth::ParameterScale;
using synth::ParameterUnit;
using synth::Patch;

// Returns a pointer into the patch, valid only while that patch lives, or null when no node has
// the id. Callers assert that it is not null before reading the kind.
const synth::NodeSpec* node(const Patch& patch, std::uint32_t id) {
    for (const auto& n : patch.nodes) {
        if (n.id.value == id) return &n;
    }
    return nullptr;
}

TEST(FixturePatch, FactoryIdsGiveTheirFactoryPatch) {
    for (const auto& factory : synth::presets::factory_patches()) {
        auto patch = fixture_patch(factory.identifier);
        ASSERT_TRUE(patch.has_value()) << factory.identifier;
        EXPECT_EQ(*patch, factory.build()) << factory.identifier;
    }
}

// Each id changes the kind of one known node: number 7 for the banks, delays and sequencers,
// number 1 for the oscillators. For instance hold32 must leave node 7 as a 32-wide sample and hold
// bank.
TEST(FixturePatch, FixtureIdsWidenTheirNode) {
    const auto hold = fixture_patch("hold32");
    ASSERT_TRUE(hold.has_value());
    ASSERT_NE(node(*hold, 7), nullptr);
    EXPECT_EQ(node(*hold, 7)->kind, NodeKind::sample_hold_bank(32));

    struct Case {
        const char* id;
        std::uint32_t node;
        NodeKind kind;
    };
    // clang-format off
    const Case cases[] = {
        {"trigger32", 7, NodeKind::trigger_delay(32)},
        {"sequence32", 7, NodeKind::control_sequencer(32)},
        {"sync-sine", 1, NodeKind::sync_oscillator(synth::OscillatorWaveform::Sine)},
        {"sync-saw", 1, NodeKind::sync_oscillator(synth::OscillatorWaveform::Saw)},
        {"sync-pulse", 1, NodeKind::sync_oscillator(synth::OscillatorWaveform::Pulse)},
        {"sync-triangle", 1, NodeKind::sync_oscillator(synth::OscillatorWaveform::Triangle)},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto patch = fixture_patch(c.id);
        ASSERT_TRUE(patch.has_value()) << c.id;
        ASSERT_NE(node(*patch, c.node), nullptr) << c.id;
        EXPECT_EQ(node(*patch, c.node)->kind, c.kind) << c.id;
    }
    // This id has no widened node to look for; it must equal a preset as a whole.
    EXPECT_EQ(fixture_patch("switch16"), synth::presets::sequential_pitch_routing());
}

TEST(FixturePatch, CountedFixturesReachEveryNodeOfTheirKind) {
    // Checks the width of every node of one kind and returns how many it saw. The callers need
    // that number to be above zero, because a patch without such nodes would otherwise pass
    // unnoticed.
    const auto count_of = [](const Patch& patch, NodeKindCode code, std::uint8_t want) {
        int matching = 0;
        for (const auto& n : patch.nodes) {
            if (n.kind.code() != code) continue;
            EXPECT_EQ(n.kind.count(), want) << n.id.value;
            ++matching;
        }
        return matching;
    };
    const auto function = fixture_patch("function64");
    ASSERT_TRUE(function.has_value());
    EXPECT_GT(count_of(*function, NodeKindCode::FunctionGenerator, 64), 0);
    for (const auto& n : function->nodes) {
        if (n.kind.code() == NodeKindCode::FunctionGenerator) {
            EXPECT_EQ(n.kind.function_mode(), synth::FunctionMode::Gated);
        }
    }
    const auto additive = fixture_patch("additive64");
    ASSERT_TRUE(additive.has_value());
    EXPECT_GT(count_of(*additive, NodeKindCode::Additive, 64), 0);

    const auto spectral = fixture_patch("spectral64");
    ASSERT_TRUE(spectral.has_value());
    EXPECT_GT(count_of(*spectral, NodeKindCode::SpectralMorph, 64), 0);
    // The preset before widening, used to tell partials that must be kept from those that were
    // added.
    const Patch scan = synth::presets::spectral_morph_scan(synth::MorphInterpolation::Polar);
    ASSERT_EQ(spectral->spectra.size(), scan.spectra.size());
    ASSERT_FALSE(spectral->spectra.empty());
    for (std::size_t s = 0; s < scan.spectra.size(); ++s) {
        for (std::size_t f = 0; f < scan.spectra[s].frames.size(); ++f) {
            const auto& before = scan.spectra[s].frames[f];
            const auto& after = spectral->spectra[s].frames[f];
            // Must hold before the loop below reads 64 entries by index.
            ASSERT_EQ(after.size(), 64u);
            for (std::size_t p = 0; p < 64; ++p) {
                const auto i = static_cast<float>(p + 1);
                // Added partials continue the harmonic series at a low level. At p = 3 the ratio
                // is 4 and the level 0.02 / 4 = 0.005; partials the preset already had stay as
                // they were.
                const synth::SpectralPartial filled{.ratio = i, .level = 0.02f / i, .phase = 0.0f};
                EXPECT_EQ(after[p], p < before.size() ? before[p] : filled) << s << ' ' << f << ' ' << p;
            }
        }
    }
}

TEST(FixturePatch, UnknownIdsAreNamed) {
    // Ids match exactly, including case and number: hold32 exists, but HOLD32 and hold16 do not.
    for (const char* id : {"HOLD32", "hold16", "", "sync-Sine"}) {
        const auto patch = fixture_patch(id);
        ASSERT_FALSE(patch.has_value()) << id;
        EXPECT_EQ(patch.error().message(), std::string("unknown factory or fixture: ") + id);
    }
}

// A catalog row with just the fields these tests vary. The code must be one that from_bytes
// accepts at index 0, since the result is dereferenced unchecked.
ParameterDescriptor row(std::uint8_t code, float minimum, float maximum, ParameterUnit unit = ParameterUnit::Plain,
                        ParameterScale scale = ParameterScale::Linear) {
    return {.label = "row",
            .minimum = minimum,
            .maximum = maximum,
            .default_value = minimum,
            .smoothing_ms = 0.0f,
            .parameter = *ParameterId::from_bytes(code, 0),
            .unit = unit,
            .scale = scale};
}

// Hertz rows are capped at 0.45 times the sample rate, with the rate first held between 8000 and
// 384000. So 44100 gives 19845, 4000 counts as 8000 and gives 3600, and 500000 gives 172800. A NaN
// maximum gives way to the cap. Discrete rows offer their full capped range whatever the current
// value is.
TEST(VariationRange, CapsAndRules) {
    const auto log = ParameterScale::Logarithmic;
    const auto hz = ParameterUnit::Hertz;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Logarithmic rows span 0.65 to 1.7 times the value, so 100 gives 65 to 170. Linear rows move
    // by 4 percent of their width: 0.99 in a range of 0 to 1 gives 0.95 up to 1.03, which is cut
    // to 1. Codes 160 and 6 multiply although linear, but at value 0 they fall back to the 4
    // percent step, because multiplying zero would leave no range. A NaN value opens the full
    // range.
    struct Case {
        ParameterDescriptor descriptor;
        std::uint32_t rate;
        float value;
        float low;
        float high;
    };
    // clang-format off
    const Case cases[] = {
        {row(9, 20.0f, 20000.0f, hz, ParameterScale::Discrete), 44100, 100.0f, 20.0f, 19845.0f},
        {row(9, 20.0f, 20000.0f, hz, ParameterScale::Discrete), 8000, 100.0f, 20.0f, 3600.0f},
        {row(9, 20.0f, 20000.0f, hz, ParameterScale::Discrete), 4000, 100.0f, 20.0f, 3600.0f},
        {row(9, 20.0f, 500000.0f, hz, ParameterScale::Discrete), 500000, 100.0f, 20.0f, 172800.0f},
        {row(9, 20.0f, nan, hz, ParameterScale::Discrete), 48000, 100.0f, 20.0f, 21600.0f},
        {row(9, 20.0f, 20000.0f, ParameterUnit::Plain, log), 48000, 100.0f, 65.0f, 170.0f},
        {row(9, 20.0f, 20000.0f, ParameterUnit::Plain, log), 48000, 20.0f, 20.0f, 34.0f},
        {row(9, 0.0f, 1.0f), 48000, 0.99f, 0.99f - 0.04f, 1.0f},
        // Linear rows of the listed ids multiply once the value is positive.
        {row(160, 0.0f, 100.0f), 48000, 10.0f, 6.5f, 17.0f},
        {row(6, 0.0f, 100.0f), 48000, 10.0f, 6.5f, 17.0f},
        {row(160, 0.0f, 100.0f), 48000, 0.0f, 0.0f, 4.0f},
        {row(9, 0.0f, 100.0f), 48000, nan, 0.0f, 100.0f},
        {row(9, 0.0f, 100.0f, ParameterUnit::Plain, log), 48000, nan, 0.0f, 100.0f},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto [low, high] = variation_range(c.descriptor, c.rate, c.value);
        EXPECT_EQ(low, c.low) << c.descriptor.parameter.code_byte() << " at " << c.rate << " value " << c.value;
        EXPECT_EQ(high, c.high) << c.descriptor.parameter.code_byte() << " at " << c.rate << " value " << c.value;
    }
    const auto [low, high] = variation_range(row(9, 0.0f, 1.0f), 48000, 0.99f);
    // Compared with a tolerance, because 0.99f - 0.04f need not be the same float as 0.95f.
    EXPECT_FLOAT_EQ(low, 0.95f);
    EXPECT_EQ(high, 1.0f);
}

TEST(VariationRange, RandomRangesStayWithinTheCappedBounds) {
    // The fixed seed repeats the same rows on each run with the same standard library, so the
    // index printed on a failure leads back to the failing row.
    std::mt19937 random(103);
    std::uniform_real_distribution<float> magnitude(-1000.0f, 30000.0f);
    const std::uint32_t rates[] = {4000, 44100, 48000, 96000, 500000};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 5000; ++i) {
        float a = magnitude(random);
        float b = magnitude(random);
        // Keeps the minimum at or below the maximum.
        if (a > b) std::swap(a, b);
        const auto unit = i % 3 == 0 ? ParameterUnit::Hertz : ParameterUnit::Plain;
        // The same remainder picks unit and scale, so Hertz rows go with the scale numbered 0 and
        // plain rows with 1 and 2.
        const auto scale = static_cast<ParameterScale>(i % 3);
        const std::uint8_t code = (i % 5 == 0) ? 210 : 9;
        const ParameterDescriptor d = row(code, a, b, unit, scale);
        const std::uint32_t rate = rates[static_cast<std::size_t>(i) % std::size(rates)];
        // May fall outside the row's own bounds, so the result has to be clamped at both ends.
        // Every seventeenth row gets NaN instead.
        const float value = i % 17 == 0 ? nan : magnitude(random);
        // Works out the expected upper bound apart from the tested code. A Hertz row with maximum
        // 25000 at rate 44100 gets 19845, while a plain row keeps its maximum.
        float cap = b;
        if (unit == ParameterUnit::Hertz)
            cap = std::min(b, 0.45f * std::clamp(static_cast<float>(rate), 8000.0f, 384000.0f));
        if (cap < a) continue;  // the catalog never has a minimum above its capped maximum
        const auto [low, high] = variation_range(d, rate, value);
        ASSERT_FALSE(std::isnan(low) || std::isnan(high)) << i;
        EXPECT_GE(low, a) << i;
        EXPECT_LE(high, cap) << i;
        if (std::isnan(value)) {
            EXPECT_EQ(low, a) << i;
            EXPECT_EQ(high, cap) << i;
        }
    }
}

TEST(VariationTargets, FixedAndGeneralRules) {
    // The two parameters a kind must offer, each given as code and index. Indices count from zero,
    // so 63 is the last partial of additive(64). The hold bank cases show that widths 2 and 32
    // both use slots 0 and 1.
    struct Case {
        NodeKind kind;
        std::uint8_t first_code, first_index, second_code, second_index;
    };
    // clang-format off
    const Case fixed[] = {
        {NodeKind::sync_oscillator(synth::OscillatorWaveform::Saw), 160, 0, 6, 0},
        {NodeKind::additive(64), 172, 63, 183, 63},
        {NodeKind::sample_hold_bank(32), 210, 0, 210, 1},
        {NodeKind::sample_hold_bank(2), 210, 0, 210, 1},
        {NodeKind::trigger_delay(32), 201, 1, 202, 1},
    };
    // clang-format on
    for (const auto& c : fixed) {
        const auto targets = variation_targets(c.kind);
        ASSERT_TRUE(targets.has_value()) << c.kind.name();
        EXPECT_EQ(targets->first.parameter.code_byte(), c.first_code) << c.kind.name();
        EXPECT_EQ(targets->first.parameter.index(), c.first_index) << c.kind.name();
        EXPECT_EQ(targets->second.parameter.code_byte(), c.second_code) << c.kind.name();
        EXPECT_EQ(targets->second.parameter.index(), c.second_index) << c.kind.name();
    }
    // Other counts take the general rule over their own tables.
    for (const NodeKind& kind : {NodeKind::additive(32), NodeKind::sample_hold_bank(1), NodeKind::trigger_delay(1),
                                 NodeKind::oscillator(synth::OscillatorWaveform::Sine)}) {
        const auto targets = variation_targets(kind);
        ASSERT_TRUE(targets.has_value()) << kind.name();
        const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(kind));
        // Repeats the general rule: the row with code 2 and index 0 wins if the kind has one,
        // otherwise the first row whose minimum and maximum differ. The pointer refers into rows.
        const ParameterDescriptor* first = nullptr;
        for (const auto& d : rows) {
            if (d.parameter.code_byte() == 2 && d.parameter.index() == 0) first = &d;
        }
        for (const auto& d : rows) {
            // The null test keeps an earlier match, whether it came from the loop above or from a
            // previous row here.
            if (first == nullptr && !(d.minimum == d.maximum)) first = &d;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(targets->first.parameter.code_byte(), first->parameter.code_byte()) << kind.name();
        EXPECT_EQ(targets->first.parameter.index(), first->parameter.index()) << kind.name();
        // Code 172 is the fixed choice for additive(64), so finding it here would mean the fixed
        // rule had caught another kind or width.
        EXPECT_NE(targets->first.parameter.code_byte(), 172) << kind.name();
        // Both targets may share a code or an index, but not both, or one parameter would be
        // varied twice.
        EXPECT_FALSE(targets->second.parameter.code_byte() == first->parameter.code_byte() &&
                     targets->second.parameter.index() == first->parameter.index())
            << kind.name();
    }
}

TEST(VariationTargets, KindsWithoutVariableRowsAreRefused) {
    // A unit delay has no parameters; a constant has one variable row.
    const auto none = variation_targets(NodeKind(NodeKindCode::UnitDelay));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(message(none.error()), "no first variation target");
    // The first target is found and the search for another one fails, so the error names the
    // second.
    const auto one = variation_targets(NodeKind(NodeKindCode::Constant));
    ASSERT_FALSE(one.has_value());
    EXPECT_EQ(message(one.error()), "no second variation target");
}

}  // namespace
}  // namespace orrin::service
