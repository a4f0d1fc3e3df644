/*
 * Runs frame_update on a GUI test harness and checks what the frame leaves behind in the
 * application state. Most tests record actions through the fixture, which hands them to the frame
 * as if its interface had produced them, then read the status text, the edit session or the
 * commands sent to the engine. Whether audio counts as running comes from a snapshot the test
 * publishes, so that has to happen before the frame that depends on it. Work done on other threads
 * reaches the state in a later frame, so those tests keep running frames until the status changes,
 * with a bound on the number of tries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/service/preview/audition_export.hpp"
#include "orrin/synth/project/replay/saved_source.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/shell/file_dialog.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/workbench/parameter_menu.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::Key;
using gui::testing::Harness;
using testing::HeadlessApp;

// The member order matters: state is built from app, so app has to come first, and it is destroyed
// after state. The constructor stores a lambda holding this, so a copied or moved fixture would
// still read the actions of the old one.
struct Fixture {
    Harness h{{1440.0f, 900.0f}};
    HeadlessApp app;
    AppState state = app.state();
    std::vector<AppAction> inject;  // recorded by the next frame's UI, on each pass

    Fixture() {
        // Stands in for the application's central view. It copies the actions rather than moving
        // them, because a discarded pass runs the content again and has to record the same list a
        // second time.
        state.central_content = [this](gui::Ui&, std::vector<AppAction>& out) {
            out.insert(out.end(), inject.begin(), inject.end());
        };
    }
    void frame(std::vector<gui::Event> events = {}) {
        // Events go into one harness frame, which may take several passes. The injected actions
        // are cleared after the whole frame, so they survive its passes but do not leak into the
        // next frame.
        h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
        inject.clear();
    }
    void key(Key k, bool pressed = true, gui::Modifiers m = {}) { frame({Harness::key(k, m, pressed)}); }

    // The note commands sent, as (voice, on) pairs; AllNotesOff as (~0, false).
    std::vector<std::pair<std::uint64_t, bool>> notes() {
        // Reading the commands takes them out of the channel, so a second call returns what was
        // sent since the first. The keyboard test with the full channel relies on this to make
        // room again.
        std::vector<std::pair<std::uint64_t, bool>> out;
        for (const auto& c : app.commands()) {
            const auto* note = std::get_if<synth::command::Note>(&c);
            // Other commands, such as the Nop used to fill the channel, are skipped, so expected
            // lists need to name notes alone.
            if (note == nullptr) continue;
            if (const auto* e = std::get_if<synth::IdentifiedEvent>(&note->command)) {
                if (const auto* on = std::get_if<synth::identified::On>(e)) out.emplace_back(on->start.id, true);
                if (const auto* off = std::get_if<synth::identified::Off>(e)) out.emplace_back(off->id, false);
            } else if (std::holds_alternative<synth::note_command::AllNotesOff>(note->command)) {
                // All bits set cannot be mistaken for the small voice numbers the tests use, so a
                // release of everything stands out in a compared list.
                out.emplace_back(~std::uint64_t{0}, false);
            }
        }
        return out;
    }
};

using Notes = std::vector<std::pair<std::uint64_t, bool>>;

TEST(FrameUpdate, TwoIdenticalActionsApplyOnce) {
    Fixture f;
    f.app.publish(true);
    // Both entries are equal, so the frame has to merge them. Applied twice they would give voice
    // 1000 two On commands, and the expected list has one.
    f.inject = {actions::Audition{true}, actions::Audition{true}};
    f.frame();
    EXPECT_EQ(f.notes(), (Notes{{1000, true}}));
}

// The Design menu's flags open the tuning and source banks windows through the frame; a closed one stays closed.
TEST(FrameUpdate, TheToolWindowFlagsShowTheTuningAndSourceBanksWindows) {
    Fixture f;
    f.frame();
    EXPECT_EQ(f.state.elements.find("tuning-window"), nullptr);
    EXPECT_EQ(f.state.elements.find("source-window"), nullptr);
    f.state.windows.tuning_open = true;
    f.state.windows.sources_open = true;
    // Two frames are run before looking, so the checks do not depend on a window being recorded in
    // the very frame in which its flag changes.
    f.frame();
    f.frame();
    EXPECT_NE(f.state.elements.find("tuning-window"), nullptr);
    EXPECT_NE(f.state.elements.find("source-window"), nullptr);
    EXPECT_TRUE(f.state.panels.tuning.open);
    EXPECT_TRUE(f.state.panels.sources.open);

    f.state.panels.tuning.open = false;  // what the window's close button does
    // Just the panel's own flag was cleared, and windows.tuning_open is not written again. The
    // window must stay away over both frames while the source banks window, left alone, remains.
    f.frame();
    f.frame();
    EXPECT_EQ(f.state.elements.find("tuning-window"), nullptr);
    EXPECT_NE(f.state.elements.find("source-window"), nullptr);
}

TEST(FrameUpdate, ADiscardedPassThenAKeptOneAppliesEachActionOnceAndTakesTheStartupOnce) {
    Fixture f;
    f.app.publish(true);
    f.state.startup = startup::OpenSound{"take.bnpatch", std::nullopt};
    // Allows a second pass after a discard. The content then records the audition in both passes,
    // which is how an action applied per pass instead of per frame would show up as a second note.
    f.h.ctx().set_max_passes(2);
    int passes = 0;
    f.inject = {actions::Audition{true}};
    f.h.run_frame([&](gui::Context& ctx) {
        frame_update(f.state, ctx);
        // Discards the first pass alone. The counter is raised before the comparison, so the
        // second pass sees 2 and is kept.
        if (++passes == 1) ctx.request_discard("layout changed");
    });
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(f.notes(), (Notes{{1000, true}}));
    // The startup request is consumed by being set back to monostate. Had it survived the
    // discarded pass, the second pass would open the sound again.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(f.state.startup));
    // The count goes up by frame, not by pass: two passes ran and it still reads 1.
    EXPECT_EQ(f.state.frame_count, 1u);
}

// Answers every open dialog with one path.
struct OpenAnswer final : ulvar::shell::FileDialogs {
    // The same path is returned for any open request, whatever the request asks for. Save requests
    // get no path, which is the answer of a dialog that was left without a choice.
    std::string path;
    explicit OpenAnswer(std::string p) : path(std::move(p)) {}
    ulvar::shell::FileDialogAnswer open_file(const ulvar::shell::OpenFileRequest&) override { return path; }
    ulvar::shell::FileDialogAnswer save_file(const ulvar::shell::SaveFileRequest&) override { return std::nullopt; }
};

// Recorded in the order close, open, edit, they apply as edit, open, close:
// the edit leaves the design unsaved, so the open waits and the close asks.
TEST(FrameUpdate, OpenSoundAndRequestCloseApplyAfterAnEditOfTheSameFrame) {
    Fixture f;
    f.state.file_dialogs = std::make_shared<OpenAnswer>("other.bnpatch");
    synth::MacroSpec spec;
    spec.id = 7;
    spec.name = "Brightness";
    // Applied as recorded, the close would come before the edit and meet a design with nothing
    // unsaved. A set close_guard together with closing still false shows that the edit went first.
    f.inject = {actions::RequestClose{}, actions::OpenSound{},
                actions::CommitDesignEdit{"Add macro", {sound_design::edits::AddMacro{spec}}, false, 0}};
    f.frame();
    EXPECT_EQ(f.state.status, "Design updated");
    // Unsaved work is recognised by comparing digests: the added macro makes the current design
    // differ from the saved one. The open then parks its path in pending_open instead of replacing
    // the design.
    EXPECT_NE(f.state.edit.current().digest(), f.state.edit.saved().digest());
    ASSERT_TRUE(f.state.pending_open.has_value());
    EXPECT_EQ(f.state.pending_open->path, "other.bnpatch");
    EXPECT_TRUE(f.state.close_guard);
    EXPECT_FALSE(f.state.closing);
}

TEST(FrameUpdate, ASessionErrorEventBecomesTheStatus) {
    Fixture f;
    *f.app.session->shared().pending_event.lock() = service::SessionEvent{std::string("disk full")};
    // The guard returned by lock() is a temporary that ends with the statement above, so the event
    // is no longer locked when this frame comes to take it.
    f.frame();
    EXPECT_EQ(f.state.status, "Recording could not be saved: disk full");
}

TEST(FrameUpdate, TheEngineTextIsEmptyWhileStoppedAndCountsVoicesWhileRunning) {
    Fixture f;
    service::PlaybackSnapshot snapshot;
    // A default snapshot has audio stopped, and the text is empty then, not a line saying zero
    // voices.
    EXPECT_EQ(engine_text(f.h.ctx(), snapshot), "");
    snapshot.audio_running = true;
    snapshot.active_voices = 2;
    snapshot.sample_rate = 48000;
    EXPECT_EQ(engine_text(f.h.ctx(), snapshot), "2 voices · 48000 Hz");
    // Repeats the check through the frame: the published snapshot holds two voices, and the text
    // has to arrive in the view the frame commits, with the live flag set in the context as well.
    f.app.publish(true, false, 2);
    f.frame();
    EXPECT_EQ(f.state.frame.committed_view()->engine_text, "2 voices · 48000 Hz");
    EXPECT_TRUE(workbench::audio_live_flag(f.h.ctx()));
    // In the interface language of the frame.
    f.state.language = ulvar::kit::Language::ChineseSimplified;
    // The snapshot is unchanged here. The text differs because the language set just before is
    // applied before the frame builds its view.
    f.frame();
    EXPECT_EQ(f.state.frame.committed_view()->engine_text, "2 个发声音部 · 48000 Hz");
}

TEST(FrameUpdate, AppearanceAndLanguageApplyEveryPassAndAnUnchangedPassAsksNoRepaint) {
    Fixture f;
    f.frame();
    // Runs frames until the interface has come to rest, so that repaints asked for by first layout
    // or animation are over before the measured pass.
    f.h.settle([&](gui::Context& ctx) { frame_update(f.state, ctx); });
    const auto& out = f.h.run_frame([&](gui::Context& ctx) { frame_update(f.state, ctx); });
    // A delay of zero asks for another frame at once. An absent delay or a positive one passes, so
    // the check rules out an endless repaint loop without forbidding a later wake-up.
    EXPECT_NE(out.repaint_delay, std::optional<double>(0.0));
    // A changed language shows in the same pass.
    f.state.language = ulvar::kit::Language::ChineseSimplified;
    f.frame();
    // The context stores the language as a number, and 1 is what Simplified Chinese gives.
    EXPECT_EQ(ui::interface_language(f.h.ctx()), 1);
}

// The engine's wake-up listener outlives every window: it repaints the
// state's context while the state lives and reaches nothing after.
TEST(FrameUpdate, TheEngineWakesTheContextOnlyWhileTheStateLives) {
    HeadlessApp app;
    Harness h;
    // Held in an optional so that the state can be destroyed while the session and the context
    // both live on, the situation in which a listener without a lifetime check would touch a dead
    // state.
    std::optional<AppState> state(app.state());
    h.run_frame([&](gui::Context& ctx) { frame_update(*state, ctx); });
    int repaints = 0;
    // Set after the first frame, so repaint requests made while that frame ran are not counted.
    // From here the count moves by one for the first wake and stays at 1 after the state is gone.
    h.ctx().set_repaint_callback([&](const gui::RepaintRequest&) { ++repaints; });
    app.session->shared().wake->wake();
    EXPECT_EQ(repaints, 1);
    state.reset();
    app.session->shared().wake->wake();
    EXPECT_EQ(repaints, 1);
}

// Every pass starts from the state's preferences, also when they did not
// change and something else set the context's theme or language since: the
// content counts the passes that found them, then disturbs both.
TEST(FrameUpdate, EveryPassFindsTheStatesAppearanceAndLanguage) {
    Fixture f;
    f.state.theme_options.appearance = ulvar::kit::Appearance::Light;
    int passes = 0;
    int found = 0;
    // Replaces the fixture's content, so no actions are injected in this test. The context is
    // checked before it is disturbed, which leaves each following pass with English and a dark
    // theme to overcome.
    f.state.central_content = [&](gui::Ui& ui, std::vector<AppAction>&) {
        gui::Context& ctx = ui.ctx();
        ++passes;
        // Counts a pass when both settings match the state: language number 1 for Chinese, and
        // visuals that are not dark for the light appearance.
        if (ui::interface_language(ctx) == 1 && !ctx.style()->visuals.dark_mode) ++found;
        ui::set_interface_language(ctx, ulvar::kit::Language::English);
        ui::app_theme({true, false, ulvar::kit::Appearance::Dark, ulvar::kit::Accent::Teal}, ctx);
    };
    f.state.language = ulvar::kit::Language::ChineseSimplified;
    f.h.ctx().set_max_passes(2);
    for (int frame = 0; frame < 3; ++frame) {
        f.h.run_frame([&](gui::Context& ctx) {
            frame_update(f.state, ctx);
            // The first pass of each frame is discarded: the second finds the same.
            if (frame > 0 && ctx.pass_index() == 0) ctx.request_discard("again");
        });
    }
    // Frame 0 takes one pass and frames 1 and 2 take two each, so 1 + 2 + 2 = 5. An equal found
    // count means that no pass, discarded or kept, began with the disturbed settings.
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(found, passes);
}

TEST(FrameUpdate, StalePreparedAndCommittedEditsAreRefusedAndLeaveTheDesign) {
    Fixture f;
    // Begun before the rename is committed, so it is tied to the older design. Both actions below
    // carry it, or a copy of it, and are refused.
    auto transaction = f.state.edit.begin("Authoring baseline");
    const auto before = f.state.edit.current().digest();
    // An earlier commit of the same frame moved the session on.
    auto replaced = f.state.edit.begin("other").replace_patch(f.state.edit.current().patch()->document);
    ASSERT_TRUE(replaced);
    synth::Patch renamed = f.state.edit.current().patch()->document;
    renamed.name = "renamed";
    auto changed = f.state.edit.begin("rename").replace_patch(renamed);
    ASSERT_TRUE(changed);
    // This commit is what makes the transaction above stale. The digest changes because the
    // document's name did, and it is the value the refusals must leave in place.
    ASSERT_TRUE(f.state.edit.commit(std::move(changed).value()));
    const auto after_commit = f.state.edit.current().digest();
    ASSERT_NE(before, after_commit);
    // A stale prepared edit only says so; a stale commit also drops what the
    // panels derived from the older design, their half-typed texts with it.
    f.state.fields.texts[7] = "0.5";
    // The transaction is copied into this action, because the commit further down needs it too and
    // moves it away.
    f.inject = {actions::PrepareDesignEditAt{0, "Edit", sound_design::edits::Rename{"x"}, transaction}};
    f.frame();
    EXPECT_EQ(f.state.status, "The sound changed; make this edit again");
    EXPECT_EQ(f.state.edit.current().digest(), after_commit);
    EXPECT_EQ(f.state.fields.texts.size(), 1u);
    // Sampled after the refused preparation, so the increase by one expected below belongs to the
    // refused commit alone.
    const std::uint64_t refreshes = f.state.design_refreshes;
    // Both refusals give the same text. Without clearing it, the check after the second frame
    // could pass on the message left by the first.
    f.state.status.clear();
    f.inject = {actions::CommitDesignEditAt{0, "Edit", {}, std::move(transaction)}};
    f.frame();
    EXPECT_EQ(f.state.status, "The sound changed; make this edit again");
    EXPECT_EQ(f.state.edit.current().digest(), after_commit);
    EXPECT_TRUE(f.state.fields.texts.empty());
    EXPECT_EQ(f.state.design_refreshes, refreshes + 1);
}

// Edit lists become design edits in order, committed through the edit
// session: one undo entry per gesture, published while audio runs, and a
// refusal that leaves the design and drops the half-typed field texts.
TEST(DesignCommits, EditListsCommitThroughTheEditSessionOneUndoEntryPerGesture) {
    Fixture f;
    const auto macro = [&]() -> const synth::MacroSpec& {
        // Looks the macro up afresh on each call. A commit replaces the current design, so a
        // reference kept from before it would show the old value or outlive its patch.
        const auto& macros = f.state.edit.current().patch()->document.macros;
        const auto found = std::ranges::find(macros, 7u, &synth::MacroSpec::id);
        EXPECT_NE(found, macros.end());
        return *found;
    };
    const auto undo_entries = [&] { return f.state.edit.undo_history().size(); };
    synth::MacroSpec spec;
    spec.id = 7;
    spec.name = "Brightness";
    f.inject = {actions::CommitDesignEdit{"Add macro", {sound_design::edits::AddMacro{spec}}, false, 0}};
    f.frame();
    ASSERT_EQ(f.state.status, "Design updated");
    ASSERT_EQ(undo_entries(), 1u);

    // One drag: every frame commits with merge mode 1 under the same gesture count.
    const auto drag = [](double value) {
        return actions::CommitEditList{
            "Adjust sound control", {ControlValue{ControlValue::kMacroSingle, value, 7, 0}}, 1, 0};
    };
    // The gesture number is set by hand, as no pointer events are sent here. Keeping it at 1 for
    // two frames makes them one drag.
    f.state.gesture_counter = 1;
    f.inject = {drag(0.25)};
    f.frame();
    f.inject = {drag(0.5)};
    f.frame();
    // Adding the macro made one entry and the whole drag made one more. The values 0.25 and 0.5
    // share that entry, and the design keeps the later one.
    EXPECT_EQ(undo_entries(), 2u);
    EXPECT_EQ(macro().value.widened(), 0.5);
    // A second drag is a second entry; its entries apply in order.
    f.state.gesture_counter = 2;
    f.app.publish(false, true);
    // Both entries set the same macro, first to 0.75 and then to 0.125. The result of 0.125 proves
    // list order, since the reverse order would end at 0.75.
    f.inject = {actions::CommitEditList{
        "Adjust sound control",
        {ControlValue{ControlValue::kMacroDouble, 0.75, 7, 0}, ControlValue{ControlValue::kMacroSingle, 0.125, 7, 0}},
        1,
        0}};
    f.frame();
    EXPECT_EQ(undo_entries(), 3u);
    EXPECT_EQ(macro().value.widened(), 0.125);
    // Starting audio takes the new design at once.
    const auto published = f.app.session->take_pending_design();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->revision, f.state.edit.revision());
    // Checks for the same shared block and not merely equal contents: the session is handed the
    // design the editor already compiled.
    EXPECT_TRUE(published->compiled.same_block(f.state.edit.current().patch()));

    // Refusals: an entry no design edit names, a macro the design lacks, a
    // stale list, and the engine's (running without a live editing channel).
    f.app.publish(true);
    const auto digest = f.state.edit.current().digest();
    struct Refusal {
        AppAction action;
        std::string status;
    };
    // Each row is refused for a different reason. The last list is valid in itself and fails
    // because audio is running, which is why the snapshot was published as running before this
    // table is used.
    const Refusal refusals[]{
        {actions::CommitEditList{"Adjust", {ControlValue{9, 0.5, 7, 0}}, 0, 0}, "This control cannot be edited"},
        {actions::CommitEditList{"Adjust", {ControlValue{ControlValue::kEffectParameter, 0.5, 1, 216}}, 0, 0},
         "This control cannot be edited"},
        {actions::CommitEditList{"Adjust", {ControlValue{ControlValue::kMacroSingle, 0.5, 8, 0}}, 0, 0},
         sound_design::AuthoringError::invalid("unknown macro").message()},
        {actions::CommitEditListAt{f.state.edit.revision() - 1,
                                   "Adjust",
                                   {ControlValue{ControlValue::kMacroSingle, 0.5, 7, 0}},
                                   f.state.edit.begin("Authoring baseline")},
         "The sound changed; make this edit again"},
        {actions::CommitEditList{"Adjust", {ControlValue{ControlValue::kMacroSingle, 0.5, 7, 0}}, 0, 0},
         sound_design::AuthoringError::message("Live sound editing channel is unavailable").message()},
    };
    for (const Refusal& r : refusals) {
        // Put back for each row, because the refusal before it emptied the texts. Otherwise the
        // final check would say nothing about the later rows.
        f.state.fields.texts[1] = "0.3";
        f.inject = {r.action};
        f.frame();
        EXPECT_EQ(f.state.status, r.status);
        EXPECT_EQ(f.state.edit.current().digest(), digest);
        // Three entries remain from the macro and the two drags, so a refused edit adds nothing to
        // undo.
        EXPECT_EQ(undo_entries(), 3u);
    }
    // Every refusal drops the half-typed texts, the stale list too.
    EXPECT_EQ(f.state.fields.generation, 5u);
    EXPECT_TRUE(f.state.fields.texts.empty());
    // A current list commits unmerged.
    f.app.publish(false);
    // The value is the same as in the last refused row. With audio published as stopped it goes
    // through and becomes the fourth undo entry.
    f.inject = {actions::CommitEditListAt{f.state.edit.revision(),
                                          "Adjust",
                                          {ControlValue{ControlValue::kMacroSingle, 0.5, 7, 0}},
                                          f.state.edit.begin("Authoring baseline")}};
    f.frame();
    EXPECT_EQ(f.state.status, "Design updated");
    EXPECT_EQ(undo_entries(), 4u);
}

// Background jobs report through the status once they finish: the recording
// handed over, each performance task's result, and the preview export.
TEST(FrameUpdateConcurrent, FinishedJobsBecomeTheStatus) {
    namespace fs = std::filesystem;
    Fixture f;
    const fs::path dir = fs::path(::testing::TempDir()) / "frame-update-jobs";
    // Clears what an interrupted earlier run may have left, so a file found later was written by
    // this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Runs frames until the status differs from the given text, pausing a millisecond between them
    // so other threads can work. After 5000 tries it returns the unchanged text, so a job that
    // never finishes fails the comparison instead of hanging the test.
    const auto until_status_changes = [&](std::string_view from) {
        for (int i = 0; i < 5000 && f.state.status == from; ++i) {
            f.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return f.state.status;
    };
    // The recording below is compiled outside the session's resource pool.
    f.state.performance.stream = service::EngineStream{};
    // A finished recording is handed to the performance.
    *f.app.session->shared().pending_event.lock() =
        std::make_shared<const synth::PerformanceProject>(service::performance_test::chord_project(4800));
    f.frame();
    EXPECT_EQ(f.state.status, "Recording finished; save the performance to keep it");
    ASSERT_TRUE(f.state.performance.authoring);
    // A second one cannot replace the unsaved first.
    *f.app.session->shared().pending_event.lock() =
        std::make_shared<const synth::PerformanceProject>(service::performance_test::chord_project(4800));
    // The first recording is still unsaved at this point, so the second is turned down and the
    // status explains that the first must be saved or discarded.
    f.frame();
    EXPECT_EQ(f.state.status, "Recording could not be saved: " + std::string(service::kSaveOrDiscardText));

    // While a task is in the slot, audio does not start.
    const std::string saved = (dir / "take.bnproj").string();
    ASSERT_TRUE(service::start_performance_save(f.state.performance, saved));
    // Applied directly and not through a frame, because a frame could collect the finished save
    // and free the slot before the start was tried.
    apply_action(f.state, actions::StartAudio{}, f.h.ctx());
    EXPECT_EQ(f.state.status, "Finish the pending saved performance update first");
    EXPECT_EQ(f.app.starts(), 0u);
    // Waits from the refusal's own text: the save was not disturbed by the refused start, and its
    // result replaces that message.
    EXPECT_EQ(until_status_changes("Finish the pending saved performance update first"), "Saved performance " + saved);

    struct Task {
        std::function<Status<std::string>()> start;
        std::string status;
    };
    const std::string wav = (dir / "take.wav").string();
    const std::string compiled = (dir / "compiled.bnproj").string();
    const std::string missing = (dir / "missing.bnproj").string();
    const Task tasks[]{
        {[&] { return service::start_performance_export(f.state.performance, wav, 0); }, "Exported performance " + wav},
        {[&] { return service::start_performance_export(f.state.performance, compiled, 1); },
         "Exported compiled performance " + compiled},
        {[&] {
             return service::start_performance_edit(f.state.performance, "Quantum",
                                                    {sound_design::performance_edits::SetQuantum{32}});
         },
         "Quantum applied"},
        {[&] {
             // The same call as the entry before it, and it depends on that one having run: the
             // quantum is already 32, so the edit changes nothing and the text says so.
             return service::start_performance_edit(f.state.performance, "Quantum",
                                                    {sound_design::performance_edits::SetQuantum{32}});
         },
         "Performance unchanged"},
    };
    for (const Task& t : tasks) {
        // A text that no result uses, so any finished task counts as a change. It also lets a
        // result equal to the previous one be noticed.
        f.state.status = "waiting";
        ASSERT_TRUE(t.start());
        EXPECT_EQ(until_status_changes("waiting"), t.status);
    }
    // A performance named at start-up opens through the slot, and its failure is the status.
    ASSERT_TRUE(service::close_performance(f.state.performance));
    // Many frames have already run, so this also shows that a startup request is picked up
    // whenever it is set, not just in the first frame.
    f.state.startup = startup::OpenPerformance{saved};
    f.state.status = "waiting";
    EXPECT_EQ(until_status_changes("waiting"), "Opened performance " + saved);
    f.state.status = "waiting";
    ASSERT_TRUE(service::close_performance(f.state.performance));
    f.state.startup = startup::OpenPerformance{missing};
    EXPECT_NE(until_status_changes("waiting"), "waiting");
    // The exact failure text is left open. It is enough that the status changed and does not claim
    // the file was opened.
    EXPECT_EQ(f.state.status.find("Opened"), std::string::npos);

    // The preview export empties its slot and names the file, or gives its failure.
    const std::string preview = (dir / "preview.wav").string();
    // The second target lies in a folder that is never created, so its export cannot write the
    // file and has to report a failure.
    for (const std::string& target : {preview, (dir / "no-folder" / "preview.wav").string()}) {
        f.state.preview_job =
            service::spawn_preview_export(f.state.engine.job_starter, target, f.state.edit.current(), 8000);
        f.state.status = "waiting";
        const std::string status = until_status_changes("waiting");
        // The slot must be empty by the time the result shows, after success and failure alike, or
        // a further export would find it taken.
        EXPECT_FALSE(f.state.preview_job);
        if (target == preview) {
            EXPECT_EQ(status, "Exported " + preview);
            EXPECT_TRUE(fs::exists(preview));
        } else {
            EXPECT_NE(status.find("no-folder"), std::string::npos) << status;
        }
    }
    while (f.state.engine.job_starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Comes after the wait for the job threads, so no job is still using a file in the folder
    // while it is removed.
    fs::remove_all(dir);
}

// A curve edit of a bound saved replay: the status says so only once the
// replay's owner applied it at a block boundary.
TEST(FrameUpdateConcurrent, ASavedEditConfirmedByTheReplayBecomesTheStatus) {
    namespace pt = service::performance_test;
    // The same number goes into the endpoint and the published snapshot, so that both describe one
    // replay stream.
    constexpr std::uint64_t kStream = 41;
    Fixture f;
    service::PerformanceState& performance = f.state.performance;
    performance.stream = service::EngineStream{};
    ASSERT_TRUE(service::adopt_recorded_performance(performance, pt::chord_project(48000)));
    const auto& head = performance.authoring->current().content->project;
    auto [control, render_side] = synth::ControlEndpoint::create(synth::SavedSource::create(*head), 512);
    pt::ReplayTarget target;
    // Has to be read before control is moved into the endpoint below.
    target.receipt = control.saved();
    synth::ControlSource source = std::move(render_side);
    // Ties the endpoint to the exact source, performance identity, authoring revision and stream.
    // The snapshot published next repeats the identity, the endpoint's revision and the stream.
    service::SavedControlEndpoint endpoint(std::move(control), service::saved_source_token(head), performance.identity,
                                           service::authoring_revision(*performance.authoring), kStream);
    // Starts from the session's present snapshot and changes the replay fields alone. Saved
    // controls count as open while the endpoint has no admitted edit waiting.
    const auto publish = [&] {
        service::PlaybackSnapshot status = f.app.session->snapshot();
        status.audio_running = status.performance_replay = true;
        status.replay_stream = kStream;
        status.saved_binding = std::pair{performance.identity, endpoint.revision()};
        status.saved_controls_open = !endpoint.admitted();
        f.app.session->publish_snapshot(status);
    };
    // Published before the edit starts, so the session already shows the replay as running and
    // bound to this performance.
    publish();
    ASSERT_TRUE(service::start_saved_edit(performance, *f.app.session, "Curve", pt::curve_edit(800.0f)));
    f.state.status = "waiting";
    // Frames with the engine worker's saved-control step between; the render
    // side serves the admitted revision once.
    bool served = false;
    // One round plays all three parties on this thread: the frame sends or collects, the endpoint
    // handles at most one command and reclaims what is done, and the render side serves. The
    // status follows in a later round's frame.
    for (int i = 0; i < 5000 && f.state.status == "waiting"; ++i) {
        f.frame();
        if (auto command = f.app.receivers.saved_controls.try_recv()) endpoint.handle(std::move(*command));
        endpoint.reclaim();
        // An admitted edit may stay visible for more than one round, so the flag keeps the render
        // side from serving it again.
        if (endpoint.admitted() && !served) {
            source.serve(target);
            served = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without this, a status that changed for another reason before the render side took part
    // would be harder to tell apart.
    EXPECT_TRUE(served);
    EXPECT_EQ(f.state.status, "Curve applied; buffered audio plays first");
    EXPECT_EQ(performance.authoring->undo_entries().size(), 1U);
}

TEST(ParameterActionsButton, IsRecordedUnderTheNodeAndTheParametersNameAndOpensItsMenu) {
    Harness h;
    workbench::NamedElementList elements;
    bool menu_shown = false;
    const auto ui = [&](gui::Context& ctx) {
        // The list is rebuilt whenever the interface runs, so entries from an earlier run do not
        // pile up. Pointers into it do not outlive the next run.
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& row) {
            views::parameter_actions_button(row, elements, 7, synth::ParameterId(synth::ParameterCode::Cutoff),
                                            "Cutoff", [&](gui::Ui&) { menu_shown = true; });
        });
    };
    h.run_frame(ui);
    const auto* entry = elements.find("parameter-actions:7:cutoff");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(menu_shown);
    // The position is copied now because the next run clears the list that entry points into.
    const gui::Pos2 at = entry->rect.center();
    h.run_frame({Harness::move(at), Harness::press(at), Harness::release(at)}, ui);
    // The click is complete in the frame before; this further frame gives the opened menu a chance
    // to run its content.
    h.run_frame(ui);
    EXPECT_TRUE(menu_shown);
}

TEST(ComputerKeyboard, OctaveKeysStayWithinTwoAndReleaseHeldNotesAtTheFirstChange) {
    Fixture f;
    f.app.publish(true);
    f.key(Key::Z);
    EXPECT_EQ(f.state.panels.piano.computer_keys, (std::set<std::uint8_t>{60}));
    // Three steps up stop at 2. The held note 60 is released by the first step, and the later ones
    // find nothing held, so a single Off appears.
    for (int i = 0; i < 3; ++i) f.key(Key::CloseBracket);
    EXPECT_EQ(f.state.panels.piano.octave_shift, 2);
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());
    EXPECT_EQ(f.notes(), (Notes{{60, true}, {60, false}}));
    f.key(Key::I);
    // At shift 2 the key is 24 semitones above its unshifted note: 84 + 24 = 108.
    EXPECT_EQ(f.state.panels.piano.computer_keys, (std::set<std::uint8_t>{108}));
    f.key(Key::I, false);
    // Five steps down from 2 would reach -3 and stop at -2. Z then plays 60 - 24 = 36.
    for (int i = 0; i < 5; ++i) f.key(Key::OpenBracket);
    EXPECT_EQ(f.state.panels.piano.octave_shift, -2);
    f.key(Key::Z);
    EXPECT_EQ(f.state.panels.piano.computer_keys, (std::set<std::uint8_t>{36}));
    f.key(Key::A);  // not a piano key
    EXPECT_EQ(f.state.panels.piano.computer_keys, (std::set<std::uint8_t>{36}));
}

TEST(ComputerKeyboard, CtrlBlocksThePressButNotTheRelease) {
    Fixture f;
    f.app.publish(true);
    f.key(Key::X, true, gui::Modifiers::ctrl_key());
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());
    f.key(Key::X);
    // The release must count even with Ctrl held. If it were blocked like the press, note 62 would
    // sound on with no key down.
    f.key(Key::X, false, gui::Modifiers::ctrl_key());
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());
    EXPECT_EQ(f.notes(), (Notes{{62, true}, {62, false}}));
}

TEST(ComputerKeyboard, TheFirstPressWhileStoppedStartsAudioOnceAndARepeatedPressSendsNothing) {
    Fixture f;
    // Nothing was published, so audio is stopped. The note is sent as well as the start, so the
    // key that starts audio is not lost.
    f.key(Key::Z);
    EXPECT_EQ(f.app.starts(), 1u);
    f.key(Key::S);  // audio is starting now
    f.key(Key::Z);  // held already
    EXPECT_EQ(f.app.starts(), 1u);
    EXPECT_EQ(f.state.panels.piano.computer_keys, (std::set<std::uint8_t>{60, 61}));
    EXPECT_EQ(f.notes(), (Notes{{60, true}, {61, true}}));
}

TEST(ComputerKeyboard, FocusLossReleasesEveryNote) {
    Fixture f;
    f.app.publish(true);
    f.frame({Harness::key(Key::Z), Harness::key(Key::X)});
    // Key releases may never arrive once the window has lost focus, so everything is released by a
    // single command, not by an Off for each of the two keys.
    f.frame({gui::event::WindowFocused{false}});
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());
    EXPECT_EQ(f.notes(), (Notes{{60, true}, {62, true}, {~std::uint64_t{0}, false}}));
}

TEST(ComputerKeyboard, AFullCommandChannelSaysSoAndForgetsHeldNotes) {
    Fixture f;
    f.app.publish(true);
    // Fills the channel to its capacity, so the next note cannot be sent.
    for (std::size_t i = 0; i < service::kCommandCapacity; ++i) {
        ASSERT_TRUE(f.app.session->send_command(synth::command::Nop{}));
    }
    f.key(Key::Z);
    EXPECT_EQ(f.state.status, "Input queue full; releasing held notes");
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());
    f.app.commands();
    // The key was already forgotten when its note could not be sent, so this release sends
    // nothing. The press after it counts as new and not as a repeat.
    f.key(Key::Z, false);
    f.key(Key::Z);  // plays again
    EXPECT_EQ(f.notes(), (Notes{{60, true}}));
}

TEST(AudioActions, TheirEffectsAndStatusTexts) {
    Fixture f;
    // A piano key pressed twice while starting starts once.
    f.inject = {actions::PianoKey{64, true}};
    f.frame();
    f.inject = {actions::PianoKey{64, false}};
    f.frame();
    f.inject = {actions::PianoKey{64, true}};
    f.frame();
    EXPECT_EQ(f.app.starts(), 1u);
    // The piano's key 64 sounds as voice 2064, while the computer keyboard's notes use the bare
    // note number. The same pitch can therefore be held from both without one release ending the
    // other.
    EXPECT_EQ(f.notes(), (Notes{{2064, true}, {2064, false}, {2064, true}}));

    f.app.publish(true);
    f.state.panels.piano.computer_keys = {60};
    f.inject = {actions::StopAudio{}};
    f.frame();
    EXPECT_TRUE(f.state.panels.piano.computer_keys.empty());

    // Published as running again after the stop, since the refusal below depends on audio running.
    f.app.publish(true);
    f.inject = {actions::ApplyMidiRouting{service::MidiRouting{}}};
    f.frame();
    EXPECT_EQ(f.state.status, "Stop audio before changing MIDI routing");

    for (std::size_t i = 0; i < service::kMidiRequestCapacity; ++i) {
        ASSERT_TRUE(f.app.session->send_request(service::midi_request::Refresh{}));
    }
    f.inject = {actions::MidiPortRequest{service::midi_request::Refresh{}}};
    f.frame();
    EXPECT_EQ(f.state.status, "MIDI request queue full; try again");

    // The same action reports differently by engine state: while stopped the settings are updated
    // at once, while running the text says the change is still being applied.
    f.app.publish(false);
    f.inject = {actions::SetMusicalTime{{std::nullopt, 96.0, true}}};
    f.frame();
    EXPECT_EQ(f.state.status, "Clock settings updated");
    f.app.publish(true);
    f.inject = {actions::SetMusicalTime{{std::nullopt, 100.0, true}}};
    f.frame();
    EXPECT_EQ(f.state.status, "Applying clock change");
}

TEST(AudioActions, ReplaceUnreadableSettingsOnlyFlagsADisagreement) {
    Fixture f;
    f.inject = {actions::ReplaceUnreadableSettings{}};
    f.frame();
    // The settings agree at first, so nothing is flagged for replacement, though the status is
    // shown all the same.
    EXPECT_FALSE(f.state.replace_unreadable);
    EXPECT_EQ(f.state.status, "Settings replacement will be saved with this session.");
    f.state.settings_outcome = SettingsOutcome::UnsupportedAppearance;
    f.inject = {actions::ReplaceUnreadableSettings{}};
    f.frame();
    EXPECT_TRUE(f.state.replace_unreadable);
    // The flag is set in the state and in the loaded preferences, and the outcome returns to
    // agreement, so the disagreement counts as dealt with.
    EXPECT_TRUE(f.state.loaded_preferences.replace);
    EXPECT_EQ(f.state.settings_outcome, SettingsOutcome::InAgreement);
}

// Design edits recorded in one frame: the second waits for the first's
// preparation, which a later frame commits.
TEST(FrameUpdateConcurrent, TheSecondDesignEditOfAFrameWaitsAndALaterFrameCommitsTheFirst) {
    Fixture f;
    f.inject = {actions::PrepareDesignEdit{"Rename", sound_design::edits::Rename{"first"}},
                actions::PrepareDesignEdit{"Rename", sound_design::edits::Rename{"second"}}};
    f.frame();
    EXPECT_EQ(f.state.status, "Wait for the current design preparation");
    ASSERT_TRUE(f.state.background_job);
    while (!f.state.background_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The job was waited for without running frames, so it is this frame that commits its result
    // and empties the slot.
    f.frame();
    EXPECT_FALSE(f.state.background_job);
    EXPECT_EQ(f.state.status, "Design validated and applied; Undo restores the previous design");
    // The second rename was turned away, not queued: the slot is empty, the name is still the
    // first one, and there is a single undo entry.
    EXPECT_EQ(f.state.edit.current().patch()->document.name, "first");
    EXPECT_EQ(f.state.edit.undo_history().size(), 1u);
}

}  // namespace
}  // namespace orrin::vale::app
