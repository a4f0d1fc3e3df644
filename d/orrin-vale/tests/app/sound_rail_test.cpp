// The sound browser rail on the headless harness: its sections by query and
// category, and what its rows record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// Builds a library entry without a file on disk. The search text is the lower-cased title, so a
// query can match whatever the title's capitals.
infra::PresetEntry user_sound(std::string file, std::string title, bool trash = false) {
    infra::PresetEntry e;
    e.identity.file_name = std::move(file);
    e.identity.in_trash = trash;
    e.metadata.title = title;
    e.search_text = unicode::lower_case(title);
    return e;
}

// Draws the rail over a small library held in memory. The input points at the fixture's own
// `listing`, so a change to the entries shows in the next frame, and a copied fixture would still
// point at the first one's list.
struct RailFixture {
    Harness h{{320, 900}};
    Actions actions;
    workbench::NamedElementList elements;
    SoundMetadataForm form;
    SoundRailState rail;
    infra::PresetLibrary listing;
    SoundRailInput input{.listing = &listing, .design_name = "Design"};
    const gui::FullOutput* out = nullptr;

    RailFixture() {
        // One sound in use and one in the trash; the second must appear in neither the rows nor
        // the counts.
        listing.entries = {user_sound("warm.bnpreset", "Warm Glass Pad"), user_sound("old.bnpreset", "Old Pad", true)};
    }
    void frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                sound_browser_rail(ui, input, rail, form, {actions, elements});
            });
        });
    }
    // Gives the layout three frames to follow a change of state before a test looks at it.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    // Compares whole accessible names from the latest frame, so "YOURS" does not match "YOURS
    // (1)". At least one frame must have run, since `out` starts as null.
    bool shows(std::string_view name) const {
        for (const auto& n : out->platform.accessibility) {
            if (n.name == name) return true;
        }
        return false;
    }
    bool has(std::string_view name) const { return elements.find(name) != nullptr; }
    // Settles after the click, so the caller sees the rail as the click left it.
    void click(std::string_view name) {
        const auto* e = elements.find(name);
        ASSERT_NE(e, nullptr) << name;
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at), Harness::press(at), Harness::release(at)});
        settle();
    }
};

TEST(SoundRailView, SectionsFollowTheQueryAndTheCategory) {
    RailFixture f;
    f.settle();
    EXPECT_TRUE(f.shows("SOUNDS"));
    EXPECT_TRUE(f.shows("29")) << "one untrashed user sound and the 28 factory sounds";
    EXPECT_TRUE(f.shows("YOURS (1)"));
    EXPECT_TRUE(f.shows("FACTORY (28)"));
    EXPECT_FALSE(f.has("browser-user:old.bnpreset"));

    const struct {
        const char* search;
        std::uint8_t category;
        bool warm;
        std::vector<std::string_view> factory;  // listed factory ids, checked present
        bool nothing;
    } cases[] = {
        {"  glass pad ", 6, true, {}, false},
        {"pad glass", 6, false, {}, true},
        {"", 1, true, {"browser-factory:3"}, false},
        {"bass", 1, false, {"browser-factory:3"}, false},
        {"zzz", 6, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + std::to_string(c.category));
        f.rail.search = c.search;
        f.rail.category = c.category;
        f.settle();
        EXPECT_EQ(f.has("browser-user:warm.bnpreset"), c.warm);
        EXPECT_EQ(f.shows("YOURS (1)"), c.warm);
        EXPECT_FALSE(f.shows("YOURS")) << "the empty Yours section shows only for an empty library";
        for (const std::string_view id : c.factory) EXPECT_TRUE(f.has(id)) << id;
        // The message needs both sections to be empty: "bass" hides the user's sound but still
        // finds a factory one, so it stays away.
        EXPECT_EQ(f.shows("No matching sounds"), c.nothing);
    }
    // With category Bass only the bass factory sound is listed.
    f.rail.search.clear();
    f.rail.category = 1;
    f.settle();
    EXPECT_TRUE(f.shows("FACTORY (1)"));
}

TEST(SoundRailView, TheSearchFieldTakesTheRailsRoomAndTypesTheQuery) {
    // The rail asks for at least 72; the kit's field never grows past the room
    // it is given, so a 60-point rail keeps it inside.
    for (const float screen : {320.0f, 60.0f}) {
        RailFixture f;
        f.h.set_screen({screen, 900.0f});
        f.settle();
        const auto* search = f.elements.find("ov-browser-search");
        ASSERT_NE(search, nullptr) << screen;
        // At 60 points the field must fit although the rail asks for 72, and at 320 it must grow
        // beyond that minimum.
        EXPECT_LE(search->rect.max.x, screen) << screen;
        if (screen > 100.0f) {
            EXPECT_GT(search->rect.width(), 72.0f);
        }
        // The click gives the field the focus; the text sent in the next frame goes to whatever
        // holds it.
        f.click("ov-browser-search");
        f.frame({Harness::text("glass")});
        f.settle();
        EXPECT_EQ(f.rail.search, "glass") << screen;
    }
}

