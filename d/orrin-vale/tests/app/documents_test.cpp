// Saving the current design to a sound file and applying a pasted patch
// document, over a headless playback session.
#include "orrin/vale/state/documents.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state_fixtures.hpp"
#include "killed_save.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::app {
namespace {

using testing::HeadlessApp;
namespace shell = ulvar::shell;

// Answers the save dialogs in order and keeps what each was asked.
struct ScriptedDialogs final : shell::FileDialogs {
    // Consumed from the front, one answer per save dialog, so a test pushes them in the order its
    // actions will ask. Tests may push more between actions.
    std::deque<shell::FileDialogAnswer> answers;
    // Filled before an answer is chosen, so its size counts the dialogs shown, cancelled and
    // unavailable ones included.
    std::vector<shell::SaveFileRequest> saves;
    // Open dialogs are answered as cancelled; the tests that open a file pass its path to
    // `open_sound_or_new` instead.
    shell::FileDialogAnswer open_file(const shell::OpenFileRequest&) override { return std::nullopt; }
    shell::FileDialogAnswer save_file(const shell::SaveFileRequest& request) override {
        saves.push_back(request);
        // A script that has run out acts like a user who cancels, so an unexpected dialog saves
        // nothing and still shows up in `saves`.
        if (answers.empty()) return std::nullopt;
        // Moved out before the pop, which destroys the front element.
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// `mkdtemp` makes a new folder and writes its name over the six X's, so the template must be a
// writable array and not a pointer to a literal. The caller owns the folder: each test that asks
// for one removes it in its last line.
std::filesystem::path temp_folder() {
    char folder[] = "/tmp/orrin-documents-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    return folder;
}

// A state whose save dialogs answer from a script, and a folder to save in.
struct DialogApp {
    // Declared before `state`, which is built from it. Members are destroyed in reverse order, so
    // the state also goes first.
    HeadlessApp app;
    AppState state = app.state();
    ulvar::gui::testing::Harness h;
    // Shared with `state.file_dialogs`, so answers a test pushes later reach the dialogs the
    // actions open, and the requests can be read back here.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::filesystem::path folder = temp_folder();
    DialogApp() { state.file_dialogs = dialogs; }
};

// Output effects of one reverb after the input, as a design edit.
sound_design::SoundEdit reverb_edit() {
    // Starts from effects that change nothing, so the reverb is the one difference from a plain
    // sound.
    fx::EffectDocument effects = fx::EffectDocument::pass_through();
    effects.nodes.push_back(
        fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::Reverb)).with_input(0, 1.0));
    // Takes the output from node 1, the reverb just added; the document must name it for the sound
    // to pass through it.
    effects.output = 1;
    // Replaces the whole effects document instead of adding to it, so committing this edit twice
    // would not stack two reverbs.
    return sound_design::EffectEdit{sound_design::effect_edits::ReplaceDocument{effects}};
}

// Returns void because gtest's ASSERT macros need it. A failed assertion leaves this helper but
// not the calling test.
void add_reverb(AppState& state) {
    const sound_design::SoundEdit edit = reverb_edit();
    // `value_or(false)` makes an error and a commit that reports false fail alike. The span views
    // the local `edit`, which has to live until the call returns.
    ASSERT_TRUE(commit_design_edit_action(state, "reverb", std::span(&edit, 1), false, 0).value_or(false));
}

// Output effects only a preset keeps: written as one whatever the name, so
// the sound reopens with them; pass-through effects keep the bare patch.
TEST(SoundFiles, ASoundWithEffectsIsSavedAsAPresetEvenUnderAPatchName) {
    HeadlessApp app;
    AppState state = app.state();
    const auto folder = temp_folder();
    add_reverb(state);
    ASSERT_TRUE(state.edit.current().custom_effects());
    // With no file bound, the suggested extension follows the content: `.bnpreset` for custom
    // effects here, `.bnpatch` once they are gone below.
    EXPECT_EQ(default_sound_name(state.sound_file, state.edit.current()), "sound.bnpreset");

    // A patch extension on purpose: the format must come from the sound's content, or the reverb
    // would be lost without notice.
    const auto with_effects = folder / "x.bnpatch";
    ASSERT_TRUE(save_current_sound(state, with_effects)) << state.status;
    EXPECT_EQ(state.status, "Saved " + with_effects.string());
    // A successful save also binds the session to the file, which is why the second half of the
    // test resets `sound_file`.
    EXPECT_EQ(state.sound_file.path, with_effects.string());
    auto reopened = service::open_sound_file(with_effects, std::nullopt);
    ASSERT_TRUE(reopened.has_value());
    // A loaded `document` tells a preset from a bare patch, whatever the extension; the bare save
    // below must come back without one.
    EXPECT_TRUE(reopened->loaded.document.has_value());
    EXPECT_EQ(reopened->loaded.sound.digest(), state.edit.current().digest()) << "the effects came back";

    // The same patch with pass-through effects, in a session bound to no file.
    auto plain = state.edit.begin("plain").replace_with_patch(state.edit.current().patch()->document);
    // Asserted before `*plain` is moved into the commit, since dereferencing an error result is
    // not allowed.
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(state.edit.commit(std::move(*plain)).value_or(false));
    state.sound_file = {};
    ASSERT_FALSE(state.edit.current().custom_effects());
    EXPECT_EQ(default_sound_name(state.sound_file, state.edit.current()), "sound.bnpatch");
    const auto bare = folder / "y.bnpatch";
    ASSERT_TRUE(save_current_sound(state, bare)) << state.status;
    reopened = service::open_sound_file(bare, std::nullopt);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_FALSE(reopened->loaded.document.has_value()) << "a bare patch";
    EXPECT_EQ(state.edit.saved().digest(), state.edit.current().digest()) << "marked saved";

    // The parent folder `missing` was not created, so the write has to fail. The test rules out
    // the success message and leaves the wording of the reason open.
    const auto refused = folder / "missing" / "z.bnpatch";
    EXPECT_FALSE(save_current_sound(state, refused));
    EXPECT_NE(state.status, "Saved " + refused.string());
    std::filesystem::remove_all(folder);
}

TEST(DocumentText, AValidPatchReplacesThePatchAndKeepsTheEffects) {
    HeadlessApp app;
    AppState state = app.state();
    add_reverb(state);
    // A copy, so renaming it leaves the design alone until the text is applied.
    synth::Patch patch = state.edit.current().patch()->document;
    patch.name = "Pasted";
    state.document_text = synth::patch_to_json(patch).value();
    // Counted after the reverb commit, so the one entry expected on top of it belongs to the
    // pasted text alone.
    const std::size_t entries = state.edit.undo_history().size();
    apply_document_text(state);
    EXPECT_EQ(state.status, "Source circuit validated and applied");
    EXPECT_EQ(state.edit.current().patch()->document.name, "Pasted");
    EXPECT_TRUE(state.edit.current().custom_effects());
    EXPECT_EQ(state.edit.undo_history().size(), entries + 1);
}

// Text the strict reader or the budgeted compile refuses leaves the design
// and its history as they were.
TEST(DocumentText, RefusedTextLeavesDesignAndHistory) {
    HeadlessApp app;
    AppState state = app.state();
    synth::Patch wide = state.edit.current().patch()->document;
    // Counts far past what a patch admits: refused before anything compiles.
    const synth::NodeSpec node = wide.nodes.front();
    for (std::uint32_t i = 0; i < 50'000; ++i) {
        // The copied `node` is used, not a reference to the front, because `push_back` may move
        // the vector's storage. The copies get ids 1'000'000 to 1'049'999, so they do not repeat
        // one another's id and the count is what gets refused.
        wide.nodes.push_back(node);
        wide.nodes.back().id = synth::NodeId{1'000'000 + i};
    }
    // In order: an unfinished object, a million nested arrays that would exhaust the stack of a
    // reader recursing without a limit, blank text one byte over 64 MiB, and well-formed JSON with
    // far too many nodes.
    const std::string cases[] = {
        "{",
        std::string(1'000'000, '['),
        std::string(64 * 1024 * 1024 + 1, ' '),
        synth::patch_to_json(wide).value(),
    };
    for (const std::string& text : cases) {
        const auto digest = state.edit.current().digest();
        const std::size_t entries = state.edit.undo_history().size();
        state.document_text = text;
        // Cleared for each case; otherwise the message of the previous refusal would satisfy the
        // check that this one reported something.
        state.status.clear();
        apply_document_text(state);
        // Failure messages quote 20 characters at most, as the text itself can be 64 MiB long.
        EXPECT_FALSE(state.status.empty()) << text.substr(0, 20);
        EXPECT_NE(state.status, "Source circuit validated and applied") << text.substr(0, 20);
        EXPECT_EQ(state.edit.current().digest(), digest);
        EXPECT_EQ(state.edit.undo_history().size(), entries);
    }
}

TEST(SoundFiles, SaveAsksForANewSoundOnlyAndTheCloseDialogClosesOnlyAfterASave) {
    DialogApp f;
    // Binds by position to the members of `DialogApp`, so the names must follow their declaration
    // order there. They are references: changing `state` changes the fixture.
    auto& [app, state, h, dialogs, folder] = f;
    // Stands for the close dialog being up: a save that succeeds now goes on to close the window.
    state.close_guard = true;

    dialogs->answers.push_back(std::optional<std::string>());  // cancelled
    // Unlike a cancelled dialog, one that could not be shown is an error, and its reason has to
    // reach the status.
    dialogs->answers.push_back(orrin::fail(shell::FileDialogError::unavailable("no portal")));
    dialogs->answers.push_back(std::optional<std::string>((folder / "a.bnpatch").string()));
    apply_action(state, actions::SaveSound{}, h.ctx());
    EXPECT_FALSE(state.closing) << "cancelled: nothing saved, nothing closed";
    apply_action(state, actions::SaveSound{}, h.ctx());
    EXPECT_EQ(state.status, "File dialog unavailable: no portal");
    EXPECT_FALSE(state.closing);
    apply_action(state, actions::SaveSound{}, h.ctx());
    EXPECT_EQ(state.status, "Saved " + (folder / "a.bnpatch").string());
    EXPECT_TRUE(state.closing && state.close_window);
    // The cancelled and the unavailable dialog were recorded too. Asserted, because the next lines
    // index into the list.
    ASSERT_EQ(dialogs->saves.size(), 3u);
    EXPECT_EQ(dialogs->saves[0].current_name, "sound.bnpatch") << "pass-through effects, no file";
    EXPECT_EQ(dialogs->saves[0].filters.at(0).label, "Brenik sound");

    // Bound now: saved to its file without a dialog; Save As asks again.
    state.close_guard = false;
    apply_action(state, actions::SaveSound{}, h.ctx());
    EXPECT_EQ(dialogs->saves.size(), 3u);
    EXPECT_EQ(state.status, "Saved " + (folder / "a.bnpatch").string());
    // The script is empty by now, so this dialog is cancelled; what counts is that it was asked
    // although a file is bound.
    apply_action(state, actions::SaveSoundAs{}, h.ctx());
    EXPECT_EQ(dialogs->saves.size(), 4u);
    std::filesystem::remove_all(folder);
}

TEST(PreviewExportConcurrent, OneExportAtATimeToTheChosenWav) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    dialogs->answers.push_back(std::optional<std::string>());
    apply_action(state, actions::ExportPreview{}, h.ctx());
    EXPECT_FALSE(state.preview_job) << "cancelled";
    dialogs->answers.push_back(std::optional<std::string>((folder / "p.wav").string()));
    apply_action(state, actions::ExportPreview{}, h.ctx());
    ASSERT_TRUE(state.preview_job);
    EXPECT_EQ(state.status, "Rendering preview in the background");
    // Refused before any dialog: two exports have asked so far, the cancelled one and the running
    // one, and the count stays at 2.
    apply_action(state, actions::ExportPreview{}, h.ctx());
    EXPECT_EQ(dialogs->saves.size(), 2u) << "no dialog while one runs";
    EXPECT_EQ(dialogs->saves[1].current_name, "preview.wav");
    EXPECT_EQ(dialogs->saves[1].filters.at(0).label, "WAV");
    // Waits for the background render and consumes the job. It must come before the file is looked
    // for and before the folder is removed.
    auto written = std::move(*state.preview_job).join();
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(std::filesystem::exists(folder / "p.wav"));
    std::filesystem::remove_all(folder);
}

