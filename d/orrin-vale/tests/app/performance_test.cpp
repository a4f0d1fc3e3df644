// The performance actions over a headless session: what each refuses or
// defers, the pending transition, and a real round trip through the jobs.
#include "orrin/vale/state/performance.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/service/performance/saved_update.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace shell = ulvar::shell;
namespace edits = sound_design::performance_edits;
using testing::HeadlessApp;

// Answers the dialogs in order and keeps what each was asked.
struct ScriptedPerformanceDialogs final : shell::FileDialogs {
    // Used from the front, one per dialog, whether it opens or saves.
    std::deque<shell::FileDialogAnswer> answers;
    std::vector<shell::OpenFileRequest> opens;
    std::vector<shell::SaveFileRequest> saves;
    shell::FileDialogAnswer open_file(const shell::OpenFileRequest& request) override {
        opens.push_back(request);
        return next();
    }
    shell::FileDialogAnswer save_file(const shell::SaveFileRequest& request) override {
        saves.push_back(request);
        return next();
    }
    // An empty queue answers as a cancelled dialog would, so a test that queues nothing is testing
    // the cancel path or expects no dialog.
    shell::FileDialogAnswer next() {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    // Counts open and save dialogs together, so zero proves that neither kind was shown.
    std::size_t asked() const { return opens.size() + saves.size(); }
};

// mkdtemp writes the unique name over the X characters in place, so the template has to be a
// writable array and not a string literal.
fs::path scratch_folder() {
    char folder[] = "/tmp/orrin-performance-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    return folder;
}

// One track whose instrument is not modular: no saved control a lane can take.
synth::PerformanceProject subtractive_project() {
    synth::SceneDescription d;
    d.tracks = {synth::SceneTrack{synth::InstrumentSpec{synth::SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), {});
    EXPECT_TRUE(scene.has_value());
    synth::TakeMetadata m;
    m.end_frame = 4800;
    m.closed = true;
    auto take = synth::Take::validate(m, {});
    EXPECT_TRUE(take.has_value());
    auto project = synth::PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    EXPECT_TRUE(project.has_value());
    return std::move(*project);
}

// One application per test or case, with scripted dialogs and its own scratch folder. Helpers such
// as adopt(), publish() and draft() build a situation, apply() runs an action in it, and frame()
// lets background results arrive.
struct PerformanceApp {
    HeadlessApp app;
    // Built from app, so app has to be declared first; destruction in reverse order then ends the
    // state before the app it came from.
    AppState state = app.state();
    ulvar::gui::testing::Harness h;
    // Shared with the state, so a test can queue answers and read the recorded requests while the
    // actions use the same object.
    std::shared_ptr<ScriptedPerformanceDialogs> dialogs = std::make_shared<ScriptedPerformanceDialogs>();
    fs::path folder = scratch_folder();

    PerformanceApp() {
        state.file_dialogs = dialogs;
        // The test's performances are compiled outside the session's pool.
        state.performance.stream = service::EngineStream{};
    }
    ~PerformanceApp() {
        // A running job may still write into the folder, so its removal waits for the threads to
        // end. The tasks made by busy() have no thread behind them and do not hold this loop up.
        while (state.engine.job_starter->active_threads() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs::remove_all(folder);
    }

    // A performance is adopted as a fresh recording, which counts as unsaved. Passing true only
    // clears that flag: no file is written and no path is bound, so a later save still has to ask
    // for one.
    void adopt(bool saved, synth::PerformanceProject project = service::performance_test::chord_project(48000)) {
        ASSERT_TRUE(service::adopt_recorded_performance(state.performance, std::move(project)));
        if (saved) state.performance.unsaved = false;
    }
    // Starts from the current snapshot, so changes published one after another add up. A case can
    // call replaying_this() and then alter just the binding.
    void publish(const std::function<void(service::PlaybackSnapshot&)>& change) {
        service::PlaybackSnapshot snapshot = app.session->snapshot();
        change(snapshot);
        app.session->publish_snapshot(snapshot);
    }
    void starting() {
        publish([](service::PlaybackSnapshot& s) { s.audio_opening = true; });
    }
    void running() {
        publish([](service::PlaybackSnapshot& s) { s.audio_running = true; });
    }
    void recording() {
        publish([](service::PlaybackSnapshot& s) { s.recording = service::RecordingStatus{}; });
    }
    // Audio replays the open performance, its saved controls bound to it.
    void replaying_this() {
        // The binding is the open document's identity and revision at this moment. A document that
        // changes afterwards no longer matches it, so edits to the history belong before this
        // call.
        const service::PerformanceView view = service::performance_view(state.performance);
        publish([&](service::PlaybackSnapshot& s) {
            s.audio_running = s.performance_replay = s.saved_controls_open = true;
            s.replay_stream = 41;
            s.saved_binding = std::pair{view.document_identity, view.revision};
        });
    }
    // A file task that never ends.
    void busy() {
        // Nothing is ever given this slot to fill, so the handle stays without a result and the
        // performance keeps counting as busy.
        state.performance.task = service::JobHandle<service::PerformanceFileOutcome>(
            std::make_shared<service::JobSlot<service::PerformanceFileOutcome>>(), nullptr);
    }
    // One applied edit in the performance's history.
    void history_entry() {
        // Authors and consumes the edit on the spot, without a background job, so undo has
        // something to work on as soon as this returns. It also moves the document on, which makes
        // a draft synchronised earlier stale.
        auto& authoring = *state.performance.authoring;
        auto entry = sound_design::author_performance_entry(authoring.request("Curve"),
                                                            service::performance_test::curve_edit(800.0f));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(authoring.consume(std::move(*entry)).value());
    }
    // The editor synchronised with the open performance and holding a draft.
    void draft() {
        // Synchronising comes first, so the draft belongs to the document as it is now. Without
        // it, applying could be refused as stale before the situation under test is reached.
        state.automation.refresh_document(service::performance_view(state.performance));
        state.automation.unapplied_changes = true;
    }
    void answer(fs::path path) { dialogs->answers.emplace_back(path.string()); }
    void apply(AppAction action) { apply_action(state, std::move(action), h.ctx()); }
    void frame() {
        h.run_frame({}, [&](ulvar::gui::Context& ctx) { frame_update(state, ctx); });
    }
    // Frames until the status differs from `from`.
    std::string frames_until_status_leaves(std::string_view from) {
        // With a sleep of a millisecond in each of up to 10000 rounds, the wait lasts at least ten
        // seconds before it gives up. It then returns the unchanged status, and the caller's
        // comparison fails with that text in view.
        for (int i = 0; i < 10000 && state.status == from; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return state.status;
    }
};

// Put into the status before an action runs. If it is still there afterwards, the action said
// nothing.
constexpr std::string_view kBefore = "before";

// Every refusal, deferral and start of the performance actions, each from
// the situation that produces it.
TEST(PerformanceActionsConcurrent, EachSituationGivesItsTextOrDefers) {
    using Setup = std::function<void(PerformanceApp&)>;
    // The setup builds the situation, run performs the action, and check looks at what the status
    // text alone can't show.
    struct Case {
        const char* name;
        Setup setup;
        Setup run;
        std::string status;  // kBefore: unchanged
        // Does nothing by default, so a case whose status text says enough can leave it out.
        Setup check = [](PerformanceApp&) {};
    };
    const auto none = [](PerformanceApp&) {};
    // Turns an action into a step that runs through apply(), the way the interface sends it. The
    // cases marked as called directly bypass this and call the function beneath.
    const auto action = [](AppAction a) { return [a](PerformanceApp& p) { p.apply(a); }; };
    const auto nothing_pending = [](PerformanceApp& p) { EXPECT_FALSE(p.state.pending_performance); };
    const auto no_dialog = [](PerformanceApp& p) { EXPECT_EQ(p.dialogs->asked(), 0u); };
    // Saved and bound to a path, so a save can go ahead without a dialog. The file itself does not
    // exist yet.
    const auto saved_at = [](PerformanceApp& p) {
        p.adopt(true);
        p.state.performance.file_path = (p.folder / "bound.bnproj").string();
    };
    // The history entry comes before the replay, because the replay's binding copies the
    // document's revision. In the other order the binding would name an older revision, and the
    // audio would no longer count as playing this performance.
    const auto bound_replay = [](PerformanceApp& p) {
        p.adopt(true);
        p.history_entry();
        p.replaying_this();
    };
    const std::vector<Case> cases{
        // Recording.
        {"record while audio starts", [](PerformanceApp& p) { p.starting(); }, action(actions::RecordPerformance{}),
         "Finish audio and the current file task first", nothing_pending},
        {"record while a file task runs",
         [](PerformanceApp& p) {
             // Saved, so there is nothing to confirm, and the refusal can only come from the
             // running task.
             p.adopt(true);
             p.busy();
         },
         action(actions::RecordPerformance{}), "Finish audio and the current file task first", nothing_pending},
        {"record with nothing to lose", none, action(actions::RecordPerformance{}),
         "Recording starts with a new audio session",
         [](PerformanceApp& p) {
             // The audio session starts at once, since there is no performance to lose.
             EXPECT_EQ(p.app.starts(), 1u);
             EXPECT_FALSE(p.state.pending_performance);
         }},
        {"record with an unsaved performance", [](PerformanceApp& p) { p.adopt(false); },
         action(actions::RecordPerformance{}), std::string(kBefore),
         [](PerformanceApp& p) {
             // The request is only remembered. No audio starts until the user has answered for the
             // unsaved performance.
             EXPECT_EQ(p.state.pending_performance, PendingPerformanceTransition(transition::Record{}));
             EXPECT_EQ(p.app.starts(), 0u);
         }},
        // Closing.
        {"close while a preparation runs",
         [](PerformanceApp& p) {
             // The same kind of slot as in busy(), but for the preparation job: with no result
             // coming, the preparation runs for the whole case.
             p.state.background_job = service::JobHandle<service::PreparationOutcome>(
                 std::make_shared<service::JobSlot<service::PreparationOutcome>>(), nullptr);
         },
         action(actions::RequestClose{}), "Wait for the current preparation before closing",
         [](PerformanceApp& p) {
             EXPECT_FALSE(p.state.close_window);
             EXPECT_FALSE(p.state.closing);
         }},
        {"close with metadata edits pending", [](PerformanceApp& p) { p.state.panels.sound_metadata.dirty = true; },
         action(actions::RequestClose{}), "Save or discard preset metadata before closing",
         [](PerformanceApp& p) {
             EXPECT_FALSE(p.state.close_window);
             EXPECT_FALSE(p.state.closing);
             // The edits survive the refusal, and the dialog that can save or discard them is
             // opened.
             EXPECT_TRUE(p.state.panels.sound_metadata.dirty);
             EXPECT_TRUE(p.state.panels.sound_metadata.save_modal_open);
         }},
        // Opening.
        {"open a file with a curve draft, called directly",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
         },
         [](PerformanceApp& p) { p.state.status = open_performance_file(p.state, "x.bnproj").value_or("(started)"); },
         "Apply or discard curve changes before opening a performance"},
        {"open a file while audio runs, called directly", [](PerformanceApp& p) { p.running(); },
         [](PerformanceApp& p) { p.state.status = open_performance_file(p.state, "x.bnproj").value_or("(started)"); },
         "Finish audio before opening a performance"},
        {"open through the dialog with a curve draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             p.answer("/any/where.bnauto");
         },
         action(actions::OpenPerformance{}), std::string(kBefore),
         [](PerformanceApp& p) {
             // The dialog comes first even though a draft exists.
             ASSERT_EQ(p.dialogs->opens.size(), 1u);
             EXPECT_EQ(p.dialogs->opens[0].filters[0].label, "Brenik performance");
             EXPECT_EQ(p.dialogs->opens[0].filters[0].extensions,
                       (std::vector<std::string>{"bnproj", "bnproject", "bnauto", "bntempo"}));
             // The performance is saved, so it is the draft that makes the open wait. The direct
             // call above refuses in the same situation; through the action, the chosen path is
             // kept for later.
             EXPECT_EQ(p.state.pending_performance,
                       PendingPerformanceTransition(transition::Open{"/any/where.bnauto"}));
         }},
        {"open dialog cancelled", [](PerformanceApp& p) { p.adopt(false); }, action(actions::OpenPerformance{}),
         std::string(kBefore), nothing_pending},
        // Saving.
        {"save to the bound path with a curve draft",
         [=](PerformanceApp& p) {
             saved_at(p);
             // A bound path alone would start the save without asking, as a later case shows, so
             // the draft is what stops it here.
             p.draft();
         },
         action(actions::SavePerformance{}), "Apply or discard curve changes before saving", no_dialog},
        {"save while recording", [](PerformanceApp& p) { p.recording(); }, action(actions::SavePerformance{}),
         "Finish recording before saving", no_dialog},
        {"save through the dialog while the session is active",
         [](PerformanceApp& p) {
             p.adopt(false);
             *p.app.session->shared().pending_event.lock() = std::string("take failed");
             // The event waiting in the session keeps it active although the snapshot shows no
             // recording. With a path queued, a dialog would not be taken as cancelled, which
             // would leave the status unchanged.
             p.answer(p.folder / "x.bnproj");
         },
         action(actions::SavePerformance{}), "Finish recording before saving"},
        {"save to the bound path", saved_at, action(actions::SavePerformance{}), "Saving performance", no_dialog},
        // Exporting.
        {"export WAV with a curve draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             // Queued so that a dialog, if shown, gets a real choice; a cancelled one would be
             // silent and hide the refusal.
             p.answer(p.folder / "x.wav");
         },
         action(actions::ExportPerformanceWav{}), "Apply or discard curve changes before exporting"},
        {"export WAV while recording", [](PerformanceApp& p) { p.recording(); },
         action(actions::ExportPerformanceWav{}), "Finish recording before exporting", no_dialog},
        {"export WAV while the session is active, called directly",
         [](PerformanceApp& p) { *p.app.session->shared().pending_event.lock() = std::string("take failed"); },
         [](PerformanceApp& p) { p.state.status = render_performance_wav(p.state, "x.wav").value_or("(started)"); },
         "Finish recording before exporting"},
        {"export WAV",
         [](PerformanceApp& p) {
             // Unsaved on purpose: exporting drops nothing, so it needs no confirmation and starts
             // right away.
             p.adopt(false);
             p.answer(p.folder / "x.wav");
         },
         action(actions::ExportPerformanceWav{}), "Rendering performance in the background",
         [](PerformanceApp& p) {
             ASSERT_EQ(p.dialogs->saves.size(), 1u);
             EXPECT_EQ(p.dialogs->saves[0].filters[0].label, "Stereo float WAV");
             EXPECT_EQ(p.dialogs->saves[0].filters[0].extensions, std::vector<std::string>{"wav"});
             EXPECT_EQ(p.dialogs->saves[0].current_name, "performance.wav");
         }},
        {"export compiled with a curve draft: silent",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             // Stays in the queue. The action stops before asking and gives no text, while the
             // direct call in the next case names the reason.
             p.answer(p.folder / "c.bnproj");
         },
         action(actions::ExportCompiledPerformance{}), std::string(kBefore), no_dialog},
        {"export compiled with a curve draft, called directly",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
         },
         [](PerformanceApp& p) {
             // The function returns a refusal text, or nothing once the job has started. A job
             // started by mistake would show as "(started)" and fail the comparison; the other
             // direct calls use the same form.
             p.state.status = export_compiled_performance(p.state, "c.bnproj").value_or("(started)");
         },
         "Apply curve changes and finish recording before exporting"},
        {"export compiled",
         [](PerformanceApp& p) {
             p.adopt(false);
             p.answer(p.folder / "c.bnproj");
         },
         action(actions::ExportCompiledPerformance{}), "Exporting compiled performance",
         [](PerformanceApp& p) {
             ASSERT_EQ(p.dialogs->saves.size(), 1u);
             EXPECT_EQ(p.dialogs->saves[0].filters[0].label, "Compiled performance");
             EXPECT_EQ(p.dialogs->saves[0].filters[0].extensions, std::vector<std::string>{"bnproj"});
             EXPECT_EQ(p.dialogs->saves[0].current_name, "performance-compiled.bnproj");
         }},
        // Editing.
        {"remove a lane with a curve draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             // The lane removal is the second edit in the list below, after a change of quantum,
             // so looking at the first edit alone would miss it.
             p.draft();
         },
         action(actions::EditPerformance{"Remove lane", {edits::SetQuantum{8}, edits::RemoveLane{0}}}),
         "Apply or discard curve changes before removing a lane"},
        {"edit while audio starts",
         [](PerformanceApp& p) {
             p.adopt(true);
             // Audio that is still opening refuses the edit, while stopped audio and a replay of
             // this performance each accept it by their own route.
             p.starting();
         },
         action(actions::EditPerformance{"Curve", service::performance_test::curve_edit(800.0f)}),
         "Wait for the audio session before editing the performance"},
        {"edit while the replay of this performance runs", bound_replay,
         action(actions::EditPerformance{"Curve", service::performance_test::curve_edit(900.0f)}),
         "Preparing saved controls in the background"},
        {"edit while stopped", [](PerformanceApp& p) { p.adopt(true); },
         action(actions::EditPerformance{"Curve", service::performance_test::curve_edit(800.0f)}),
         "Preparing performance in the background"},
        {"undo while the replay of this performance runs", bound_replay, action(actions::UndoPerformanceEdit{}),
         "Preparing saved history in the background",
         [](PerformanceApp& p) {
             // The saved history moves in the background, never the document here.
             EXPECT_EQ(p.state.performance.authoring->undo_entries().size(), 1u);
             // The entry still counted above is waiting for this task.
             EXPECT_TRUE(service::performance_view(p.state.performance).task_running);
         }},
        {"undo while stopped",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.history_entry();
             // An old notice is planted to show that a successful undo clears it.
             p.state.automation.error = "old notice";
         },
         action(actions::UndoPerformanceEdit{}), "Performance history applied",
         [](PerformanceApp& p) {
             EXPECT_TRUE(p.state.performance.authoring->undo_entries().empty());
             EXPECT_FALSE(p.state.automation.error);
         }},
        {"undo with an empty history", [](PerformanceApp& p) { p.adopt(true); }, action(actions::UndoPerformanceEdit{}),
         std::string(kBefore)},
        {"redo with a curve draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.history_entry();
             // Leaves one entry to redo, so the unchanged status is due to the draft and not to an
             // empty history. The draft is made afterwards to match the document as undone.
             ASSERT_TRUE(p.state.performance.authoring->undo());
             p.draft();
         },
         action(actions::RedoPerformanceEdit{}), std::string(kBefore),
         [](PerformanceApp& p) { EXPECT_TRUE(p.state.performance.authoring->undo_entries().empty()); }},
        // Lanes.
        {"choose a lane with a curve draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
         },
         action(actions::SelectAutomationLane{0}), "Apply or discard curve changes before choosing another lane"},
        {"new lane in a performance without modular sounds",
         [](PerformanceApp& p) { p.adopt(true, subtractive_project()); }, action(actions::NewAutomationLane{}),
         std::string(kBefore),
         [](PerformanceApp& p) {
             // The reason goes to the editor's own error and not to the status line, which stays
             // as it was.
             EXPECT_EQ(p.state.automation.error, std::string(kNoSavedControlsText));
             EXPECT_FALSE(p.state.automation.lane);
         }},
        {"new lane while audio plays another performance",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.replaying_this();
             // Replaces only the binding that replaying_this() set. The audio still runs a replay
             // with saved controls, but of a document that is not the open one.
             p.publish([](service::PlaybackSnapshot& s) { s.saved_binding = std::pair{999ull, 0ull}; });
         },
         action(actions::NewAutomationLane{}), std::string(kBefore),
         [](PerformanceApp& p) {
             // Neither a lane nor an error: the request is dropped silently.
             EXPECT_FALSE(p.state.automation.lane);
             EXPECT_FALSE(p.state.automation.error);
         }},
        {"new lane while the replay of this performance runs",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.replaying_this();
         },
         action(actions::NewAutomationLane{}), std::string(kBefore),
         [](PerformanceApp& p) {
             ASSERT_TRUE(p.state.automation.lane);
             EXPECT_TRUE(p.state.automation.draft_pending());
             // The lane exists only in the editor so far, so there is no index in the document to
             // select.
             EXPECT_FALSE(p.state.automation.selected_lane);
             // The warm patch's first node parameter, on track 0's first sound.
             EXPECT_TRUE(p.state.automation.lane->target.is_parameter());
             EXPECT_EQ(p.state.automation.lane->points.size(), 1u);
             // Frames are held as text, as they are in the editor's field, so the comparison is
             // with "0" and not with a number.
             EXPECT_EQ(p.state.automation.lane->points[0].frame, "0");
         }},
        // Curve drafts.
        {"apply a draft made for another document",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             // Added after the draft was synchronised, so the draft now refers to a document that
             // is no longer current. Swapping these two calls would give a valid draft.
             p.history_entry();
         },
         action(actions::ApplyCurveDraft{}), std::string(views::kDraftStaleText),
         [](PerformanceApp& p) { EXPECT_EQ(p.state.automation.error, std::string(views::kDraftStaleText)); }},
        {"apply a draft whose sampling step is letters",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             p.state.automation.quantum_text = "abc";
         },
         action(actions::ApplyCurveDraft{}), std::string(views::kQuantumText),
         [](PerformanceApp& p) { EXPECT_EQ(p.state.automation.error, std::string(views::kQuantumText)); }},
        {"apply a draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
         },
         action(actions::ApplyCurveDraft{}), "Preparing performance in the background",
         [](PerformanceApp& p) {
             // The running task has to be an edit task carrying the curve label, which becomes the
             // name of the history entry once the task is applied.
             const auto* task = std::get_if<service::EditTask>(&p.state.performance.task);
             ASSERT_NE(task, nullptr);
             EXPECT_EQ(task->label, kEditCurvesLabel);
         }},
        {"discard a draft while a file task runs",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
             // Stands in for a curve update on its way. The draft has to remain while a task runs,
             // so discarding is refused and the draft is still pending afterwards.
             p.busy();
         },
         action(actions::DiscardCurveDraft{}), "Wait for the pending curve update before discarding",
         [](PerformanceApp& p) { EXPECT_TRUE(p.state.automation.draft_pending()); }},
        {"discard a draft",
         [](PerformanceApp& p) {
             p.adopt(true);
             p.draft();
         },
         action(actions::DiscardCurveDraft{}), std::string(kBefore),
         [](PerformanceApp& p) {
             EXPECT_FALSE(p.state.automation.draft_pending());
             // The editor also forgets which document it was synchronised with, not just the
             // unapplied changes.
             EXPECT_FALSE(p.state.automation.document);
         }},
        {"keep the pending transition",
         [](PerformanceApp& p) {
             p.adopt(false);
             // Set directly, so the case covers the answer alone and not the action that would
             // have raised the question.
             p.state.pending_performance = transition::Close{};
         },
         action(actions::KeepPerformance{}), std::string(kBefore), nothing_pending},
    };
    // Each case gets a fresh application, so no status, task or snapshot leaks from one case into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformanceApp p;
        c.setup(p);
        // Written after the setup, so a text left by the setup can't pass for the result of the
        // action.
        p.state.status = kBefore;
        c.run(p);
        EXPECT_EQ(p.state.status, c.status);
        c.check(p);
    }
}

