// The "My Sounds" window on the headless harness: what it lists, what it
// locks while metadata edits are pending, and a real library folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/library/library_window.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// Builds an in-memory entry with no file behind it. The search text is the lower-cased title, and
// the first digest byte is the length of the file name, so "warm pad.bnpreset" gets 17, "deep
// bass.bnpreset" 18 and "gone.bnpreset" 13. Entries whose names have equal length would share a
// digest.
infra::PresetEntry listed_entry(std::string file, std::string title, bool trash = false, bool favorite = false) {
    infra::PresetEntry e;
    e.identity.file_name = std::move(file);
    e.identity.in_trash = trash;
    e.metadata.title = title;
    e.metadata.favorite = favorite;
    e.search_text = unicode::lower_case(title);
    e.digest[0] = static_cast<std::uint8_t>(e.identity.file_name.size());
    return e;
}

// Owns everything the window reads and writes. The input holds a pointer to the fixture's own
// listing, so a copied or moved fixture would still point into the old one. The output pointer is
// null until the first frame, and node() and shows() dereference it, so a frame has to run before
// either is used.
struct WindowFixture {
    Harness h{{1440, 900}};
    Actions actions;
    workbench::NamedElementList elements;
    SoundMetadataForm form;
    infra::PresetLibrary listing;
    LibraryWindowInput input{.folder = "/sounds", .listing = &listing, .design_name = "Design"};
    const gui::FullOutput* out = nullptr;

    WindowFixture() {
        listing.entries = {listed_entry("warm pad.bnpreset", "Warm Pad"),
                           listed_entry("deep bass.bnpreset", "Deep Bass"),
                           listed_entry("gone.bnpreset", "Gone", true)};
        form.window_open = true;
    }
    // Element names are cleared inside the callback, so a lookup finds only what the latest pass
    // registered. Actions are not cleared here; they pile up over frames until take() removes
    // them.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            elements.clear();
            user_sound_library_window(ctx, input, form, {actions, elements});
        });
        return *out;
    }
    // Four frames without events, so that a change which reaches the output a frame or more late
    // is visible before a test looks.
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    // Goes from the registered name to the element id and from there to the accessibility node of
    // the latest frame. An unregistered name gives null.
    const gui::AccessNode* node(std::string_view name) {
        const auto* e = elements.find(name);
        return e ? gui::testing::access_node(*out, e->id) : nullptr;
    }
    // Compares whole accessibility names, not parts of them, so "2 sounds" is not satisfied by "12
    // sounds".
    bool shows(std::string_view name) const {
        for (const auto& n : out->platform.accessibility) {
            if (n.name == name) return true;
        }
        return false;
    }
    // A control that is absent records a failure as well as returning false. Without that, an
    // EXPECT_FALSE on a control that had vanished would pass.
    bool enabled(std::string_view name) {
        const auto* n = node(name);
        EXPECT_NE(n, nullptr) << name;
        return n != nullptr && n->enabled;
    }
    // Aims at the rectangle from the last frame, so the layout has to be settled first. The failed
    // assertion for a missing element leaves only this helper, and the calling test goes on.
    void click(std::string_view name, int clicks = 1) {
        const auto* e = elements.find(name);
        ASSERT_NE(e, nullptr) << name;
        const gui::Pos2 at = e->interact_rect.center();
        std::vector<gui::Event> events{Harness::move(at)};
        for (int i = 0; i < clicks; ++i) {
            events.push_back(Harness::press(at));
            events.push_back(Harness::release(at));
        }
        frame(std::move(events));
    }
    // Leaves an empty list behind, so each comparison covers only what was recorded since the
    // previous take().
    Actions take() { return std::exchange(actions, {}); }
};

