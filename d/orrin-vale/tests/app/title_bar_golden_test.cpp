// The title bar row with the application menu bar (custom frame, maximised
// and not, and with File open) and the settings and about sheets, in the dark and the light
// theme, drawn by the reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../workbench/golden_capture.hpp"
#include "app_state_fixtures.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"
#include "orrin/vale/views/toolbar/title_bar.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using testing::HeadlessApp;

TEST(TitleBarGolden, TheRowMaximisedAndNotAndTheSheets) {
    // The app, its state and the action list are made anew for each theme, so the second theme
    // does not start with the menu or sheet the first one left open.
    for (const bool dark : {true, false}) {
        HeadlessApp app;
        AppState state = app.state();
        FrameView view;
        std::vector<AppAction> actions;
        for (const bool maximized : {false, true}) {
            const std::string name = maximized ? "title_bar_maximized" : "title_bar";
            const auto d = vale::testing::themed_drawing(
                name, orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), {900.0f, 40.0f}, dark, 3, [&](gui::Ui& ui) {
                    // The same list serves many frames. Emptying it first means the lookups after
                    // the drawing see just the names recorded by the last frame.
                    state.elements.clear();
                    bool close = false;
                    MenuContext menu{view, state, actions, state.elements};
                    TitleBarInputs inputs{.menu = &menu, .close_requested = &close};
                    // The flag is written into the input before the row is drawn, since the row
                    // reads its window state from there in the same frame.
                    ui.ctx().input_mut([&](gui::InputState& in) { in.maximized = maximized; });
                    // The row gets an explicit rectangle of the title bar's height, so its layout
                    // does not depend on the surrounding Ui.
                    gui::Ui row(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {900, kTitleBarHeight}}});
                    title_bar_drag_area(row, inputs);
                });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
            EXPECT_NE(state.elements.find("menu-help"), nullptr);
        }
        {
            // The menu bar with File open: a click on its heading, then the
            // menu measured in one frame and shown from the next.
            const auto click = [&](int frame) -> std::vector<gui::Event> {
                // The heading's place comes from names recorded by an earlier drawing pass, so no
                // pixel position is fixed here. A missing heading sends no events, and the click
                // then opens nothing.
                const auto* file = state.elements.find("menu-file");
                if (file == nullptr || (frame != 3 && frame != 4)) return {};
                const gui::Pos2 at = file->rect.center();
                // Press and release go into frames 3 and 4 respectively, each after a move to the
                // same point. The count of eight frames leaves some after the release for the menu
                // to be measured and shown.
                return {gui::testing::Harness::move(at),
                        frame == 3 ? gui::testing::Harness::press(at) : gui::testing::Harness::release(at)};
            };
            const auto d = vale::testing::themed_drawing(
                "menu_bar_file_open", orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), {900.0f, 420.0f}, dark, 8,
                [&](gui::Ui& ui) {
                    state.elements.clear();
                    bool close = false;
                    MenuContext menu{view, state, actions, state.elements};
                    TitleBarInputs inputs{.menu = &menu, .close_requested = &close};
                    gui::Ui row(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {900, kTitleBarHeight}}});
                    title_bar_drag_area(row, inputs);
                },
                click);
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
            // The "open" entry is looked up as well, so a menu that stayed shut fails here even
            // apart from the image.
            EXPECT_NE(state.elements.find("open"), nullptr);
        }
        for (const bool about : {false, true}) {
            // The two flags are set as opposites on both passes: settings alone first, then about
            // alone, so the sheets do not overlap in one image.
            state.windows.settings_open = !about;
            state.windows.about_open = about;
            // The sheets take a Context and place themselves, so this uses the whole-screen helper
            // where the row used the one that passes a Ui.
            const auto d = vale::testing::themed_screen_drawing(about ? "about_sheet" : "settings_sheet",
                                                                orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS),
                                                                {720.0f, 560.0f}, dark, 4, [&](gui::Context& ctx) {
                                                                    state.elements.clear();
                                                                    preference_sheets(ctx, state, actions, true);
                                                                });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::app