TEST(PerformanceActionsConcurrent, ALaterRequestReplacesTheWaitingOneAndRunsOnceSaved) {
    PerformanceApp p;
    p.adopt(false);
    // Waits because the performance is unsaved; this is the request that the open below replaces.
    p.apply(actions::RecordPerformance{});
    p.answer("/elsewhere/take.bnproj");
    p.apply(actions::OpenPerformance{});
    EXPECT_EQ(p.state.pending_performance, PendingPerformanceTransition(transition::Open{"/elsewhere/take.bnproj"}));
    // Nothing has started: the recording was replaced, and the open is still waiting.
    EXPECT_EQ(p.app.starts(), 0u);
    // Saved: the next frame runs the open, whose job then refuses the missing file.
    p.answer(p.folder / "x.bnproj");
    // The performance has no path yet, so the save takes the one just queued.
    p.apply(actions::SavePerformance{});
    EXPECT_EQ(p.state.status, "Saving performance");
    EXPECT_EQ(p.frames_until_status_leaves("Saving performance"),
              "Saved performance " + (p.folder / "x.bnproj").string());
    // A copy is needed because the wait takes a view of the text to leave. A view of the status
    // itself would change along with it, and the difference could not be seen.
    const std::string saved = p.state.status;
    EXPECT_NE(p.frames_until_status_leaves(saved), saved);
    EXPECT_FALSE(p.state.pending_performance);
    // The text differs from the save message, and it must not report a success either, as the path
    // names no file.
    EXPECT_EQ(p.state.status.find("Opened"), std::string::npos) << p.state.status;
    // Still zero at the end, so the replaced recording did not come back once the save was
    // through.
    EXPECT_EQ(p.app.starts(), 0u);
}

