#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {
namespace {

// Every character 0.6 em wide, the ellipsis 1.0 em.
gui::FontDefinitions fixed_advance_fonts() {
    std::ifstream in(orrin::testing::build_path(ORRIN_GUI_TEST_FONTS "/fixed_advance.ttf"), std::ios::binary);
    gui::FontData data = gui::FontData::from_owned(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    data.hinting = gui::Hinting::None;
    gui::FontDefinitions defs;
    defs.font_data.emplace("fixed", std::move(data));
    defs.families.push_back({gui::FontFamily::proportional(), {"fixed"}});
    return defs;
}

const gui::FontId kTen{10.0f, gui::FontFamily::proportional()};

TEST(TextLayout, ElisionKeepsTheLongestPrefixThatFits) {
    struct Case {
        const char* text;
        float max_width;
        bool shortened;
        float width;
        std::size_t glyphs;
    };
    // clang-format off
    const Case cases[] = {
        {"abcdefghij", 59.5f, false, 60, 10},  // over by at most half a point
        {"abcdefghij", 59.4f, true,  58,  9},  // "abcdefgh…"
        {"abcdefghij", 9.0f,  true,  10,  1},  // narrower than the ellipsis
        {"W",          5.0f,  true,  10,  1},  // even for one character
        {"abcdefghij", 12.0f, true,  10,  1},  // no prefix fits, the ellipsis does
        {"设置中文",   20.0f, true,  16,  2},  // "设…": cut between characters
        {"",           0.0f,  false,  0,  0},
    };
    // clang-format on
    for (const Case& c : cases) {
        gui::Fonts fonts(fixed_advance_fonts());
        gui::ShapeBuffer buffer;
        const gui::Painter painter(buffer, gui::LayerId::background(), {{0, 0}, {100, 100}}, &fonts);
        const WrappedText out = layout_wrapped_text(painter, c.text, kTen, c.max_width);
        EXPECT_EQ(out.shortened, c.shortened) << c.text << " " << c.max_width;
        EXPECT_FLOAT_EQ(out.galley->width(), c.width) << c.text << " " << c.max_width;
        EXPECT_EQ(out.galley->glyphs.size(), c.glyphs) << c.text << " " << c.max_width;
        // Bisection over 11 prefix lengths: the text, the ellipsis and at most four candidates.
        EXPECT_LE(fonts.layouts_run(), 2u + 4u) << c.text;
        EXPECT_TRUE(buffer.shapes.empty());
    }
}

TEST(TextLayout, LayoutTextPlacesTheAnchorAndPaintsWithTheClip) {
    gui::Fonts fonts(fixed_advance_fonts());
    gui::ShapeBuffer buffer;
    gui::Painter painter(buffer, gui::LayerId::background(), {{0, 0}, {50, 50}}, &fonts);
    EXPECT_FLOAT_EQ(text_width(painter, "abc", kTen), 18.0f);
    const gui::Rect box = layout_text(painter, {100, 50}, {Align::Center, Align::Max}, "abc", kTen, {1, 2, 3, 255});
    const float height = fonts.layout_no_wrap("abc", kTen)->height();
    EXPECT_EQ(box, (gui::Rect{{91, 50 - height}, {109, 50}}));
    ASSERT_EQ(buffer.shapes.size(), 1u);
    EXPECT_EQ(buffer.shapes[0].clip, (gui::Rect{{0, 0}, {50, 50}}));
    const auto& text = std::get<gui::TextShape>(buffer.shapes[0].shape.kind);
    EXPECT_EQ(text.pos, box.min);
    EXPECT_EQ(text.color, (gui::Color32{1, 2, 3, 255}));
    // Empty text adds nothing.
    EXPECT_EQ(layout_text(painter, {5, 5}, {}, "", kTen, {1, 2, 3, 255}).width(), 0.0f);
    EXPECT_EQ(buffer.shapes.size(), 1u);
    // A value is laid out as its display form.
    EXPECT_EQ(layout_text(painter, {100, 50}, {Align::Center, Align::Max}, 123, kTen, {1, 2, 3, 255}), box);
    ASSERT_EQ(buffer.shapes.size(), 2u);
}

TEST(WidgetIds, DerivationsArePinnedAndNeverZero) {
    const gui::Id root = gui::id_of("brenik-root-hairline");
    EXPECT_NE(id_with(root, 1), id_with(root, 2));
    EXPECT_EQ(id_with(root, 1), id_with(root, 1));
    EXPECT_NE(id_with_str(root, "row", 3), id_with_str(root, "row", 4));
    // The same in every run and build: state kept between runs is stored under them.
    EXPECT_EQ(root.value(), 10114578371112380618ull);
    EXPECT_EQ(id_with(root, 1).value(), 10240989714093756447ull);
    EXPECT_EQ(id_with(root, 2).value(), 3183508246615664900ull);
    EXPECT_EQ(id_with_str(root, "row", 3).value(), 6040639232430052274ull);
    EXPECT_EQ(hash_str(root.value(), "edit").value(), 2873919064226207634ull);
    EXPECT_EQ(part_id(root, "hover").value(), 993511115305673346ull);
}

}  // namespace
}  // namespace orrin::ulvar::kit
