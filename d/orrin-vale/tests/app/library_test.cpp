// The sound library's actions, variation candidates and the completion of
// background jobs, over a real library folder. Every job runs on its own
// thread and is joined before the completion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "library_fixture.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"

namespace orrin::vale::app {
namespace {

using testing::LibraryApp;
namespace fs = std::filesystem;
namespace sd = sound_design;

// Reads without newline translation, so two results can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const fs::path& path, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are out of its buffer
    // before the function returns. Truncation drops whatever the file held before.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// A trashed sound lives in the ".trash" subfolder under its file name. The entry must come from a
// current listing, since its in_trash flag picks the folder; for a sound outside the trash the
// empty middle part adds no folder level.
fs::path file_of(const LibraryApp& f, const infra::PresetEntry& entry) {
    return fs::path(f.folder) / (entry.identity.in_trash ? ".trash" : "") / entry.identity.file_name;
}
// Merging is off and the key is 0, so a rename made this way stands as a history step of its own.
AppAction rename_edit(std::string name) {
    return actions::CommitDesignEdit{"Rename", {sd::edits::Rename{std::move(name)}}, false, 0};
}
// Each refusal is the status and leaves the design and its history as they
// were; a job's refusal comes back through the completion.
TEST(LibraryActionsConcurrent, EachRefusalGivesItsText) {
    const struct Case {
        // More than a label: the loop searches this text for "design" to decide whether the design
        // may change. Renaming a case can switch that check on or off.
        const char* what;
        bool library;  // a library folder with one captured sound "Pad", selected
        std::function<void(LibraryApp&)> act;
        // Compared in full. The loop writes "before" ahead of the action, so expecting "before"
        // means that the action must not touch the status.
        std::string status;
        std::function<void(LibraryApp&)> after = nullptr;
    } cases[] = {
        {"a relative folder from the dialog", true,
         [](LibraryApp& f) {
             // Queues the answer that the next open dialog will give. With nothing queued the
             // dialog counts as cancelled, as the following case relies on.
             f.dialogs->opens_answered.push_back("relative/presets");
             f.apply(actions::ChooseLibraryFolder{});
         },
         "Choose an absolute library folder",
         [](LibraryApp& f) {
             EXPECT_EQ(f.state.library.folder().value_or(""), f.folder);
             EXPECT_EQ(f.state.panels.sound_metadata.title, "Pad") << "the form stays";
         }},
        {"a cancelled folder dialog", true, [](LibraryApp& f) { f.apply(actions::ChooseLibraryFolder{}); }, "before",
         [](LibraryApp& f) { EXPECT_EQ(f.dialogs->opens.size(), 1u); }},
        {"no folder chosen", false, [](LibraryApp& f) { f.apply(actions::RefreshLibrary{}); },
         "Choose a library folder first"},
        {"two library actions in one frame", true,
         [](LibraryApp& f) {
             // There is no settle between the two actions, so the refresh still holds the job slot
             // when the second one arrives and is refused.
             f.apply(actions::RefreshLibrary{});
             EXPECT_EQ(f.state.status, "Preparing library operation in the background");
             f.apply(actions::NewLibraryEntry{});
         },
         "Wait for the current design preparation"},
        {"refresh with unsaved metadata", true,
         [](LibraryApp& f) {
             f.state.panels.sound_metadata.title = "typed";
             f.state.panels.sound_metadata.dirty = true;
             f.apply(actions::RefreshLibrary{});
         },
         "Save or discard metadata edits first",
         [](LibraryApp& f) {
             // A refused refresh leaves the library window open, where the edits can be saved or
             // discarded, keeps the typed title and starts no job.
             EXPECT_TRUE(f.state.panels.sound_metadata.window_open);
             EXPECT_EQ(f.state.panels.sound_metadata.title, "typed");
             EXPECT_FALSE(f.state.background_job);
         }},
        {"nothing selected", true,
         [](LibraryApp& f) {
             // Clears the selection while the folder and its listing stay, so the refusal can only
             // be about the missing selection.
             f.state.panels.sound_metadata.reset_with_name("x");
             f.apply(actions::SaveLibraryMetadata{});
         },
         "Choose a preset first"},
        {"a selection without its digest", true,
         [](LibraryApp& f) {
             // The selected name remains, but without a loaded digest there is nothing to compare
             // the listing against, so the move is refused before it starts.
             f.state.panels.sound_metadata.selection_loaded = false;
             f.apply(actions::MoveLibrarySound{});
         },
         "Refresh and select this preset again"},
        {"a selection the listing lacks", true,
         [](LibraryApp& f) {
             f.state.panels.sound_metadata.selection = "preset-gone.bnpreset";
             f.apply(actions::ApplyLibrarySound{});
         },
         infra::StoreError::of(infra::StoreError::Kind::NoSuchPreset).message()},
        {"the listing's digest changed", true,
         [](LibraryApp& f) {
             infra::PresetLibrary listing = *f.state.library.listing();
             // XOR with 1 changes the byte whatever its value, so the listing is certain to differ
             // from the digest the form loaded.
             listing.entries.at(0).digest[0] ^= 1;
             // The listing is handed over under the library's present identity, which is why it is
             // accepted. A failing ASSERT leaves just this lambda; the loop still goes on to
             // compare the status.
             ASSERT_TRUE(f.state.library.replace_listing(f.state.library.identity(), std::move(listing)));
             f.apply(actions::SaveLibraryMetadata{});
         },
         "Preset changed; discard edits and select it again",
         [](LibraryApp& f) { EXPECT_FALSE(f.state.background_job); }},
        {"the file rewritten on disk", true,
         [](LibraryApp& f) {
             // The file changes behind the listing's back, so form and listing still agree and the
             // action starts. The mismatch is found by the job on disk, which is why the refusal
             // shows up after settle.
             write_bytes(file_of(f, f.entries().at(0)), "other bytes");
             f.state.panels.sound_metadata.title = "Renamed";
             f.apply(actions::SaveLibraryMetadata{});
             EXPECT_EQ(f.state.status, "Preparing library operation in the background");
             f.settle();
         },
         "Preset changed on disk; refresh the library before continuing",
         [](LibraryApp& f) { EXPECT_EQ(read_bytes(file_of(f, f.entries().at(0))), "other bytes"); }},
        {"a candidate before any generation", true, [](LibraryApp& f) { f.apply(actions::SaveCandidateToLibrary{}); },
         "Generate candidates first"},
        {"applying a trashed sound", true,
         [](LibraryApp& f) {
             // The selection follows the sound into the trash, so the apply below is aimed at the
             // trashed entry and is not refused for lack of a selection.
             f.apply(actions::MoveLibrarySound{});
             f.settle();
             ASSERT_EQ(f.state.status, "Preset moved to trash");
             f.apply(actions::ApplyLibrarySound{});
         },
         "Restore this preset before applying it"},
        {"a trashed sound's recipe", true,
         [](LibraryApp& f) {
             f.apply(actions::MoveLibrarySound{});
             f.settle();
             f.apply(actions::RestorePresetRecipe{});
         },
         "Restore this preset before using its recipe",
         [](LibraryApp& f) { EXPECT_FALSE(f.state.expected_restore_form); }},
        {"a library outcome of an older library", true,
         [](LibraryApp& f) {
             f.apply(actions::RefreshLibrary{});
             // Setting the very same path still makes it a new library as far as running jobs are
             // concerned. The refresh started before it is therefore out of date, and its listing
             // is dropped even though the folder is identical.
             ASSERT_TRUE(f.state.library.set_folder(f.folder));
             f.settle();
         },
         "The library folder changed; refresh before continuing",
         [](LibraryApp& f) { EXPECT_EQ(f.state.library.listing(), nullptr) << "the outcome's listing is dropped"; }},
        {"a generation while a job runs", true,
         [](LibraryApp& f) {
             // Library operations and generation share one background job slot, so the pending
             // refresh blocks the generation.
             f.apply(actions::RefreshLibrary{});
             f.apply(actions::GenerateVariations{});
         },
         "A design edit is already being prepared"},
        {"applying without a batch", true, [](LibraryApp& f) { f.apply(actions::ApplyVariationCandidate{}); },
         "Generate candidates first"},
        {"a selection past the batch", true,
         [](LibraryApp& f) {
             f.vary(2);
             f.generate(2);
             // Well past the end; the next case uses 2, the first index past a batch whose
             // candidates are 0 and 1.
             f.state.panels.variations.selected = 5;
             f.apply(actions::ApplyVariationCandidate{});
         },
         "Choose an existing candidate"},
        {"a preview of a selection past the batch", true,
         [](LibraryApp& f) {
             f.vary(2);
             f.generate(2);
             f.state.panels.variations.selected = 2;
             // The function is called directly and returns its refusal as an optional text.
             // Putting that into the status lets the loop compare it; a success would become an
             // empty string and fail the comparison.
             f.state.status = export_candidate_preview(f.state, (f.root / "c.wav").string()).value_or("");
         },
         "Choose an existing candidate"},
        {"a preview before any generation", true,
         [](LibraryApp& f) {
             f.state.status = export_candidate_preview(f.state, (f.root / "c.wav").string()).value_or("");
         },
         "Generate candidates first"},
        {"a preview while one runs", true,
         [](LibraryApp& f) {
             // An empty slot without a thread stands in for a running preview: nothing stores a
             // result in it, so the refusal does not depend on timing.
             f.state.preview_job =
                 service::JobHandle<std::string>(std::make_shared<service::JobSlot<std::string>>(), nullptr);
             f.state.status = export_candidate_preview(f.state, (f.root / "c.wav").string()).value_or("");
             f.apply(actions::ExportCandidatePreview{});
             EXPECT_TRUE(f.dialogs->saves.empty()) << "no dialog while a preview runs";
             f.state.preview_job->is_finished();
             // The handle is dropped by hand, because no result will arrive to complete it.
             f.state.preview_job.reset();
         },
         "A preview is already being exported"},
        {"applying after the design moved on", true,
         [](LibraryApp& f) {
             f.vary(2);
             f.generate(2);
             // The batch belongs to the design it was generated from. A commit after the
             // generation leaves the batch in place but makes its candidates inapplicable.
             f.apply(rename_edit("moved on"));
             f.apply(actions::ApplyVariationCandidate{});
         },
         "The design changed; generate again before applying a candidate"},
        {"a design commit while generating", true,
         [](LibraryApp& f) {
             f.vary(2);
             f.apply(actions::GenerateVariations{});
             // The commit itself is accepted while the job runs. The generated result is then
             // turned away at completion, in settle, because it was made for the previous design.
             f.apply(rename_edit("moved on"));
             f.settle();
         },
         "The design changed while generating; generate again",
         [](LibraryApp& f) { EXPECT_FALSE(f.state.variation_batch); }},
        {"the seed changed while generating", true,
         [](LibraryApp& f) {
             f.vary(2);
             f.apply(actions::GenerateVariations{});
             // The seed is changed between start and completion, so the form no longer equals the
             // one remembered when the job began. Both the batch and that remembered form must be
             // gone afterwards.
             f.state.panels.variations.seed = "99";
             f.settle();
         },
         "The variation form changed while generating; generate again",
         [](LibraryApp& f) {
             EXPECT_FALSE(f.state.variation_batch);
             EXPECT_FALSE(f.state.expected_generation_form);
         }},
        {"the form changed while restoring", true,
         [](LibraryApp& f) {
             f.write_replay_preset("Recipe");
             f.select(f.entry("Recipe"));
             f.apply(actions::RestorePresetRecipe{});
             EXPECT_EQ(f.state.status, "Preparing library operation in the background");
             // The same rule for restoring: a recipe must not overwrite a form that was edited
             // after the restore began.
             f.state.panels.variations.seed = "99";
             f.settle();
         },
         "The variation form changed while restoring; restore again",
         [](LibraryApp& f) { EXPECT_FALSE(f.state.variation_replay); }},
        {"a restored binding that does not fit the design", true,
         [](LibraryApp& f) {
             f.write_replay_preset("Recipe");
             f.select(f.entry("Recipe"));
             f.apply(actions::RestorePresetRecipe{});
             while (!f.state.background_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             // The job is joined here and not through settle, so that its outcome can be altered
             // before the completion sees it.
             auto finished = std::move(*f.state.background_job).join();
             ASSERT_TRUE(finished);
             auto& restored = std::get<service::outcome::Restored>(*finished);
             // The binding is copied before it is changed, which leaves the object the job
             // produced as it was. The copy then names the current design as the restored one, a
             // claim that does not fit the rest of the restoration.
             auto forged = std::make_shared<sd::ReplayBinding>(*restored.restoration.binding);
             forged->restored = f.state.edit.current();
             restored.restoration.binding = std::move(forged);
             // A new slot that already holds the altered outcome, with no thread behind it, looks
             // like a finished job to the completion called below.
             auto slot = std::make_shared<service::JobSlot<service::PreparationOutcome>>();
             slot->store(std::move(finished));
             f.state.background_job.emplace(std::move(slot), nullptr);
             apply_variation_replay(f.state);
         },
         "Recipe restoration returned an inconsistent binding",
         [](LibraryApp& f) { EXPECT_FALSE(f.state.variation_replay); }},
        {"a prepared design edit", true,
         [](LibraryApp& f) {
             // Unlike rename_edit, which takes effect at once, a prepared edit is worked out in a
             // background job and needs settle before the design changes.
             f.apply(actions::PrepareDesignEdit{"Rename", sd::edits::Rename{"prepared"}});
             f.settle();
         },
         "Design validated and applied; Undo restores the previous design"},
        {"a prepared design edit beyond a history of nothing", true,
         [](LibraryApp& f) {
             // Reopens the session on the same design with both history limits at 0, carrying over
             // the reservations and allocation history. The edit still goes through, but no undo
             // step can be kept, hence the different message.
             f.state.edit =
                 sd::EditSession::open_with_history(f.state.edit.current(), 0, 0, f.state.edit.reservations(),
                                                    f.state.edit.allocation_history())
                     .value();
             f.apply(actions::PrepareDesignEdit{"Rename", sd::edits::Rename{"prepared"}});
             f.settle();
         },
         "Design validated and applied; history limit reached"},
        {"a design job whose edit fails", true,
         [](LibraryApp& f) {
             // Read just before the edit because the setup may have raised the counter already;
             // the check is on the difference.
             const auto refreshes = f.state.design_refreshes;
             f.apply(
                 actions::PrepareDesignEdit{"Set", sd::edits::SetMacroValue{synth::MappingValue::binary32(0.5f), 99}});
             f.settle();
             EXPECT_EQ(f.state.design_refreshes, refreshes + 1) << "a design result refreshes the panels";
         },
         "sound design: unknown macro"},
        {"a prepared edit equal to the design", true,
         [](LibraryApp& f) {
             // Renames the design to the name it already has, so the edit is valid but its result
             // equals the current design.
             f.apply(actions::PrepareDesignEdit{"Rename",
                                                sd::edits::Rename{f.state.edit.current().patch()->document.name}});
             f.settle();
         },
         "Design is unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new app for each case, so a job, form or trashed file left by one cannot affect the
        // next.
        LibraryApp f(c.library);
        if (c.library) f.capture("Pad");
        // Written after the capture, which sets a status of its own.
        f.state.status = "before";
        const auto undo_entries = f.state.edit.undo_history().size();
        // For example "a prepared design edit" skips the comparison below, while "applying without
        // a batch" must leave digest and undo count as they were. The search is case-sensitive.
        const bool design_moves = std::string_view(c.what).find("design") != std::string_view::npos;
        const auto digest = f.state.edit.current().digest();
        c.act(f);
        EXPECT_EQ(f.state.status, c.status);
        if (!design_moves) {
            EXPECT_EQ(f.state.edit.current().digest(), digest);
            EXPECT_EQ(f.state.edit.undo_history().size(), undo_entries);
        }
        // Runs after the status comparison, so an extra check may act on the app without
        // disturbing it.
        if (c.after) c.after(f);
    }
}

TEST(LibraryActions, OnlyLibraryActionsAreRoutedHere) {
    LibraryApp f(false);
    AppAction other = actions::Undo{};
    // The statement runs in a child process that is expected to abort, so the app here is not
    // affected. An undo belongs to another handler; routing it here is a programming error and not
    // a refusal with a status.
    EXPECT_DEATH(apply_library_action(f.state, other),
                 "internal error: entered unreachable code: library action owner");
}

// The ordinary paths over a real folder: capture, refresh, trash and back,
// export, import, preview and load.
TEST(LibraryActionsConcurrent, ARealFolderRoundTrip) {
    LibraryApp f;
    EXPECT_EQ(f.state.status, "Library refreshed");
    EXPECT_TRUE(f.entries().empty());
    const infra::PresetEntry pad = f.capture("Pad");
    EXPECT_EQ(f.state.status, "Captured sound saved in the library");
    EXPECT_EQ(f.state.panels.sound_metadata.selection, pad.identity.file_name) << "the new sound is selected";
    EXPECT_FALSE(f.state.panels.sound_metadata.dirty);
    f.capture("Lead");
    ASSERT_EQ(f.entries().size(), 2u);

    // A second look at the folder lists both from disk.
    f.dialogs->opens_answered.push_back(f.folder);
    f.apply(actions::ChooseLibraryFolder{});
    ASSERT_EQ(f.dialogs->opens.size(), 1u);
    // The same dialog call serves files and folders, so the directory flag is checked along with
    // the title.
    EXPECT_EQ(f.dialogs->opens[0].title, "Choose sound library folder");
    EXPECT_TRUE(f.dialogs->opens[0].directory);
    f.settle();
    EXPECT_EQ(f.state.status, "Library refreshed");
    ASSERT_EQ(f.entries().size(), 2u);
    EXPECT_FALSE(f.state.panels.sound_metadata.selection) << "a new folder resets the form";

    // To the trash and back.
    f.select(f.entry("Pad"));
    // One action serves both directions: it moves a sound to the trash or back, depending on where
    // the selected entry is. Choosing the folder cleared the form, so the sound had to be selected
    // again first.
    f.apply(actions::MoveLibrarySound{});
    f.settle();
    EXPECT_EQ(f.state.status, "Preset moved to trash");
    EXPECT_TRUE(f.entry("Pad").identity.in_trash);
    // Kind 1 shows that the form now points at the trashed entry, which is what lets the second
    // move run without a new selection.
    EXPECT_EQ(f.state.panels.sound_metadata.selection_kind, 1);
    f.apply(actions::MoveLibrarySound{});
    f.settle();
    EXPECT_EQ(f.state.status, "Preset restored from trash");
    // A copy, not a reference: the import below replaces the listing, and this entry is still
    // needed afterwards for the comparison and the preview.
    const infra::PresetEntry back = f.entry("Pad");
    EXPECT_FALSE(back.identity.in_trash);

    // Exported byte for byte, then imported as a new sound.
    const std::string exported = (f.root / "out.bnpreset").string();
    f.dialogs->saves_answered.push_back(exported);
    f.apply(actions::ExportPreset{});
    ASSERT_EQ(f.dialogs->saves.size(), 1u);
    EXPECT_EQ(f.dialogs->saves[0].current_name, "sound.bnpreset");
    EXPECT_EQ(f.dialogs->saves[0].filters.at(0).label, "Brenik preset");
    EXPECT_EQ(f.dialogs->saves[0].filters.at(0).extensions, std::vector<std::string>{"bnpreset"});
    f.settle();
    EXPECT_EQ(f.state.status, "Exported " + exported);
    EXPECT_EQ(read_bytes(exported), read_bytes(file_of(f, back)));
    f.dialogs->opens_answered.push_back(exported);
    f.apply(actions::ImportPreset{});
    EXPECT_EQ(f.dialogs->opens.back().filters.at(0).label, "Brenik preset");
    f.settle();
    EXPECT_EQ(f.state.status, "Portable preset imported");
    // The imported file has the same bytes as an existing sound and is still added as its own
    // entry, taking the count from 2 to 3.
    EXPECT_EQ(f.entries().size(), 3u);

    // A rendered preview.
    f.select(back);
    const std::string wav = (f.root / "preview.wav").string();
    f.dialogs->saves_answered.push_back(wav);
    f.apply(actions::ExportLibraryPreview{});
    EXPECT_EQ(f.dialogs->saves.back().current_name, "preset-preview.wav");
    EXPECT_EQ(f.dialogs->saves.back().filters.at(0).extensions, std::vector<std::string>{"wav"});
    f.settle();
    EXPECT_EQ(f.state.status, "Exported " + wav);
    // The usual PCM WAV header is 44 bytes long, so a larger file holds something beyond the bare
    // header.
    EXPECT_GT(fs::file_size(wav), 44u);

    // Loaded into the editor as one undoable step.
    f.apply(rename_edit("Changed"));
    // The rename just before makes the current design differ from the library sound, so applying
    // it has a visible effect: the name "Changed" must be gone.
    f.apply(actions::ApplyLibrarySound{});
    f.settle();
    EXPECT_EQ(f.state.status, "Library sound applied; Undo restores the previous design");
    EXPECT_EQ(f.state.edit.undo_history().newest().label, "Apply library sound");
    EXPECT_NE(f.state.edit.current().patch()->document.name, "Changed");

    // Saved metadata is read back into the form.
    f.select(f.entry("Lead"));
    f.state.panels.sound_metadata.title = "Lead 2";
    f.state.panels.sound_metadata.dirty = true;
    f.apply(actions::SaveLibraryMetadata{});
    f.settle();
    EXPECT_EQ(f.state.status, "Preset metadata saved");
    EXPECT_EQ(f.state.panels.sound_metadata.title, "Lead 2");
    EXPECT_FALSE(f.state.panels.sound_metadata.dirty);
    // Saving rewrites the file and so its digest. The form has to take over the new one, or the
    // next action on this sound would be refused as changed.
    EXPECT_EQ(f.entry("Lead 2").digest, f.state.panels.sound_metadata.selection_digest);
}

// What the user typed while a job ran is kept; the job's message is shown;
// the listing follows the folder on disk.
TEST(LibraryActionsConcurrent, ARefreshKeepsTheTextTypedMeanwhileAndFollowsTheFolder) {
    LibraryApp f;
    f.capture("Pad");
    f.apply(actions::RefreshLibrary{});
    // The form was clean when the refresh started, so it was accepted; the text arrives while the
    // job is under way. Completion must update the listing without reloading the form over it.
    f.state.panels.sound_metadata.title = "typed meanwhile";
    f.state.panels.sound_metadata.dirty = true;
    f.settle();
    EXPECT_EQ(f.state.status, "Library refreshed");
    EXPECT_EQ(f.state.panels.sound_metadata.title, "typed meanwhile");
    EXPECT_TRUE(f.state.panels.sound_metadata.dirty);
    EXPECT_EQ(f.entries().size(), 1u);
    // Discarding reloads the selected sound.
    f.apply(actions::DiscardLibraryEdits{});
    EXPECT_EQ(f.state.panels.sound_metadata.title, "Pad");
    EXPECT_FALSE(f.state.panels.sound_metadata.dirty);

    // A folder that vanished lists nothing, and the form lets go of its sound.
    fs::remove_all(f.folder);
    // Accepted because the discard above left the form clean; with unsaved edits the refresh would
    // be refused before it looked at the folder.
    f.apply(actions::RefreshLibrary{});
    f.settle();
    EXPECT_EQ(f.state.status, "Library refreshed");
    EXPECT_TRUE(f.entries().empty());
    EXPECT_FALSE(f.state.panels.sound_metadata.selection);
    // With no sound selected, the title falls back to the name of the current design.
    EXPECT_EQ(f.state.panels.sound_metadata.title, f.state.edit.current().patch()->document.name);
}

// The default folder is owner-only whatever the umask; folders that exist
// keep their mode; a folder that cannot be made stays the library's, empty,
// without a word.
TEST(LibraryDefaultFolder, CreatedOwnerOnlyAndSilentOnFailure) {
    LibraryApp f(false);
    // With a umask of 0 nothing is masked, so a mode of 0700 below can only come from the code
    // asking for it. The mask belongs to the whole process, so the old one is kept for restoring.
    const mode_t old_umask = ::umask(0);
    fs::create_directory(f.root / "shared");
    ::chmod((f.root / "shared").c_str(), 0755);
    const fs::path folder = f.root / "shared" / "data" / "presets";
    f.state.status = "before";
    set_default_library_folder(f.state, folder);
    // Returns the permission and special bits alone; st_mode also carries the file type, which
    // would spoil the comparison.
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    // "shared" existed with 0755 and keeps it, while the two levels created below it, "data" and
    // "presets", are both owner-only.
    EXPECT_EQ(mode(f.root / "shared"), 0755u);
    EXPECT_EQ(mode(f.root / "shared" / "data"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(f.state.library.folder().value_or(""), folder.string());
    // There is no settle before this check, so the listing has to be in place when the call
    // returns.
    ASSERT_NE(f.state.library.listing(), nullptr);
    EXPECT_TRUE(f.state.library.listing()->entries.empty());
    // A folder already chosen stays.
    set_default_library_folder(f.state, f.root / "other");
    EXPECT_EQ(f.state.library.folder().value_or(""), folder.string());
    // The second call must neither switch the library nor leave a new directory behind.
    EXPECT_FALSE(fs::exists(f.root / "other"));

    LibraryApp g(false);
    // A regular file sits where a directory would be needed, so nothing can be created beneath it.
    write_bytes(g.root / "file", "x");
    const fs::path blocked = g.root / "file" / "presets";
    g.state.status = "before";
    set_default_library_folder(g.state, blocked);
    ::umask(old_umask);
    // The path is kept although it could not be created. Either no listing or an empty one is
    // accepted next, and the status must still read "before".
    EXPECT_EQ(g.state.library.folder().value_or(""), blocked.string());
    EXPECT_TRUE(!g.state.library.listing() || g.state.library.listing()->entries.empty());
    EXPECT_EQ(g.state.status, "before");
}

}  // namespace
}  // namespace orrin::vale::app