TEST(PerformanceActionsConcurrent, AnUnsavedPerformanceHoldsTheCloseUntilDiscarded) {
    // The design has its own check behind the performance's, so both outcomes after the discard
    // are covered.
    for (const bool design_unsaved : {false, true}) {
        SCOPED_TRACE(design_unsaved ? "unsaved design" : "saved design");
        PerformanceApp p;
        p.adopt(false);
        if (design_unsaved) {
            const sound_design::SoundEdit rename = sound_design::edits::Rename{"changed"};
            ASSERT_TRUE(commit_design_edit_action(p.state, "Rename", std::span(&rename, 1), false, 0));
        }
        // Set beforehand, as if the window were already closing, to show that the action takes the
        // close back while it waits for an answer.
        p.state.close_window = true;
        p.apply(actions::RequestClose{});
        EXPECT_FALSE(p.state.close_window);
        EXPECT_FALSE(p.state.closing);
        EXPECT_EQ(p.state.pending_performance, PendingPerformanceTransition(transition::Close{}));
        p.apply(actions::DiscardPerformanceAndContinue{});
        // Discarding drops the document itself, not only the unsaved flag.
        EXPECT_FALSE(p.state.performance.authoring);
        EXPECT_FALSE(p.state.pending_performance);
        // A saved design lets the close go through. An unsaved one stops it again, this time at
        // the design's own question: closing is false and close_guard is true.
        EXPECT_EQ(p.state.closing, !design_unsaved);
        EXPECT_EQ(p.state.close_window, !design_unsaved);
        EXPECT_EQ(p.state.close_guard, design_unsaved);
    }
    // With nothing unsaved the window closes at once.
    PerformanceApp p;
    p.apply(actions::RequestClose{});
    EXPECT_TRUE(p.state.close_window);
    EXPECT_FALSE(p.state.pending_performance);
    // A save from the close dialog waits for a running preparation too.
    PerformanceApp q;
    // Puts the application where the close dialog is open, so saving the sound also tries to carry
    // on with the close.
    q.state.close_guard = true;
    q.state.background_job = service::JobHandle<service::PreparationOutcome>(
        std::make_shared<service::JobSlot<service::PreparationOutcome>>(), nullptr);
    q.answer(q.folder / "s.bnpatch");
    q.apply(actions::SaveSound{});
    // The save itself goes through. Only the close that should follow it is held back, so the
    // user's work is on disk even though the window stays open.
    EXPECT_TRUE(fs::exists(q.folder / "s.bnpatch"));
    EXPECT_EQ(q.state.status, "Wait for the current preparation before closing");
    EXPECT_FALSE(q.state.closing);
    EXPECT_FALSE(q.state.close_window);
}

