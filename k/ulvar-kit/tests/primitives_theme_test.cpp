#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Color32;
using gui::testing::Harness;

Color32 hex(std::uint32_t v) {
    return Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v));
}

TEST(Theme, AccentsGiveTheirColoursAndTints) {
    struct Case {
        bool dark;
        Accent accent;
        std::uint32_t accent_colour, strong, tint;
    };
    // clang-format off
    const Case cases[] = {
        {true,  Accent::Teal,     0x0F847C, 0x5EEAD4, 0x14262B},
        {false, Accent::Orange,   0xC6480E, 0x9C3608, 0xEDE4E4},
        {true,  Accent::Graphite, 0x4C505E, 0xD6DAE4, 0x1D1F27},
        {true,  Accent::Indigo,   0x4F5DF0, 0x94A3FF, 0x1D213B},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Theme t = Theme::with_accent(c.dark ? Theme::dark_palette() : Theme::light_palette(), c.accent);
        SCOPED_TRACE(static_cast<int>(c.accent));
        EXPECT_EQ(t.accent, hex(c.accent_colour));
        EXPECT_EQ(t.accent_strong, hex(c.strong));
        EXPECT_EQ(t.accent_tint, hex(c.tint));
        EXPECT_EQ(t.on_accent, hex(0xFFFFFF));
    }
    EXPECT_EQ(Theme::dark_palette().accent_tint, hex(0x1D213B));
    EXPECT_EQ(mix_opaque(hex(0x15171E), hex(0x4F5DF0), 0.14f), hex(0x1D213B));
}

TEST(Theme, OptionsFollowTheDesktopOnlyWhenItReportsDark) {
    Harness h;
    const ThemeOptions options{false, true, Appearance::System, Accent::Teal};
    Theme t = Theme::from_options(options, h.ctx());
    EXPECT_FALSE(t.dark);
    EXPECT_FALSE(t.comfortable);
    EXPECT_TRUE(t.reduced_motion);
    EXPECT_EQ(t.accent, hex(0x0B7872));
    t = Theme::from_options({true, false, static_cast<Appearance>(7), Accent::Indigo}, h.ctx());
    EXPECT_TRUE(t.dark);
}

TEST(Theme, AppliedStyleGivesTheThemeBack) {
    for (const bool dark : {true, false}) {
        Theme t = Theme::with_accent(dark ? Theme::dark_palette() : Theme::light_palette(), Accent::Teal);
        t.comfortable = !dark;
        t.reduced_motion = dark;
        gui::Style style = dark ? gui::Style::light() : gui::Style::dark();
        style.text_hinting = false;
        apply_theme_to_style(t, style);
        EXPECT_FALSE(style.text_hinting);
        EXPECT_EQ(style.visuals.dark_mode, dark);
        const Theme back = Theme::from_style(style);
        EXPECT_EQ(back.background, t.background);
        EXPECT_EQ(back.surface, t.surface);
        EXPECT_EQ(back.raised, t.raised);
        EXPECT_EQ(back.text, t.text);
        EXPECT_EQ(back.muted, t.muted);
        EXPECT_EQ(back.border, t.border);
        EXPECT_EQ(back.accent, t.accent);
        EXPECT_EQ(back.accent_strong, t.accent_strong);
        EXPECT_EQ(back.on_accent, t.on_accent);
        EXPECT_EQ(back.danger, t.danger);
        EXPECT_EQ(back.warning, t.warning);
        EXPECT_EQ(back.dark, t.dark);
        EXPECT_EQ(back.comfortable, t.comfortable);
        EXPECT_EQ(back.reduced_motion, t.reduced_motion);
        EXPECT_EQ(back.secondary, style.visuals.widgets.hovered.weak_fill);
        EXPECT_EQ(back.secondary, mix_opaque(t.raised, t.accent, dark ? 0.14f : 0.07f));
        EXPECT_EQ(style.spacing.interact_size.y, dark ? 24.0f : 28.0f);
        if (dark) {
            EXPECT_EQ(style.animation_time, 0.0f);
            EXPECT_TRUE(std::isinf(style.scroll_animation.points_per_second));
            EXPECT_EQ(style.scroll_animation.max_duration, 0.0f);
        } else {
            EXPECT_EQ(style.animation_time, 0.14f);
        }
    }
}

