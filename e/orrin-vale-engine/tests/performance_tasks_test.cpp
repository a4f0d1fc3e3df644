/*
 * Drives the single task slot of a PerformanceState: a start call either refuses at once with a
 * text or begins a job, and a later poll delivers the outcome and applies it to the state. The
 * tests therefore alternate a start with next_event and look at the state after the poll. Those
 * that start jobs call settle at the end, so that no job thread outlives the state and the scratch
 * folder.
 */
#include "orrin/service/performance/tasks.hpp"

#include <chrono>
#include <thread>

#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
using Kind = PerformanceFileKind;
// Every task starts a job thread.
using PerformanceTasksConcurrent = ScratchFolder;

// Polls as the GUI does, once per "frame", until the slot reports something.
PerformanceTaskEvent next_event(PerformanceState& state) {
    // Polling takes a playback session, so an idle headless one stands in for the GUI's.
    auto idle = PlaybackSession::new_headless(nullptr);
    // With at least 1 ms of sleep per round this waits ten seconds or more before giving up, so a
    // hanging job fails the test instead of blocking it.
    for (int i = 0; i < 10000; ++i) {
        PerformanceTaskEvent event = poll_performance_task(state, idle.session);
        if (!std::holds_alternative<task_event::Nothing>(event)) return event;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the task never finished";
    return task_event::Nothing{};
}

std::string message_of(const PerformanceTaskEvent& event) {
    const auto* m = std::get_if<task_event::Message>(&event);
    // The placeholder lets a comparison with an expected text fail readably when the event was of
    // another kind.
    return m ? m->text : "(no message)";
}

// Turns a start's outcome into one string, so that an unexpected success shows up as "(started)"
// in the failure.
std::string refusal(const Status<std::string>& status) { return status ? "(started)" : status.error(); }

std::string head_of(const fs::path& path) {
    const Bytes bytes = read_bytes(path);
    // The first eight bytes identify the written format; a shorter file gives what it has.
    return std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(8, bytes.size()));
}

PerformanceState new_state() {
    PerformanceState state;
    state.starter = JobStarter::create(std::make_shared<WakeListener>());
    return state;
}

