/*
 * Runs the same saved scenes and configurations through check_output_engine, which gives only a
 * verdict, and prepare_output_engine, which also returns the engine. A table of accepted and
 * refused combinations expects the same refusal text from both. A second test uses the form that
 * takes no saved scene, where the description and the engine settings are passed separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/synth/output/prepare_engine.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

// The sample has a 44100 Hz rate of its own, which ties a scene holding this track to that engine
// rate. plain_track carries no sample and so no such tie.
SceneTrack sampler_track() {
    auto sample = SampleData::from_channels({0.1f, 0.2f}, {0.1f, 0.2f}, 44100).value();
    return SceneTrack{InstrumentSpec{SamplerInstrumentSpec{SamplerConfig{}, sample}, 4}, std::nullopt, 1.0f};
}

// The replacement policy set here is why engines built from these scenes report
// replacement_enabled. The capture result is dereferenced directly, so the arguments must describe
// a scene that capture accepts.
SavedScene scene_at(std::uint32_t rate, std::vector<SceneTrack> tracks, std::uint64_t tail_capacity = 2) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    SceneEngineConfig config;
    config.replacement = ReplacementPolicy{0.0f, tail_capacity};
    return *SavedScene::capture(rate, std::move(d), std::move(config));
}

SceneTrack plain_track() { return SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}; }

TEST(PrepareOutputEngine, ChecksTheConfigurationThenTheSceneRateThenBuilds) {
    const auto factory = replay_test::level_services().instruments;
    OutputConfig bad;
    // Source program limits are set while track_replacements keeps its default, a pairing that the
    // configuration check refuses.
    bad.source_programs = SourceProgramLimits{1, 1, 1};
    const char* unadmitted = "prepared source payloads have not been admitted to this resource pool";
    const struct {
        std::string name;
        SavedScene scene;
        OutputConfig config;
        // The comparison with the scene's rate is made after rounding, so 44100.4 still matches a
        // sampler scene at 44100.
        float rate;
        std::string refusal;  // empty: built
    } cases[] = {
        {"sampler at its own rate", scene_at(44100, {plain_track(), sampler_track()}), {}, 44100.0f, ""},
        {"sampler at another rate", scene_at(44100, {plain_track(), sampler_track()}), {}, 48000.0f, unadmitted},
        {"rate rounded like the engine's", scene_at(44100, {sampler_track()}), {}, 44100.4f, ""},
        {"nothing rate-bound", scene_at(44100, {plain_track()}), {}, 48000.0f, ""},
        {"configuration first", scene_at(44100, {sampler_track()}), bad, 48000.0f,
         "source programs require track replacements"},
    };
    // The last case is wrong twice, in its configuration and in its 48000 rate for a 44100 sample.
    // Getting the configuration text shows which check runs first.
    for (const auto& c : cases) {
        const auto checked = check_output_engine(c.config, c.scene, c.rate);
        const auto built = prepare_output_engine(c.config, c.scene, std::nullopt, c.rate, factory);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked.has_value()) << c.name;
            // Stops the test before built is dereferenced below. The message is streamed only on
            // failure, so error() is not called on a built engine.
            ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error().message();
            EXPECT_EQ(built->tracks().size(), c.scene.description.tracks.size()) << c.name;
            EXPECT_TRUE(built->replacement_enabled()) << c.name;
        } else {
            EXPECT_EQ(checked.error().message(), c.refusal) << c.name;
            EXPECT_EQ(built.error().message(), c.refusal) << c.name;
        }
    }
}

TEST(PrepareOutputEngine, WithoutASceneBuildsTheDesignAfterTheConfigurationCheck) {
    const auto factory = replay_test::level_services().instruments;
    SceneDescription d;
    d.tracks = {sampler_track()};
    SceneEngineConfig settings;
    // Any rate goes without a saved scene: the design is built for it.
    EXPECT_TRUE(prepare_output_engine(OutputConfig{}, d, settings, std::nullopt, 96000.0f, factory).has_value());
    // scene_at passes the same first value with a tail capacity of 2 and is accepted, so the zero
    // capacity is what makes this policy invalid.
    settings.replacement = ReplacementPolicy{0.0f, 0};
    const auto refused = prepare_output_engine(OutputConfig{}, d, settings, std::nullopt, 96000.0f, factory);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              OutputRenderError(ReplacementError::of(ReplacementError::Kind::InvalidPolicy)).message());
}

}  // namespace
}  // namespace orrin::synth
