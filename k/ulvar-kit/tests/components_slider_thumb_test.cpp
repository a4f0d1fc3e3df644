/*
 * Paints a slider thumb straight into a shape buffer and checks the shapes by their position in
 * it. A hand-made response stands for the pointer state, so hover and drag are set without input
 * events. The paint order is therefore part of what is tested: adding or moving a shape shifts the
 * indices used here. The last test compares finished drawings with their references.
 */
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/components/slider_thumb.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

std::vector<gui::ClippedShape> thumb(const Theme& theme, gui::Rect track, bool hovered, bool dragged, float x,
                                     gui::ShapeBuffer* into = nullptr) {
    gui::ShapeBuffer local;
    gui::ShapeBuffer& buffer = into ? *into : local;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {1000, 1000}});
    gui::Response r;
    r.hovered = hovered;
    r.dragged = dragged;
    paint_slider_thumb(p, theme, track, r, 20.0f, x);
    return buffer.shapes;
}

gui::Rect shadow_rect(const std::vector<gui::ClippedShape>& shapes) {
    // Shape 0 must be the shadow, and the list must not be empty. std::get throws if that shape is
    // not a rectangle.
    return std::get<gui::RectShape>(shapes[0].shape.kind).rect;
}

TEST(KitSliderThumb, StaysOnItsTrack) {
    const Theme theme = Theme::dark_palette();
    const gui::Rect track{{100, 10}, {300, 30}};
    // The shadow is the thumb moved down by 1.
    EXPECT_EQ(shadow_rect(thumb(theme, track, false, false, 50)), (gui::Rect{{100, 12.5f}, {118, 29.5f}}));
    // A thumb 18 wide centred on 295 would end at 304, so it is pushed back to end with the track
    // at 300.
    EXPECT_EQ(shadow_rect(thumb(theme, track, false, false, 295)), (gui::Rect{{282, 12.5f}, {300, 29.5f}}));
    EXPECT_EQ(shadow_rect(thumb(theme, track, false, false, 200)), (gui::Rect{{191, 12.5f}, {209, 29.5f}}));
    // The track is 10 wide, less than the thumb, so x no longer matters and the thumb is centred
    // on 105: 96 to 114.
    EXPECT_EQ(shadow_rect(thumb(theme, gui::Rect{{100, 10}, {110, 30}}, false, false, 50)),
              (gui::Rect{{96, 12.5f}, {114, 29.5f}}));
}

TEST(KitSliderThumb, HoverAndDragChangeOnlyTheBorderCentreLineAndDarkFace) {
    for (const bool dark : {true, false}) {
        const Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
        const gui::Rect track{{100, 10}, {300, 30}};
        const auto rest = thumb(theme, track, false, false, 150);
        // Stops here on a different count, since the indices below would then read wrong or
        // missing shapes.
        ASSERT_EQ(rest.size(), 8u);  // shadow, face, groove, two grips, highlight, border, centre line
        for (const auto& [hovered, dragged] : {std::pair{true, false}, {false, true}, {true, true}}) {
            const auto active = thumb(theme, track, hovered, dragged, 150);
            ASSERT_EQ(active.size(), rest.size());
            for (const std::size_t same : {0u, 2u, 3u, 4u, 5u}) {
                EXPECT_EQ(active[same], rest[same]) << same;
            }
            EXPECT_EQ(active[1] == rest[1], !dark);
            EXPECT_NE(active[6], rest[6]);
            EXPECT_NE(active[7], rest[7]);
            const auto& border = std::get<gui::RectShape>(active[6].shape.kind).stroke.color;
            const auto& centre = std::get<gui::LineSegmentShape>(active[7].shape.kind).stroke.color;
            // Drag wins over hover: with both set, border and centre line take the full accent.
            if (dragged) {
                EXPECT_EQ(border, theme.accent);
                EXPECT_EQ(centre, theme.accent);
            } else {
                EXPECT_EQ(border, gui::linear_multiply(theme.accent, 0.82f));
                EXPECT_EQ(centre,
                          dark ? mix_color(theme.accent, gui::Color32::rgb(255, 255, 255), 0.35f) : theme.accent);
            }
        }
    }
}

TEST(KitSliderThumb, StatesGolden) {
    for (const auto& d : testing::slider_thumb_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::kit
