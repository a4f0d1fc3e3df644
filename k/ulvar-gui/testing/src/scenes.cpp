#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::ulvar::gui::testing {

std::vector<ClippedShape> shape_sheet() {
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    const Rect screen{{0, 0}, {240, 160}};
    Painter p(buffer, LayerId::background(), screen);
    p.rect_filled(screen, {}, {28, 30, 36, 255});
    // Stroke kinds on one rectangle each.
    const StrokeKind kinds[] = {StrokeKind::Inside, StrokeKind::Middle, StrokeKind::Outside};
    for (int i = 0; i < 3; ++i) {
        const float x = 10 + 40.0f * static_cast<float>(i);
        p.rect(
            {{{x, 10}, {x + 30, 34}}, CornerRadius::same(6), {60, 64, 74, 255}, {3, {110, 160, 250, 255}}, kinds[i]});
    }
    // Per-corner radii, off the pixel grid.
    p.rect({{{130.5f, 10.25f}, {170.5f, 40.25f}},
            CornerRadius{0, 4, 9, 15},
            {200, 90, 60, 255},
            {1, {255, 255, 255, 255}},
            StrokeKind::Inside});
    // Shadows under cards: the dark menu shadow and a small one.
    Painter popup(buffer, {Order::Foreground, id_of("card")}, screen);
    popup.rect({{{184, 14}, {226, 44}}, CornerRadius::same(8), {0, 0, 0, 145}, {}, {}, 34});
    popup.rect({{{184, 0}, {226, 30}}, CornerRadius::same(8), {52, 56, 66, 255}, {1, {80, 84, 96, 255}}});
    p.rect({{{10, 50}, {50, 70}}, CornerRadius::same(5), {0, 0, 0, 64}, {}, {}, 4});
    p.rect({{{10, 48}, {50, 67}}, CornerRadius::same(5), {240, 240, 240, 255}, {}});
    // Icon strokes: 1.42 units at 14-point scale.
    const float w = 1.42f * 14.0f / 20.0f;
    p.path({{62, 50}, {69, 57}, {76, 50}}, false, {}, {w, {230, 230, 230, 255}});
    p.path({{84, 50}, {98, 50}, {98, 64}, {84, 64}}, true, {}, {w, {230, 230, 230, 255}});
    p.line_segment({106, 50}, {120, 64}, {w, {230, 230, 230, 255}});
    p.path({{130, 64}, {137, 50}, {144, 64}}, true, {90, 200, 120, 255}, {});
    // Circles: filled, ringed, hairline.
    p.circle({20, 95}, 10, {250, 200, 60, 255}, {});
    p.circle({50, 95}, 10, {}, {1.5f, {250, 200, 60, 255}});
    p.circle({80, 95}, 10.3f, {40, 120, 220, 255}, {0.5f, {255, 255, 255, 255}});
    p.circle({105, 95}, 3, {255, 255, 255, 255}, {});
    // Opacity: the same shapes at 45%.
    Painter faded = p;
    faded.set_opacity(0.45f);
    faded.rect({{{120, 82}, {170, 108}},
                CornerRadius::same(4),
                {60, 64, 74, 255},
                {1.5f, {110, 160, 250, 255}},
                StrokeKind::Inside});
    faded.circle({190, 95}, 10, {250, 200, 60, 255}, {1, {255, 255, 255, 255}});
    // A disc from full radii, and a hairline under one pixel.
    p.rect_filled({{10, 120}, {30, 140}}, CornerRadius::same(255), {220, 60, 140, 255});
    p.line_segment({40, 130.5f}, {200, 131}, {0.4f, {255, 255, 255, 255}});
    LayerOrder order;
    order.arrange(shapes);
    return std::move(shapes);
}

}  // namespace orrin::ulvar::gui::testing
