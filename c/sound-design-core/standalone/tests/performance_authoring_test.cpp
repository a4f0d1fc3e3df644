/*
 * Checks the editing cycle of a performance project. request takes a snapshot,
 * author_performance_entry turns it and a list of edits into a transaction without touching the
 * document, and consume applies that transaction if the document has not moved on since the
 * snapshot. A transaction without a revision means that the edits changed nothing. The tests also
 * cover undo and redo, the limits on history, the dirty state against the saved content, and
 * authoring on another thread.
 */
#include "orrin/sound_design/performance/entry/authoring.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {
namespace {

using synth::AutomationLane;
using synth::AutomationPoint;
using synth::AutomationTarget;
using synth::MappingValue;

// 128 MiB, given as the byte limit of the history.
constexpr std::uint64_t kBudget = 134'217'728;
const AutomationTarget kMacro{0, 0, 0, synth::kMacroTargetKind, 0};

// One modular track and a 200,000-frame take with one command.
synth::PerformanceProject project() {
    synth::SceneDescription d;
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    d.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), {});
    EXPECT_TRUE(scene.has_value());
    synth::TakeMetadata m;
    m.end_frame = 200'000;
    // Both counters must agree with the single command passed to validate below.
    m.next_sequence = m.command_count = 1;
    m.closed = true;
    auto take = synth::Take::validate(m, {{synth::command::TrackGain{0, 0.5f}, 100, 0}});
    EXPECT_TRUE(take.has_value());
    auto p = synth::PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

// The two limits bound the undo history by entries and by bytes. Tests that need trimming pass
// their own values.
PerformanceAuthoring opened(std::uint64_t max_entries = 64, std::uint64_t max_bytes = kBudget) {
    auto authoring = PerformanceAuthoring::open_project(project(), max_entries, max_bytes, std::nullopt);
    EXPECT_TRUE(authoring) << authoring.error().message();
    return std::move(authoring).value();
}

// A macro lane with one point at `frame`.
AutomationLane macro_lane(std::uint64_t frame, float value = 0.5f) {
    return AutomationLane{kMacro,
                          {AutomationPoint{frame, MappingValue::binary32(value), synth::AutomationCurve::Step}}};
}

// For edits that are expected to succeed. The result is only a proposal: the document stays as it
// was until the transaction is consumed.
PerformanceTransaction authored(const PerformanceAuthoring& authoring, const std::vector<PerformanceEdit>& edits) {
    auto transaction = author_performance_entry(authoring.request("edit"), edits);
    EXPECT_TRUE(transaction) << transaction.error().message();
    return std::move(transaction).value();
}

std::string refusal(const Result<PerformanceTransaction, PerformanceError>& result) {
    return result ? "" : result.error().message();
}

std::optional<synth::TempoAutomation> tempo_of(double bpm) {
    synth::TempoAutomation tempo;
    // One step point at position 0 holds the same tempo throughout.
    tempo.points = {{0.0, bpm, synth::TempoCurve::Step}};
    return tempo;
}

