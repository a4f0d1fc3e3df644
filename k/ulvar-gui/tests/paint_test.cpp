/*
 * Checks colour arithmetic, the ordering of layers and the painter that records shapes. Painters
 * append to a shared ShapeBuffer, each shape tagged with its layer and clip, and arrange later
 * sorts that list and applies the layers' transforms. Layer rectangles go another way: note
 * records them during a pass, and layer_under finds them only after end_pass. Expected colours are
 * exact bytes, so rounding is pinned as well.
 */
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::gui {
namespace {

TEST(Colour, ConversionsTable) {
    // The two kinds of scaling differ. from_rgba_unmultiplied and linear_multiply scale in linear
    // light, so white at alpha 44 becomes 115, not 44; gamma_multiply scales the stored bytes, so
    // 200 at 0.45 becomes 90, and 45 becomes 20 (20.25 rounded). A gamma factor of 2 leaves the
    // colour as it is.
    struct Case {
        Color32 got;
        Color32 want;
    };
    // clang-format off
    const Case cases[] = {
        {from_rgba_unmultiplied(255, 255, 255, 44), {115, 115, 115, 44}},
        {from_rgba_unmultiplied(255, 0, 0, 128),    {188, 0, 0, 128}},
        {from_rgba_unmultiplied(90, 200, 17, 0),    {0, 0, 0, 0}},
        {from_rgba_unmultiplied(90, 200, 17, 255),  {90, 200, 17, 255}},
        {linear_multiply({255, 255, 255, 255}, 44.0f / 255.0f), {115, 115, 115, 44}},
        {linear_multiply({10, 20, 30, 40}, 1.0f),   {10, 20, 30, 40}},
        {linear_multiply({10, 20, 30, 40}, 0.0f),   {0, 0, 0, 0}},
        {gamma_multiply({200, 100, 45, 255}, 0.45f), {90, 45, 20, 115}},
        {gamma_multiply({200, 100, 45, 255}, 2.0f),  {200, 100, 45, 255}},
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Unary plus turns each channel byte into an int, so that it prints as a number and not as
        // a character.
        EXPECT_EQ(c.got, c.want) << "case " << i << ": got " << +c.got.r << "," << +c.got.g << "," << +c.got.b << ","
                                 << +c.got.a;
    }
}

TEST(Colour, SrgbBytesRoundTrip) {
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        EXPECT_EQ(linear_to_srgb_byte(srgb_byte_to_linear(b)), b);
    }
}

LayerId layer(Order order, const char* name) { return {order, id_of(name)}; }

TEST(LayerOrder, BandsNewOnTopAndMoveToTop) {
    LayerOrder order;
    const LayerId tip = layer(Order::Tooltip, "tip"), a = layer(Order::Foreground, "a"),
                  b = layer(Order::Foreground, "b"), bg = LayerId::background(), mid = layer(Order::Middle, "m");
    // The order of noting counts only within a band: a comes before b because it was noted first,
    // while tip, noted before both, still ends up on top.
    for (LayerId l : {tip, a, b, bg, mid}) order.note(l, {{0, 0}, {10, 10}});
    EXPECT_EQ(order.ordered(), (std::vector<LayerId>{bg, mid, a, b, tip}));
    // This lifts a above b but not out of its band, so tip stays over it.
    order.move_to_top(a);
    EXPECT_EQ(order.ordered(), (std::vector<LayerId>{bg, mid, b, a, tip}));
}

TEST(LayerOrder, LayerUnderUsesThePreviousPassAndTransforms) {
    LayerOrder order;
    const LayerId under = layer(Order::Middle, "under"), over = layer(Order::Foreground, "over");
    order.note(under, {{0, 0}, {100, 100}});
    order.note(over, {{0, 0}, {10, 10}});
    EXPECT_EQ(order.layer_under({5, 5}), std::nullopt);  // nothing from a previous pass yet
    order.end_pass();
    EXPECT_EQ(order.layer_under({5, 5}), over);
    EXPECT_EQ(order.layer_under({50, 50}), under);
    EXPECT_EQ(order.layer_under({500, 5}), std::nullopt);
    order.set_transform(over, {2.0f, {40, 40}});  // now covers 40..60
    // With p mapped to 2p + 40, (5, 5) is no longer in the upper layer and falls through to the
    // lower one, while (55, 55) lies in both and goes to the upper. The transform counts without
    // another end_pass.
    EXPECT_EQ(order.layer_under({5, 5}), under);
    EXPECT_EQ(order.layer_under({55, 55}), over);
    order.set_transform(over, {std::numeric_limits<float>::quiet_NaN(), {}});  // refused
    EXPECT_EQ(order.transform(over), (LayerTransform{2.0f, {40, 40}}));
}

TEST(LayerOrder, ArrangeSortsByLayerAndMovesByTransform) {
    LayerOrder order;
    const LayerId low = layer(Order::Middle, "low"), high = layer(Order::Foreground, "high");
    order.set_transform(high, {2.0f, {1, 1}});
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    Painter top(buffer, high, {{0, 0}, {50, 50}});
    Painter bottom(buffer, low, {{0, 0}, {50, 50}});
    // The two painters write in turn, so arrange has to gather each layer's shapes and keep their
    // order within it.
    top.circle({10, 10}, 3, {1, 2, 3, 4}, {});
    bottom.line_segment({0, 0}, {1, 1}, {1, {9, 9, 9, 9}});
    top.rect_filled({{1, 1}, {2, 2}}, CornerRadius::same(3), {5, 5, 5, 5});
    bottom.rect_filled({{0, 0}, {4, 4}}, {}, {6, 6, 6, 6});
    order.arrange(shapes);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].layer, low);
    EXPECT_TRUE(std::holds_alternative<LineSegmentShape>(shapes[0].shape.kind));
    EXPECT_EQ(shapes[1].layer, low);
    // Scale 2 and offset 1 take the centre from 10 to 21 and the radius from 3 to 6. The clip
    // moves with them, from 0..50 to 1..101.
    EXPECT_EQ(std::get<CircleShape>(shapes[2].shape.kind), (CircleShape{{21, 21}, 6, {1, 2, 3, 4}, {}}));
    EXPECT_EQ(shapes[2].clip, (Rect{{1, 1}, {101, 101}}));
    const auto& r = std::get<RectShape>(shapes[3].shape.kind);
    EXPECT_EQ(r.rect, (Rect{{3, 3}, {5, 5}}));
    EXPECT_EQ(r.corner_radius, CornerRadius::same(6));
}

