/*
 * Draws GUI meshes through GlRenderer into an offscreen GL target, reads the pixels back and
 * checks them against stored PNGs, the reference renderer or plain expected colours. The two
 * picture tests go through compare(), which returns an empty text on a match and a readable
 * failure otherwise. An OffscreenGl has to exist before GlRenderer::create() is called, and a
 * renderer keeps its textures from one render call to the next, so the order of the calls in the
 * texture test is part of what it checks. The scissor test is plain arithmetic and needs no GL
 * context.
 */
#include "orrin/ulvar/shell/gl_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "gl_fixture.hpp"
#include "orrin/ulvar/data_kit/testing/drawings.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace gui = orrin::ulvar::gui;
namespace shell = orrin::ulvar::shell;
using gui::testing::Surface;
using shell::testing::OffscreenGl;

namespace {

// GL's fill rule differs from the reference renderer's at some edge pixels:
// at least 99.5 % of the pixels must lie within 2 per channel. On failure the
// GL image and a difference image go to golden-failures/.
std::string compare(const std::string& name, const Surface& expected, const Surface& actual) {
    // The loop below walks both images with one index, which only means the same pixel when both
    // dimensions agree.
    if (expected.width != actual.width || expected.height != actual.height) return name + ": size differs";
    std::size_t close = 0;
    Surface diff(actual.width, actual.height);
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        const gui::Color32 a = actual.pixels[i], e = expected.pixels[i];
        // The worst channel decides, alpha included; a pixel off by 3 in blue alone counts as
        // different.
        const int d = std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b), std::abs(a.a - e.a)});
        if (d <= 2) {
            ++close;
            // Matching pixels keep the expected picture at a quarter of its brightness, so the
            // magenta of the differing ones stands out and can be placed.
            diff.pixels[i] = {static_cast<std::uint8_t>(e.r / 4), static_cast<std::uint8_t>(e.g / 4),
                              static_cast<std::uint8_t>(e.b / 4), 255};
        } else {
            diff.pixels[i] = {255, 0, 255, 255};
        }
    }
    // Integer form of the 99.5 % limit. A 450 × 300 image has 135000 pixels, so 134325 must be
    // close and 675 may differ; in an 8 × 8 image 63 close pixels give 63000 < 63680, so a single
    // bad pixel fails.
    if (close * 1000 >= actual.pixels.size() * 995) return {};
    const auto dir = std::filesystem::current_path() / "golden-failures";
    std::filesystem::create_directories(dir);
    gui::testing::write_png(dir / (name + ".gl.png"), actual);
    gui::testing::write_png(dir / (name + ".gl-diff.png"), diff);
    return name + ": only " + std::to_string(close) + " of " + std::to_string(actual.pixels.size()) +
           " pixels within 2; images in " + dir.string();
}

// One solid colour of w × h pixels. Without pos the delta sets the whole texture; with pos it
// overwrites only the rectangle that starts there.
gui::ImageDelta image(gui::TextureId id, std::uint32_t w, std::uint32_t h, gui::Color32 c,
                      std::optional<std::array<std::uint32_t, 2>> pos = std::nullopt) {
    return {id, pos, gui::Image{w, h, std::vector<gui::Color32>(std::size_t{w} * h, c)}, {}};
}

// The texture is stretched once over the rectangle, and the white vertices leave its colours
// unchanged, so a test can expect the texture's own colour on screen.
gui::ClippedPrimitive quad(gui::Rect r, gui::TextureId texture, gui::Rect clip) {
    gui::ClippedPrimitive p;
    p.clip = clip;
    p.mesh.texture = texture;
    const gui::Color32 white{255, 255, 255, 255};
    p.mesh.vertices = {{r.min, {0, 0}, white},
                       {{r.max.x, r.min.y}, {1, 0}, white},
                       {r.max, {1, 1}, white},
                       {{r.min.x, r.max.y}, {0, 1}, white}};
    // Two triangles that share the diagonal from r.min to r.max.
    p.mesh.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

// A macro and not a function, because ASSERT_TRUE returns only from the function it is expanded
// in; here that must be the test itself.
#define ORRIN_REQUIRE_GL(gl) ASSERT_TRUE((gl).ok()) << "no OpenGL context on the offscreen driver: " << (gl).error()

}  // namespace

// Every golden drawing of the core, the kit and the data kit, drawn by GL.
TEST(GlRenderer, EveryGoldenDrawingMatchesItsPng) {
    std::vector<gui::testing::Drawing> drawings = gui::testing::gui_drawings();
    for (auto& d : orrin::ulvar::kit::testing::kit_drawings()) drawings.push_back(std::move(d));
    for (auto& d : orrin::ulvar::data_kit::testing::node_graph_drawings()) drawings.push_back(std::move(d));
    // Guards against an empty or shortened list, with which the loop would pass without having
    // compared much.
    ASSERT_GE(drawings.size(), 30u);
    for (const gui::testing::Drawing& d : drawings) {
        SCOPED_TRACE(d.name);
        std::string failure;
        // The lambda returns a Surface, and ASSERT macros work only in functions returning void.
        // Errors therefore travel out through failure, and a blank cell stands in for the picture.
        const Surface drawn = gui::testing::join_cells(d, [&](const gui::testing::DrawingCell& cell) {
            // Declared before the renderer, so the renderer is destroyed first.
            OffscreenGl gl(static_cast<int>(cell.width), static_cast<int>(cell.height));
            auto renderer = shell::GlRenderer::create();
            if (!gl.ok() || !renderer) {
                // The context's error comes first: without a context the renderer's own error
                // would say little about the cause.
                failure = gl.ok() ? renderer.error().message() : gl.error();
                return Surface(cell.width, cell.height);
            }
            renderer->render(cell.primitives, cell.textures, d.pixels_per_point, gl.width(), gl.height(), {});
            return gl.read();
        });
        ASSERT_EQ(failure, "");
        const auto golden = gui::testing::read_png(d.golden_dir / (d.name + ".png"));
        ASSERT_TRUE(golden.has_value()) << d.golden_dir / (d.name + ".png");
        EXPECT_EQ(compare(d.name, *golden, drawn), "");
    }
}