TEST(Undo, FactorySoundUndoRedoAndTheirStatuses) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    state.status.clear();
    apply_action(state, actions::Undo{}, h.ctx());
    EXPECT_EQ(state.status, "") << "an empty history shows nothing";

    add_reverb(state);
    const auto with_reverb = state.edit.current().digest();
    // Loading a factory sound is a step in the same history, so Undo can bring the reverb design
    // back; opening a sound starts a new history instead.
    apply_action(state, actions::LoadFactorySound{4}, h.ctx());
    EXPECT_EQ(state.status, "Filter bank · Undo returns to your previous design");
    EXPECT_FALSE(state.edit.current().custom_effects());
    const auto factory = state.edit.current().digest();
    apply_action(state, actions::Undo{}, h.ctx());
    EXPECT_EQ(state.status, "Undo applied");
    EXPECT_EQ(state.edit.current().digest(), with_reverb) << "back with its output effects";
    apply_action(state, actions::Redo{}, h.ctx());
    EXPECT_EQ(state.status, "Redo applied");
    EXPECT_EQ(state.edit.current().digest(), factory);
    // The redo above used up the one entry there was, so this one finds nothing and must leave the
    // cleared status empty.
    state.status.clear();
    apply_action(state, actions::Redo{}, h.ctx());
    EXPECT_EQ(state.status, "");

    // Running without a live edit channel, the engine refuses other output effects.
    app.publish(true);
    // This undo would bring the reverb back. The engine's refusal must leave the factory sound
    // current instead of a design that is not the one playing.
    apply_action(state, actions::Undo{}, h.ctx());
    EXPECT_TRUE(state.status.ends_with("Live sound editing channel is unavailable")) << state.status;
    EXPECT_EQ(state.edit.current().digest(), factory);
    std::filesystem::remove_all(folder);
}

