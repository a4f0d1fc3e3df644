// The icon contact sheet drawn by the reference renderer must equal its golden
// PNGs byte for byte; ORRIN_UPDATE_GOLDENS=1 rewrites them, to be looked at
// whenever an icon changes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(IconsGolden, ContactSheetAtThreeSizesInThreeInks) {
    struct Sheet {
        const char* name;
        gui::Color32 background;
        gui::Color32 ink;
    };
    const Sheet sheets[] = {
        {"icon_sheet_dark_on_light", gui::Color32::rgb(248, 249, 252), gui::Color32::rgb(23, 25, 31)},
        {"icon_sheet_light_on_dark", gui::Color32::rgb(14, 15, 20), gui::Color32::rgb(244, 245, 250)},
        {"icon_sheet_translucent", gui::Color32::rgb(248, 249, 252), gui::Color32{40, 44, 120, 160}},
    };
    constexpr unsigned kColumns = 23;
    for (const Sheet& sheet : sheets) {
        gui::ShapeBuffer buffer;
        const float width = kColumns * 52.0f;
        float y = 0;
        gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {width, 2000}});
        const gui::ShapeIdx background = p.add_placeholder();
        for (const float size : {14.0f, 20.0f, 48.0f}) {
            const float cell = size + 4;
            for (unsigned n = 0; n < kKitIconCount; ++n) {
                const float x = static_cast<float>(n % kColumns) * cell + 2;
                const float top = y + static_cast<float>(n / kColumns) * cell + 2;
                paint_icon(static_cast<KitIcon>(n), p, gui::Rect{{x, top}, {x + size, top + size}}, sheet.ink);
            }
            y += cell * ((kKitIconCount + kColumns - 1) / kColumns);
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, sheet.background, {}}});
        gui::testing::TextureStore store = gui::testing::white_font_store();
        gui::testing::Surface target(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(y));
        gui::testing::render(store, target, gui::tessellate(buffer.shapes, 1.0f), {}, 1.0f);
        EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS, sheet.name, target,
                                               std::filesystem::current_path() / "golden-failures"),
                  "");
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
