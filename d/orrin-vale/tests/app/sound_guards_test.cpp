// The unsaved-sound guards as a user meets them: an edit through the name
// field, then the window's close, "Create sound" or "Open…", and each answer
// of the dialog that shows, all through the application's frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_frames.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/state/documents.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;
using testing::AppFrames;

// The ways a test answers a dialog. FailingSave presses the same button as Save; what differs is
// the target, which lies in a folder that does not exist.
enum class Answer { Save, Discard, KeepEditing, Escape, FailingSave };

TEST(SoundGuards, EachAnswerOfTheCloseGuardEndsInItsState) {
    const struct {
        const char* what;
        Answer answer;
        // `closing` is expected of both the closing and close_window flags, and `saved` of both
        // the unsaved mark and the file on disk. `guard` is compared only where the window stays,
        // because a closing case leaves the loop body before that check.
        bool closing, saved, guard;
    } cases[] = {
        {"Save", Answer::Save, true, true, false},
        {"Discard and close", Answer::Discard, true, false, true},
        {"Keep editing", Answer::KeepEditing, false, false, false},
        {"Escape", Answer::Escape, false, false, false},
        {"a save that fails", Answer::FailingSave, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        AppFrames f;
        f.rename(" edited");
        ASSERT_TRUE(f.unsaved());
        // Copied before the close, so that the name can be compared after the answer.
        const std::string edited = f.design().name;
        f.close_window();
        ASSERT_TRUE(f.state.close_guard);
        EXPECT_FALSE(f.state.close_window) << "the close waits for an answer";
        for (const char* label : {"Save", "Discard and close", "Keep editing"}) {
            EXPECT_TRUE(f.text_rect(label, "Discard and close")) << label;
        }
        const fs::path target =
            c.answer == Answer::FailingSave ? folder.path / "missing" / "sound.bnpatch" : folder.path / "sound.bnpatch";
        // The save dialog's path is queued in every case, even where no save is expected. For
        // Discard, Keep editing and Escape, the missing file therefore shows that no save took
        // place.
        f.dialogs->saves_answered.push_back(target.string());
        switch (c.answer) {
            case Answer::Save:
            case Answer::FailingSave: f.click_text("Save", "Discard and close"); break;
            case Answer::Discard: f.click_text("Discard and close"); break;
            case Answer::KeepEditing: f.click_text("Keep editing", "Discard and close"); break;
            case Answer::Escape: f.key(gui::Key::Escape); break;
        }
        EXPECT_EQ(f.state.closing, c.closing);
        EXPECT_EQ(f.state.close_window, c.closing);
        // Discard closes with the design still unsaved: the edit is neither written nor rolled
        // back, so its name is checked below as well.
        EXPECT_EQ(!f.unsaved(), c.saved);
        EXPECT_EQ(fs::exists(target), c.saved);
        EXPECT_EQ(f.design().name, edited) << "the design is kept until the window goes";
        if (c.closing) continue;
        EXPECT_EQ(f.state.close_guard, c.guard);
        EXPECT_EQ(f.shows("Discard and close"), c.guard);
        if (c.answer == Answer::FailingSave) {
            // A failed save has to leave a message of its own, neither an empty status nor one
            // that reports success.
            EXPECT_FALSE(f.state.status.empty() || f.state.status.starts_with("Saved")) << f.state.status;
        } else {
            // Closed again, the guard asks again.
            f.close_window();
            EXPECT_TRUE(f.state.close_guard);
            EXPECT_FALSE(f.state.closing);
        }
    }
}

// What the user asks for while the design has unsaved changes; either request would replace it.
enum class Request { Create, Open };

TEST(SoundGuards, EachAnswerOfTheUnsavedSoundDialogEndsInItsState) {
    const struct {
        const char* what;
        Request request;
        Answer answer;
        // `replaced` tells whether the requested sound takes the design's place, and `saved`
        // whether the edited one was written first. Discard replaces without saving, and the
        // failing save does neither.
        bool replaced, saved;
    } cases[] = {
        {"Create, Save", Request::Create, Answer::Save, true, true},
        {"Create, Discard", Request::Create, Answer::Discard, true, false},
        {"Create, Keep editing", Request::Create, Answer::KeepEditing, false, false},
        {"Create, Escape", Request::Create, Answer::Escape, false, false},
        {"Open, Save", Request::Open, Answer::Save, true, true},
        {"Open, Discard", Request::Open, Answer::Discard, true, false},
        {"Open, Keep editing", Request::Open, Answer::KeepEditing, false, false},
        {"Open, Escape", Request::Open, Answer::Escape, false, false},
        {"Open, a save that fails", Request::Open, Answer::FailingSave, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        const fs::path other = folder.path / "other.bnpatch";
        synth::Patch patch = synth::presets::warm_poly();
        // A name of its own tells the opened file apart from both the edited design and a new
        // "Untitled" one.
        patch.name = "Other";
        ASSERT_TRUE(service::write_patch_file(other, patch));
        AppFrames f;
        f.rename(" edited");
        const std::string edited = f.design().name;
        if (c.request == Request::Create) {
            f.click("menu-sound");
            f.click("new-sound");
        } else {
            // The path is queued before the click on "open", since the open dialog takes its
            // answer from here.
            f.dialogs->opens_answered.push_back(other.string());
            f.click("menu-file");
            f.click("open");
        }
        // The request is held in pending_open while the dialog waits, and the edited design stays
        // in place.
        ASSERT_TRUE(f.state.pending_open.has_value());
        EXPECT_EQ(f.design().name, edited) << "nothing is replaced before the answer";
        for (const char* id : {"document-save", "document-discard", "document-cancel"}) {
            EXPECT_TRUE(f.enabled(id)) << id;
        }
        const fs::path kept =
            c.answer == Answer::FailingSave ? folder.path / "missing" / "kept.bnpatch" : folder.path / "kept.bnpatch";
        // Queued for every answer, so a file at `kept` appears only if the answer really led to a
        // save.
        f.dialogs->saves_answered.push_back(kept.string());
        switch (c.answer) {
            case Answer::Save:
            case Answer::FailingSave: f.click("document-save"); break;
            case Answer::Discard: f.click("document-discard"); break;
            case Answer::KeepEditing: f.click("document-cancel"); break;
            case Answer::Escape: f.key(gui::Key::Escape); break;
        }
        EXPECT_EQ(fs::exists(kept), c.saved);
        const std::string name = c.request == Request::Create ? "Untitled" : "Other";
        EXPECT_EQ(f.design().name, c.replaced ? name : edited);
        if (c.replaced) {
            // After Save the status still reports the request: the new or opened sound is
            // announced last, not the file that was saved on the way.
            EXPECT_EQ(f.state.status, c.request == Request::Create ? "New sound created." : "Opened " + other.string());
            EXPECT_FALSE(f.unsaved());
        } else {
            // This branch includes the failing save, which must not mark the design as saved.
            EXPECT_TRUE(f.unsaved());
        }
        // A failed save keeps the request and its dialog; every other answer ends both.
        const bool waiting = c.answer == Answer::FailingSave;
        EXPECT_EQ(f.state.pending_open.has_value(), waiting);
        EXPECT_EQ(f.find("document-save") != nullptr, waiting);
        EXPECT_FALSE(f.state.closing);
    }
}

// The harness opens a file only over a saved design.
TEST(SoundGuards, TheHarnesssOpenRefusesAnUnsavedDesign) {
    testing::TempFolder folder;
    const fs::path other = folder.path / "other.bnpatch";
    ASSERT_TRUE(service::write_patch_file(other, synth::presets::warm_poly()));
    AppFrames f;
    f.rename(" edited");
    // The digest is compared before and after the refusal, so a change to the design other than
    // its name would be noticed too.
    const auto edited = f.state.edit.current().digest();
    // Called directly, without the menu or a dialog, so the refusal comes back as an error in the
    // result.
    const auto refused = open_sound_path_now(f.state, other.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "save or discard the current design before opening another file");
    EXPECT_EQ(f.state.edit.current().digest(), edited);
}

}  // namespace
}  // namespace orrin::vale::app
