// Gradient faces and the shared painted shapes drawn by the reference renderer
// must equal their golden PNGs byte for byte; ORRIN_UPDATE_GOLDENS=1 rewrites them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(PaintGolden, GradientFacesShadowsRingsAndHighlights) {
    gui::ShapeBuffer buffer;
    const float w = 360, h = 150;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {w, h}});
    float y = 0;
    for (const bool dark : {true, false}) {
        const Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
        p.rect_filled({{0, y}, {w, y + 75}}, {}, t.surface);
        const ControlColors primary = control_palette(t, ControlVariant::Primary, false);
        const ControlColors secondary = control_palette(t, ControlVariant::Secondary, false);
        paint_shadow(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                     {{0, 2}, 6, 0, gui::Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 90 : 30)}});
        paint_gradient_round_rect(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                                  tint_color(primary.fill, false, 0.08f), primary.hover_fill);
        paint_top_highlight(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8), {60, 60, 60, 60});
        paint_gradient_round_rect(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, secondary.fill,
                                  secondary.hover_fill);
        paint_focus_ring(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, t.accent);
        paint_gradient_round_rect(p, {{220, y + 8}, {270, y + 58}}, gui::CornerRadius::same(40), t.accent, t.danger);
        paint_gradient_round_rect(p, {{285, y + 8}, {350, y + 66}}, {}, t.raised, t.secondary);
        y += 75;
    }
    gui::testing::TextureStore store = gui::testing::white_font_store();
    for (const float ppp : {1.0f, 2.0f}) {
        gui::testing::Surface target(static_cast<std::uint64_t>(w * ppp), static_cast<std::uint64_t>(h * ppp));
        gui::testing::render(store, target, gui::tessellate(buffer.shapes, ppp), {}, ppp);
        EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS,
                                               "paint_faces_" + std::to_string(static_cast<int>(ppp)) + "x", target,
                                               std::filesystem::current_path() / "golden-failures"),
                  "");
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