TEST(GlRenderer, WidgetsAndTextMatchTheReferenceRenderer) {
    const float ppp = 1.5f;
    gui::testing::Harness h({300, 200});
    h.set_pixels_per_point(ppp);
    std::string text = "Filter cutoff";
    const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            gui::label(ui, "Orrin — 音色 Ωmega");
            gui::button(ui, "Render");
            gui::separator(ui);
            gui::label(ui, text);
        });
    });
    const auto primitives = gui::tessellate(out.shapes, ppp);
    // 300 × 200 points at 1.5 pixels per point give 450 × 300 pixels.
    OffscreenGl gl(450, 300);
    ORRIN_REQUIRE_GL(gl);
    auto renderer = shell::GlRenderer::create();
    ASSERT_TRUE(renderer.has_value()) << renderer.error().message();
    renderer->render(primitives, out.textures_delta, ppp, gl.width(), gl.height(), {});

    gui::testing::TextureStore store;
    Surface reference(450, 300);
    // Same primitives and same texture delta as the GL pass, into a store that starts empty, so a
    // difference can only come from the drawing itself.
    gui::testing::render(store, reference, primitives, out.textures_delta, ppp);
    EXPECT_EQ(compare("widgets_text", reference, gl.read()), "");
}

TEST(GlRenderer, PartialUpdatesShowAndFreedTexturesAreGone) {
    OffscreenGl gl(8, 8);
    ORRIN_REQUIRE_GL(gl);
    auto renderer = shell::GlRenderer::create();
    ASSERT_TRUE(renderer.has_value()) << renderer.error().message();
    const gui::TextureId user{gui::TextureKind::User, 7};
    const gui::Rect screen{{0, 0}, {8, 8}};
    // The same quad is used in all four renders; only the texture deltas and the background
    // change.
    const std::vector<gui::ClippedPrimitive> prims = {quad(screen, user, screen)};

    gui::TexturesDelta first;
    first.set.push_back(image(user, 8, 8, {200, 0, 0, 255}));
    renderer->render(prims, first, 1.0f, 8, 8, {});
    EXPECT_EQ(gl.read().at(6, 6), (gui::Color32{200, 0, 0, 255}));

    gui::TexturesDelta partial;
    // Covers pixels 4 to 7 in both directions: (6, 6) lies inside the patch, (1, 1) outside it.
    partial.set.push_back(image(user, 4, 4, {0, 150, 0, 255}, std::array<std::uint32_t, 2>{4, 4}));
    renderer->render(prims, partial, 1.0f, 8, 8, {});
    const Surface after = gl.read();
    EXPECT_EQ(after.at(6, 6), (gui::Color32{0, 150, 0, 255})) << "the updated corner";
    EXPECT_EQ(after.at(1, 1), (gui::Color32{200, 0, 0, 255})) << "the rest is kept";

    gui::TexturesDelta freed;
    freed.free.push_back(user);
    renderer->render(prims, freed, 1.0f, 8, 8, {});
    // The render that carries the free is not checked. This one names the freed texture again over
    // a blue background, and blue must be what remains.
    renderer->render(prims, {}, 1.0f, 8, 8, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(gl.read().at(6, 6), (gui::Color32{0, 0, 255, 255})) << "a freed texture draws nothing";
}

TEST(GlRenderer, ScissorRoundsTheClipOutwardWithinTheTarget) {
    using S = std::optional<std::array<std::int32_t, 4>>;
    // Points 1.2..10.5 × 2 pixels per point: 2.4..21 → 2..21; y from the bottom of 100.
    EXPECT_EQ(shell::GlRenderer::scissor({{1.2f, 1.2f}, {10.5f, 10.5f}}, 2.0f, 100, 100), (S{{2, 79, 19, 19}}));
    EXPECT_EQ(shell::GlRenderer::scissor({{-5, -5}, {500, 500}}, 1.0f, 100, 50), (S{{0, 0, 100, 50}}));
    EXPECT_EQ(shell::GlRenderer::scissor({{20, 20}, {20, 30}}, 1.0f, 100, 100), std::nullopt);
    // A NaN edge must give no scissor at all, since converting NaN to an integer is undefined in
    // C++.
    EXPECT_EQ(shell::GlRenderer::scissor({{0, 0}, {NAN, 5}}, 1.0f, 100, 100), std::nullopt);
}
