// Design edits and source imports prepared by background jobs, and their
// commit on the GUI thread, over a headless playback session.
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/tuning/model.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::app {
namespace {

using testing::HeadlessApp;
namespace shell = ulvar::shell;
namespace sd = sound_design;

// Answers the open dialogs in order (cancelled once the script ends) and
// keeps what each was asked.
struct ScriptedOpenDialogs final : shell::FileDialogs {
    std::deque<shell::FileDialogAnswer> answers;
    std::vector<shell::OpenFileRequest> opens;
    // The request is recorded before the script is consulted, so a dialog that ends up cancelled
    // is counted in opens too. The tests rely on this to tell how many dialogs were asked for.
    shell::FileDialogAnswer open_file(const shell::OpenFileRequest& request) override {
        opens.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    shell::FileDialogAnswer save_file(const shell::SaveFileRequest&) override { return std::nullopt; }
};

// The third line declares twelve pitches and twelve lines follow, the last being the octave as a
// ratio. The third degree is 350 cents where equal temperament has 300, so the scale is not the
// ordinary tuning.
constexpr std::string_view kScale =
    "! q.scl\nStretched\n 12\n 100.0\n 200.0\n 350.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n "
    "1100.0\n 2/1\n";
// In the order of the keyboard mapping format: a map size of 0, keys 0 to 127, middle key 60,
// reference key 62 and its frequency of 392.0 Hz. That frequency is read back later to show that
// the mapping took part in an import.
constexpr std::string_view kMapping = "! q.kbm\n0\n0\n127\n60\n62\n392.0\n0\n";

struct SourcesApp {
    HeadlessApp app;
    // The state is built from app, so app must stay declared above it. Members are destroyed in
    // reverse order, which also makes the state go first.
    AppState state = app.state();
    ulvar::gui::testing::Harness h;
    // The same object is shared with the state, so a test can queue answers and read the recorded
    // requests while the application uses it.
    std::shared_ptr<ScriptedOpenDialogs> dialogs = std::make_shared<ScriptedOpenDialogs>();
    std::filesystem::path folder;

    SourcesApp() {
        state.file_dialogs = dialogs;
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // can be copied to folder only after the call.
        char name[] = "/tmp/orrin-sources-XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        folder = name;
        write("q.scl", kScale);
        write("q.kbm", kMapping);
    }
    ~SourcesApp() { std::filesystem::remove_all(folder); }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before an import can read it.
    void write(const std::string& name, std::string_view text) const { std::ofstream(folder / name) << text; }
    // Must be called before the action that opens the dialog, since the answer is taken while the
    // action is applied.
    void answer(const std::string& name) { dialogs->answers.push_back(std::optional((folder / name).string())); }
    void apply(AppAction action) { apply_action(state, std::move(action), h.ctx()); }
    // What the completion takes from the job slot, which it empties.
    service::JobResult<service::PreparationOutcome> finish() {
        // Joining waits for the job, so no polling is needed here. The slot must hold a job when
        // this is called.
        auto result = std::move(*state.background_job).join();
        // Moving the job out does not empty the slot. Left occupied, it would make the next
        // preparation be refused as still running.
        state.background_job.reset();
        return result;
    }
    // Joins the job and commits its prepared edit directly, without the status texts and panel
    // refresh that complete() goes through. It is meant for jobs that should succeed; a test that
    // expects the job itself to fail calls finish() and reads the error.
    Result<bool, sd::AuthoringError> commit_finished() {
        auto result = finish();
        EXPECT_TRUE(result.has_value()) << result.error();
        return commit_prepared_design(state, std::get<service::outcome::DesignPrepared>(std::move(*result)).edit);
    }
    // The frame update's completion once the job finished.
    void complete() {
        // A failed assertion returns from this helper only, and the calling test goes on.
        ASSERT_TRUE(state.background_job);
        while (!state.background_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // This is called once, so the loop above must first see the job finished for there to be a
        // result to take.
        apply_variation_replay(state);
        EXPECT_FALSE(state.background_job) << "the slot is free again";
    }
    const synth::Patch& patch() const { return state.edit.current().patch()->document; }
    bool has_scale() const { return std::holds_alternative<synth::tuning::ScaleTuning>(patch().tuning); }
};

sd::SoundEdit rename(std::string name) { return sd::edits::Rename{std::move(name)}; }

// One preparation at a time; its result commits as one entry, one equal to
// the current design reports no change, and an authoring error is the job's
// failure text.
TEST(DesignPreparationConcurrent, OneEditAtATimeCommittedLaterOnTheCurrentDesign) {
    SourcesApp f;
    f.apply(actions::PrepareDesignEdit{"Rename", rename("first")});
    EXPECT_EQ(f.state.status, "Preparing design edit in the background");
    // The refusal does not depend on timing: the first job keeps the slot until finish() takes it,
    // even if its thread is already done.
    f.apply(actions::PrepareDesignEdit{"Rename", rename("second")});
    EXPECT_EQ(f.state.status, "Wait for the current design preparation");
    auto changed = f.commit_finished();
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    EXPECT_TRUE(*changed);
    EXPECT_EQ(f.patch().name, "first") << "the second edit was dropped";
    EXPECT_EQ(f.state.edit.undo_history().size(), 1u);
    EXPECT_EQ(f.state.edit.undo_history().newest().label, "Rename");

    // The digest stands for the whole design, so comparing it before and after shows that nothing
    // changed, not just the name.
    const auto digest = f.state.edit.current().digest();
    f.apply(actions::PrepareDesignEdit{"Rename", rename("first")});
    changed = f.commit_finished();
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    EXPECT_FALSE(*changed) << "equal to the current design";
    EXPECT_EQ(f.state.edit.current().digest(), digest);
    EXPECT_EQ(f.state.edit.undo_history().size(), 1u);

    const sd::SoundEdit unknown_macro = sd::edits::SetMacroValue{synth::MappingValue::binary32(0.5f), 99};
    // The same edit is applied here directly to get the error text that the job has to report. Its
    // result is not committed, so the session keeps its design and the digest taken above stays
    // valid.
    const auto expected = sd::apply_sound_edit(f.state.edit.begin("Set"), std::span(&unknown_macro, 1));
    ASSERT_FALSE(expected.has_value());
    f.apply(actions::PrepareDesignEdit{"Set", unknown_macro});
    const auto failed = f.finish();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), expected.error().message());
    EXPECT_EQ(f.state.edit.current().digest(), digest);

    // A checked edit whose revision is no longer current starts nothing.
    f.apply(actions::PrepareDesignEditAt{f.state.edit.revision() + 1, "Rename", rename("x"), f.state.edit.begin("x")});
    EXPECT_EQ(f.state.status, "The sound changed; make this edit again");
    // With no job started there is nothing to join before the fixture is destroyed.
    EXPECT_FALSE(f.state.background_job);
}

// The running engine is asked before the commit: a refusal of the prepared
// output effects leaves design and history.
TEST(DesignPreparationConcurrent, AnEngineRefusalOfThePreparedEffectsCommitsNothing) {
    SourcesApp f;
    fx::EffectDocument effects = fx::EffectDocument::pass_through();
    effects.nodes.push_back(
        fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::Reverb)).with_input(0, 1.0));
    // Node 1, the reverb added above, becomes the output of the document, so the edit prepares
    // effects that are more than a pass-through.
    effects.output = 1;
    f.apply(actions::PrepareDesignEdit{"Reverb", sd::EffectEdit{sd::effect_edits::ReplaceDocument{effects}}});
    // Published as running without a live edit channel.
    f.app.publish(true);
    const auto digest = f.state.edit.current().digest();
    const auto changed = f.commit_finished();
    ASSERT_FALSE(changed.has_value());
    // Only the end of the message is compared, which leaves room for text in front of the engine's
    // reason.
    EXPECT_TRUE(changed.error().message().ends_with("Live sound editing channel is unavailable"))
        << changed.error().message();
    EXPECT_EQ(f.state.edit.current().digest(), digest);
    EXPECT_TRUE(f.state.edit.undo_history().empty());
}