// The WAV's channel count, sample format and bits per sample.
struct WavFormat {
    // Zeros mean that no format was found. They differ from the 3, 2 and 32 the test expects, so
    // an unreadable file fails there.
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

// Walks the RIFF chunks until it meets "fmt ", so other chunks may come before it.
WavFormat wav_format(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    WavFormat out;
    // The first 12 bytes are "RIFF", a four-byte size and "WAVE". The length is checked first so
    // that neither comparison reads past the end.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        return out;
    }
    // Reads two bytes, low byte first. The casts to unsigned char stop a negative char from
    // filling the upper bits: the bytes FE FF give 0xFE | 0xFF00, which is 0xFFFE.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    // Each chunk begins with a four-byte name and a four-byte size, so at least eight bytes must
    // remain for another round.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u16(at + 4) | static_cast<std::uint32_t>(u16(at + 6)) << 16;
        // The eight bytes of chunk header and the 16 bytes of the basic format end at offset 24,
        // which covers the last field read, the bits at offsets 22 and 23.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            out.format = u16(at + 8);
            out.channels = u16(at + 10);
            out.bits = u16(at + 22);
            // The extensible form names the float format in its sub-format.
            if (out.format == 0xFFFE && at + 34 <= bytes.size()) out.format = u16(at + 32);
            return out;
        }
        // Chunks are padded to an even length, and the size leaves the padding out. A chunk of 5
        // bytes is skipped with 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return out;
}

