/*
 * Runs the application's chrome and setup in a simulated GUI context, frame by frame. Each test
 * makes its own Harness, feeds it input events and a build function, and then checks the frame's
 * output: commands, shapes, repaint delay or accessibility entries. State such as the theme, the
 * language and a running drag lives in the harness's context and carries over between frames, so
 * the order of the run_frame calls matters.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/input_sequence/ordering.hpp"
#include "orrin/vale/ui/chrome.hpp"
#include "orrin/vale/ui/menu_records.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::ui {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using C = gui::Color32;

TEST(AppUi, SetupInstallsTheApplicationsDarkTealThemeAndOneOrderingRule) {
    Harness h;
    setup_gui(h.ctx());
    const kit::Theme t = kit::theme_for_ctx(h.ctx());
    EXPECT_TRUE(t.dark);
    EXPECT_TRUE(t.comfortable);
    EXPECT_FALSE(t.reduced_motion);
    EXPECT_EQ(t.background, C::rgb(0x0D, 0x10, 0x15));
    EXPECT_EQ(t.accent, C::rgb(0x14, 0xB8, 0xA6));
    EXPECT_EQ(t.accent_tint, C::rgb(0x16, 0x2E, 0x34));
    const auto plugin = h.ctx().plugin<kit::InputSequence>();
    // An assertion and not an expectation, because the next line dereferences the plugin.
    ASSERT_TRUE(plugin);
    const auto rules = plugin->lock()->rules();
    // Compares the whole list, so an additional rule fails the test as well as a missing one.
    EXPECT_EQ(rules, (std::vector<kit::OrderingRule>{kit::rule::PointerPress{gui::PointerButton::Primary}}));

    // app_palette only computes a theme; the context keeps the dark one installed above.
    const kit::Theme light = app_palette({.reduced_motion = true, .appearance = kit::Appearance::Light}, h.ctx());
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(light.reduced_motion);
    EXPECT_EQ(light.background, C::rgb(0xF4, 0xF5, 0xF8));
    EXPECT_EQ(light.danger, C::rgb(0xC4, 0x1A, 0x38));
    EXPECT_EQ(light.warning, C::rgb(0xA4, 0x48, 0x00));
}

// The first frame makes the change, the next three repeat the same preferences and must cost
// nothing, and a last one changes the language again to show that repaints still come.
TEST(AppUi, UnchangedPreferencesKeepTheStyleRequestNoRepaintAndAllocateNothing) {
    Harness h;
    EXPECT_EQ(interface_language(h.ctx()), kit::kNoLanguage);
    UiPreferences prefs{.theme = {.appearance = kit::Appearance::Dark, .accent = kit::Accent::Teal},
                        .language = kit::Language::German};
    std::shared_ptr<const gui::Style> style;
    const auto build = [&](gui::Context& ctx) { apply_ui_preferences(prefs, ctx); };
    EXPECT_EQ(h.run_frame(build).repaint_delay, 0.0);  // the first change repaints
    EXPECT_EQ(interface_language(h.ctx()), static_cast<std::uint8_t>(kit::Language::German));
    EXPECT_EQ(kit::active_kit_language(h.ctx()), static_cast<std::uint8_t>(kit::Language::German));
    // Kept as a shared pointer, so the later comparison is one of identity: a rebuilt style with
    // equal values would fail too.
    style = h.ctx().style();
    for (int i = 0; i < 3; ++i) {
        const auto& out = h.run_frame([&](gui::Context& ctx) {
            // Created inside the build function so that it counts the work of apply_ui_preferences
            // and not the harness's preparation of the frame.
            orrin::testing::AllocationGuard guard;
            apply_ui_preferences(prefs, ctx);
            EXPECT_EQ(guard.counts().allocations, 0u);
        });
        EXPECT_FALSE(out.repaint_delay.has_value());
        EXPECT_EQ(h.ctx().style(), style);
    }
    prefs.language = kit::Language::French;
    EXPECT_EQ(h.run_frame(build).repaint_delay, 0.0);
    EXPECT_EQ(kit::kit_text(kit::active_kit_language(h.ctx()), "window.close"), kit::kit_text(6, "window.close"));
}

TEST(AppUi, TitlebarDoubleClickTogglesMaximisedAndADragMovesOnce) {
    Harness h({400, 300});
    bool maximized = false;
    int handled = 0;
    bool use_handler = false;
    bool close = false;
    bool show_controls = true;
    gui::Rect after_controls;
    float ui_spacing = 0.0f;
    const auto build = [&](gui::Context& ctx) {
        // The harness only records SetMaximized and does not carry it out, so the test plays the
        // window and feeds its state in before the title bar reads it.
        ctx.input_mut([&](gui::InputState& s) { s.maximized = maximized; });
        gui::Ui ui(ctx, gui::id_of("title"), gui::LayerId::background(), {{0, 0}, {400, 30}},
                   gui::UiBuilder{.layout = gui::Layout::left_to_right()});
        // Named and declared before the call because FunctionRef only refers to the callable,
        // which has to live until titlebar_drag_area returns.
        const auto handler = [&] { ++handled; };
        titlebar_drag_area(ui, ui.allocate_space({300, 30}), true,
                           use_handler ? std::optional(FunctionRef<void()>(handler)) : std::nullopt);
        titlebar_controls(ui, show_controls, kit::window_control_labels(10), close);
        after_controls = ui.min_rect();
        ui_spacing = ui.spacing().item_spacing.x;
    };
    h.run_frame({Harness::move({50, 15})}, build);
    h.run_frame({Harness::press({50, 15}), Harness::release({50, 15})}, build);
    // The second click at the same spot completes the double-click. Only this frame's commands are
    // looked at.
    auto out = h.run_frame({Harness::press({50, 15}), Harness::release({50, 15})}, build);
    ASSERT_EQ(out.platform.viewport_commands.size(), 1u);
    EXPECT_EQ(out.platform.viewport_commands[0], gui::ViewportCommand(gui::command::SetMaximized{true}));
    maximized = true;
    for (int i = 0; i < 4; ++i) h.run_frame(build);  // past the double-click delay
    h.run_frame({Harness::press({50, 15}), Harness::release({50, 15})}, build);
    out = h.run_frame({Harness::press({50, 15}), Harness::release({50, 15})}, build);
    EXPECT_EQ(out.platform.viewport_commands[0], gui::ViewportCommand(gui::command::SetMaximized{false}));

    // A drag: one start-move, and the drag is ended so it does not go on.
    h.run_frame({Harness::press({100, 15})}, build);
    std::size_t moves = 0;
    // The button stays down through all three moves, so a drag that lived on could send further
    // commands; the sum over the frames has to stay at one.
    for (float x : {110.0f, 120.0f, 130.0f}) {
        for (const auto& c : h.run_frame({Harness::move({x, 15})}, build).platform.viewport_commands) {
            moves += std::holds_alternative<gui::command::StartMove>(c);
        }
    }
    EXPECT_EQ(moves, 1u);
    // Checked before the release below, so it is the code under test that ended the drag and not
    // the button going up.
    EXPECT_FALSE(gui::dragged_id(h.ctx()));
    h.run_frame({Harness::release({130, 15})}, build);
    use_handler = true;
    h.run_frame({Harness::press({100, 15})}, build);
    out = h.run_frame({Harness::move({120, 15})}, build);
    h.run_frame({Harness::release({120, 15})}, build);
    EXPECT_EQ(handled, 1);
    // The handler replaces the command: the frame that started the drag called it and sent no
    // StartMove.
    EXPECT_TRUE(out.platform.viewport_commands.empty());

    // Hidden controls leave 55 points of space.
    show_controls = false;
    h.run_frame(build);
    // The drag area's 300 points, one item gap and the 55 points of space; a gap of 8 would give
    // 363.
    EXPECT_EQ(after_controls.width(), 300.0f + ui_spacing + 55.0f);
}

TEST(AppUi, MainStatusBarIsTheNeutralRoundedBarUnderItsId) {
    Harness h({400, 300});
    setup_gui(h.ctx());
    const auto& out = h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {400, 300}});
        main_status_bar(ui, "Ready", "48 kHz");
    });
    bool panel = false;
    for (const auto& s : out.shapes) {
        const auto* r = std::get_if<gui::RectShape>(&s.shape.kind);
        // Finds the bar by its fill, the dark palette's surface colour, which is why setup_gui has
        // to run first.
        if (r != nullptr && r->fill == C::rgb(0x13, 0x17, 0x1E)) {
            panel = true;
            // From 271 to 300 is a height of 29 points, the same figure the recorded response is
            // checked for below.
            EXPECT_EQ(r->rect, (gui::Rect{{0, 271}, {400, 300}}));
            EXPECT_EQ(r->corner_radius, (gui::CornerRadius{0, 0, 10, 10}));
        }
    }
    // Without this the test would pass when no shape had the colour, as the checks in the loop
    // would never run.
    EXPECT_TRUE(panel);
    EXPECT_EQ(out.platform.accessibility.front().name, "Ready");
    // A second frame is needed because previous_response reports what the frame before recorded.
    h.run_frame([&](gui::Context& ctx) {
        const auto panel_response = gui::previous_response(ctx, gui::id_of("orrin-vale-statusbar"));
        ASSERT_TRUE(panel_response);
        EXPECT_EQ(panel_response->rect.height(), 29.0f);
    });
}

// The unqualified calls resolve through the using-declarations in menu_records.hpp. Nothing has
// been stored in this fresh context, so the reads come back empty and the cleared record has a
// zero hover target.
TEST(AppUi, MenuRecordReadsAreTheKitsOnes) {
    Harness h;
    h.run_frame([&](gui::Context& ctx) {
        EXPECT_FALSE(menu_navigation_get(ctx, 5));
        EXPECT_TRUE(ctx_scroll_is_zero(ctx));
        EXPECT_FALSE(menu_bar_navigation_get(ctx, 9, false, 3));
        EXPECT_EQ(menu_bar_navigation_clear(ctx, 9).hover_target, 0u);
    });
}

}  // namespace
}  // namespace orrin::vale::ui