// The import commits while nothing else was committed; once a parameter
// changed after it started, its result is refused as stale and the change
// stays.
TEST(DesignPreparationConcurrent, AnImportFinishedAfterAParameterChangeIsStale) {
    SourcesApp f;
    f.answer("q.scl");
    f.apply(actions::ImportSourceFile{imports::ScalaScale{}});
    ASSERT_EQ(f.dialogs->opens.size(), 1u);
    ASSERT_EQ(f.dialogs->opens[0].filters.size(), 1u);
    EXPECT_EQ(f.dialogs->opens[0].filters[0].label, "Scala scale");
    EXPECT_EQ(f.dialogs->opens[0].filters[0].extensions, std::vector<std::string>{"scl"});
    EXPECT_EQ(f.state.status, "Preparing source in the background; further edits will invalidate this result");
    f.answer("q.scl");
    f.apply(actions::ImportSourceFile{imports::ScalaScale{}});
    // The slot is still held by the first import, and an import refused for that reason has its
    // own text, different from the one a second design edit gets.
    EXPECT_EQ(f.state.status, "A design edit is already being prepared");
    auto changed = f.commit_finished();
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    EXPECT_TRUE(*changed);
    EXPECT_TRUE(f.has_scale());
    EXPECT_EQ(f.state.edit.undo_history().newest().label, "Import source");

    // The mapping import starts from the design that already holds the scale. The macro is then
    // committed while the import still has the slot, since CommitDesignEdit takes effect at once
    // and needs no background job.
    f.answer("q.kbm");
    f.apply(actions::ImportSourceFile{imports::KeyboardMapping{}});
    ASSERT_TRUE(f.state.background_job);
    synth::MacroSpec spec;
    spec.id = 7;
    spec.name = "Brightness";
    f.apply(actions::CommitDesignEdit{"Add macro", {sd::edits::AddMacro{spec}}, false, 0});
    ASSERT_EQ(f.state.status, "Design updated");
    // Both values are taken after the macro was added. Finding them unchanged at the end shows
    // that the macro stayed and that the refused import added no undo entry.
    const auto after_change = f.state.edit.current().digest();
    const auto entries = f.state.edit.undo_history().size();
    // The job itself still has to succeed here, as commit_finished() checks. The staleness is
    // found only when its result is committed.
    changed = f.commit_finished();
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().message(), sd::AuthoringError::stale().message());
    EXPECT_EQ(f.state.edit.current().digest(), after_change);
    EXPECT_EQ(f.state.edit.undo_history().size(), entries);
}

