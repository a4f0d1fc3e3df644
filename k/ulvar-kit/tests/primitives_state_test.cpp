#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Key;
using gui::Modifiers;
using gui::testing::Harness;

// A record of the kind a menu keeps under its id.
struct NavRecord {
    std::uint8_t flags = 0;
    std::uint64_t highlighted = 0;
};

TEST(KitState, FlagsReadThreeStatesAndRecordsOfTwoTypesShareAnId) {
    Harness h;
    gui::Context& ctx = h.ctx();
    const gui::Id modal = gui::id_of("modal");
    const gui::Id armed = state_id(modal, kScrimArmedKey);
    EXPECT_EQ(ctx_temp_flag_get(ctx, armed), 2);
    ctx_temp_flag_set(ctx, armed, false);
    EXPECT_EQ(ctx_temp_flag_get(ctx, armed), 0);
    ctx_temp_flag_set(ctx, armed, true);
    EXPECT_EQ(ctx_temp_flag_get(ctx, armed), 1);

    const gui::Id menu_id = gui::id_of("file-menu");
    ctx_insert_temp<float>(ctx, menu_id, 240.5f);
    ctx_update<NavRecord>(ctx, menu_id, [](NavRecord& r) { r.flags |= 4; });
    ctx_update<NavRecord>(ctx, menu_id, [](NavRecord& r) { r.highlighted = 7; });
    const auto nav = ctx_get_temp<NavRecord>(ctx, menu_id);
    ASSERT_TRUE(nav.has_value());
    EXPECT_EQ(nav->flags, 4);
    EXPECT_EQ(nav->highlighted, 7u);
    EXPECT_EQ(ctx_get_temp<float>(ctx, menu_id), 240.5f);
    ctx_remove<NavRecord>(ctx, menu_id);
    EXPECT_FALSE(ctx_get_temp<NavRecord>(ctx, menu_id).has_value());
    EXPECT_EQ(ctx_get_temp<float>(ctx, menu_id), 240.5f);
    // A value of another type under the same id reads as absent.
    EXPECT_FALSE(ctx_get_temp<double>(ctx, menu_id).has_value());
}

TEST(KitState, KeyQueriesConsumeOnlyPressesWithoutCtrl) {
    Harness h;
    struct Seen {
        bool ctrl_tab = true, shift_tab = false, again = true, menu_enter = false, esc = false, esc_down = false;
        double time = 0;
    } seen;
    h.run_frame({Harness::key(Key::Tab, Modifiers::ctrl_key())},
                [&](gui::Context& ctx) { seen.ctrl_tab = ctx_key_pressed(ctx, Key::Tab); });
    EXPECT_FALSE(seen.ctrl_tab);
    h.run_frame({Harness::key(Key::Tab, Modifiers::shift_key()), Harness::key(Key::Enter, Modifiers::alt_key()),
                 Harness::key(Key::Escape)},
                [&](gui::Context& ctx) {
                    seen.shift_tab = ctx_key_pressed(ctx, Key::Tab);
                    seen.again = ctx_key_pressed(ctx, Key::Tab);
                    seen.menu_enter = menu::key_pressed(ctx, Key::Enter);
                    seen.esc_down = ctx_escape_down(ctx);
                    seen.esc = ctx_escape_pressed(ctx);
                    seen.time = ctx.input_time();
                });
    EXPECT_TRUE(seen.shift_tab);
    EXPECT_FALSE(seen.again);
    EXPECT_TRUE(seen.menu_enter);
    EXPECT_TRUE(seen.esc);
    EXPECT_TRUE(seen.esc_down);
    EXPECT_NEAR(seen.time, h.time(), 1e-9);

    bool focused = false;
    ViewportInfo info{true, true};
    h.run_frame([&](gui::Context& ctx) {
        ctx.move_focus(gui::FocusDirection::Next);
        ctx_request_focus(ctx, gui::id_of("field"));
        focused = ctx.has_focus(gui::id_of("field")) && ctx.pending_focus_move() == gui::FocusDirection::None;
        info = ctx_viewport_info(ctx);
    });
    EXPECT_TRUE(focused);
    EXPECT_EQ(info, (ViewportInfo{false, false}));
}

TEST(KitState, OnlyTheLanguageSelectionSurvivesARestart) {
    std::string saved;
    {
        Harness h;
        gui::Context& ctx = h.ctx();
        ctx_insert_persisted<std::string>(ctx, fixed_id(kLanguageSelectionKey), "ru");
        ctx_insert_temp<std::uint8_t>(ctx, fixed_id(kLanguageActiveKey), 9);
        ctx_temp_flag_set(ctx, state_id(gui::id_of("field"), kRevealSecretKey), true);
        ctx_insert_temp<double>(ctx, state_id(gui::id_of("dialog"), kShakeKey), 1.5);
        auto text = ctx.memory().save_text();
        ASSERT_TRUE(text.has_value());
        saved = *text;
    }
    Harness h;
    gui::Context& ctx = h.ctx();
    ASSERT_TRUE(ctx.memory().load_text(saved).has_value());
    EXPECT_FALSE(ctx_get_temp<std::string>(ctx, fixed_id(kLanguageSelectionKey)).has_value());
    EXPECT_EQ(ctx_get_persisted<std::string>(ctx, fixed_id(kLanguageSelectionKey)), "ru");
    EXPECT_FALSE(ctx_get_temp<std::uint8_t>(ctx, fixed_id(kLanguageActiveKey)).has_value());
    EXPECT_EQ(ctx_temp_flag_get(ctx, state_id(gui::id_of("field"), kRevealSecretKey)), 2);
    EXPECT_FALSE(ctx_get_temp<double>(ctx, state_id(gui::id_of("dialog"), kShakeKey)).has_value());
}

}  // namespace
}  // namespace orrin::ulvar::kit