// An event can be polled while its job thread is still ending, so this waits for the starter's
// count to reach zero.
void settle(PerformanceState& state) {
    while (state.starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(PerformanceTasksConcurrent, SavesChooseTheirKindByExtensionAndTheEditableKind) {
    PerformanceState state = new_state();
    // Nothing has been adopted yet, so there is nothing to save.
    EXPECT_EQ(refusal(start_performance_save(state, (dir_ / "x.bnproj").string())), kNoPerformanceText);
    ASSERT_TRUE(adopt_recorded_performance(state, chord_project(4800)));
    EXPECT_EQ(state.identity, 1u);
    EXPECT_TRUE(performance_view(state).has_unsaved_changes);
    // Unsaved changes block both ways of replacing the performance: opening a file and adopting
    // another recording.
    EXPECT_EQ(refusal(start_performance_open(state, (dir_ / "x.bnproj").string())), kFinishBeforeOpenText);
    EXPECT_EQ(refusal(adopt_recorded_performance(state, chord_project(4800))), kSaveOrDiscardText);

    // Upper case names the tempo kind; while it runs every other start is refused.
    const fs::path tempo = dir_ / "take.BNTEMPO";
    ASSERT_TRUE(start_performance_save(state, tempo.string()));
    EXPECT_EQ(refusal(start_performance_export(state, (dir_ / "x.wav").string(), 0)), kTaskRunningText);
    EXPECT_EQ(refusal(start_performance_edit(state, "Quantum", {})), kTaskRunningText);
    // Closing is also refused until the running save has been polled.
    EXPECT_FALSE(close_performance(state));
    // This poll frees the slot and records the save: the unsaved mark goes away and the file kind
    // becomes Tempo.
    const PerformanceTaskEvent saved = next_event(state);
    ASSERT_TRUE(std::holds_alternative<task_event::Saved>(saved)) << message_of(saved);
    EXPECT_EQ(head_of(tempo), "BNTEMPO\n");
    EXPECT_FALSE(performance_view(state).has_unsaved_changes);
    EXPECT_EQ(state.file_kind, Kind::Tempo);

    // Editable tempo goes nowhere but a tempo file.
    EXPECT_EQ(performance_view(state).editable_kind, Kind::Tempo);
    EXPECT_EQ(refusal(start_performance_save(state, (dir_ / "take.bnauto").string())), kTempoElsewhereText);
    // Set by hand to leave the tempo kind, so that the rest of the test can reach the automation
    // rules.
    state.file_kind = Kind::Project;

    // A quantum other than 64 makes the curves editable.
    const std::vector<sound_design::PerformanceEdit> edit = {sound_design::performance_edits::SetQuantum{32}};
    ASSERT_TRUE(start_performance_edit(state, "Quantum", edit));
    const PerformanceTaskEvent applied = next_event(state);
    ASSERT_TRUE(std::holds_alternative<task_event::AppliedLocally>(applied)) << message_of(applied);
    EXPECT_EQ(std::get<task_event::AppliedLocally>(applied).label, "Quantum");
    EXPECT_EQ(performance_view(state).editable_kind, Kind::Automation);
    EXPECT_EQ(performance_view(state).undo_label, "Quantum");
    // A project file is refused for edited curves, even though Project is the file kind just set.
    EXPECT_EQ(refusal(start_performance_save(state, (dir_ / "take.bnproj").string())), kCurvesAsProjectText);

    // No extension: the editable kind.
    const fs::path plain = dir_ / "take";
    ASSERT_TRUE(start_performance_save(state, plain.string()));
    ASSERT_TRUE(std::holds_alternative<task_event::Saved>(next_event(state)));
    EXPECT_EQ(head_of(plain), "BNAUTO\r\n");
    // The path is kept as given; no extension is added for the chosen kind.
    EXPECT_EQ(state.file_path, plain.string());

    const fs::path project = dir_ / "take.wav";
    ASSERT_TRUE(start_performance_export(state, project.string(), 0));
    EXPECT_TRUE(std::holds_alternative<task_event::WavExported>(next_event(state)));
    // Only the first four of the eight bytes are fixed text; the RIFF size follows them.
    EXPECT_EQ(head_of(project).substr(0, 4), "RIFF");
    settle(state);
}

TEST_F(PerformanceTasksConcurrent, ASaveOvertakenByAnEditMarksNothing) {
    PerformanceState state = new_state();
    ASSERT_TRUE(adopt_recorded_performance(state, chord_project(4800)));
    ASSERT_TRUE(start_performance_edit(state, "Quantum", {sound_design::performance_edits::SetQuantum{32}}));
    ASSERT_TRUE(std::holds_alternative<task_event::AppliedLocally>(next_event(state)));

    const fs::path target = dir_ / "take.bnauto";
    ASSERT_TRUE(start_performance_save(state, target.string()));
    // The performance moves on (an undo) before the finished save is polled.
    ASSERT_TRUE(state.authoring->undo());
    // Taken after the undo, to show that polling the stale save does not touch the document.
    const std::uint64_t revision = authoring_revision(*state.authoring);
    // The finished save belongs to the revision before the undo. Marking it as saved would hide
    // the undo from the user, so the state keeps its unsaved mark and gets no file path.
    EXPECT_EQ(message_of(next_event(state)), kOlderDocumentText);
    EXPECT_TRUE(performance_view(state).has_unsaved_changes);
    EXPECT_EQ(state.file_path, std::nullopt);
    EXPECT_EQ(authoring_revision(*state.authoring), revision);

    // Closed, the file opens again; the slot then reports the open.
    ASSERT_TRUE(close_performance(state));
    EXPECT_FALSE(performance_view(state).authoring_open);
    // The overtaken save did write its file, which is why it can be opened here.
    ASSERT_TRUE(start_performance_open(state, target.string()));
    const PerformanceTaskEvent opened = next_event(state);
    ASSERT_TRUE(std::holds_alternative<task_event::Opened>(opened)) << message_of(opened);
    // The adopted recording had identity 1. Closing does not give that number back, so the opened
    // file gets 2.
    EXPECT_EQ(state.identity, 2u);
    EXPECT_EQ(state.file_kind, Kind::Automation);
    EXPECT_FALSE(performance_view(state).has_unsaved_changes);

    // A failed open leaves the open performance as it was.
    ASSERT_TRUE(start_performance_open(state, (dir_ / "missing").string()));
    // Any message will do, as its wording is not fixed here; "(no message)" would mean another
    // kind of event.
    EXPECT_NE(message_of(next_event(state)), "(no message)");
    EXPECT_EQ(state.identity, 2u);
    settle(state);
}

// The kind comes from the extension of the last path component, in any letter case: "a.BNPROJECT"
// is a project, while "dir.bnauto/take" has no kind because the dot belongs to the folder. An
// extension with a byte outside ASCII gives no kind either.
TEST(PerformanceTaskSlot, IdentitiesAndTargetKinds) {
    PerformanceState state;
    // The largest identity has no successor. Adoption must refuse instead of wrapping round to a
    // number already used, and must leave no authoring behind.
    state.identity = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(refusal(adopt_recorded_performance(state, chord_project(4800))), kIdentitiesExhaustedText);
    EXPECT_FALSE(state.authoring);

    // clang-format off
    const std::pair<std::string, std::optional<Kind>> cases[] = {
        {"a.bntempo", Kind::Tempo}, {"a.BnTempo", Kind::Tempo}, {"a.bnauto", Kind::Automation},
        {"a.bnproj", Kind::Project}, {"a.BNPROJECT", Kind::Project}, {"a.wav", std::nullopt},
        {"a", std::nullopt}, {"a.bnproj.\xff", std::nullopt}, {"dir.bnauto/take", std::nullopt},
    };
    // clang-format on
    for (const auto& [path, kind] : cases) EXPECT_EQ(file_kind_of_path(path), kind) << path;
}

}  // namespace
}  // namespace orrin::service
