/*
 * Checks how a sound and a three-number input layout become an engine description, meaning a scene
 * plus its configuration. The tests look at the track count, the MPE inputs and the effect buses,
 * then pass descriptions to a scene capture to show that they are usable. Two entry points are
 * compared: one leaves the sound's effects out and the other turns them into a bus.
 */
#include "orrin/service/playback/session/describe.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::service {
namespace {

// Without an argument the sound has pass-through effects, which the last test relies on to get no
// bus.
sound_design::SoundDocument sound(fx::EffectDocument effects = fx::EffectDocument::pass_through()) {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    auto document = sound_design::document_digest(std::move(program).value(), std::move(effects));
    EXPECT_TRUE(document.has_value());
    return std::move(document).value();
}

// Input 0 feeding an echo 1, the output.
fx::EffectDocument echo() {
    fx::EffectDocument doc;
    doc.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(350.0f)).with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

TEST(DescribeEngine, OneTrackOrThreeWithTheZoneLayout) {
    const auto played = sound();
    // All zeros is the plain layout: one track and no MPE input.
    const auto plain = describe_engine(played, {0, 0, 0});
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->scene.tracks.size(), 1U);
    const synth::SceneTrack& track = plain->scene.tracks[0];
    EXPECT_TRUE(std::get<synth::ModularInstrumentSpec>(track.instrument.settings).program.same_block(played.patch()));
    EXPECT_EQ(track.gain, 1.0f);
    EXPECT_EQ(plain->scene.master_gain, 1.0f);
    EXPECT_TRUE(plain->config.mpe_inputs.empty());

    const auto mpe = describe_engine(played, {2, 15, 0});
    ASSERT_TRUE(mpe.has_value());
    ASSERT_EQ(mpe->scene.tracks.size(), 3U);
    // The extra tracks copy the first in full, with the same instrument and gain, so any of the
    // three can play a note alike.
    EXPECT_EQ(mpe->scene.tracks[2], track);
    EXPECT_EQ(mpe->config.mpe_inputs, (std::vector{synth::MpeInputConfig{15, 0, 0, 1, 2}}));
    // A leading 1 also gives three tracks, but its input has a count of 1 where the layout above
    // has 15. The 3 does not appear in the configuration.
    const auto single = describe_engine(played, {1, 3, 0});
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->config.mpe_inputs, (std::vector{synth::MpeInputConfig{1, 0, 0, 1, 2}}));

    // The descriptions are ones a scene can be captured from.
    for (const auto* description : {&*plain, &*mpe, &*single}) {
        const auto scene = synth::SavedScene::capture(48000, description->scene, description->config);
        EXPECT_TRUE(scene.has_value()) << scene.error().message();
    }

    // Sixteen is already refused although the text allows 1 to 16: the number passed in counts
    // from 0, so 15 would be channel 16.
    EXPECT_EQ(describe_engine(played, {1, 16, 0}).error(), "MIDI channel must be between 1 and 16");
    // With two zones each needs its own manager channel, leaving 14 of the 16 for members; 8 and 7
    // make 15. The 15 and 0 above fit because a single zone has one manager.
    EXPECT_EQ(describe_engine_with_effects(played, {2, 8, 7}).error(), "invalid MPE member counts: lower 8, upper 7");
}

TEST(DescribeEngine, EffectsOnlyWithEffects) {
    const auto echoed = sound(echo());
    // The echo is dropped without an error, so a caller that wants it must use the other function.
    EXPECT_TRUE(describe_engine(echoed, {0, 0, 0})->config.effects.buses.empty());
    const auto with_effects = describe_engine_with_effects(echoed, {0, 0, 0});
    ASSERT_TRUE(with_effects.has_value());
    EXPECT_EQ(with_effects->config.effects.buses.size(), 1U);
    EXPECT_TRUE(synth::SavedScene::capture(48000, with_effects->scene, with_effects->config).has_value());
    // Asking for effects is not enough: a sound whose effects only pass audio through still gets
    // no bus.
    EXPECT_TRUE(describe_engine_with_effects(sound(), {0, 0, 0})->config.effects.buses.empty());
}

}  // namespace
}  // namespace orrin::service
