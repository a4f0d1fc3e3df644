// A small screen of containers drawn by the reference renderer: a bottom
// panel, a scroll area with its bar, an open popup and a modal backdrop with
// its card, at 1 and 2 pixels per point.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::ulvar::gui {
namespace {

void containers_screen(Context& ctx) {
    BottomPanel(id_of("status")).exact_height(29).show_separator_line(false).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({40, 12}), CornerRadius::same(3), {90, 200, 120, 255});
    });
    CentralPanel().show(ctx, [&](Ui& ui) {
        ui.horizontal([&](Ui& row) {
            ScrollArea::vertical().max_height(80).show(row, [](Ui& list) {
                list.set_width(90);
                for (int i = 0; i < 12; ++i) {
                    const Rect r = list.allocate_space({80, 14});
                    const auto shade = static_cast<std::uint8_t>(70 + 10 * (i % 4));
                    list.painter().rect_filled(r, CornerRadius::same(2), {shade, shade, 90, 255});
                }
            });
            const Response anchor = row.allocate_exact_size({50, 18}, Sense::click_only());
            row.painter().rect_filled(anchor.rect, CornerRadius::same(4), {110, 160, 250, 255});
            popup_below(row, id_of("choices"), anchor, [](Ui& inner) {
                inner.painter().rect_filled(inner.allocate_space({60, 30}), {}, {200, 90, 60, 255});
            });
        });
    });
    Modal(id_of("dialog")).anchor(Align2::center_center(), {40, 10}).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({50, 24}), CornerRadius::same(4), {240, 240, 240, 255});
    });
}

TEST(ContainersGolden, PanelPopupModalAndScrollBarAtOneAndTwoPixelsPerPoint) {
    gui::testing::Harness h({240, 160});
    auto style = std::make_shared<Style>(Style::dark());
    style->spacing.scroll.dormant_handle_opacity = 1.0f;
    style->spacing.scroll.dormant_background_opacity = 0.6f;
    h.ctx().set_style(true, style);
    h.ctx().set_theme_preference(ThemePreference::Dark);
    popup::open(h.ctx(), id_of("choices"));
    const auto screen = [](Context& ctx) { containers_screen(ctx); };
    for (int i = 0; i < 3; ++i) h.run_frame(screen);
    const FullOutput& out = h.run_frame(screen);
    for (const float ppp : {1.0f, 2.0f}) {
        auto store = gui::testing::white_font_store();
        gui::testing::Surface target(static_cast<std::uint64_t>(240 * ppp), static_cast<std::uint64_t>(160 * ppp));
        gui::testing::render(store, target, tessellate(out.shapes, ppp), {}, ppp);
        const std::string name = "containers_" + std::to_string(static_cast<int>(ppp)) + "x";
        EXPECT_EQ(gui::testing::compare_golden(ORRIN_GUI_GOLDENS, name, target,
                                               std::filesystem::current_path() / "golden-failures"),
                  "");
    }
}

}  // namespace
}  // namespace orrin::ulvar::gui
