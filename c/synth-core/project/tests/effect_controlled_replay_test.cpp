#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"
#include "quoted_effects.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

EffectsSetup master_graph(const char* graph) { return EffectsSetup{{EffectBusSpec{EffectBus::master(), graph}}}; }

ReplacementSourceHandle shared(Result<ReplacementSource, SceneError> source) {
    EXPECT_TRUE(source.has_value()) << source.error().message();
    return std::make_shared<const ReplacementSource>(std::move(*source));
}

// Track 0 replaced by the 8-voice instrument together with the master level `level`.
ReplacementSourceHandle controlled(double level) {
    return shared(ReplacementSource::effect_controlled(shared(ReplacementSource::scene(one_track_scene(8), {0})),
                                                       master_graph(R"("gain 0 1 1")"),
                                                       {{EffectBus::master(), {1, EffectParameter::Level}, level}}));
}

struct Entry {
    ReplacementSourceHandle source;
    std::uint64_t frame;
    std::uint64_t command;
};

// A scene whose master runs the stand-in gain at level 1; a note at 0 and
// one at 4096, released at 6000.
PerformanceProject project_of(const std::vector<Entry>& entries) {
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.effects = master_graph(R"("gain 0 1 1")");
    config.replacement = ReplacementPolicy{0.0f, 2};
    SavedScene scene = *SavedScene::capture(48000, std::move(d), std::move(config));
    ReplacementBinding binding{true, 1, entries.size(), {}};
    for (const Entry& e : entries) binding.entries.push_back({e.source, e.frame, e.command});
    const Take take = take_of(8192, {{note_on(60), 0}, {note_on(62), 4096}, {note_off(62), 6000}}, true);
    auto project = PerformanceProject::create(scene, take, std::move(binding));
    EXPECT_TRUE(project.has_value()) << project.error().message();
    return std::move(*project);
}

std::vector<float> replay_all(GraphReplay& replay) {
    std::vector<float> out;
    while (!replay.at_end()) {
        std::vector<float> left(std::min<std::uint64_t>(700, replay.take().metadata().end_frame - replay.position()));
        std::vector<float> right(left.size());
        EXPECT_TRUE(replay.render_block(left, right)) << replay.position();
        out.insert(out.end(), left.begin(), left.end());
        if (left.empty()) break;
    }
    return out;
}

TEST(EffectControlledReplay, ReplaysTheControlsWithTheirGroup) {
    const QuotedGraphs graphs;
    ReplayServices services = level_services();
    const PerformanceProject project = project_of({{controlled(0.5), 4096, 1}});
    // Without the library the scene's own effects cannot be built either.
    EXPECT_FALSE(GraphReplay::begin(project, 4, services).has_value());

    services.graphs = &graphs;
    auto replay = GraphReplay::begin(project, 4, services);
    ASSERT_TRUE(replay.has_value()) << replay.error().message();
    const std::vector<float> out = replay_all(*replay);
    EXPECT_TRUE(replay->at_end());
    EXPECT_EQ(replay->engine().tracks()[0].generation, 1u);
    EXPECT_FLOAT_EQ(out[4095], 0.125f);
    EXPECT_FLOAT_EQ(out[5000], -0.125f);  // the new instrument at half level
    EXPECT_FLOAT_EQ(out[7000], 0.0f);
}

// Controls after a saved setup bind to that setup and apply while the
// engine runs the generation it installed.
TEST(EffectControlledReplay, ControlsFollowASavedSetupBeforeThem) {
    const QuotedGraphs graphs;
    ReplayServices services = level_services();
    services.graphs = &graphs;
    const ReplacementSourceHandle halved = shared(ReplacementSource::effects(master_graph(R"("gain 0 1 0.5")"), 48000));
    auto replay = GraphReplay::begin(project_of({{halved, 1000, 1}, {controlled(0.25), 4096, 1}}), 4, services);
    ASSERT_TRUE(replay.has_value()) << replay.error().message();
    const std::vector<float> out = replay_all(*replay);
    EXPECT_TRUE(replay->at_end());
    EXPECT_FLOAT_EQ(out[999], 0.125f);
    EXPECT_FLOAT_EQ(out[2000], 0.0625f);
    EXPECT_FLOAT_EQ(out[5000], -0.0625f);

    // Bound to another routing (an echo), the same bindings do not give the saved layout.
    const ReplacementSourceHandle echo = shared(ReplacementSource::effects(master_graph(R"("echo 0 1 1")"), 48000));
    const auto refused = GraphReplay::begin(project_of({{echo, 1000, 1}, {controlled(0.25), 4096, 1}}), 4, services);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), PerformanceProjectError(PerformanceProjectError::InvalidFile));
}

}  // namespace
}  // namespace orrin::synth
