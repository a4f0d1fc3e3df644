/*
 * Runs the twelve-step scene fixture in single and MPE mode and checks the sound and the recording
 * it leaves. run_steps() prepares a fixture and drives the steps on its rig, which lets tests look
 * at the replacement generations and the PCM directly; the last test goes through
 * run_scene_fixture() and replays the recorded project. Samples are compared exactly, so the tests
 * depend on rendering being deterministic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "orrin/service/fixture/scene.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/preview/replay_preview.hpp"

namespace orrin::service {
namespace {

// 480 + 0 + (960 + e) + 2400 frames in step e.
constexpr std::uint64_t kStepFrames = 46'146;

// When prepare() fails, fixture is null and steps holds only its default value, so a test has to
// check fixture before it reads steps.
struct StepsRun {
    std::unique_ptr<SceneFixture> fixture;
    Status<FixtureError> steps;
};

StepsRun run_steps(const synth::Patch& patch, FixtureMode mode) {
    auto fixture = SceneFixture::prepare(48000, patch, mode);
    EXPECT_TRUE(fixture.has_value()) << fixture.error().message();
    if (!fixture) return {};
    FixtureRig rig = (*fixture)->rig();
    auto steps = scene_fixture_steps(rig, patch, mode);
    return {std::move(*fixture), std::move(steps)};
}

TEST(SceneFixture, TwelveStepsCommitEveryDesignOnEveryTrack) {
    struct Case {
        FixtureMode mode;
        std::uint8_t quality;
        std::size_t tracks;
    };
    for (const Case c : {Case{FixtureMode::Single, 0, 1}, Case{FixtureMode::Mpe, 0, 3}, Case{FixtureMode::Mpe, 2, 3}}) {
        StepsRun run = run_steps(scene_fixture_patch(c.quality), c.mode);
        ASSERT_TRUE(run.fixture);
        ASSERT_TRUE(run.steps.has_value()) << run.steps.error().message();
        // Two values per frame. With e running from 0 to 11 the steps add up to 12 * 3840 + 66 =
        // 46146 frames, so 92292 values.
        EXPECT_EQ(run.fixture->pcm().size(), 2 * kStepFrames);
        ASSERT_EQ(run.fixture->replacement().track_count(), c.tracks);
        for (std::size_t t = 0; t < c.tracks; ++t) EXPECT_EQ(run.fixture->replacement().generation(t), 12u) << t;
        // Guards the silence check below, which a run without any sound would pass as well.
        bool sounded = false;
        for (const float s : run.fixture->pcm()) sounded = sounded || s != 0.0f;
        EXPECT_TRUE(sounded);
        // The final 32 frames are silent.
        FixtureRig rig = run.fixture->rig();
        // The new rig works on the same fixture and carries on where the steps stopped: these 32
        // frames are appended, so the last 64 values of pcm() are exactly theirs.
        ASSERT_TRUE(render_fixture_frames(rig, 32).has_value());
        const std::vector<float>& pcm = run.fixture->pcm();
        ASSERT_EQ(pcm.size(), 2 * (kStepFrames + 32));
        for (std::size_t i = pcm.size() - 64; i < pcm.size(); ++i) EXPECT_EQ(pcm[i], 0.0f) << i;
    }
}

TEST(SceneFixture, RunsAreIdentical) {
    const StepsRun first = run_steps(scene_fixture_patch(1), FixtureMode::Mpe);
    const StepsRun second = run_steps(scene_fixture_patch(1), FixtureMode::Mpe);
    ASSERT_TRUE(first.fixture && second.fixture);
    ASSERT_TRUE(first.steps.has_value() && second.steps.has_value());
    EXPECT_EQ(first.fixture->pcm(), second.fixture->pcm());
}

// A control change equal to the running design sends no parameters, so the
// design change that follows is taken at once.
TEST(SceneFixture, ADesignChangeThatOvertakesTheParametersFails) {
    synth::Patch patch = scene_fixture_patch(0);
    patch.nodes.front().parameters.set(*synth::ParameterId::from_bytes(2, 0), synth::MappingValue::binary32(11.0f));
    const StepsRun run = run_steps(patch, FixtureMode::Single);
    // Preparing must succeed with the altered patch; the error has to come from the steps.
    ASSERT_TRUE(run.fixture);
    ASSERT_FALSE(run.steps.has_value());
    EXPECT_EQ(run.steps.error().message(), "Graph overtook prior parameters");
}

// Every design change is prepared in recording form, so the take has no gap
// and its project replays to the very samples the fixture played (the
// preview's offline preparation starts workers).
TEST(SceneFixtureConcurrent, TheRunEndsInSilenceWithTwelveRecordedGraphChanges) {
    for (const FixtureMode mode : {FixtureMode::Single, FixtureMode::Mpe}) {
        SCOPED_TRACE(mode == FixtureMode::Mpe ? "MPE" : "single");
        const auto run = run_scene_fixture(48000, 0, mode);
        ASSERT_TRUE(run.has_value()) << run.error().message();
        // The 46146 frames of the steps plus the 32 silent ones, which run_scene_fixture()
        // includes and run_steps() does not.
        EXPECT_EQ(run->pcm.size(), 2 * std::size_t{46'178});
        ASSERT_NE(run->project.replacements(), nullptr);
        EXPECT_EQ(run->project.replacements()->entries.size(), kSceneFixtureSteps);
        const synth::Take& take = run->project.take();
        // Only the mark that graph changes were recorded beside the take.
        EXPECT_EQ(take.metadata().gap_flags, synth::kGapReplacement);
        EXPECT_EQ(take.metadata().end_frame - take.metadata().start_frame, 46'178u);
        const auto midi = std::ranges::count_if(take.commands(), [](const synth::RecordedCommand& c) {
            return std::holds_alternative<synth::command::Midi>(c.command);
        });
        // Three MIDI commands per step in MPE mode, 36 over the run; in single mode the take holds
        // none.
        EXPECT_EQ(midi, mode == FixtureMode::Mpe ? 3 * std::ptrdiff_t{kSceneFixtureSteps} : 0);
        for (std::size_t i = run->pcm.size() - 64; i < run->pcm.size(); ++i) EXPECT_EQ(run->pcm[i], 0.0f) << i;

        const auto replayed = replay_preview(run->project, replay_services());
        ASSERT_TRUE(replayed.has_value()) << replayed.error().message();
        EXPECT_TRUE(replayed->samples == run->pcm);
    }
}

}  // namespace
}  // namespace orrin::service