TEST(OpenSound, NewSoundWaitsForTheUnsavedDesignAndOpensReplaceTheSession) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    add_reverb(state);  // unsaved
    const auto edited = state.edit.current().digest();
    // With unsaved edits the request is parked in `pending_open` and the design stays until one of
    // the two pending actions settles it.
    apply_action(state, actions::NewSound{}, h.ctx());
    ASSERT_TRUE(state.pending_open.has_value());
    EXPECT_EQ(state.edit.current().digest(), edited);

    dialogs->answers.push_back(std::optional<std::string>());  // the save is cancelled
    // Saves first and opens after; as the save is cancelled, the request keeps waiting and the
    // edits survive.
    apply_action(state, actions::OpenPendingAfterSave{}, h.ctx());
    EXPECT_TRUE(state.pending_open.has_value());

    // A key held down on the computer keyboard, planted so that the check for an empty set further
    // down proves that opening clears it.
    state.panels.piano.computer_keys.insert(60);
    apply_action(state, actions::OpenPendingDiscarding{}, h.ctx());
    EXPECT_FALSE(state.pending_open.has_value());
    EXPECT_EQ(state.status, "New sound created.");
    const synth::Patch& patch = state.edit.current().patch()->document;
    EXPECT_EQ(patch.name, "Untitled");
    ASSERT_EQ(patch.nodes.size(), 2u);
    EXPECT_EQ(patch.nodes[0].id, synth::NodeId{1});
    EXPECT_EQ(patch.nodes[1].id, synth::NodeId{2});
    EXPECT_EQ(patch.cables.size(), 1u);
    EXPECT_GE(patch.schema_version, 45u);
    // The new sound brings its own session, so the reverb edit cannot be undone into it.
    EXPECT_TRUE(state.edit.undo_history().empty());
    EXPECT_TRUE(state.panels.piano.computer_keys.empty());

    // Saved, then opened again; a file that fails to open keeps the sound.
    const auto path = folder / "n.bnpatch";
    dialogs->answers.push_back(std::optional<std::string>(path.string()));
    apply_action(state, actions::SaveSound{}, h.ctx());
    const auto saved = state.edit.current().digest();
    const auto missing = folder / "missing.bnpreset";
    open_sound_or_new(state, {missing.string(), std::nullopt});
    // An empty status would hide the failure and one starting with "Opened" would deny it; the
    // exact reason is left open.
    EXPECT_FALSE(state.status.empty() || state.status.starts_with("Opened")) << state.status;
    EXPECT_EQ(state.edit.current().digest(), saved);
    open_sound_or_new(state, {path.string(), std::nullopt});
    EXPECT_EQ(state.status, "Opened " + path.string());
    // Equal digests show that the sound survives being written and read back unchanged.
    EXPECT_EQ(state.edit.current().digest(), saved);
    EXPECT_EQ(state.sound_file.path, path.string());
    std::filesystem::remove_all(folder);
}

