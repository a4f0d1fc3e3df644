/*
 * Drives the dialogs frame by frame through a GUI harness and checks the actions they queue, the
 * state they change and the controls they show. A frame sets the theme, empties the element list,
 * runs the draw callback and keeps the output. Tests then look up a control by name in that list,
 * and go on to its access node or its rectangle for a click. Input takes effect over frames, so
 * events are sent only after a frame has drawn the control they aim at. The settings tests wrap
 * the same fixture with the preferences and window flags that the panel edits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::Key;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// The harness and the actions live across frames, while the elements describe only the latest one.
// Actions are never cleared here, so an equality check on them covers everything queued since the
// fixture was made.
struct DialogFixture {
    Harness h{{1440, 900}};
    Actions actions;
    workbench::NamedElementList elements;
    const gui::FullOutput* out = nullptr;

    template <class F>
    const gui::FullOutput& frame(std::vector<gui::Event> events, F&& draw) {
        // Keeps the address of the harness's own output, so out is to be read as the result of the
        // latest frame and not held on to across another one.
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            // Without this, a control that is no longer drawn would still be found under its old
            // name.
            elements.clear();
            draw(ctx);
        });
        return *out;
    }
    // Returns null for a name the latest frame didn't draw. Before the first frame the list is
    // empty, so the null out is not dereferenced.
    const gui::AccessNode* node(std::string_view name) {
        const auto* e = elements.find(name);
        return e ? gui::testing::access_node(*out, e->id) : nullptr;
    }
};

TEST(Dialogs, ClosingEachPromptQueuesItsAnswer) {
    const struct {
        AppDialog dialog;
        std::string_view id;
        float width;
        std::uint8_t icon;
        kit::BadgeKind badge;
        // What Escape must queue. The three prompts answer with the choice that loses nothing,
        // such as CancelClose or KeepPerformance, while Settings and SaveSound close without an
        // action.
        Actions on_close;
    } cases[] = {
        {AppDialog::UnsavedSound, "unsaved-sound", 420, 133, kit::BadgeKind::Warning, {a::CancelPendingOpen{}}},
        {AppDialog::UnsavedDesign, "unsaved-design", 420, 133, kit::BadgeKind::Warning, {a::CancelClose{}}},
        {AppDialog::KeepPerformance, "keep-performance", 440, 133, kit::BadgeKind::Warning, {a::KeepPerformance{}}},
        {AppDialog::Settings, "orrin-vale-settings", 520, 195, kit::BadgeKind::Accent, {}},
        {AppDialog::SaveSound, "orrin-vale-save-sound-modal", 380, 65, kit::BadgeKind::Accent, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const AppDialogSpec& spec = app_dialog_spec(c.dialog);
        EXPECT_EQ(spec.id, c.id);
        EXPECT_EQ(spec.width, c.width);
        EXPECT_EQ(spec.icon, c.icon);
        EXPECT_EQ(spec.badge, c.badge);
        // A new fixture for each dialog, so neither open layers nor queued actions carry over from
        // the case before.
        DialogFixture f;
        bool closed = false;
        const auto draw = [&](gui::Context& ctx) {
            // Every dialog gets the same body, as this test is about the frame around it. The flag
            // is overwritten on each draw, so it tells whether the latest frame closed the dialog.
            closed = show_app_dialog(ctx, c.dialog, f.actions, f.elements, [](gui::Ui& ui) { unsaved_sound_body(ui); });
        };
        // Idle frames let the dialog settle before the key arrives, and they show that it doesn't
        // close by itself.
        for (int i = 0; i < 4; ++i) f.frame({}, draw);
        EXPECT_FALSE(closed);
        // The element is expected for Settings and must be absent for the other four dialogs.
        EXPECT_EQ(f.elements.find("settings-dialog") != nullptr, c.dialog == AppDialog::Settings);
        if (c.dialog == AppDialog::Settings) {
            // The card, as wide as the dialog.
            EXPECT_NEAR(f.elements.find("settings-dialog")->rect.width(), 520.0f, 1.0f);
        }
        f.frame({Harness::key(Key::Escape)}, draw);
        EXPECT_TRUE(closed);
        // Covers all five frames, so an action queued while the dialog was merely open would fail
        // here too.
        EXPECT_EQ(f.actions, c.on_close);
    }
}

// One form goes through a blank name, a cancel, a real save and a busy state. The steps share one
// action queue, so the order matters: the first two must leave it empty for the save to be its
// only entry.
TEST(Dialogs, TheSaveSoundModalSavesOnlyFromItsForm) {
    DialogFixture f;
    SoundMetadataForm form;
    form.reset_with_name("   ");
    form.save_modal_open = true;
    bool busy = false;
    // The form and the busy flag are captured by reference, so changes made between frames show up
    // in the next draw.
    const auto draw = [&](gui::Context& ctx) { save_sound_modal(ctx, form, busy, "Bell", f.actions, f.elements); };
    for (int i = 0; i < 4; ++i) f.frame({}, draw);
    // Three spaces: no confirm, and Enter in the field does nothing.
    ASSERT_NE(f.node("save-sound-confirm"), nullptr);
    EXPECT_FALSE(f.node("save-sound-confirm")->enabled);
    // Focus is requested between frames, and a frame runs before Enter is sent so that the field
    // can take it. The frame after Enter lets the modal react to the field's end of editing.
    f.h.ctx().request_focus(f.elements.find("save-sound-name")->id);
    f.frame({}, draw);
    f.frame({Harness::key(Key::Enter)}, draw);
    f.frame({}, draw);
    EXPECT_EQ(f.actions, Actions{});
    EXPECT_TRUE(form.save_modal_open);

    // Escape only closes: the typed name stays and nothing is saved.
    f.frame({Harness::key(Key::Escape)}, draw);
    // The state is checked only after the second press, so the test doesn't fix which of the two
    // closes the modal.
    f.frame({Harness::key(Key::Escape)}, draw);
    EXPECT_FALSE(form.save_modal_open);
    EXPECT_EQ(f.actions, Actions{});
    EXPECT_EQ(form.title, "   ");

    // A real name confirmed with Enter as the field lets go: saved once, as a
    // new sound (the selection dropped), and the modal closes.
    form.reset_with_name("Bell");
    // Both selection fields are filled so that the save has something to drop. Left empty, the
    // checks below would pass even if the save kept the selection.
    form.selection = "bell.bnpreset";
    form.selection_loaded = true;
    form.save_modal_open = true;
    // The modal was closed above, so it gets the same settling frames again after it reopens.
    for (int i = 0; i < 4; ++i) f.frame({}, draw);
    EXPECT_TRUE(f.node("save-sound-confirm")->enabled);
    f.h.ctx().request_focus(f.elements.find("save-sound-name")->id);
    f.frame({}, draw);
    f.frame({Harness::key(Key::Enter)}, draw);
    f.frame({}, draw);
    // Exactly one save: neither the Enter frame nor the one after it may queue a second.
    EXPECT_EQ(f.actions, Actions{a::SaveCurrentSoundToLibrary{}});
    EXPECT_FALSE(form.save_modal_open);
    EXPECT_FALSE(form.selection);
    EXPECT_FALSE(form.selection_loaded);
    EXPECT_EQ(form.title, "Bell");
    // While an operation runs the confirm is off.
    form.save_modal_open = true;
    busy = true;
    for (int i = 0; i < 2; ++i) f.frame({}, draw);
    // The title is still "Bell", which enabled the button earlier, so here only busy can be what
    // turns it off.
    EXPECT_FALSE(f.node("save-sound-confirm")->enabled);
}

// Recording offers finish and cancel, and a take already finishing greys out finish. A running
// file task leaves only cancel, an open curve draft offers apply or discard, and with nothing
// pending the choice is save or discard.
TEST(Dialogs, ThePerformanceConfirmationFollowsItsSituation) {
    const struct {
        const char* what;
        PerformanceConfirmation input;
        std::vector<std::string_view> buttons;
        bool finish_enabled;
    } cases[] = {
        {"recording", {.recording = true}, {"performance-confirm-finish", "performance-confirm-cancel"}, true},
        {"finishing the take",
         {.recording = true, .finishing = true},
         {"performance-confirm-finish", "performance-confirm-cancel"},
         false},
        {"file task after recording", {.file_task_running = true}, {"performance-confirm-cancel"}, false},
        {"curve draft",
         {.curve_draft_open = true, .curve_message = "Curve needs two points"},
         {"performance-confirm-apply", "performance-confirm-draft-discard", "performance-confirm-cancel"},
         false},
        {"otherwise",
         {},
         {"performance-confirm-save", "performance-confirm-discard", "performance-confirm-cancel"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture f;
        f.frame({}, [&](gui::Context& ctx) {
            // The body is drawn straight onto the background layer without a dialog around it, so
            // a single frame is enough to read its buttons.
            gui::Ui ui(ctx, gui::id_of("body"), gui::LayerId::background(), {{0, 0}, {440, 600}});
            performance_confirmation_body(ui, c.input, f.actions, f.elements);
        });
        std::vector<std::string_view> names;
        for (const auto& e : f.elements.entries()) names.push_back(e.name);
        // Compares the whole list in the order the elements were registered, so an extra, missing
        // or swapped button fails.
        EXPECT_EQ(names, c.buttons);
        // Only the recording cases draw this button. In the other rows finish_enabled is not read.
        if (f.elements.find("performance-confirm-finish")) {
            EXPECT_EQ(f.node("performance-confirm-finish")->enabled, c.finish_enabled);
        }
    }
}

}  // namespace
}  // namespace orrin::vale::app

namespace orrin::vale::app {
namespace {

// Starts with unreadable preferences, so the first frame shows the replace notice, and with the
// settings window open, so closing it can be seen.
struct SettingsFixture {
    DialogFixture f;
    kit::ThemeOptions theme{true, false, kit::Appearance::Dark, kit::Accent::Teal};
    kit::Language language = kit::Language::English;
    LoadedPreferences loaded;
    SettingsOutcome outcome = SettingsOutcome::Unreadable;
    std::string status;
    ToolWindows windows{.settings_open = true};
    SettingsPanel panel;

    void frame(std::vector<gui::Event> events = {}) {
        f.frame(std::move(events), [&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("body"), gui::LayerId::background(), {{0, 0}, {520, 700}});
            // The test reads its results back from theme and windows, so the body has to work on
            // the fixture's own fields and not on copies.
            settings_panel_body(ui, panel, {theme, language, loaded, outcome, status}, windows, f.actions, f.elements);
        });
    }
    // Press and release go in separate frames, and the pointer is moved first so that it is over
    // the control when pressed. The position must come from a frame already drawn. It is passed by
    // value, so clearing the element list doesn't affect it.
    void click(gui::Pos2 at) {
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
    }
};

// The steps run on one fixture: replace the unreadable settings, pick a theme, then open the about
// sheet, which closes the settings.
TEST(Dialogs, TheSettingsBodyReplacesChoosesAndOpensTheAboutSheet) {
    SettingsFixture s;
    s.frame();
    ASSERT_NE(s.f.elements.find("preferences-replace-unreadable"), nullptr);
    s.click(s.f.elements.find("preferences-replace-unreadable")->rect.center());
    EXPECT_EQ(s.f.actions, Actions{a::ReplaceUnreadableSettings{}});
    // Settings that agree show no notice: the body starts with the appearance section.
    s.outcome = SettingsOutcome::InAgreement;
    // Changing the outcome has no visible effect until a frame draws it. This one also renews the
    // rectangles that the next clicks use.
    s.frame();
    EXPECT_EQ(s.f.elements.find("preferences-replace-unreadable"), nullptr);
    // The borrow must end with each frame, or the next draw would hit the stop that the death test
    // below expects.
    EXPECT_FALSE(s.panel.borrowed);

    // The middle segment is "Light".
    s.click(s.f.elements.find("preferences-theme")->rect.center());
    // The fixture starts in Dark, so Light can only come from the click.
    EXPECT_EQ(s.theme.appearance, kit::Appearance::Light);
    EXPECT_EQ(s.language, kit::Language::English);

    s.click(s.f.elements.find("preferences-about")->rect.center());
    EXPECT_FALSE(s.windows.settings_open);
    EXPECT_TRUE(s.windows.about_open);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the process
// simple when the death check starts its child.
TEST(DialogsDeathTest, BorrowingTheSettingsPanelTwiceStops) {
    SettingsPanel panel;
    // A named object, so the borrow lasts to the end of the test. A temporary would release the
    // panel before the second attempt.
    const SettingsBorrow first(panel);
    // The statement runs in a child process, which must die with this text on its error output,
    // while the test process goes on.
    EXPECT_DEATH({ const SettingsBorrow second(panel); }, "already borrowed");
}

}  // namespace
}  // namespace orrin::vale::app

namespace orrin::vale::app {
namespace {

TEST(Dialogs, ThePerformanceTextsFollowTheInterfaceLanguage) {
    DialogFixture f;
    f.frame({}, [&](gui::Context& ctx) {
        // The language is set on the context before the body is drawn, since the body builds its
        // texts while drawing.
        ui::set_interface_language(ctx, kit::Language::ChineseSimplified);
        gui::Ui ui(ctx, gui::id_of("body"), gui::LayerId::background(), {{0, 0}, {440, 600}});
        // An empty situation gives the save, discard and cancel buttons, so both names looked up
        // below exist.
        performance_confirmation_body(ui, {}, f.actions, f.elements);
    });
    ASSERT_NE(f.node("performance-confirm-save"), nullptr);
    // The button is still found by its English identifier. Only the name on its access node, which
    // assistive tools read, is translated.
    EXPECT_EQ(f.node("performance-confirm-save")->name, "保存并继续");
    EXPECT_EQ(f.node("performance-confirm-cancel")->name, "继续工作");
}

}  // namespace
}  // namespace orrin::vale::app