TEST(SoundRailView, RowsRecordTheirActionsAndPendingEditsOnlyOpenTheLibrary) {
    RailFixture f;
    f.settle();
    f.click("browser-user:warm.bnpreset");
    // A row records two actions, and their order matters: the entry is selected first, and the
    // second action names no entry of its own. The delete button follows the same pattern.
    EXPECT_EQ(f.actions, (Actions{a::SelectLibraryEntry{"warm.bnpreset", 0}, a::ApplyLibrarySound{}}));
    f.actions.clear();
    f.click("browser-delete:warm.bnpreset");
    EXPECT_EQ(f.actions, (Actions{a::SelectLibraryEntry{"warm.bnpreset", 0}, a::MoveLibrarySound{}}));
    f.actions.clear();
    f.click("browser-factory:4");
    EXPECT_EQ(f.actions, (Actions{a::LoadFactorySound{4}}));
    f.actions.clear();

    // With unsaved metadata edits in the form, the same click records no action and opens the
    // library window instead.
    f.form.dirty = true;
    f.click("browser-user:warm.bnpreset");
    EXPECT_EQ(f.actions, Actions{});
    EXPECT_TRUE(f.form.window_open);

    // While an operation runs no delete button is drawn.
    f.input.busy = true;
    f.settle();
    EXPECT_TRUE(f.has("browser-user:warm.bnpreset"));
    EXPECT_FALSE(f.has("browser-delete:warm.bnpreset"));

    // An empty library shows "none yet" under Yours.
    f.listing.entries.clear();
    f.settle();
    EXPECT_TRUE(f.shows("YOURS"));
    EXPECT_TRUE(f.shows("none yet"));
}

// A title of many short words wraps close to its cell's width: 28 points short of the row with a delete button, 8
// while a background operation hides the button.
TEST(SoundRailView, LabelsWrapShortOfTheDeleteButtonOnlyWhileItShows) {
    RailFixture f;
    std::string title;
    // With words this short, a wrapped line ends close to its limit, so the painted width reveals
    // where the limit lies.
    for (int i = 0; i < 40; ++i) title += "ab ";
    title.pop_back();
    f.listing.entries = {user_sound("long.bnpreset", title)};
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        f.input.busy = busy;
        f.settle();
        const auto* row = f.elements.find("browser-user:long.bnpreset");
        ASSERT_NE(row, nullptr);
        // While the delete button shows, the row's clickable part is 24 points narrower. Adding
        // them back gives the full row width in both states.
        const float width = row->interact_rect.width() + (busy ? 0.0f : 24.0f);
        // Takes the widest text that begins like the title; the negative start makes the assertion
        // below fail if none was painted.
        float painted = -1.0f;
        for (const auto& t : painted_text_snapshot(f.out->shapes)) {
            if (t.text.starts_with("ab ab")) painted = std::max(painted, t.rect.width());
        }
        ASSERT_GT(painted, 0.0f);
        // For a row 300 points wide the label may take 262 points when idle and 282 when busy. The
        // busy label must also exceed 262, which shows that it really uses the room the button
        // leaves.
        const float idle_wrap = width - 28.0f - 10.0f;
        if (busy) {
            EXPECT_GT(painted, idle_wrap);
            EXPECT_LE(painted, width - 8.0f - 10.0f);
        } else {
            EXPECT_LE(painted, idle_wrap);
        }
    }
}

TEST(SoundRailView, ALongLibraryLaysOutTheRowsInViewAndScrollsToTheRest) {
    RailFixture f;
    f.listing.entries.clear();
    for (int i = 0; i < 400; ++i) {
        f.listing.entries.push_back(user_sound("s" + std::to_string(i) + ".bnpreset", "Sound " + std::to_string(i)));
    }
    f.settle();
    EXPECT_TRUE(f.shows("YOURS (400)"));
    EXPECT_TRUE(f.has("browser-user:s0.bnpreset"));
    EXPECT_FALSE(f.has("browser-user:s399.bnpreset")) << "a row far below the view is not laid out";
    // The factory sounds come after the 400 user rows, so they are out of view as well.
    EXPECT_FALSE(f.has("browser-factory:0"));

    // The list keeps the whole height: scrolled to its end, the last rows and the factory sounds are reachable.
    const auto* list = f.elements.find("ov-browser-sounds-list");
    ASSERT_NE(list, nullptr);
    // Copied before scrolling, because the next frame clears the record behind `list`.
    const gui::Pos2 over = list->interact_rect.center();
    // Each turn scrolls by far more than a screen and stops once the last factory sound is laid
    // out. The bound of 50 turns a list that cannot reach its end into a failed check instead of
    // an endless loop.
    for (int i = 0; i < 50 && !f.has("browser-factory:27"); ++i) {
        f.frame({Harness::move(over), gui::event::Wheel{{0.0f, -100000.0f}, gui::MouseWheelUnit::Point, {}}});
    }
    f.settle();
    EXPECT_TRUE(f.has("browser-factory:27"));
    // Rows that leave the view at the top are dropped too, just as those below it were not yet
    // laid out.
    EXPECT_FALSE(f.has("browser-user:s0.bnpreset"));
    f.click("browser-factory:27");
    EXPECT_EQ(f.actions, (Actions{a::LoadFactorySound{27}}));
}

}  // namespace
}  // namespace orrin::vale::app