// A merge folds into the newest entry only while nothing was undone; an edit
// that changes nothing shows no status.
TEST(Undo, AMergeAfterAnUndoAddsAnEntryAndANoChangeEditIsSilent) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    request_open_sound(state, {});  // the start sound is saved: opens at once
    ASSERT_EQ(state.status, "New sound created.");
    // Commits one level change to node 1 with merging allowed. The key names the gesture: commits
    // sharing it may fold into one history entry.
    const auto commit_level = [&](double v, std::uint64_t key) {
        const sound_design::SoundEdit edit =
            sound_design::edits::SetParameter64{sound_design::edits::ParameterOperation::Set, v, synth::NodeId{1},
                                                synth::ParameterId(synth::ParameterCode::Level)};
        apply_action(state, actions::CommitDesignEdit{"Level", {edit}, true, key}, h.ctx());
    };
    // The first commit adds an entry and the next two fold into it, so three commits with key 7
    // leave one entry.
    for (const double v : {0.2, 0.3, 0.4}) commit_level(v, 7);
    EXPECT_EQ(state.status, "Design updated");
    EXPECT_EQ(state.edit.undo_history().size(), 1u) << "one gesture, one entry";
    state.status.clear();
    commit_level(0.4, 7);
    EXPECT_EQ(state.status, "") << "nothing changed";
    // Key 8 differs from the newest entry's 7, so this commit cannot merge and the history grows
    // to two.
    commit_level(0.6, 8);
    EXPECT_EQ(state.edit.undo_history().size(), 2u) << "a second gesture";

    apply_action(state, actions::Undo{}, h.ctx());
    ASSERT_EQ(state.edit.undo_history().size(), 1u);
    // After the undo, one undo entry with key 7 and one redo entry remain. Folding in would keep
    // the count at 1; the commit has to add an entry, giving 2, and discard the redo entry, which
    // no longer follows from the design.
    commit_level(0.5, 7);  // the newest entry's key, but a redo entry waits
    EXPECT_EQ(state.edit.undo_history().size(), 2u);
    EXPECT_TRUE(state.edit.redo_history().empty());
    std::filesystem::remove_all(folder);
}