TEST(PerformanceActionsConcurrent, ARecordedTakeIsSavedReopenedAndExported) {
    PerformanceApp p;
    *p.app.session->shared().pending_event.lock() =
        std::make_shared<const synth::PerformanceProject>(service::performance_test::chord_project(4800));
    // The frame takes the finished take out of the session's slot and makes it the open
    // performance. Everything after this works on that document.
    p.frame();
    ASSERT_EQ(p.state.status, "Recording finished; save the performance to keep it");

    const std::string saved = (p.folder / "x.bnproj").string();
    p.answer(saved);
    p.apply(actions::SavePerformance{});
    ASSERT_EQ(p.dialogs->saves.size(), 1u);
    EXPECT_EQ(p.dialogs->saves[0].filters[0].label, "Brenik performance");
    EXPECT_EQ(p.dialogs->saves[0].filters[0].extensions, std::vector<std::string>{"bnproj"});
    EXPECT_EQ(p.dialogs->saves[0].current_name, "performance.bnproj");
    EXPECT_EQ(p.state.status, "Saving performance");
    EXPECT_EQ(p.frames_until_status_leaves("Saving performance"), "Saved performance " + saved);

    p.answer(saved);
    // Opening sets no status when it starts, so a marker is written for the wait below to see
    // replaced.
    p.state.status = "opening";
    p.apply(actions::OpenPerformance{});
    // The performance was saved a moment ago, so the open runs without a question.
    EXPECT_FALSE(p.state.pending_performance);
    EXPECT_EQ(p.frames_until_status_leaves("opening"), "Opened performance " + saved);
    // Opening binds the performance to its file, so a later save would go back to the same path.
    EXPECT_EQ(service::performance_view(p.state.performance).file_path, saved);

    const fs::path wav = p.folder / "x.wav";
    p.answer(wav);
    p.apply(actions::ExportPerformanceWav{});
    EXPECT_EQ(p.state.status, "Rendering performance in the background");
    EXPECT_EQ(p.frames_until_status_leaves("Rendering performance in the background"),
              "Exported performance " + wav.string());
    const WavFormat format = wav_format(wav);
    EXPECT_EQ(format.format, 3);  // IEEE float
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.bits, 32);
}