// A scale and its mapping through two titled dialogs; cancelling either one
// imports nothing and says nothing.
TEST(DesignPreparationConcurrent, ScaleWithMappingAsksTwiceAndACancelImportsNothing) {
    SourcesApp f;
    f.state.status = "before";
    // Only the scale is answered, so the script is empty when the mapping dialog opens and that
    // dialog is cancelled.
    f.answer("q.scl");
    f.apply(actions::ImportScalaWithMapping{});
    ASSERT_EQ(f.dialogs->opens.size(), 2u);
    EXPECT_EQ(f.dialogs->opens[0].title, "Select Scala scale");
    EXPECT_EQ(f.dialogs->opens[0].filters.at(0).label, "SCL");
    EXPECT_EQ(f.dialogs->opens[1].title, "Select keyboard mapping for this scale");
    EXPECT_EQ(f.dialogs->opens[1].filters.at(0).label, "KBM");
    EXPECT_EQ(f.dialogs->opens[1].filters.at(0).extensions, std::vector<std::string>{"kbm"});
    EXPECT_FALSE(f.state.background_job);
    EXPECT_EQ(f.state.status, "before");
    f.apply(actions::ImportScalaWithMapping{});
    // The count goes from two to three and not to four: the script is empty from the start this
    // time, so the scale dialog is cancelled and the mapping dialog is not opened.
    EXPECT_EQ(f.dialogs->opens.size(), 3u) << "a cancelled scale asks for no mapping";
    EXPECT_FALSE(f.state.background_job);
    EXPECT_EQ(f.state.status, "before");

    // A dialog that could not be shown is an error and not a cancel, so unlike the two runs above
    // it changes the status.
    f.dialogs->answers.push_back(std::unexpected(shell::FileDialogError::unavailable("no portal")));
    f.apply(actions::ImportScalaWithMapping{});
    EXPECT_EQ(f.state.status, "File dialog unavailable: no portal");
    EXPECT_FALSE(f.state.background_job);

    f.answer("q.scl");
    f.answer("q.kbm");
    f.apply(actions::ImportScalaWithMapping{});
    auto changed = f.commit_finished();
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    ASSERT_TRUE(f.has_scale());
    // The scale holds the frequency from q.kbm, so both files ended up in one tuning, committed in
    // one step.
    EXPECT_EQ(std::get<synth::tuning::ScaleTuning>(f.patch().tuning).mapping.reference_hz, 392.0);
}