TEST(PerformanceAuthoring, LaneEditsAndTheirLimits) {
    PerformanceAuthoring authoring = opened();
    std::vector<PerformanceEdit> lanes;
    // Fills the document to its limit of 4096 lanes in one transaction. The frames run from 0 to
    // 40,950, within the 200,000 frames of the take, so the lane count is what the next addition
    // runs into.
    for (std::uint64_t i = 0; i < synth::kMaxAutomationLanes; ++i) {
        lanes.push_back(performance_edits::AddLane{macro_lane(10 * i)});
    }
    auto full = authored(authoring, lanes);
    ASSERT_TRUE(full.revision.has_value());
    ASSERT_TRUE(authoring.consume(std::move(full)).value());
    EXPECT_EQ(authoring.current().content->automation->lanes().size(), 4096u);

    // Lane indexes run from 0 to 4095, so 4096 is one past the end. Edits apply in order, each to
    // the result of the one before: removing lane 0 leaves 4095 lanes with indexes 0 to 4094, and
    // the following removal of 4095 finds nothing.
    const std::vector<std::pair<std::vector<PerformanceEdit>, std::string>> refused = {
        {{performance_edits::AddLane{macro_lane(50'000)}},
         "automation exceeds its lane, point, byte or baked command limit"},
        {{performance_edits::ReplaceLane{4096, macro_lane(5)}}, "performance edit: lane no longer exists"},
        {{performance_edits::RemoveLane{0}, performance_edits::RemoveLane{4095}},
         "performance edit: lane no longer exists"},
    };
    for (const auto& [edits, text] : refused) {
        EXPECT_EQ(refusal(author_performance_entry(authoring.request("refused"), edits)), text);
    }
    // The 4096 additions were one step, and the refused edits left no trace.
    EXPECT_EQ(authoring.counter(), 1u);

    // Removing and adding back the same lane changes nothing.
    const AutomationLane last = authoring.current().content->automation->lanes().back();
    // An added lane goes to the end, so removing the last one and adding it back restores the same
    // list. Whether there is a revision depends on the final content, not on the number of edits.
    auto restored = authored(authoring, {performance_edits::RemoveLane{4095}, performance_edits::AddLane{last}});
    EXPECT_FALSE(restored.revision.has_value());
    EXPECT_FALSE(authoring.consume(std::move(restored)).value());
    EXPECT_EQ(authoring.counter(), 1u);
}

TEST(PerformanceAuthoring, TransactionsFromAnOlderSnapshotAreStale) {
    PerformanceAuthoring authoring = opened();
    // All three transactions come from the same snapshot, so consuming the first makes the other
    // two stale, including the empty one that would change nothing.
    auto first = authored(authoring, {performance_edits::AddLane{macro_lane(0)}});
    auto second = authored(authoring, {performance_edits::AddLane{macro_lane(100)}});
    auto empty = authored(authoring, {});
    ASSERT_TRUE(authoring.consume(std::move(first)).value());
    const std::string stale = "performance result belongs to another document or an older revision";
    // try_consume returns the refused transaction together with the error, so the caller still has
    // the authored work; consume reports the error alone.
    auto refused = authoring.try_consume(std::move(second));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error.message(), stale);
    EXPECT_TRUE(refused.error().transaction.revision.has_value());
    EXPECT_EQ(authoring.consume(std::move(empty)).error().message(), stale);
    EXPECT_EQ(authoring.counter(), 1u);
    EXPECT_EQ(authoring.undo_entries().size(), 1u);
}

TEST(PerformanceAuthoring, HistoryKeepsTheNewestStepsAndFollowsTheSavedRevision) {
    PerformanceAuthoring authoring = opened(64);
    // 65 steps into a history of 64 set the quantum to 100 up to 164. Each request is made after
    // the previous step was consumed, so none is stale.
    for (std::uint32_t i = 0; i < 65; ++i) {
        ASSERT_TRUE(authoring.consume(authored(authoring, {performance_edits::SetQuantum{100 + i}})).value());
    }
    EXPECT_EQ(authoring.undo_entries().size(), 64u);
    EXPECT_TRUE(authoring.dirty());
    while (authoring.undo()) {
    }
    // The entry for the first step was trimmed, so undoing everything ends at 100, the state after
    // that step, and not at the opening quantum of 64. That is why the document is still dirty.
    EXPECT_EQ(authoring.current().content->automation->quantum(), 100u);
    EXPECT_EQ(authoring.redo_entries().size(), 64u);
    EXPECT_TRUE(authoring.dirty());

    ASSERT_TRUE(authoring.consume(authored(authoring, {performance_edits::SetQuantum{64}})).value());
    // A new edit after undoing discards the steps that could have been redone.
    EXPECT_TRUE(authoring.redo_entries().empty());
    EXPECT_FALSE(authoring.dirty());  // the opening quantum again: same content as saved

    PerformanceAuthoring fresh = opened();
    ASSERT_TRUE(fresh.consume(authored(fresh, {performance_edits::AddLane{macro_lane(0)}})).value());
    const PerformanceContent* changed = &fresh.current().content.get();
    EXPECT_TRUE(fresh.dirty());
    ASSERT_TRUE(fresh.undo());
    EXPECT_FALSE(fresh.dirty());
    ASSERT_TRUE(fresh.redo());
    // Redo brings back the very same content object rather than an equal copy, hence the
    // comparison of addresses.
    EXPECT_EQ(&fresh.current().content.get(), changed);
    EXPECT_TRUE(fresh.dirty());
    // Undo and redo advance the counter just as an edit does: one consume, one undo and one redo
    // make 3. It never steps back, so a snapshot taken before an undo is recognised as old.
    EXPECT_EQ(fresh.counter(), 3u);

    // A step that costs more than the whole budget is applied and its entry trimmed at once.
    PerformanceAuthoring tight = opened(64, 1);
    ASSERT_TRUE(tight.consume(authored(tight, {performance_edits::SetQuantum{128}})).value());
    EXPECT_EQ(tight.current().content->automation->quantum(), 128u);
    EXPECT_TRUE(tight.undo_entries().empty());
    EXPECT_FALSE(tight.undo());
}

TEST(PerformanceAuthoring, TempoStepsNeedAudioStopped) {
    PerformanceAuthoring authoring = opened();
    // With nothing to undo the check succeeds but holds no value, which differs from a refusal.
    EXPECT_FALSE(authoring.check_undo().value().has_value());
    auto cleared = authored(authoring, {performance_edits::SetTempo{std::nullopt}});
    EXPECT_FALSE(cleared.revision.has_value());
    // The tempo is set and cleared within one list, so the end equals the start and no revision is
    // made.
    auto set_and_cleared =
        authored(authoring, {performance_edits::SetTempo{tempo_of(90.0)}, performance_edits::SetTempo{std::nullopt}});
    EXPECT_FALSE(set_and_cleared.revision.has_value());

    ASSERT_TRUE(authoring.consume(authored(authoring, {performance_edits::AddLane{macro_lane(0)}})).value());
    // A step that leaves the tempo alone passes the check while audio may be running.
    const auto lanes_only = authoring.check_undo();
    ASSERT_TRUE(lanes_only);
    EXPECT_TRUE(lanes_only->has_value());

    ASSERT_TRUE(authoring.consume(authored(authoring, {performance_edits::SetTempo{tempo_of(90.0)}})).value());
    EXPECT_FALSE(authoring.undo_keeps_tempo());
    EXPECT_EQ(authoring.check_undo().error().message(), "performance edit: Stop audio before changing tempo history");
    // The check refuses but undo itself goes through, so a caller has to ask check_undo first and
    // stop audio before calling undo. The same holds for redo.
    ASSERT_TRUE(authoring.undo());
    EXPECT_EQ(authoring.check_redo().error().message(), "performance edit: Stop audio before changing tempo history");
}

TEST(PerformanceAuthoringConcurrent, JobAuthorsWhileTheOwnerConsumesAndUndoes) {
    PerformanceAuthoring authoring = opened();
    std::uint64_t applied = 0;
    for (std::uint32_t round = 0; round < 20; ++round) {
        // The request is made on the owner's thread and moved into the job, so the job never
        // touches the authoring object while the owner changes it.
        PerformanceEditRequest request = authoring.request("job");
        // A placeholder, since a result needs some value before the job overwrites it.
        Result<PerformanceTransaction, PerformanceError> result = fail(PerformanceError::stale());
        std::thread job([&result, request = std::move(request), round]() mutable {
            result = author_performance_entry(std::move(request),
                                              {performance_edits::AddLane{macro_lane(1000 + 10 * round)}});
        });
        // The owner moves on meanwhile every other round: that job's result goes stale.
        const bool moved = round % 2 == 1 && authoring.undo();
        // The job writes through a reference to result, so it must be joined before result is read
        // or goes out of scope.
        job.join();
        ASSERT_TRUE(result) << result.error().message();
        const auto consumed = authoring.consume(std::move(result).value());
        // Even rounds add a lane. In each odd round the owner undoes that lane while the job runs,
        // so the job's result is refused as stale. Over 20 rounds this gives 10 applied results
        // and an empty lane list at the end.
        if (moved) {
            EXPECT_EQ(consumed.error().kind(), PerformanceError::Kind::Stale);
        } else {
            ASSERT_TRUE(consumed && *consumed);
            ++applied;
        }
    }
    EXPECT_EQ(applied, 10u);
    EXPECT_EQ(authoring.current().content->automation->lanes().size(), 0u);
}

}  // namespace
}  // namespace orrin::sound_design