TEST(LibraryWindow, TheListShowsWhatMatchesAndNeverTheTrash) {
    WindowFixture f;
    // A search of nothing but spaces must not filter: both live entries are still expected below.
    f.form.search = "   ";
    f.settle();
    EXPECT_NE(f.elements.find("user-sound-library-window"), nullptr);
    EXPECT_NE(f.elements.find("library-entry:0:warm pad.bnpreset"), nullptr);
    EXPECT_NE(f.elements.find("library-entry:0:deep bass.bnpreset"), nullptr);
    EXPECT_EQ(f.elements.find("library-entry:1:gone.bnpreset"), nullptr);
    // The listing holds three entries. The count follows what is listed, so the trashed one is
    // left out: 3 - 1 = 2.
    EXPECT_TRUE(f.shows("2 sounds"));
    // The folder button names the folder on a second line.
    ASSERT_NE(f.node("library-folder"), nullptr);
    EXPECT_EQ(f.node("library-folder")->name, "Change folder\n/sounds");
    // An unnamed form took the design's name.
    EXPECT_EQ(f.form.title, "Design");

    // Case, word order and the doubled space must not matter. Both words occur in "deep bass",
    // while "warm pad" has neither.
    f.form.search = "BASS  deep";
    f.settle();
    EXPECT_EQ(f.elements.find("library-entry:0:warm pad.bnpreset"), nullptr);
    EXPECT_NE(f.elements.find("library-entry:0:deep bass.bnpreset"), nullptr);

    // Favourites with none: the empty list and its count.
    f.form.search.clear();
    f.form.favorites_only = true;
    f.settle();
    EXPECT_TRUE(f.shows("No saved sounds yet"));
    EXPECT_TRUE(f.shows("0 sounds"));

    // The trashed selection shows only its deleted box.
    f.form.favorites_only = false;
    // The trashed entry has no row to click, so it is loaded into the form directly.
    f.form.load(f.listing.entries[2]);
    f.settle();
    EXPECT_TRUE(f.shows("Selected sound"));
    EXPECT_TRUE(f.shows("This sound was deleted."));
    ASSERT_NE(f.node("library-move"), nullptr);
    // The element id is the one a live sound uses for its move button; for a trashed sound the
    // button carries this name.
    EXPECT_EQ(f.node("library-move")->name, "Undo delete");
    EXPECT_EQ(f.elements.find("library-title"), nullptr);
    f.click("library-move");
    EXPECT_EQ(f.take(), Actions{a::MoveLibrarySound{}});
}

TEST(LibraryWindow, RowsSelectAndADoubleClickAlsoLoads) {
    WindowFixture f;
    f.settle();
    f.click("library-entry:0:deep bass.bnpreset");
    EXPECT_EQ(f.take(), (Actions{a::SelectLibraryEntry{"deep bass.bnpreset", 0}}));
    f.settle();
    // The second click of a pair records the selection and then the load.
    f.click("library-entry:0:warm pad.bnpreset");
    EXPECT_EQ(f.take(), (Actions{a::SelectLibraryEntry{"warm pad.bnpreset", 0}}));
    // No settling frames between the two clicks, so they stay close enough to count as a pair.
    // Sending them in separate frames lets the test see what the first one records on its own.
    f.click("library-entry:0:warm pad.bnpreset");
    EXPECT_EQ(f.take(), (Actions{a::SelectLibraryEntry{"warm pad.bnpreset", 0}, a::ApplyLibrarySound{}}));
}

TEST(LibraryWindow, TypingIntoALoadedSoundLocksWhatWouldReplaceTheForm) {
    WindowFixture f;
    f.form.load(f.listing.entries[0]);
    f.settle();
    for (const std::string_view id : {"library-new", "library-import", "library-refresh", "library-folder",
                                      "library-apply", "library-export", "library-move"}) {
        EXPECT_TRUE(f.enabled(id)) << id;
    }
    EXPECT_EQ(f.elements.find("library-discard"), nullptr);
    // Focus is requested outside a frame, so one frame runs before the text event arrives. The "x"
    // lands at the end of the title, which gives "Warm Padx".
    f.h.ctx().request_focus(f.elements.find("library-title")->id);
    f.frame();
    f.frame({Harness::text("x")});
    f.settle();
    EXPECT_TRUE(f.form.dirty);
    EXPECT_EQ(f.form.title, "Warm Padx");
    for (const std::string_view id :
         {"library-new", "library-import", "library-refresh", "library-folder", "library-apply", "library-export"}) {
        EXPECT_FALSE(f.enabled(id)) << id;
    }
    EXPECT_TRUE(f.enabled("library-save-metadata"));
    EXPECT_TRUE(f.enabled("library-discard"));
    EXPECT_TRUE(f.shows("Save or discard metadata edits before selecting another sound or folder."));
    // A row records nothing while edits are pending.
    f.click("library-entry:0:deep bass.bnpreset");
    EXPECT_EQ(f.take(), Actions{});
    f.settle();
    f.click("library-discard");
    EXPECT_EQ(f.take(), Actions{a::DiscardLibraryEdits{}});

    // While an operation runs every recording control is off and the note shows.
    f.form.dirty = false;
    // The discard was recorded but never applied, so the dirty flag had to be cleared by hand.
    // Otherwise the pending edits, and not the running operation, could be what turns the controls
    // off.
    f.input.busy = true;
    f.settle();
    EXPECT_TRUE(f.shows("Preparing library operation…"));
    for (const std::string_view id : {"library-new", "library-refresh", "library-save-current", "library-apply"}) {
        EXPECT_FALSE(f.enabled(id)) << id;
    }
}