// A save to the bound path goes ahead only if the path's extension suits the document's kind;
// otherwise the user is asked for a new path.
TEST(PerformanceActionsConcurrent, APathThatWouldChangeTheDocumentsKindAsksForANewOne) {
    struct Case {
        const char* path;
        service::PerformanceFileKind file_kind;
        std::size_t dialogs;
    };
    // Both documents are projects. "loaded.bnauto" has the extension of another kind and leads to
    // one dialog, while "loaded.bnproj" fits and is saved straight away.
    for (const Case& c : {Case{"loaded.bnauto", service::PerformanceFileKind::Project, 1},
                          Case{"loaded.bnproj", service::PerformanceFileKind::Project, 0}}) {
        SCOPED_TRACE(c.path);
        PerformanceApp p;
        p.adopt(true);
        p.state.performance.file_path = (p.folder / c.path).string();
        p.state.performance.file_kind = c.file_kind;
        p.apply(actions::SavePerformance{});
        // No answer is queued, so the dialog in the first case counts as cancelled and only its
        // request is examined.
        ASSERT_EQ(p.dialogs->saves.size(), c.dialogs);
        if (c.dialogs == 0) {
            EXPECT_EQ(p.state.status, "Saving performance");
            continue;
        }
        EXPECT_EQ(p.dialogs->saves[0].filters[0].label, "Brenik performance");
        EXPECT_EQ(p.dialogs->saves[0].current_name, "performance.bnproj");
    }
    // Each kind's filter and default name.
    EXPECT_EQ(performance_file_type(service::PerformanceFileKind::Automation).name, "Editable performance");
    EXPECT_EQ(performance_file_type(service::PerformanceFileKind::Automation).default_name, "performance.bnauto");
    EXPECT_EQ(performance_file_type(service::PerformanceFileKind::Tempo).name, "Performance with tempo");
    EXPECT_EQ(performance_file_type(service::PerformanceFileKind::Tempo).extension, "bntempo");
}