// A refused commit keeps the design and its history, shows the refusal and
// drops every draft the panels made against that design.
TEST(DesignCommits, ARefusedCommitKeepsTheDesignAndDropsTheDrafts) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    // A control value of kind 0, which the edit list refuses, so the second case fails for a
    // reason unrelated to the engine.
    ControlValue unknown;
    unknown.kind = 0;
    PanelStates& p = state.panels;
    // Pointers into `state.panels`, so the drafts planted and checked through this list are the
    // ones the commit has to drop.
    const std::vector<workbench::NumberFieldCache*> caches{&p.mseg.numbers,
                                                           &p.sequencer.exact_memory,
                                                           &p.voice_performance.envelope.pending,
                                                           &p.voice_performance.performance.pending,
                                                           &p.tuning.fields,
                                                           &p.sources.number_cache,
                                                           &p.sound_view.graph_fields};
    const struct {
        AppAction action;
        std::string_view status_end;
    } cases[] = {
        // Running without a live edit channel, the engine refuses other output effects.
        {actions::CommitDesignEdit{"reverb", {reverb_edit()}, false, 0}, "Live sound editing channel is unavailable"},
        {actions::CommitEditList{"control", {unknown}, 0, 0}, "This control cannot be edited"},
    };
    app.publish(true);
    for (const auto& c : cases) {
        // Drafts are made by drawing a number field against each cache in a real frame. The index
        // in the field's id keeps the seven fields apart.
        h.run_frame({}, [&](ulvar::gui::Context& ctx) {
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                for (std::size_t i = 0; i < caches.size(); ++i) {
                    double value = 0.5;
                    workbench::NumberFieldSettings settings;
                    settings.maximum = 1.0;
                    workbench::number_field(ui, *caches[i], 1, {"draft", i, {}}, value, settings, state.elements);
                }
            });
        });
        // Makes sure the drafts exist beforehand; without this the checks after the commit would
        // pass on caches that were empty all along.
        for (const auto* cache : caches) ASSERT_TRUE(cache->present());
        state.fields.texts[1] = "half-typed";
        state.panels.editor.numbers[2] = 0.25;
        // Read after the drafts are planted, so the rise checked below comes from the refused
        // commit.
        const auto generation = state.fields.generation;
        const auto digest = state.edit.current().digest();
        const auto entries = state.edit.undo_history().size();

        apply_action(state, c.action, h.ctx());
        EXPECT_TRUE(state.status.ends_with(c.status_end)) << state.status;
        EXPECT_EQ(state.edit.current().digest(), digest);
        EXPECT_EQ(state.edit.undo_history().size(), entries);
        for (std::size_t i = 0; i < caches.size(); ++i) EXPECT_FALSE(caches[i]->present()) << c.status_end << i;
        EXPECT_TRUE(state.fields.texts.empty());
        EXPECT_TRUE(state.panels.editor.numbers.empty());
        EXPECT_GT(state.fields.generation, generation);
    }
    std::filesystem::remove_all(folder);
}

// A save killed at any moment leaves the file holding one whole sound: the
// one saved before or the one being saved.
TEST(SoundFiles, ASaveKilledMidwayLeavesOneWholeSound) {
    DialogApp f;
    auto& [app, state, h, dialogs, folder] = f;
    const auto path = folder / "s.bnpatch";
    dialogs->answers.push_back(std::optional<std::string>(path.string()));
    // The first save goes through the dialog and binds the session to `path`, so a whole sound is
    // already on disk before any save is killed.
    apply_action(state, actions::SaveSound{}, h.ctx());
    ASSERT_EQ(state.status, "Saved " + path.string());
    testing::expect_killed_saves_leave_one_whole_sound(state, path);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orrin::vale::app
