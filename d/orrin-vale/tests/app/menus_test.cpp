/*
 * Draws the application's menu bar without a display and works it with synthetic pointer and key
 * events. Drawing records elements by name with their id and rectangle; the tests aim at those
 * rectangles, then read back the appended actions, the changed state, the accessibility nodes and
 * the painted text. Actions are only collected here, not applied, so the edited sound stays the
 * same through a test. The element list is refilled in each pass, so finding a name means that its
 * row was drawn in the latest one, and most tests use this to tell an open menu from a closed one.
 * Two tests run their own frame loop in place of the fixture's: one to count allocations, one to
 * try the shortcuts without a bar.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/update/ui/driver.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::Key;
using gui::testing::Harness;
using testing::HeadlessApp;
using Actions = std::vector<AppAction>;

// The seven headings in a bar over a 1440 x 900 window, frame by frame.
struct MenuBarFixture {
    // Declared before state, which is initialized from it; members are initialized in declaration
    // order.
    HeadlessApp app;
    AppState state = app.state();
    Harness h{{1440, 900}};
    FrameView view;
    Actions actions;
    workbench::NamedElementList elements;
    workbench::GraphCanvasState canvas;
    // Starts true so that a menu row that moves the focus to the graph has something to clear.
    bool effects_focus = true;
    LibraryMenuState library;
    std::function<void(gui::Context&)> after_bar;  // what the frame runs after the bar
    std::optional<gui::Id> focus;                  // requested at the next frame's start
    // Null until the first frame() and replaced by each one, so node() needs a frame to have run.
    const gui::FullOutput* out = nullptr;

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        // The closure runs once per pass, so it can run twice in one frame when a pass is
        // discarded; what it does has to bear repeating.
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            apply_appearance_and_language(ctx, appearance_and_language(state));
            // The exchange empties the request before it is used, so a second pass or a later
            // frame does not ask for the focus again.
            if (focus) ctx.request_focus(*std::exchange(focus, std::nullopt));
            // Without this, rows of a discarded pass or of a closed menu would still be found by
            // name.
            elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1440, 900}});
            MenuContext menu{view, state, actions, elements, library, &canvas, &effects_focus};
            gui::menu::bar(root,
                           [&](gui::Ui& bar) { kit::menu_bar(bar, [&](gui::Ui& b) { menu_bar_headings(b, menu); }); });
            // Comes after the headings, so state created here is first seen by the menus in the
            // next frame.
            if (after_bar) after_bar(ctx);
        });
        return *out;
    }
    // A missing name fails the test but does not stop it: the caller gets an empty record and goes
    // on. A found record belongs to the list that the next frame clears, so copy what is needed
    // before calling frame().
    const workbench::ElementRecord& element(std::string_view name) {
        const auto* e = elements.find(name);
        if (e == nullptr) ADD_FAILURE() << "no element " << name;
        static const workbench::ElementRecord none{};
        return e ? *e : none;
    }
    // Press and release go into separate frames, and a third frame without events lets the result
    // of the click be drawn and recorded. The position is copied first, because the frames refill
    // the element list.
    void click(std::string_view name) {
        const gui::Pos2 at = element(name).rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
    }
    // The two frames after the move give a submenu the time to open and record its rows.
    void hover(std::string_view name) {
        const gui::Pos2 at = element(name).rect.center();
        frame({Harness::move(at)});
        frame();
        frame();
    }
    // Looks the node up by the recorded id in the latest output; the tests check the result for
    // null where a row may be absent.
    const gui::AccessNode* node(std::string_view name) { return gui::testing::access_node(*out, element(name).id); }
    // Empties the list, so each check sees only what was appended since the last take.
    Actions take() { return std::exchange(actions, {}); }
};

TEST(Menus, TheHeadingsAreRecordedInBarOrderAndReadInChinese) {
    MenuBarFixture f;
    f.frame();
    const struct {
        const char* id;
        const char* english;
        const char* chinese;
    } headings[] = {{"menu-file", "File", "文件"},       {"menu-edit", "Edit", "编辑"},
                    {"menu-sound", "Sound", "音色"},     {"menu-design", "Design", "设计"},
                    {"menu-perform", "Perform", "演奏"}, {"menu-view", "View", "视图"},
                    {"menu-help", "Help", "帮助"}};
    // Starts left of the window, so the first heading passes and each later one has to stand
    // strictly right of the one before.
    float x = -1.0f;
    for (const auto& heading : headings) {
        SCOPED_TRACE(heading.id);
        EXPECT_GT(f.element(heading.id).rect.min.x, x);
        x = f.element(heading.id).rect.min.x;
        ASSERT_NE(f.node(heading.id), nullptr);
        EXPECT_EQ(f.node(heading.id)->name, heading.english);
    }
    // Takes effect in the next frame, which passes the state's language to the context before it
    // draws the bar.
    f.state.language = kit::Language::ChineseSimplified;
    f.frame();
    for (const auto& heading : headings) {
        ASSERT_NE(f.node(heading.id), nullptr);
        EXPECT_EQ(f.node(heading.id)->name, heading.chinese);
    }
    // What is not translated stays as written.
    f.click("menu-file");
    ASSERT_NE(f.node("preview-rate"), nullptr);
    EXPECT_EQ(f.node("preview-rate")->name, "48000 Hz");
}

TEST(Menus, EveryRowHasItsLabelAndEnablementAndAClickDoesItsPart) {
    // One line per row, tried in a fresh state: no library folder and an empty history, which is
    // why undo, redo and the preset rows are disabled. A row may append an action, set a window
    // flag, or do both, as document-open does.
    const struct {
        const char* heading;
        const char* submenu;  // a recorded submenu button to hover first, or none
        const char* id;
        const char* label;
        bool enabled;
        std::optional<AppAction> action;  // none: appends nothing
        bool ToolWindows::*flag;          // set by the click, when given
    } rows[] = {
        {"menu-file", nullptr, "open", "Open…", true, a::OpenSound{}, nullptr},
        {"menu-file", nullptr, "save", "Save", true, a::SaveSound{}, nullptr},
        {"menu-file", nullptr, "save-as", "Save as…", true, a::SaveSoundAs{}, nullptr},
        {"menu-file", nullptr, "export-preview", "Export 4 s preview…", true, a::ExportPreview{}, nullptr},
        {"menu-edit", nullptr, "undo", "Undo", false, std::nullopt, nullptr},
        {"menu-edit", nullptr, "redo", "Redo", false, std::nullopt, nullptr},
        {"menu-edit", nullptr, "settings-open", "Settings…", true, std::nullopt, &ToolWindows::settings_open},
        {"menu-sound", nullptr, "new-sound", "Create sound", true, a::NewSound{}, nullptr},
        // No library folder: choose one, and no save dialog.
        {"menu-sound", nullptr, "sound-save-preset", "Save sound…", true, a::ChooseLibraryFolder{}, nullptr},
        {"menu-sound", nullptr, "sound-import-preset", "Import preset…", false, std::nullopt, nullptr},
        {"menu-sound", nullptr, "sound-export-preset", "Export preset…", false, std::nullopt, nullptr},
        {"menu-sound", nullptr, "sound-delete-preset", "Delete this sound", false, std::nullopt, nullptr},
        {"menu-sound", "factory-library", "factory:filter-bank", "Filter bank", true, a::LoadFactorySound{4}, nullptr},
        {"menu-design", nullptr, "connections-open", "Connections", true, std::nullopt, &ToolWindows::connections_open},
        {"menu-design", nullptr, "sources-open", "Source banks", true, std::nullopt, &ToolWindows::sources_open},
        {"menu-design", nullptr, "tuning-open", "Tuning", true, std::nullopt, &ToolWindows::tuning_open},
        {"menu-design", nullptr, "modulation-open", "Modulations", true, std::nullopt, &ToolWindows::modulations_open},
        {"menu-design", nullptr, "variations-open", "Variations", true, std::nullopt, &ToolWindows::variations_open},
        {"menu-perform", nullptr, "voice-performance-open", "Voice & performance", true, std::nullopt,
         &ToolWindows::voice_performance_open},
        {"menu-perform", nullptr, "musical-open", "Tempo & clock", true, std::nullopt, &ToolWindows::clock_open},
        {"menu-perform", nullptr, "performances-open", "Performances", true, std::nullopt,
         &ToolWindows::performances_open},
        {"menu-perform", nullptr, "midi-open", "MIDI / MPE input", true, std::nullopt, &ToolWindows::midi_open},
        {"menu-view", nullptr, "signals-open", "Live signals", true, std::nullopt, &ToolWindows::signals_open},
        {"menu-view", nullptr, "document-open", "Patch JSON (Advanced)", true, a::RefreshDocumentText{},
         &ToolWindows::document_open},
        {"menu-help", nullptr, "about-open", "About Orrin Vale…", true, std::nullopt, &ToolWindows::about_open},
    };
    MenuBarFixture f;
    f.frame();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        f.click(r.heading);
        // The rows of a submenu are recorded only while it is open, so its button is hovered
        // before the row is looked up.
        if (r.submenu) f.hover(r.submenu);
        // Asserted before node() so that a missing row ends the test here and the lookups below
        // have a record to work on.
        ASSERT_NE(f.elements.find(r.id), nullptr);
        const gui::AccessNode* n = f.node(r.id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->name, r.label);
        EXPECT_EQ(n->enabled, r.enabled);
        // Cleared just before the click, so a flag found set afterwards was set by this row and
        // not by an earlier one.
        f.state.windows = {};
        f.click(r.id);
        // A disabled row has to append nothing, so its click is compared with an empty list.
        EXPECT_EQ(f.take(), r.action ? Actions{*r.action} : Actions{});
        if (r.flag) {
            EXPECT_TRUE(f.state.windows.*r.flag);
        }
        // Holds for sound-save-preset too: without a library it asks for a folder and leaves the
        // save dialog shut.
        EXPECT_FALSE(f.state.panels.sound_metadata.save_modal_open);
        // An enabled row's click closes its menu.
        if (r.enabled) {
            EXPECT_EQ(f.elements.find(r.id), nullptr);
        }
        // Only enabled rows are expected to close their menu, so each round closes what is left;
        // otherwise the next heading would be clicked with a menu still open.
        gui::popup::close_all(f.h.ctx());
        f.frame();
    }
    // No row anywhere offers the plug-in export.
    for (const auto& e : f.elements.entries()) EXPECT_NE(e.name, "file.export_vst3");
}

TEST(Menus, TheLibraryRowsFollowTheLibraryAndItsForm) {
    // The form's three flags are, in order, unsaved metadata, an entry is selected, and that entry
    // is in the trash. Import needs a library and no unsaved metadata; export and delete also need
    // a selected entry outside the trash. The first case has an entry but no library, which shows
    // that the library is checked on its own.
    const struct {
        const char* what;
        bool library;
        LibraryMenuState form;
        bool import_enabled, entry_enabled;
    } cases[] = {
        {"no library", false, {false, true, false}, false, false},
        {"a library, no entry", true, {false, false, false}, true, false},
        {"an entry", true, {false, true, false}, true, true},
        {"an entry in the trash", true, {false, true, true}, true, false},
        {"unsaved metadata", true, {true, true, false}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so no folder or open menu is carried over from the case
        // before.
        MenuBarFixture f;
        if (c.library) {
            ASSERT_TRUE(f.state.library.set_folder(std::filesystem::temp_directory_path().string()));
        }
        // Set before the first frame, since the menu reads the form while it is drawn.
        f.library = c.form;
        f.frame();
        f.click("menu-sound");
        EXPECT_EQ(f.node("sound-import-preset")->enabled, c.import_enabled);
        EXPECT_EQ(f.node("sound-export-preset")->enabled, c.entry_enabled);
        EXPECT_EQ(f.node("sound-delete-preset")->enabled, c.entry_enabled);
        if (c.entry_enabled) {
            f.click("sound-delete-preset");
            // The click only asks for the move; the action carries no entry of its own.
            EXPECT_EQ(f.take(), Actions{a::MoveLibrarySound{}});
        }
    }
    // With a library "Save sound…" opens the save dialog over the design's name.
    MenuBarFixture f;
    ASSERT_TRUE(f.state.library.set_folder(std::filesystem::temp_directory_path().string()));
    // Leftovers of an earlier save, put there to show that opening the dialog clears the notes and
    // the selection.
    f.state.panels.sound_metadata.notes = "old";
    f.state.panels.sound_metadata.selection = "old.bnpreset";
    f.frame();
    f.click("menu-sound");
    f.click("sound-save-preset");
    EXPECT_EQ(f.take(), Actions{});
    EXPECT_TRUE(f.state.panels.sound_metadata.save_modal_open);
    // The title is filled from the current document's name and not from the leftover selection.
    EXPECT_EQ(f.state.panels.sound_metadata.title, f.state.edit.current().patch()->document.name);
    EXPECT_TRUE(f.state.panels.sound_metadata.notes.empty());
    EXPECT_FALSE(f.state.panels.sound_metadata.selection);
}

TEST(Menus, TheRowsWithoutAnIdAreInTheirMenus) {
    MenuBarFixture f;
    f.frame();
    // These rows record no element, so they are searched for by accessible name among all the
    // nodes of the latest output.
    const auto has_name = [&](std::string_view name) {
        for (const auto& n : f.out->platform.accessibility) {
            if (n.name == name) return true;
        }
        return false;
    };
    f.click("menu-file");
    EXPECT_TRUE(has_name("Preview export"));
    // File's menu is closed first, so the names found next can only come from Design's.
    gui::popup::close_all(f.h.ctx());
    f.frame();
    f.click("menu-design");
    EXPECT_TRUE(has_name("Render quality"));
    EXPECT_TRUE(has_name("Signal path"));
}

// Each command row paints its shortcut on its own line.
TEST(Menus, CommandRowsPaintTheirShortcuts) {
    // Undo and redo are disabled here, as the history is empty, yet their shortcuts have to be
    // painted all the same.
    const struct {
        const char* heading;
        const char* id;
        const char* shortcut;
    } rows[] = {
        {"menu-file", "open", "Ctrl+O"},          {"menu-file", "save", "Ctrl+S"},
        {"menu-file", "save-as", "Ctrl+Shift+S"}, {"menu-edit", "undo", "Ctrl+Z"},
        {"menu-edit", "redo", "Ctrl+Shift+Z"},    {"menu-edit", "settings-open", "Ctrl+,"},
    };
    MenuBarFixture f;
    f.frame();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        f.click(r.heading);
        // Copied, because the closing frame below refills the element list.
        const gui::Rect row = f.element(r.id).rect;
        bool painted = false;
        // The whole text has to match, so "Ctrl+Shift+S" does not pass for "Ctrl+S", and its
        // vertical center has to lie within the row, which rules out a shortcut painted on a
        // neighboring line.
        for (const PaintedText& t : painted_text_snapshot(f.out->shapes)) {
            if (t.text == r.shortcut && t.rect.center().y >= row.min.y && t.rect.center().y <= row.max.y) {
                painted = true;
            }
        }
        EXPECT_TRUE(painted);
        gui::popup::close_all(f.h.ctx());
        f.frame();
    }
}

TEST(Menus, AShownWindowStaysShownAndGraphFitsTheCanvas) {
    MenuBarFixture f;
    f.frame();
    // Already shown before the click: the row shows its window and must not toggle it shut.
    f.state.windows.tuning_open = true;
    f.click("menu-design");
    f.click("tuning-open");
    EXPECT_TRUE(f.state.windows.tuning_open);
    // Cleared so that the request found after the click comes from the graph row.
    f.canvas.fit_request = false;
    f.click("menu-view");
    f.click("graph-open");
    EXPECT_TRUE(f.canvas.fit_request);
    EXPECT_FALSE(f.effects_focus);
    EXPECT_EQ(f.take(), Actions{});
}

TEST(Menus, ThePreviewRateSubmenuMarksTheCurrentRateOnly) {
    // The lowest and highest rates tried, the default, and 22050, which is not offered and so has
    // to leave every row unmarked.
    for (const std::uint32_t rate : {8000u, 48000u, 384000u, 22050u}) {
        SCOPED_TRACE(rate);
        MenuBarFixture f;
        f.state.preview_rate = rate;
        f.frame();
        f.click("menu-file");
        f.hover("preview-rate");
        int marked = 0;
        for (const std::uint32_t r : kPreviewRates) {
            const gui::AccessNode* n = f.node("preview-rate:" + std::to_string(r));
            ASSERT_NE(n, nullptr);
            // Counted over all the offered rates, so a second marked row would fail the test even
            // if the right one is marked too.
            marked += n->selected ? 1 : 0;
            if (n->selected) {
                EXPECT_EQ(r, rate);
            }
        }
        EXPECT_EQ(marked, rate == 22050 ? 0 : 1);
    }
    MenuBarFixture f;
    f.frame();
    f.click("menu-file");
    f.hover("preview-rate");
    f.click("preview-rate:96000");
    // The rate is written straight to the state and the menu closes; no action is appended.
    EXPECT_EQ(f.state.preview_rate, 96000u);
    EXPECT_EQ(f.elements.find("preview-rate:96000"), nullptr);
    EXPECT_EQ(f.take(), Actions{});
}

// A settled frame with the File menu and its preview-rate submenu open: the
// rows, their ids and the kit's navigation records are read in place.
TEST(Menus, ASettledFrameWithTheFileMenuAndItsSubmenuOpenAllocatesNothing) {
    MenuBarFixture f;
    f.frame();
    f.click("menu-file");
    f.hover("preview-rate");
    // The application's frame sets its one theme (the fixture's sets two in
    // turn, so every frame would be a theme change); counted around the bar.
    std::uint64_t allocations = 0;
    // Goes past the fixture's frame(), so f.out is not refreshed and only the recorded elements
    // are read from here on.
    const auto frame = [&] {
        f.h.run_frame({}, [&](gui::Context& ctx) {
            apply_appearance_and_language(ctx, appearance_and_language(f.state));
            f.elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1440, 900}});
            MenuContext menu{f.view, f.state, f.actions, f.elements, f.library, &f.canvas, &f.effects_focus};
            // Read after the root and the menu context are built, so that their allocations stay
            // out of the count. The count is of this thread only, and a repeated pass would
            // overwrite the figure of the one before.
            const std::uint64_t start = orrin::testing::thread_heap_counts().allocations;
            gui::menu::bar(root,
                           [&](gui::Ui& bar) { kit::menu_bar(bar, [&](gui::Ui& b) { menu_bar_headings(b, menu); }); });
            allocations = orrin::testing::thread_heap_counts().allocations - start;
        });
    };
    // Four warm-up frames let buffers grow to their working size; only the fifth frame's count is
    // checked.
    for (int i = 0; i < 4; ++i) frame();
    // Checked here and again after the counted frame: a submenu that had closed would make a count
    // of zero meaningless.
    ASSERT_NE(f.elements.find("preview-rate:48000"), nullptr);
    frame();
    EXPECT_EQ(allocations, 0u);
    EXPECT_NE(f.elements.find("preview-rate:48000"), nullptr);
}

TEST(Menus, DesignChoicesCommitOnlyAChange) {
    MenuBarFixture f;
    f.frame();
    // Stays valid in meaning through the clicks below, since the commits they append are not
    // applied to the document.
    const auto& patch = f.state.edit.current().patch()->document;
    // The current choice and the other one are worked out from the document, so the test does not
    // depend on which is the default.
    const bool accurate = static_cast<std::uint8_t>(patch.control_precision) == 1;
    const char* same = accurate ? "control-response:accurate" : "control-response:original";
    const char* other = accurate ? "control-response:original" : "control-response:accurate";
    f.click("menu-design");
    f.hover("control-response");
    f.click(same);
    // Choosing the current value closes the menu without a commit, so the history gets no empty
    // step.
    EXPECT_EQ(f.take(), Actions{});
    EXPECT_EQ(f.elements.find(same), nullptr);  // the menu closed
    f.click("menu-design");
    f.hover("control-response");
    f.click(other);
    const Actions committed = f.take();
    ASSERT_EQ(committed.size(), 1u);
    const auto& commit = std::get<a::CommitDesignEdit>(committed[0]);
    EXPECT_EQ(commit.label, "Control response");
    // A menu choice stands as a step of its own and is not merged with the edit before it.
    EXPECT_FALSE(commit.merge);
    EXPECT_EQ(commit.edits,
              (std::vector<sound_design::SoundEdit>{sound_design::edits::SelectPrecision{
                  sound_design::edits::PrecisionChoice::Control, static_cast<std::uint8_t>(accurate ? 0 : 1)}}));

    // Render quality: its submenu button sits below the signal path entry.
    gui::popup::close_all(f.h.ctx());
    f.frame();
    // Quality 0 is X1, 1 is X2 and anything else X4. The changed choice is X2 unless that is
    // current, then X4, so the two always differ.
    const auto quality = static_cast<std::uint8_t>(patch.quality);
    const std::string selected = std::string("render-quality:") + (quality == 0 ? "X1" : quality == 1 ? "X2" : "X4");
    const std::string changed = quality == 1 ? "render-quality:X4" : "render-quality:X2";
    f.click("menu-design");
    const gui::Rect path = f.element("signal-path").rect;
    // The submenu button has no recorded name, so its place is reckoned from the row above: half a
    // row height and 2 points below that row's bottom edge. A row from y 100 to 124 gives 124 + 12
    // + 2 = 138.
    const gui::Pos2 below{path.center().x, path.max.y + path.height() * 0.5f + 2.0f};
    // The same three frames as hover(), but for a bare position.
    f.frame({Harness::move(below)});
    f.frame();
    f.frame();
    f.click(selected);
    EXPECT_EQ(f.take(), Actions{});
    EXPECT_NE(f.elements.find(selected), nullptr);  // still open
    f.click(changed);
    const Actions q = f.take();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(std::get<a::CommitDesignEdit>(q[0]).label, "Render quality");
    EXPECT_EQ(f.elements.find(changed), nullptr);
}

TEST(Menus, TheFactoryLibraryFillsColumnsByTheWindow) {
    // 1440 x 900 with the menu style's pitch of 32 and 800 points available.
    const FactoryColumns wide = factory_columns(800.0f, {1440, 900}, 32.0f);
    // At a pitch of 32, 800 points hold 25 rows, too few for the 28 sounds, so they are split into
    // two columns of 14, each 260 wide.
    EXPECT_EQ(wide.columns, 2u);
    EXPECT_EQ(wide.rows_per_column, 14u);
    EXPECT_FLOAT_EQ(wide.min_width, 520.0f);
    const FactoryColumns narrow = factory_columns(800.0f, {500, 900}, 32.0f);
    // Two columns would need 520 points and the window has 500, so all 28 sounds stay in one
    // column.
    EXPECT_EQ(narrow.columns, 1u);
    EXPECT_EQ(narrow.rows_per_column, 28u);
    EXPECT_FLOAT_EQ(narrow.min_width, 260.0f);
    // A short window: more columns, never more than three.
    EXPECT_EQ(factory_columns(150.0f, {1440, 200}, 32.0f).columns, 3u);
    // With no height and no pitch there is still one column, so callers never get zero.
    EXPECT_EQ(factory_columns(0.0f, {100, 0}, 0.0f).columns, 1u);

    MenuBarFixture f;
    f.frame();
    f.click("menu-sound");
    f.hover("factory-library");
    const auto& first = f.element("factory:init");
    const auto& last = f.element("factory:musical-sequence");
    // Two columns: the last sound stands right of the first.
    EXPECT_GT(last.rect.min.x, first.rect.max.x - 1.0f);
    // The colon keeps the submenu button "factory-library" out of the count; each of the 28 sounds
    // has to be recorded, whichever column it stands in.
    EXPECT_EQ(std::count_if(f.elements.entries().begin(), f.elements.entries().end(),
                            [](const auto& e) { return e.name.starts_with("factory:"); }),
              28);
}

TEST(Menus, AMenuOpenedByHoveringIsMeasuredInOneDiscardedPassThenShown) {
    MenuBarFixture f;
    f.frame();
    f.click("menu-file");
    ASSERT_NE(f.elements.find("open"), nullptr);
    const gui::FullOutput& out = f.frame({Harness::move(f.element("menu-edit").rect.center())});
    // Discards are counted by reason, and the pass count below shows that no other pass was
    // dropped in this frame.
    std::size_t measured = 0;
    for (const gui::DiscardRecord& d : out.discards) measured += d.reason == kit::kMeasureHoveredMenuReason ? 1 : 0;
    EXPECT_EQ(measured, 1u);
    EXPECT_EQ(out.passes, 2u);
    // Edit's rows are shown in the pass that followed; File's are gone.
    EXPECT_NE(f.elements.find("undo"), nullptr);
    EXPECT_EQ(f.elements.find("open"), nullptr);
}

TEST(Menus, LeftAndRightWalkTheApplicationsHeadingsWrappingAndCarryAnOpenMenu) {
    MenuBarFixture f;
    f.frame();
    const auto focused = [&] { return f.h.ctx().focused(); };
    // The key goes in alone, and two more frames let the focus and any menu it opens settle.
    const auto press = [&](Key k) {
        f.frame({Harness::key(k, {})});
        f.frame();
        f.frame();
    };
    // Without an open menu only the focus moves, round the ends.
    f.focus = f.element("menu-help").id;
    // The fixture asks for the focus at the start of this frame, so the arrow keys that follow
    // start from Help.
    f.frame();
    press(Key::ArrowRight);
    EXPECT_EQ(focused(), f.element("menu-file").id);
    EXPECT_FALSE(gui::any_popup_open(f.h.ctx()));
    press(Key::ArrowLeft);
    EXPECT_EQ(focused(), f.element("menu-help").id);
    // Two steps from Help: round the end to File, then on to Edit.
    press(Key::ArrowRight);
    press(Key::ArrowRight);
    EXPECT_EQ(focused(), f.element("menu-edit").id);

    // With File's menu open, Right closes it and opens Edit's.
    f.click("menu-file");
    ASSERT_NE(f.elements.find("open"), nullptr);
    // The focus is put on the heading itself, so that the arrow key acts from the bar while the
    // menu is open.
    f.focus = f.element("menu-file").id;
    f.frame();
    press(Key::ArrowRight);
    EXPECT_NE(f.elements.find("undo"), nullptr);
    EXPECT_EQ(f.elements.find("open"), nullptr);
}

TEST(Menus, ShortcutsFollowTheFocusAndTheOpenDialogs) {
    MenuBarFixture f;
    const auto ctrl = gui::Modifiers::ctrl_key();
    gui::Modifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    const gui::Id field = gui::Id::from_raw(0xf1e1d);
    bool focus_field = false;
    std::size_t left = 0;
    // Runs only the two shortcut handlers, with no menu bar. What is left counts the events still
    // in the input afterwards, which tells a consumed key from one that was passed on.
    const auto run = [&](std::vector<gui::Event> events) {
        f.h.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1440, 900}});
            if (focus_field) {
                // A focused text field keeps an edit state under its id.
                gui::TextEditState{}.store(ctx, field);
                ctx.request_focus(field);
                ctx.interested_in_focus(field, {{0, 0}, {10, 10}});
            }
            settings_shortcut(root, f.state);
            global_shortcuts(root, f.view, f.state, f.actions);
            left = ctx.input([](const gui::InputState& in) { return in.events.size(); });
        });
    };
    // Empty history: Ctrl+Z does nothing and is consumed; Ctrl+Shift+Z never undoes.
    run({Harness::key(Key::Z, ctrl)});
    EXPECT_EQ(f.take(), Actions{});
    // Consumed even though there is nothing to undo, so no later widget sees the key.
    EXPECT_EQ(left, 0u);
    // Two shortcuts in one frame both act, and Ctrl+Shift+S gives only the save-as, not a plain
    // save as well.
    run({Harness::key(Key::S, ctrl_shift), Harness::key(Key::O, ctrl)});
    EXPECT_EQ(f.take(), (Actions{a::SaveSoundAs{}, a::OpenSound{}}));
    // In a text field Ctrl+S still saves; Ctrl+Z and Ctrl+Comma are the field's.
    focus_field = true;
    // A frame without keys gives the field its focus and edit state before the shortcuts arrive.
    run({});
    run({Harness::key(Key::S, ctrl), Harness::key(Key::Z, ctrl), Harness::key(Key::Comma, ctrl)});
    EXPECT_EQ(f.take(), Actions{a::SaveSound{}});
    // Of the three keys only Ctrl+S was consumed; the other two are left for the field.
    EXPECT_EQ(left, 2u);
    EXPECT_FALSE(f.state.windows.settings_open);
    // With the settings open no file or history shortcut acts; Ctrl+Comma still opens them.
    focus_field = false;
    // Clearing the flag only stops new requests, so the focus the field already has is given up
    // here.
    f.h.ctx().surrender_focus(field);
    f.state.windows.settings_open = true;
    run({Harness::key(Key::S, ctrl), Harness::key(Key::Z, ctrl)});
    EXPECT_EQ(f.take(), Actions{});
    f.state.windows.settings_open = false;
    run({Harness::key(Key::Comma, ctrl)});
    EXPECT_TRUE(f.state.windows.settings_open);
    f.view.close_guard = true;
    // Closed again, so that the close guard alone accounts for Ctrl+O doing nothing.
    f.state.windows.settings_open = false;
    run({Harness::key(Key::O, ctrl)});
    EXPECT_EQ(f.take(), Actions{});
}

// Settings for the update kit in a temporary folder, its automatic check off,
// and services that reach nothing outside the test.
struct UpdateKitFixture {
    UpdateKitFixture() {
        // mkdtemp replaces the six X's in this buffer, so after the call the string holds the name
        // of the folder that was made.
        std::string pattern = (std::filesystem::temp_directory_path() / "orrin-update-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Written before the kit reads it; with the automatic check off, opening the menu starts
        // no check by itself.
        std::ofstream(dir / "updates.json") << R"({"automatic":false,"last_check":0,"pending":null})";
    }
    ~UpdateKitFixture() {
        // The overload with an error code does not throw, so a failed removal cannot end the run
        // from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The clock is fixed, the feed always answers that there is no update, and no staged image is
    // reported. Jobs run at once on the calling thread, so their results are there when the call
    // returns and no thread outlives the test.
    update::UpdateKitSetup setup() const {
        update::UpdateServices s;
        s.now = [] { return std::uint64_t{2'000'000'000}; };
        s.feed = [](std::string_view, std::string_view, update::ReleasePlatform) {
            return update::ReleaseCheck(update::NoUpdate{});
        };
        s.stage = [] { return std::optional<update::AppImageIdentity>(); };
        s.spawn = [](std::function<void()> job) { job(); };
        return {dir / "updates.json", std::move(s)};
    }
    std::filesystem::path dir;
};

// Searches all nodes by name, which also finds the kit's own widgets; those are not in the
// fixture's element list.
bool access_name_shown(const gui::FullOutput& out, std::string_view name) {
    return std::ranges::any_of(out.platform.accessibility, [&](const gui::AccessNode& n) { return n.name == name; });
}

TEST(Menus, TheUpdateEntryIsHelpsFirstRowFromTheKitsSecondFrameAndOpensTheDialog) {
    // Declared before f and so destroyed after it: the hook stored in f refers to this object and
    // its folder.
    UpdateKitFixture updates;
    MenuBarFixture f;
    f.frame();
    // The menu stays open through the next frames, so the entry can be seen to appear in it.
    f.click("menu-help");
    ASSERT_NE(f.elements.find("about-open"), nullptr);
    EXPECT_EQ(f.elements.find("update-open"), nullptr);
    EXPECT_FALSE(access_name_shown(*f.out, "Software Update"));

    // The kit's first frame makes its state after the menu was drawn.
    f.after_bar = [&](gui::Context& ctx) {
        update::update_kit_frame(ctx, "orrin-vale", kAppVersion, [&] { return updates.setup(); });
    };
    // The hook runs after the headings, so this frame creates the kit's state too late for its own
    // menu.
    f.frame();
    EXPECT_EQ(f.elements.find("update-open"), nullptr);
    f.frame();
    ASSERT_NE(f.elements.find("update-open"), nullptr);
    EXPECT_TRUE(access_name_shown(*f.out, "Software Update"));
    // Compared by position, as the entry has to stand above the row that came first until now.
    EXPECT_LT(f.element("update-open").rect.center().y, f.element("about-open").rect.min.y);

    f.click("update-open");
    EXPECT_EQ(f.elements.find("about-open"), nullptr);  // the menu closed
    EXPECT_EQ(f.take(), Actions{});
    std::shared_ptr<update::UpdateKitState> state = update::update_kit_state(f.h.ctx());
    ASSERT_NE(state, nullptr);
    {
        // dialog_open is read under the state's mutex, and the block ends the lock before the next
        // frame runs the kit again.
        std::lock_guard lock(state->mutex);
        EXPECT_TRUE(state->dialog_open);
    }
    f.frame();
    // The menu row has the same name, but its menu has closed, so the name now comes from the
    // dialog.
    EXPECT_TRUE(access_name_shown(*f.out, "Software Update"));
    EXPECT_TRUE(access_name_shown(*f.out, "Check for updates"));
    EXPECT_FALSE(f.state.windows.about_open);
}

}  // namespace
}  // namespace orrin::vale::app