TEST(Theme, SetThemeKeepsAnUnchangedStyleAndRebasesOnStyleChanges) {
    Harness h;
    gui::Context& ctx = h.ctx();
    const Theme t = Theme::with_accent(Theme::dark_palette(), Accent::Teal);
    set_theme(t, ctx);
    const std::shared_ptr<const gui::Style> first = ctx.style();
    EXPECT_EQ(first->spacing.interact_size.y, 28.0f);
    {
        orrin::testing::AllocationGuard guard;
        set_theme(t, ctx);
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
    EXPECT_EQ(ctx.style().get(), first.get());
    EXPECT_EQ(theme_for_ctx(ctx), t);

    Theme compact = t;
    compact.comfortable = false;
    set_theme(compact, ctx);
    EXPECT_NE(ctx.style().get(), first.get());
    EXPECT_EQ(ctx.style()->spacing.interact_size.y, 24.0f);

    // A caller changes the panel fill: the background follows, the accent stays.
    auto changed = std::make_shared<gui::Style>(*ctx.style());
    changed->visuals.panel_fill = hex(0x202020);
    ctx.set_style(true, changed);
    Theme now = theme_for_ctx(ctx);
    EXPECT_EQ(now.background, hex(0x202020));
    EXPECT_EQ(now.accent, t.accent);
    EXPECT_EQ(now.accent_tint, t.accent_tint);
    EXPECT_EQ(now.surface, t.surface);
    // With a translucent faint background the surface and the tint follow too.
    auto translucent = std::make_shared<gui::Style>(*changed);
    translucent->visuals.faint_bg_color = {10, 10, 10, 10};
    ctx.set_style(true, translucent);
    now = theme_for_ctx(ctx);
    EXPECT_EQ(now.surface, lay_over(hex(0x202020), {10, 10, 10, 10}));
    EXPECT_EQ(now.accent_tint, mix_opaque(now.surface, t.accent, 0.14f));

    // A switch to light mode drops the stored theme.
    ctx.set_theme_preference(gui::ThemePreference::Light);
    EXPECT_EQ(theme_for_ctx(ctx), Theme::from_style(*ctx.style()));
    ctx.set_theme_preference(gui::ThemePreference::Dark);
    auto light = std::make_shared<gui::Style>(gui::Style::light());
    ctx.set_style(true, light);
    EXPECT_EQ(theme_for_ctx(ctx), Theme::from_style(*light));
}

TEST(Theme, ScopedThemeAppliesInsideItsRegionOnly) {
    Harness h;
    const Theme context_theme = Theme::with_accent(Theme::dark_palette(), Accent::Teal);
    const Theme scoped = Theme::with_accent(Theme::dark_palette(), Accent::Orange);
    Theme inside, outside, before;
    h.run_frame([&](gui::Context& ctx) {
        before = theme_for_ctx(ctx);
        set_theme(context_theme, ctx);
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            with_scoped_theme(ui, scoped, [&](gui::Ui& child) {
                child.scope(gui::UiBuilder{}, [&](gui::Ui& inner) { inside = theme_for_ui(inner); });
            });
            orrin::testing::AllocationGuard guard;
            outside = theme_for_ui(ui);
            EXPECT_EQ(guard.counts().allocations, 0u);
        });
    });
    EXPECT_EQ(before, Theme::from_style(gui::Style::dark()));
    EXPECT_EQ(inside, scoped);
    EXPECT_EQ(outside, context_theme);
}

}  // namespace
}  // namespace orrin::ulvar::kit