TEST(LibraryWindow, WithoutAFolderOnlyThePromptShows) {
    WindowFixture f;
    f.input.folder.reset();
    // The listing goes together with the folder, so the window has to draw its prompt with a null
    // listing.
    f.input.listing = nullptr;
    f.settle();
    EXPECT_TRUE(f.shows("Choose your sound folder"));
    EXPECT_EQ(f.elements.find("library-search"), nullptr);
    f.click("library-folder");
    EXPECT_EQ(f.take(), Actions{a::ChooseLibraryFolder{}});
    // The close button clears the open flag.
    f.form.window_open = false;
    // The test clears the flag itself instead of clicking, which checks that a closed window
    // registers no elements.
    f.settle();
    EXPECT_EQ(f.elements.find("user-sound-library-window"), nullptr);
}

TEST(LibraryWindowConcurrent, ARealFolderListsItsSoundsAndTheFileThatNeedsAttention) {
    testing::LibraryApp f;
    for (const char* title : {"Pad", "Bass", "Lead"}) f.capture(title);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the refresh reads the folder.
    std::ofstream(std::filesystem::path(f.folder) / "broken.bnpreset", std::ios::binary) << "not a preset";
    f.apply(a::RefreshLibrary{});
    f.settle();
    // Three and not four: the unreadable file becomes a problem in the listing, not an entry.
    ASSERT_EQ(f.entries().size(), 3u);
    // A reference into the application state, so the checks at the end see what the applied action
    // wrote.
    SoundMetadataForm& form = f.state.panels.sound_metadata;
    form.window_open = true;
    Actions actions;
    const gui::FullOutput* out = nullptr;
    // Names go into the application's own element list here, while actions go into a local one.
    // Nothing the window records takes effect until the test applies it.
    const auto draw = [&](std::vector<gui::Event> events = {}) {
        out = &f.h.run_frame(std::move(events), [&](gui::Context& ctx) {
            f.state.elements.clear();
            user_sound_library_window(ctx, f.state, actions);
        });
    };
    for (int i = 0; i < 4; ++i) draw();
    for (const auto& e : f.entries()) {
        EXPECT_NE(f.state.elements.find(library_entry_element_id(e)), nullptr) << e.identity.file_name;
    }
    bool attention = false;
    for (const auto& n : out->platform.accessibility) attention |= n.name == "1 files need attention";
    EXPECT_TRUE(attention);
    ASSERT_EQ(f.state.library.listing()->problems.size(), 1u);
    EXPECT_NE(f.state.library.listing()->problems[0].find("broken.bnpreset"), std::string::npos);

    const infra::PresetEntry& bass = f.entry("Bass");
    const gui::Pos2 at = f.state.elements.find(library_entry_element_id(bass))->interact_rect.center();
    draw({Harness::move(at), Harness::press(at), Harness::release(at)});
    // Asserted before the action is moved out, since an empty list has no first element.
    ASSERT_EQ(actions.size(), 1u);
    f.apply(std::move(actions[0]));
    // The form is read only after the application has settled, not straight after the selection is
    // applied.
    f.settle();
    EXPECT_EQ(form.selection, bass.identity.file_name);
    EXPECT_EQ(form.selection_digest, bass.digest);
    EXPECT_EQ(form.title, "Bass");
}

}  // namespace
}  // namespace orrin::vale::app
