/*
 * Checks the effects fixture, which plays a sound while its gain chain is edited and rerouted, and
 * returns the audio with a project that recorded it. The tests build the four-gain chain the
 * fixture expects, then compare frame counts, replayed samples and the rerouted documents. Sounds
 * without that chain must be refused with a clear message. Sample comparisons are exact, with no
 * tolerance, so a change in how any stage computes its output shows up here.
 */
#include "orrin/service/fixture/effects.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "orrin/base/cpu/features.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/cpu_tiers.hpp"

namespace orrin::service {
namespace {

// Gain stages 1 to `count` after the input, in id order, each at its own level.
fx::EffectDocument chain(std::uint32_t count = 4) {
    fx::EffectDocument doc;
    const fx::EffectKind gain = fx::EffectKind::plain(fx::EffectKindCode::Gain);
    const auto descriptors = fx::effect_parameter_descriptors(gain);
    for (std::uint32_t i = 1; i <= count; ++i) {
        // Each stage reads the one before it, the first reading input 0. Its values also differ
        // from its neighbours': the first parameter runs from 0.8 to 1.1 and the second from -0.1
        // to 0.2 over four stages, so mixing up two stages changes the sound.
        doc.nodes.push_back(fx::EffectNodeSpec(i, gain)
                                .with_input(i - 1, 1.0)
                                .with_parameter(descriptors[0].parameter, 0.7 + 0.1 * i)
                                .with_parameter(descriptors[1].parameter, 0.1 * i - 0.2));
    }
    doc.output = count;
    return doc;
}

sound_design::SoundDocument fixture_sound(fx::EffectDocument effects) {
    synth::Patch patch = synth::presets::warm_poly();
    // Two milliseconds is 96 frames at 48000, so released notes fade far inside the fixture's
    // closing second.
    patch.voice.envelope.release_ms = 2.0f;
    auto compiled = synth::compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(compiled.has_value());
    auto document = sound_design::document_digest(std::move(*compiled), std::move(effects));
    EXPECT_TRUE(document.has_value());
    return std::move(*document);
}

// 4 × 4800 + 48000 frames of batches, four topologies of 8 × 127 frames, a
// second of release.
constexpr std::size_t kFixtureFrames = 4 * 4800 + 48000 + 4 * 8 * 127 + 48000;

// The preview's offline preparation starts workers.
TEST(EffectsFixtureConcurrent, LiveEffectEditsSoundAsDirectRendersAndReplayFromTheRecording) {
    // The lengths and the replay must hold for both track layouts, so the whole check runs once
    // for each.
    for (const bool three : {false, true}) {
        SCOPED_TRACE(three ? "three tracks" : "one track");
        const auto run = run_effects_fixture(fixture_sound(chain()), 48000, three);
        ASSERT_TRUE(run.has_value()) << run.error().message();
        // Two samples for each frame, left and right: 119264 frames make 238528 samples.
        EXPECT_EQ(run->pcm.size(), 2 * kFixtureFrames);
        // The block count below fits blocks of up to 512 frames: 4800 frames need 9.375 and so 10,
        // 48000 need 93.75 and so 94, and the 127-frame pieces take one block each, 166 in all.
        EXPECT_EQ(run->stats.frames, kFixtureFrames);
        // Every block but the release tail's was compared.
        EXPECT_EQ(run->stats.compared_blocks, 4 * 10 + 94 + 4 * 8);
        // Two silent buffers would also compare equal, so the replay check means something only if
        // a sample is not zero.
        bool sounded = false;
        for (const float s : run->pcm) sounded = sounded || s != 0.0f;
        EXPECT_TRUE(sounded);

        // The project alone must be enough to make the same audio again, with the live edits at
        // their recorded places.
        const auto replayed = replay_preview(run->project, replay_services());
        ASSERT_TRUE(replayed.has_value()) << replayed.error().message();
        EXPECT_TRUE(replayed->samples == run->pcm);
    }
}

TEST(EffectsFixture, SoundsWithoutTheFixtureChainAreRefused) {
    struct Case {
        const char* name;
        fx::EffectDocument effects;
        std::string text;
    };
    // The first sound has no effect graph to edit; the second has one, but its three stages stop
    // short of node 4.
    const Case cases[] = {
        {"pass-through effects", fx::EffectDocument::pass_through(), "sound must own one master graph"},
        {"no gain node 4", chain(3), "missing gain fixture node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_effects_fixture(fixture_sound(c.effects), 48000, false);
        ASSERT_FALSE(run.has_value());
        EXPECT_EQ(run.error().message(), c.text);
    }
    // The rerouting helper makes its own check and reports it in other words, so it can also be
    // called without the full fixture.
    const auto documents = fixture_topologies(chain(3));
    ASSERT_FALSE(documents.has_value());
    EXPECT_EQ(documents.error().message(), "chain fixture node missing");
}

// Nodes 0, 1, 4, 3, 2 each feed the next; the second document ends in an added
// gain at level 0.
TEST(EffectsFixture, TopologiesRerouteTheChain) {
    const auto documents = fixture_topologies(chain());
    ASSERT_TRUE(documents.has_value()) << documents.error().message();
    ASSERT_EQ(documents->size(), 4u);
    const fx::EffectDocument& first = (*documents)[0];
    // The last node in the new order is the output, so node 2 is heard after node 3 and not before
    // it.
    EXPECT_EQ(first.output, 2u);
    ASSERT_EQ(first.nodes.size(), 5u);
    const std::uint32_t order[] = {0, 1, 4, 3, 2};
    // Checks the order of the list as well as the links, since a node must name the one just
    // before it as its only source, at full gain.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(first.nodes[i].id, order[i]);
        if (i == 0) {
            EXPECT_TRUE(first.nodes[i].inputs.empty());
        } else {
            ASSERT_EQ(first.nodes[i].inputs.size(), 1u);
            EXPECT_EQ(first.nodes[i].inputs[0].source, order[i - 1]);
            EXPECT_EQ(first.nodes[i].inputs[0].gain, 1.0);
        }
    }
    const fx::EffectDocument& muted = (*documents)[1];
    EXPECT_EQ(muted.output, kFixtureGainNode);
    // The five nodes of the first document and the added one. Its first parameter, read below, is
    // the level of 0.
    ASSERT_EQ(muted.nodes.size(), 6u);
    EXPECT_EQ(muted.nodes.back().parameters.begin()->second, 0.0);
    // The last two steps end the chain at node 3, then remove it altogether, so the fixture also
    // covers going back to no effects.
    EXPECT_EQ((*documents)[2].output, 3u);
    EXPECT_EQ((*documents)[3], fx::EffectDocument::pass_through());
}

// Kernel tables are chosen once per process, so each processor tier runs both
// fixtures in a child whose features are narrowed before anything renders.
TEST(Fixtures, EveryRunAndEveryProcessorTierPlayTheSamePcm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scene = run_scene_fixture(48000, 2, FixtureMode::Mpe);
    const auto effects = run_effects_fixture(fixture_sound(chain()), 48000, true);
    ASSERT_TRUE(scene.has_value()) << scene.error().message();
    ASSERT_TRUE(effects.has_value()) << effects.error().message();
    // The same input rendered twice in one process must match sample for sample; nothing may carry
    // over from the first run.
    const auto again = run_effects_fixture(fixture_sound(chain()), 48000, true);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->pcm == effects->pcm);
    for (const std::uint8_t tier : orrin::testing::cpu_tiers()) {
        EXPECT_EXIT(
            {
                cpu_detail::g_features.store(tier);
                const auto s = run_scene_fixture(48000, 2, FixtureMode::Mpe);
                const auto e = run_effects_fixture(fixture_sound(chain()), 48000, true);
                std::exit(s && e && s->pcm == scene->pcm && e->pcm == effects->pcm ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << int{tier};
    }
}

}  // namespace
}  // namespace orrin::service