// The completion takes the finished job: applied, unchanged, the job's
// failure text, and a stale import refused with the later change kept.
TEST(DesignPreparationConcurrent, TheCompletionCommitsTheFinishedJobAndSaysSo) {
    SourcesApp f;
    // An unfinished field text is planted so that the completion has something to clear.
    f.state.fields.texts[1] = "half-typed";
    f.apply(actions::PrepareDesignEdit{"Rename", rename("done")});
    f.complete();
    EXPECT_EQ(f.state.status, "Design validated and applied; Undo restores the previous design");
    EXPECT_EQ(f.patch().name, "done");
    EXPECT_TRUE(f.state.fields.texts.empty()) << "panels rebuild from the new design";
    EXPECT_EQ(f.state.design_refreshes, 1u);

    f.apply(actions::PrepareDesignEdit{"Rename", rename("done")});
    f.complete();
    EXPECT_EQ(f.state.status, "Design is unchanged");

    const sd::SoundEdit unknown_macro = sd::edits::SetMacroValue{synth::MappingValue::binary32(0.5f), 99};
    // The expected text comes from applying the same edit directly, so the test does not repeat
    // the wording.
    const auto refusal = sd::apply_sound_edit(f.state.edit.begin("Set"), std::span(&unknown_macro, 1));
    ASSERT_FALSE(refusal.has_value());
    f.apply(actions::PrepareDesignEdit{"Set", unknown_macro});
    f.complete();
    EXPECT_EQ(f.state.status, refusal.error().message());
    EXPECT_EQ(f.patch().name, "done");

    f.answer("q.scl");
    f.apply(actions::ImportSourceFile{imports::ScalaScale{}});
    // The rename is committed after the import was started and before complete() runs. The import
    // is therefore stale however early its thread finished.
    f.apply(actions::CommitDesignEdit{"Rename", {rename("later")}, false, 0});
    f.complete();
    EXPECT_EQ(f.state.status, sd::AuthoringError::stale().message());
    EXPECT_EQ(f.patch().name, "later");
    EXPECT_FALSE(f.has_scale());
}

// The harness's direct commit: a patch validated by the session, one entry.
TEST(DesignChanges, ADirectDesignChangeCommitsOneEntryAndRefusesAnInvalidPatch) {
    SourcesApp f;
    // This is a copy, so changing it leaves the session's own design alone until it is committed.
    synth::Patch patch = f.patch();
    patch.name = "direct";
    auto changed = commit_design_change(f.state.edit, "Harness", patch);
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    EXPECT_TRUE(*changed);
    EXPECT_EQ(f.patch().name, "direct");
    const auto digest = f.state.edit.current().digest();
    // The copy still equals the committed design apart from this output, which names a node the
    // patch does not have. The refusal can only come from that.
    patch.output = synth::NodeId{9999};
    EXPECT_FALSE(commit_design_change(f.state.edit, "Harness", patch).has_value());
    EXPECT_EQ(f.state.edit.current().digest(), digest);
    // The one entry is the first commit; the refused patch added none.
    EXPECT_EQ(f.state.edit.undo_history().size(), 1u);
}

}  // namespace
}  // namespace orrin::vale::app
