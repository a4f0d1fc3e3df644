/*
 * Replays takes through GraphReplay and checks the samples, the position, the track generation and
 * the refusals. A test wraps a scene, a take and possibly a binding of saved replacements to
 * frames in a PerformanceProject, begins a replay with a number of command slots, then calls
 * render_block. The replay keeps its own position, so a call continues where the last successful
 * one stopped. Expected audio comes from a direct engine render, from a replay without
 * replacements, or from constant levels such as 0.125.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"
#include "quoted_effects.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

// Buffers start at a value that no expected level comes near, so a sample the replay left alone
// can be told from silence it wrote.
constexpr float kUnset = 7.0f;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames, std::size_t right_frames = SIZE_MAX)
        : left(frames, kUnset), right(right_frames == SIZE_MAX ? frames : right_frames, kUnset) {}
};

// Renders the whole take in blocks of `block` frames.
std::vector<float> replay_all(GraphReplay& replay, std::size_t block) {
    std::vector<float> out;
    while (!replay.at_end()) {
        // The last block is cut to the frames that remain, since a block past the take's end is
        // refused. A take of 8192 in blocks of 1000 gives eight full blocks and one of 192.
        const std::uint64_t left = replay.take().metadata().end_frame - replay.position();
        Stereo s(std::min<std::uint64_t>(block, left));
        EXPECT_TRUE(replay.render_block(s.left, s.right)) << replay.position();
        EXPECT_EQ(s.left, s.right);
        out.insert(out.end(), s.left.begin(), s.left.end());
        // With no frames left but the replay not yet at its end, the block is empty; one such
        // render is made and the loop stops instead of repeating it.
        if (s.left.empty()) break;
    }
    return out;
}

// A note at 0 on the scene's instrument, the track replaced at 4096 right
// before a second note, then a release that reaches the new instrument.
Take replaced_take() { return take_of(8192, {{note_on(60), 0}, {note_on(62), 4096}, {note_off(62), 6000}}, true); }

TEST(GraphReplay, ReplaysTheTakeAndItsReplacementLikeTheDirectEngineRender) {
    const PerformanceProject project = bound_project(replaced_take(), {{4096, 1}});
    const ReplayServices services = level_services();

    // The direct render: the same engine, the group published by hand at 4096.
    Engine engine = *verify_project_assets(project, [&](const InstrumentSpec& s) { return services.builder(s); });
    ReplacementPublisher publisher = *engine.replacement_publisher();
    Stereo first(4096), second(4096);
    const std::vector<TimedCommand> before = {{note_on(60), 0}};
    // Command times count from the start of their block here: the release at 6000 in the take
    // becomes 6000 - 4096 = 1904.
    const std::vector<TimedCommand> after = {{note_on(62), 0}, {note_off(62), 1904}};
    ASSERT_TRUE(render_block(
        engine, {.left = first.left, .right = first.right, .commands = before, .probe = ObservationProbe{}}));
    const ReplacementStream& stream = publisher.stream.get();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(
        ReplacementMember::replace(stream, 0, std::make_unique<Level>(-0.25f, false),
                                   *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    // Published between the two render calls, the group is there when the second block starts,
    // which is the take's frame 4096.
    publisher.producer.publish(std::move(group));
    ASSERT_TRUE(render_block(
        engine, {.left = second.left, .right = second.right, .commands = after, .probe = ObservationProbe{}}));
    std::vector<float> direct = first.left;
    direct.insert(direct.end(), second.left.begin(), second.left.end());

    // With blocks of 1000 the replacement falls inside the fifth block, with 4096 on a block
    // boundary; both must match the direct render sample for sample, so the block size may not
    // affect the audio.
    for (const std::size_t block : {1000u, 4096u}) {
        auto replay = GraphReplay::begin(project, 16, services);
        ASSERT_TRUE(replay.has_value()) << replay.error().message();
        EXPECT_EQ(replay_all(*replay, block), direct) << block;
        EXPECT_TRUE(replay->at_end());
        EXPECT_EQ(replay->engine().tracks()[0].generation, 1u);
    }
    // The scene's instrument until the replacement, the new one after it.
    EXPECT_FLOAT_EQ(direct[4000], 0.125f);
    EXPECT_FLOAT_EQ(direct[5000], -0.25f);
    // Frame 7000 is past the release at 6000. The note on 60 has no release in the take, yet it
    // adds nothing here once its instrument was replaced.
    EXPECT_FLOAT_EQ(direct[7000], 0.0f);
}

TEST(GraphReplay, AdmitsAReplacementAtTheBlockEndAfterTheWholeBlock) {
    auto replay = *GraphReplay::begin(bound_project(replaced_take(), {{4096, 1}}), 4, level_services());
    // The block covers frames 0 to 4095, so the replacement at 4096 lies exactly on its end. It is
    // admitted within this call, while the last sample still comes from the scene's instrument.
    Stereo s(4096);
    ASSERT_TRUE(replay.render_block(s.left, s.right));
    EXPECT_EQ(replay.engine().tracks()[0].generation, 1u);
    // The note at the block's end went to the new instrument after the block.
    EXPECT_EQ(replay.outcome().commands, 2u);
    EXPECT_EQ(replay.outcome().frames, 4096u);
    EXPECT_FLOAT_EQ(s.left.back(), 0.125f);
}

TEST(GraphReplay, AdmitsTwoReplacementsAtOneFrameInTurn) {
    // Both entries name frame 4096; the generation must reach 2, so neither one may swallow the
    // other.
    auto replay = *GraphReplay::begin(bound_project(replaced_take(), {{4096, 1}, {4096, 1}}), 4, level_services());
    replay_all(replay, 1000);
    EXPECT_TRUE(replay.at_end());
    EXPECT_EQ(replay.engine().tracks()[0].generation, 2u);
}

TEST(GraphReplay, ARefusedReplacementIsFinal) {
    // One tail slot: the second replacement finds it held by the scene's
    // sticky instrument, which still sounds its key.
    const Take take = take_of(4000, {{note_on(60), 0}, {note_on(61), 1500}}, true);
    auto replay = *GraphReplay::begin(bound_project(take, {{1000, 1}, {2000, 2}}, 1, 2), 4, level_services());
    // One block spans both replacement frames, so a single call gets through the first replacement
    // and returns the refusal of the second.
    Stereo s(3000);
    EXPECT_EQ(replay.render_block(s.left, s.right).error(), RecordingError::ReplacementRefused);
    EXPECT_EQ(message(RecordingError::ReplacementRefused),
              "a saved graph replacement was refused; project replay cannot continue");
    // What rendered before the refusal stays.
    EXPECT_FLOAT_EQ(s.left[500], 0.125f);
    EXPECT_FALSE(replay.at_end());
    // Asking again gives the same error and leaves the buffers untouched, and at_end stays false,
    // so a refused replay can't pass for a finished one.
    for (int i = 0; i < 2; ++i) {
        Stereo again(10);
        EXPECT_EQ(replay.render_block(again.left, again.right).error(), RecordingError::ReplacementRefused);
        EXPECT_EQ(again.left[0], kUnset);
    }
    EXPECT_FALSE(replay.at_end());
}

SavedScene warm_graph_scene(std::optional<ReplacementPolicy> policy = std::nullopt) {
    SceneDescription d;
    d.tracks = {SceneTrack{
        InstrumentSpec{ModularInstrumentSpec{*compile::compile_patch(presets::warm_poly(), nullptr, nullptr)}, 4},
        std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.replacement = policy;
    return *SavedScene::capture(48000, std::move(d), std::move(config));
}

// Reads the cutoff from the program the engine now runs, so a test can see which saved value was
// installed without judging the sound. An instrument that isn't modular, or a program without node
// 4, gives nullopt.
std::optional<MappingValue> cutoff_of(const GraphReplay& replay) {
    const ModularInstrument* modular = instrument_factory::modular_of(*replay.engine().tracks()[0].instrument);
    if (modular == nullptr) return std::nullopt;
    for (const NodeSpec& n : modular->program().document.nodes) {
        if (n.id.value == 4) return n.parameters.get(ParameterId(ParameterCode::Cutoff));
    }
    return std::nullopt;
}

// A saved modular replacement continues the running instrument in place with
// the saved values, also once the project was written and read back (every
// scene compiled on its own, so programs compare by content), and a second
// one continues from what the first installed.
TEST(GraphReplay, ReplaysModularReplacementsOfALoadedProject) {
    const auto cutoff = [](float hz) -> ModularUpdate {
        return modular_update::Parameter{{4, ParameterId(ParameterCode::Cutoff)}, hz};
    };
    const auto source = [&](float hz) {
        return std::make_shared<const ReplacementSource>(
            *ReplacementSource::modular(warm_graph_scene(), {0}, {ModularTrackRecord{{cutoff(hz)}, std::nullopt}}));
    };
    const std::vector<Timed> notes = {{note_on(60), 0}, {note_on(64), 3000}, {note_off(60), 6000}};
    ReplacementBinding binding{true, 1, 2, {{source(300.0f), 2048, 1}, {source(2000.0f), 4096, 2}}};
    const SavedScene scene = warm_graph_scene(ReplacementPolicy{0.0f, 2});
    auto made = PerformanceProject::create(scene, take_of(8192, notes, true), std::move(binding));
    ASSERT_TRUE(made) << made.error().message();
    auto bytes = made->encode();
    ASSERT_TRUE(bytes);
    const auto loaded = PerformanceProject::decode(*bytes);
    ASSERT_TRUE(loaded) << loaded.error().message();

    auto plain = GraphReplay::begin(*PerformanceProject::create(scene, take_of(8192, notes), std::nullopt), 4);
    ASSERT_TRUE(plain);
    const std::vector<float> unchanged = replay_all(*plain, 1024);
    // as_const gives both pointers the same type, without which the braced list could not be
    // deduced.
    for (const PerformanceProject* project : {&std::as_const(*made), &*loaded}) {
        auto replay = GraphReplay::begin(*project, 4);
        ASSERT_TRUE(replay.has_value()) << replay.error().message();
        const std::vector<float> replayed = replay_all(*replay, 1000);
        EXPECT_TRUE(replay->at_end());
        EXPECT_EQ(replay->engine().tracks()[0].generation, 2u);
        // 2000 is the second entry's value; 300 here would mean the second continuation was lost.
        EXPECT_EQ(cutoff_of(*replay), MappingValue::binary32(2000.0f));
        // Equal sizes are asserted first because std::equal is given no end for the unchanged
        // samples.
        ASSERT_EQ(replayed.size(), unchanged.size());
        // The same sound until the first replacement, another one after it.
        EXPECT_TRUE(std::equal(replayed.begin(), replayed.begin() + 2048, unchanged.begin()));
        EXPECT_FALSE(std::equal(replayed.begin() + 2048, replayed.begin() + 4096, unchanged.begin() + 2048));
    }

    // Saved updates naming a node the program lacks are refused at the start.
    ReplacementBinding unknown{true, 1, 1, {}};
    // Node 9 is the unknown one. Creating the project with this entry still succeeds;
    // GraphReplay::begin is what refuses it, before a frame is rendered.
    unknown.entries.push_back(
        {std::make_shared<const ReplacementSource>(*ReplacementSource::modular(
             warm_graph_scene(), {0},
             {ModularTrackRecord{{modular_update::Parameter{{9, ParameterId(ParameterCode::Cutoff)}, 1.0f}},
                                 std::nullopt}})),
         2048, 1});
    auto refused =
        GraphReplay::begin(*PerformanceProject::create(scene, take_of(8192, notes, true), std::move(unknown)), 4);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "mapping continuation contains invalid authored control updates");
}

EffectsSetup master(const char* graph) { return EffectsSetup{{EffectBusSpec{EffectBus::master(), graph}}}; }

TEST(GraphReplay, InstallsSavedEffectsAtTheirFrame) {
    // The master level halves at 1000 and quarters at 3000.
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.effects = master(R"("gain 0 1 1")");
    SavedScene scene = *SavedScene::capture(48000, std::move(d), std::move(config));
    ReplacementBinding binding{true, 1, 2, {}};
    for (const auto& [frame, graph] : {std::pair{1000, R"("gain 0 1 0.5")"}, std::pair{3000, R"("gain 0 1 0.25")"}}) {
        auto source = ReplacementSource::effects(master(graph), 48000);
        ASSERT_TRUE(source.has_value()) << source.error().message();
        binding.entries.push_back(
            {std::make_shared<const ReplacementSource>(std::move(*source)), static_cast<std::uint64_t>(frame), 1});
    }
    auto project = PerformanceProject::create(scene, take_of(4000, {{note_on(60), 0}}, true), binding);
    ASSERT_TRUE(project.has_value()) << project.error().message();

    const QuotedGraphs graphs;
    ReplayServices services = level_services();
    // The project holds effects, but services.graphs is not set yet: creating the project works
    // without a library, beginning a replay does not.
    auto no_library = GraphReplay::begin(*project, 4, services);
    ASSERT_FALSE(no_library.has_value());
    EXPECT_EQ(no_library.error().message(), "invalid effect graph: an effects setup needs an effects library to build");

    services.graphs = &graphs;
    auto replay = GraphReplay::begin(*project, 4, services);
    ASSERT_TRUE(replay.has_value()) << replay.error().message();
    // Neither 1000 nor 3000 is a multiple of 700, so both changes happen inside a block. The level
    // of 0.125 becomes 0.125 * 0.5 = 0.0625 from frame 1000 exactly and 0.125 * 0.25 = 0.03125
    // from 3000: the new graph replaces the old one, the gains don't multiply up.
    const std::vector<float> out = replay_all(*replay, 700);
    EXPECT_TRUE(replay->at_end());
    EXPECT_FLOAT_EQ(out[999], 0.125f);
    EXPECT_FLOAT_EQ(out[1000], 0.0625f);
    EXPECT_FLOAT_EQ(out[2999], 0.0625f);
    EXPECT_FLOAT_EQ(out[3000], 0.03125f);
}

TEST(GraphReplay, RefusesBadStartsAndBlocksWithoutTouchingAnything) {
    const PerformanceProject project = plain_project(take_of(200, {{note_on(60), 0}, {note_on(61), 100}}));
    for (const std::uint64_t slots : {std::uint64_t{0}, kMaxReplayCommandSlots + 1}) {
        auto refused = GraphReplay::begin(project, slots, level_services());
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "recording capacity exceeds16384 commands");
    }

    auto replay = *GraphReplay::begin(project, 1, level_services());
    // The command exactly at the block's end is counted: two commands, one slot.
    Stereo s(100);
    EXPECT_EQ(replay.render_block(s.left, s.right).error(), RecordingError::ReplayCapacity);
    // 201 frames from position 0 go past the end at 200. The block would hold both commands too,
    // yet the range error is the one reported, so that check comes before the slot count.
    Stereo beyond(201);
    EXPECT_EQ(replay.render_block(beyond.left, beyond.right).error(), RecordingError::FrameOutOfRange);
    EXPECT_EQ(s.left[0], kUnset);
    EXPECT_EQ(beyond.left[0], kUnset);
    EXPECT_EQ(replay.position(), 0u);

    // Unequal buffers: the shorter length renders, the rest is zero.
    Stereo uneven(99, 50);
    // Fifty frames reach the command at 0 but not the one at 100, so the single slot is enough.
    ASSERT_TRUE(replay.render_block(uneven.left, uneven.right));
    EXPECT_EQ(replay.position(), 50u);
    EXPECT_FLOAT_EQ(uneven.left[49], 0.125f);
    EXPECT_FLOAT_EQ(uneven.right[49], 0.125f);
    // Zero and not kUnset: the unused end of the longer buffer is cleared, not left as it was.
    EXPECT_EQ(uneven.left[50], 0.0f);
    EXPECT_EQ(uneven.left.back(), 0.0f);
}

TEST(GraphReplay, EndsWhenTheTakeAndItsCommandsArePassed) {
    // A command on the last frame is passed by the block that ends there.
    auto replay = *GraphReplay::begin(plain_project(take_of(100, {{note_on(60), 100}})), 1, level_services());
    Stereo s(100);
    ASSERT_TRUE(replay.render_block(s.left, s.right));
    EXPECT_TRUE(replay.at_end());
    // The outcome holds 100 frames and 1 command, so the note at the end frame was counted
    // although no sample follows it.
    EXPECT_EQ(replay.outcome(), (ReplayOutcome{true, 100, 1, std::nullopt}));
    EXPECT_TRUE(replay.complete());
}

}  // namespace
}  // namespace orrin::synth
