#include "orrin/vale/acceptance/saved_replay_observer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/playback/replay/source_owner.hpp"
#include "orrin/vale/ui/lookups.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

// The replay fixture saved and opened through the application; the replay's
// render-ahead worker is a thread of its own.
class SavedReplayObserverConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-observer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        auto project = build_replay_fixture_project(48000, synth::RenderQuality::X1);
        ASSERT_TRUE(project) << project.error();
        ASSERT_TRUE(service::write_artifact_project(root_ / "performance.bnproj", *project));
        // Opened through the Perform menu; the Replay widget's click asks for the replay.
        auto opened = SavedReplayObserver::open((root_ / "performance.bnproj").string());
        ASSERT_TRUE(opened) << opened.error();
        ui_.emplace(std::move(opened->first));
        observer_.emplace(std::move(opened->second));
    }
    void TearDown() override {
        observer_.reset();
        ui_.reset();
        fs::remove_all(root_);
    }

    fs::path root_;
    std::optional<AcceptanceUi> ui_;
    std::optional<SavedReplayObserver> observer_;
};

TEST_F(SavedReplayObserverConcurrent, AdvanceReadsChunksOfAtMost511AndPumpsOnTheSimulatedClock) {
    SavedReplayObserver& o = *observer_;
    const std::uint64_t pumps = o.pumps();
    const std::uint64_t clock = o.clock_ns();
    ASSERT_TRUE(o.advance(0));
    EXPECT_EQ(o.chunks(), (std::vector<std::uint64_t>{0}));
    // Each pump moves the clock 31 ms, whatever the waits took.
    EXPECT_EQ(o.clock_ns() - clock, (o.pumps() - pumps) * kObserverClockStepNs);
    EXPECT_GE(o.pumps(), pumps + 1);

    ASSERT_TRUE(o.advance(1023));
    EXPECT_EQ(o.chunks(), (std::vector<std::uint64_t>{0, 511, 511, 1}));
    EXPECT_EQ(o.observed_pcm().size(), 2u * 1023);
    EXPECT_LT(o.longest_refill_ns(), 3'000'000'000u);
    // The two waits beside their 3 s and 5 s limits, as figures (read from the
    // test report, e.g. under ThreadSanitizer); the limits themselves fail the run.
    RecordProperty("longest_refill_us", std::to_string(o.longest_refill_ns() / 1000));
    RecordProperty("file_task_us", std::to_string(o.file_task_ns() / 1000));

    // No two consecutive log entries share token and frame.
    const auto& log = o.packets();
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_FALSE(log[i].token == log[i - 1].token && log[i].frame == log[i - 1].frame) << i;
    }
}

TEST_F(SavedReplayObserverConcurrent, WithoutASelectionNoPacketIsEverReturned) {
    SavedReplayObserver& o = *observer_;
    // The open Signals view selects the first module's outputs of a saved
    // source; closed, it asks for nothing and the replay's selection clears.
    ASSERT_TRUE(ui_->click_element("signals-close"));
    ui_->settle();
    ASSERT_FALSE(ui_->state().session().replay_selection_copy());
    ASSERT_TRUE(o.advance(2048));
    const auto packet = o.await_selection_packet();
    ASSERT_FALSE(packet);
    EXPECT_TRUE(packet.error() == ui::saved_source_absent_error().message() ||
                packet.error() == kSavedSourceCompleted || packet.error() == kSavedOutputCompleted)
        << packet.error();
}

TEST_F(SavedReplayObserverConcurrent, AwaitedPacketsBelongToTheSelectionAndProgressNeedsAValidWindow) {
    SavedReplayObserver& o = *observer_;
    ASSERT_TRUE(o.advance(2048));
    // What the open Signals view chose for the saved source: the first
    // module's first outputs.
    const std::optional<service::ReplaySelection> chosen = ui_->state().session().replay_selection_copy();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->selection.probe.rows[0].kind, synth::ProbeRow::Kind::NodeOutput);
    EXPECT_EQ(chosen->selection.probe.rows[0].node, synth::NodeId{1});
    ASSERT_TRUE(o.advance(replay_fixture_frames(48000).standard_advance));
    const auto packet = o.await_selection_packet();
    ASSERT_TRUE(packet) << packet.error();
    EXPECT_EQ(packet->token, o.observation().request_id);
    EXPECT_EQ(o.observation().selection, std::optional(chosen->selection));

    const auto same = check_saved_observation_progress(o, *packet, packet->frame);
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), kSavedProgressInvalid);

    // Inside the window the source made available, a later packet of the
    // same identity arrives.
    ASSERT_TRUE(std::holds_alternative<service::PreciseSample>(packet->content));
    const std::optional<HeldSource> held = held_source(o.observation());
    ASSERT_TRUE(held);
    ASSERT_GT(held->available_end, packet->frame);
    const auto later =
        check_saved_observation_progress(o, *packet, std::min(packet->frame + 2048, held->available_end));
    ASSERT_TRUE(later) << later.error();
    EXPECT_GT(later->frame, packet->frame);
    EXPECT_EQ(later->token, packet->token);
    // Past what is available, the window is refused before any step.
    const std::uint64_t pumps = o.pumps();
    const auto beyond = check_saved_observation_progress(o, *later, held_source(o.observation())->available_end + 1);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), kSavedProgressInvalid);
    EXPECT_EQ(o.pumps(), pumps + 1);
    const auto& log = o.packets();
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_FALSE(log[i].token == log[i - 1].token && log[i].frame == log[i - 1].frame) << i;
    }

    // Finishing plays the rest of the take, every chunk equal to the reference.
    auto run = std::move(*observer_).finish();
    observer_.reset();
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->observed_pcm.size(), 2u * replay_fixture_frames(48000).take_end);
    EXPECT_EQ(run->observed_pcm, run->reference_pcm);
    EXPECT_FALSE(run->packets.empty());
}

}  // namespace
}  // namespace orrin::vale::app
