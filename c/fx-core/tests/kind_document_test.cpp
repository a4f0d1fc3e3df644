/*
 * Pins the rules for effect kinds, nodes and documents: names, schema versions, parameter lists,
 * equality and building. The first two tests hold hand-written tables against effect_kind_record,
 * the descriptor lists and the required-version functions, so a change to a kind's data has to be
 * matched here. The later tests build nodes and documents in memory, partly with the shared
 * fixtures, and compare them or look at their parameters and inputs. Nothing is parsed or
 * rendered, and no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/compile.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/kind.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EffectKindRecord, NamesVersionsAndListLengths) {
    // By kind byte: the version that introduced the kind and its list length.
    constexpr std::uint32_t kSince[] = {1, 1, 1, 1, 1, 1, 2, 2, 3, 2,  2,  2,  5,  5,  5,  5,  5, 5,
                                        5, 5, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    constexpr std::size_t kLengths[] = {0, 2, 1,  3, 10, 9,  8,  9,  16, 2,  7,  4,  15, 13, 13, 8,  7, 7,
                                        8, 8, 15, 8, 13, 32, 16, 18, 16, 18, 38, 21, 11, 15, 17, 17, 18};
    // A new kind needs an entry in both tables, since this loop indexes them with every byte below
    // kEffectKindCount and would otherwise read past their end.
    for (std::uint8_t byte = 0; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<EffectKindCode>(byte);
        const EffectKindRecord& record = effect_kind_record(code);
        SCOPED_TRACE(record.name());
        EXPECT_EQ(record.code, code);
        EXPECT_EQ(effect_kind_from_name(record.name()), code);
        EXPECT_EQ(record.since_version, kSince[byte]);
        // Echo gets the bits of a 350 ms capacity and the other kinds a zero field. The field can
        // matter to the list length, as the two equalizer modes below show.
        const EffectKind kind =
            EffectKind::from_bits(code, code == C::Echo ? EffectKind::echo(350.0f).field_bits() : 0);
        EXPECT_EQ(effect_parameter_descriptors(kind).size(), kLengths[byte]);
    }
    EXPECT_FALSE(effect_kind_from_name("colour"));
    EXPECT_EQ(effect_parameter_descriptors(EffectKind::equalizer(EqualizerMode::Lowpass)).size(), 2u);
    EXPECT_EQ(effect_parameter_descriptors(EffectKind::equalizer(EqualizerMode::HighShelf)).size(), 3u);
}

TEST(EffectKindRecord, RequiredVersionsOfKeys) {
    struct Case {
        EffectKindCode kind;
        EffectParameter key;
        std::uint32_t version;
    };
    // The version belongs to the pair of kind and key, not to the key alone: ImageMonitor needs 18
    // on StereoWidth but 17 on EnvelopeFilter. A key added later raises the version above the
    // kind's own, as Width does on Echo from 1 to 5. A key the kind does not have, such as Width
    // on Input, gives the kind's own version.
    const Case cases[] = {
        {C::Input, P::Width, 1},
        {C::Equalizer, P::GainDb, 1},
        {C::Echo, P::Width, 5},
        {C::Echo, P::StereoOffsetMs, 5},
        {C::Echo, P::DelayMs, 1},
        {C::Echo, P::PingPong, 1},
        {C::Reverb, P::TankDiffusion, 5},
        {C::Reverb, P::Decay, 1},
        {C::StereoWidth, P::GainDb, 18},
        {C::StereoWidth, P::ImageMonitor, 18},
        {C::StereoWidth, P::Width, 2},
        {C::Compressor, P::Ratio, 3},
        {C::Compressor, P::ProgramRelease, 5},
        {C::Phaser, P::Mix, 2},
        {C::StereoDelay, P::Mix, 5},
        {C::DynamicEqualizer, P::Q, 5},
        {C::MultibandCompressor, P::Mix, 6},
        {C::EnvelopeFilter, P::Level, 17},
        {C::EnvelopeFilter, P::ImageMonitor, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effect_parameter_required_version(static_cast<std::uint8_t>(c.kind), c.key), c.version)
            << effect_kind_record(c.kind).name() << " " << synth::effect_parameter_name(c.key);
    }
    // Never below the kind's own version, and 4 is never needed.
    for (std::uint8_t byte = 0; byte < kEffectKindCount; ++byte) {
        // Runs over every key, including those the kind does not list, so the lookup must give a
        // version for any pair.
        for (std::size_t key = 0; key < synth::kEffectParameterCount; ++key) {
            const std::uint32_t v = effect_parameter_required_version(byte, static_cast<EffectParameter>(key));
            EXPECT_GE(v, effect_kind_record(static_cast<EffectKindCode>(byte)).since_version);
            EXPECT_NE(v, 4u);
        }
    }
    const EffectNodeSpec node = EffectNodeSpec(3, EffectKind::echo(100.0f))
                                    .with_parameter(P::DelayMs, 10.0)
                                    .with_parameter(P::HighCutHz, 100.0);
    // A node needs the highest version among its kind and its keys: Echo and DelayMs need only 1,
    // so HighCutHz is what brings this to 5. Saturation below reaches 5 from its kind alone,
    // without parameters.
    EXPECT_EQ(effect_node_required_version(node), 5u);
    EXPECT_EQ(effect_node_required_version(plain_node(1, C::Saturation)), 5u);
}

TEST(EffectDocument, PassThroughAndEquality) {
    const EffectDocument pass = EffectDocument::pass_through();
    EXPECT_EQ(pass, EffectDocument());
    ASSERT_EQ(pass.nodes.size(), 1u);
    EXPECT_EQ(pass.nodes[0], input_node(0));
    const EffectDocument copy = pass;
    EXPECT_EQ(copy, pass);
    EffectDocument newer = pass;
    newer.schema_version = 2;
    EXPECT_NE(newer, pass);

    // Node order matters.
    EffectDocument a = echo_example();
    EffectDocument b = a;
    // Both documents still describe the same graph, since connections and output refer to ids and
    // not to positions; equality compares the node list in sequence all the same.
    std::swap(b.nodes[0], b.nodes[1]);
    EXPECT_NE(a, b);
    // A NaN gain or capacity is never equal, not even to itself; -0.0 equals 0.0.
    EffectDocument nan_gain = echo_example();
    nan_gain.nodes[1].inputs[0].gain = kQuietNaN;
    // Comparing the document with itself rules out a shortcut in the equality operator that treats
    // the same object as equal.
    EXPECT_NE(nan_gain, nan_gain);
    EXPECT_NE(EffectKind::echo(std::nanf("")), EffectKind::echo(std::nanf("")));
    // The two zeros have different bit patterns, so the capacity has to be compared as a float and
    // not through its stored field bits.
    EXPECT_EQ(EffectKind::echo(0.0f), EffectKind::echo(-0.0f));
    EffectDocument zero = echo_example();
    zero.nodes[1].inputs[0].gain = -0.0;
    EffectDocument plus_zero = echo_example();
    plus_zero.nodes[1].inputs[0].gain = 0.0;
    EXPECT_EQ(zero, plus_zero);
    EXPECT_NE(EffectKind::equalizer(EqualizerMode::Peak), EffectKind::equalizer(EqualizerMode::Lowpass));
    EXPECT_NE(EffectKind::phaser(4), EffectKind::plain(C::Chorus));
}

TEST(EffectNodeSpec, BuildersKeepOneValuePerKeyInKeyOrderAndEveryConnection) {
    const EffectNodeSpec node = plain_node(2, C::Gain)
                                    .with_parameter(P::Pan, 0.5)
                                    .with_parameter(P::Level, 2.0)
                                    .with_parameter(P::Pan, -0.25)
                                    .with_input(0, 1.0)
                                    .with_input(0, 0.5);
    ASSERT_EQ(node.parameters.size(), 2u);
    // Level comes first although Pan was added before it, because the order follows the key and
    // not the calls. The second Pan replaced 0.5 with -0.25.
    EXPECT_EQ(node.parameters.begin()->first, P::Level);
    EXPECT_EQ(node.parameters.at(P::Pan), -0.25);
    ASSERT_EQ(node.inputs.size(), 2u);
    // Two connections from the same source stay separate and in call order; their gains are
    // neither summed nor replaced.
    EXPECT_EQ(node.inputs[0], (EffectConnection{0, 1.0}));
    EXPECT_EQ(node.inputs[1], (EffectConnection{0, 0.5}));
}

}  // namespace
}  // namespace orrin::fx