TEST(Painter, OpacityPlaceholderAndClip) {
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    Painter p(buffer, LayerId::background(), {{0, 0}, {100, 100}});
    const ShapeIdx slot = p.add_placeholder();
    p.set_opacity(0.45f);
    p.rect({{{1, 1}, {9, 9}}, {}, {200, 100, 45, 255}, {2, {100, 100, 100, 100}}, StrokeKind::Outside});
    // The slot was taken before the opacity was set, yet its shape is faded, because opacity
    // applies when set is called: 255 × 0.45 gives 115. The shape keeps the slot's place, below
    // the rect.
    p.set(slot, Shape{CircleShape{{5, 5}, 4, {255, 255, 255, 255}, {}}});
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(std::get<CircleShape>(shapes[0].shape.kind).fill, (Color32{115, 115, 115, 115}));
    const auto& r = std::get<RectShape>(shapes[1].shape.kind);
    EXPECT_EQ(r.fill, (Color32{90, 45, 20, 115}));
    EXPECT_EQ(r.stroke.color, (Color32{45, 45, 45, 45}));
    p.set({99}, Shape{});  // an index past the list changes nothing
    EXPECT_EQ(shapes.size(), 2u);
    // The new clip is cut to the painter's own: 50..200 becomes 50..100 and -5..60 becomes 0..60.
    EXPECT_EQ(p.with_clip({{50, -5}, {200, 60}}).clip(), (Rect{{50, 0}, {100, 60}}));
}

}  // namespace
}  // namespace orrin::ulvar::gui
