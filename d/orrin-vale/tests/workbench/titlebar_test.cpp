// The window title bar's panel: height, corners, border and close flag.
#include "orrin/vale/workbench/titlebar.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::vale::workbench {
namespace {

namespace kit = ulvar::kit;
namespace gui = ulvar::gui;
using gui::testing::Harness;

// The five rows give radius 10 for one combination: controls shown, not maximized, not fullscreen.
// Changing one of the three flags from there is enough to drop it to 0.
TEST(WindowTitlebar, CornersAreRoundOnlyWhileTheControlsShowAndTheWindowFloats) {
    const struct {
        bool controls, maximized, fullscreen;
        std::uint8_t radius;
    } cases[] = {{true, false, false, 10},
                 {true, true, false, 0},
                 {true, false, true, 0},
                 {false, false, false, 0},
                 {false, true, true, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(window_titlebar_radius(c.controls, {c.maximized, c.fullscreen}), c.radius)
            << c.controls << c.maximized << c.fullscreen;
    }
    // The first channel alone picks the border. 128 gives the 110 border although green and blue
    // are 0, and 127 gives the 14 border although they are 255, so the switch lies between 127 and
    // 128.
    EXPECT_EQ(window_titlebar_border({128, 0, 0, 255}), (gui::Color32{110, 110, 110, 110}));
    EXPECT_EQ(window_titlebar_border({127, 255, 255, 255}), (gui::Color32{14, 14, 14, 14}));
}

TEST(WindowTitlebar, TheBarIs44HighAtTheTopAtEveryFontSizeAndReturnsTheCloseClick) {
    for (const float font : {8.0f, 14.0f, 40.0f}) {
        Harness h({900.0f, 600.0f});
        gui::Response panel;
        std::optional<std::pair<bool, bool>> seen;
        // Starts true so that the later false must have come from the call.
        bool closed = true;
        for (int i = 0; i < 2; ++i) {
            h.run_frame([&](gui::Context& ctx) {
                // The style is copied, resized and set back inside the frame, before the bar is
                // drawn, so the bar is laid out with the font size under test.
                auto style = std::make_shared<gui::Style>(*ctx.style());
                for (auto& [name, id] : style->text_styles) id.size = font;
                ctx.set_style(ctx.dark_mode(), style);
                closed = window_titlebar(
                    ctx, kit::style_metrics(ctx), false,
                    [&](gui::Ui& ui, const TitlebarContent& bar) {
                        seen.emplace(bar.show_controls, bar.maximized);
                        gui::label(ui, "Orrin Vale");
                    },
                    &panel);
            });
        }
        EXPECT_FALSE(closed) << font;
        EXPECT_EQ(panel.rect, (gui::Rect{{0, 0}, {900, 44}})) << font;
        ASSERT_TRUE(seen);
        EXPECT_FALSE(seen->first);
        EXPECT_FALSE(seen->second);
    }
    Harness h;
    // The flag is set through a const reference inside the contents callback, and the call hands
    // it back as its result.
    EXPECT_TRUE(window_titlebar(h.ctx(), kit::style_metrics(h.ctx()), true,
                                [](gui::Ui&, const TitlebarContent& bar) { bar.close = true; }));
}

}  // namespace
}  // namespace orrin::vale::workbench