TEST(PerformanceActionsConcurrent, AnAppliedCurveDraftBecomesOneHistoryEntryAndEndsTheDraft) {
    PerformanceApp p;
    p.adopt(true);
    // A new lane is itself an unapplied change, so no separate call to draft() is needed.
    p.apply(actions::NewAutomationLane{});
    ASSERT_TRUE(p.state.automation.lane);
    // A leading plus sign is accepted and read as 32, which the document's quantum confirms below.
    p.state.automation.quantum_text = "+32";
    p.apply(actions::ApplyCurveDraft{});
    ASSERT_EQ(p.state.status, "Preparing performance in the background");
    EXPECT_EQ(p.frames_until_status_leaves("Preparing performance in the background"),
              std::string(kEditCurvesLabel) + " applied");
    // Taken after the wait, so it shows the document with the applied edit and not the one the
    // draft started from.
    const service::PerformanceView view = service::performance_view(p.state.performance);
    EXPECT_EQ(view.undo_label, std::string(kEditCurvesLabel));
    const auto& document = *(*view.head)->automation;
    EXPECT_EQ(document.quantum(), 32u);
    EXPECT_EQ(document.lanes().size(), 1u);
    // The editor follows the new document and opened its lane.
    EXPECT_FALSE(p.state.automation.draft_pending());
    // Before the edit the new lane had no index. It is now the document's only lane, at index 0,
    // and the editor has selected it there.
    EXPECT_EQ(p.state.automation.selected_lane, 0u);
    EXPECT_EQ(p.state.automation.document, (std::pair{view.document_identity, view.revision}));
}

// The saved-control endpoint of a replay of the open performance, as the
// engine worker holds it; the test runs the worker's passes.
struct BoundReplay {
    static constexpr std::uint64_t kStream = 41;
    // The render side of the control channel, held here so that it lives as long as the endpoint
    // it was created with.
    std::optional<synth::ControlSource> source;
    // Optional so that a test can end it while an update is still unconfirmed.
    std::optional<service::SavedControlEndpoint> endpoint;

    // Needs an adopted performance, whose current project and revision it binds to. The snapshot
    // takes its revision from the endpoint, so both name the same state of the document.
    explicit BoundReplay(PerformanceApp& p) {
        const auto& authoring = *p.state.performance.authoring;
        const auto& head = authoring.current().content->project;
        auto [control, render_side] = synth::ControlEndpoint::create(synth::SavedSource::create(*head), 512);
        source.emplace(std::move(render_side));
        endpoint.emplace(std::move(control), service::saved_source_token(head), p.state.performance.identity,
                         service::authoring_revision(authoring), kStream);
        p.publish([&](service::PlaybackSnapshot& s) {
            s.audio_running = s.performance_replay = s.saved_controls_open = true;
            s.replay_stream = kStream;
            s.saved_binding = std::pair{p.state.performance.identity, endpoint->revision()};
        });
    }
    // One round of the worker: at most one command is handled, and reclaiming happens whether or
    // not a command came. The test decides when a round runs, so it can stop between admission and
    // confirmation.
    void pass(PerformanceApp& p) {
        if (auto command = p.app.receivers.saved_controls.try_recv()) endpoint->handle(std::move(*command));
        endpoint->reclaim();
    }
};

TEST(PerformanceActionsConcurrent, DiscardingBesideAnUnconfirmedUpdateKeepsTheDraftOnce) {
    PerformanceApp p;
    p.adopt(true);
    // Bound after the performance is adopted and before the draft is applied, so that applying
    // goes to the running audio. Without it the edit would be prepared as for stopped audio.
    BoundReplay replay(p);
    p.apply(actions::NewAutomationLane{});
    ASSERT_TRUE(p.state.automation.lane);
    // After the chord's last note, so the notes keep their place.
    p.state.automation.lane->points[0].frame = "40000";
    p.apply(actions::ApplyCurveDraft{});
    ASSERT_EQ(p.state.status, "Preparing saved controls in the background");
    // Submitted to the saved audio, which ends before it confirms.
    for (int i = 0; i < 10000 && !replay.endpoint->admitted(); ++i) {
        // The task is polled directly and not through a frame, so each event can be examined.
        // Polling moves the update towards the audio, and pass() below lets the endpoint receive
        // it, so the two have to alternate.
        const auto polled = service::poll_performance_task(p.state.performance, p.state.session());
        // Fetched only for the failure output, which then shows the task's message, or the event's
        // index if it was something else.
        const auto* failed = std::get_if<service::task_event::Message>(&polled);
        ASSERT_TRUE(std::holds_alternative<service::task_event::Nothing>(polled))
            << (failed ? failed->text : std::to_string(polled.index())) << " at " << i;
        replay.pass(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(replay.endpoint->admitted());
    // Ends the endpoint after it admitted the update and before another poll could see a
    // confirmation, so the outcome stays unknown to the application.
    replay.endpoint.reset();
    const auto event = service::poll_performance_task(p.state.performance, p.state.session());
    ASSERT_TRUE(std::holds_alternative<service::task_event::Message>(event));
    // The update is kept because it may or may not have reached the audio. The first two discards
    // below deal with it before the third one touches the draft.
    ASSERT_TRUE(service::performance_view(p.state.performance).retained_update);

    // The snapshot still shows running audio, so the first discard only asks for it to be stopped.
    p.apply(actions::DiscardCurveDraft{});
    EXPECT_EQ(p.state.status, service::kStopAudioText);
    p.publish([](service::PlaybackSnapshot& s) { s = service::PlaybackSnapshot::stopped(); });
    // Planted so that the next discard can be seen to clear it.
    p.state.automation.error = "Update not confirmed";
    // With the audio stopped, this discard settles the unconfirmed update and keeps the curves, so
    // the user can still apply them again.
    p.apply(actions::DiscardCurveDraft{});
    EXPECT_EQ(p.state.status, "Curve draft kept; Apply explicitly to retry");
    EXPECT_TRUE(p.state.automation.draft_pending());
    EXPECT_TRUE(p.state.automation.lane);
    EXPECT_FALSE(p.state.automation.error);
    p.state.status = kBefore;
    // No retained update is left to shield the draft, so the same action now removes it, silently,
    // along with its lane.
    p.apply(actions::DiscardCurveDraft{});
    EXPECT_EQ(p.state.status, kBefore);
    EXPECT_FALSE(p.state.automation.draft_pending());
    EXPECT_FALSE(p.state.automation.lane);
}

TEST(PerformanceActions, OnlyPerformanceIntentsAreRouted) {
    PerformanceApp p;
    // An ordinary application action, but not one of the performance intents.
    AppAction other = actions::StopAudio{};
    // Routing any other action here is a programming error that ends the process. EXPECT_DEATH
    // runs the call in a child process, so the test program itself goes on.
    EXPECT_DEATH(apply_performance_intent(p.state, other),
                 "internal error: entered unreachable code: only performance intents are routed here");
}

}  // namespace
}  // namespace orrin::vale::app
