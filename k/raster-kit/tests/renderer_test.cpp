// The renderer's frames against the reference renderer, and the cache and
// tile contract: what is rasterised again, which tiles are dirty, what the
// target keeps.
#include "orrin/raster/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "levels.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
namespace kit = ulvar::kit;
using gui::ClippedPrimitive;
using gui::Color32;
using gui::Rect;
using gui::TexturesDelta;

// Reaches past every target drawn in these tests, the widest being 8200 pixels, so a quad with
// this clip is cut by the target's edges alone.
constexpr Rect kEverywhere{{-1e4f, -1e4f}, {1e4f, 1e4f}};
constexpr gui::TextureId kPictureA{gui::TextureKind::User, 1};
constexpr gui::TextureId kPictureB{gui::TextureKind::User, 2};

// Two triangles share the diagonal from min to max. With corner_uvs false all four uvs are (0, 0),
// so the quad samples one texel, and over the white atlas it shows plain c. With corner_uvs true
// the whole texture is stretched over the rectangle.
ClippedPrimitive quad(Rect r, Color32 c, gui::TextureId texture = gui::kFontTexture, bool corner_uvs = false,
                      Rect clip = kEverywhere) {
    ClippedPrimitive p;
    p.clip = clip;
    p.mesh.texture = texture;
    const float u1 = corner_uvs ? 1.0f : 0.0f;
    p.mesh.vertices = {
        {r.min, {0, 0}, c}, {{r.max.x, r.min.y}, {u1, 0}, c}, {r.max, {u1, u1}, c}, {{r.min.x, r.max.y}, {0, u1}, c}};
    p.mesh.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

// An image of one colour. Without pos it stands for the whole texture; with pos it is a partial
// update whose first texel lands there. The width is widened to size_t before the multiplication
// so that the texel count is not computed in 32 bits.
gui::ImageDelta image(gui::TextureId id, std::uint32_t w, std::uint32_t h, Color32 c,
                      std::optional<std::array<std::uint32_t, 2>> pos = std::nullopt) {
    return {id, pos, gui::Image{w, h, std::vector<Color32>(std::size_t{w} * h, c)}, {}};
}

// The font texture as a single white texel. The tests send it with a renderer's first frame; later
// frames leave it out, because the texture store keeps it between frames.
TexturesDelta white_atlas() {
    TexturesDelta d;
    d.set.push_back(image(gui::kFontTexture, 1, 1, {255, 255, 255, 255}));
    return d;
}

// The indices of the tiles whose flags share a bit with the mask. Passing several bits joined, as
// in kTileCovered | kTileDirty, selects tiles that have at least one of them.
std::set<std::size_t> tiles_with(const Renderer& r, std::uint8_t bit) {
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < r.tile_flags().size(); ++i) {
        if ((r.tile_flags()[i] & bit) != 0) out.insert(i);
    }
    return out;
}

// Tile indices a pixel rectangle touches on a grid tiles_x wide.
std::set<std::size_t> tiles_of(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                               std::uint64_t tiles_x) {
    std::set<std::size_t> out;
    // x1 and y1 are exclusive, hence the - 1; the rectangle must not be empty, since 0 - 1 would
    // wrap. For (70, 70, 140, 100) on a grid 4 wide, columns 70 / 64 = 1 to 139 / 64 = 2 in row 1
    // give the tiles 5 and 6.
    for (std::uint64_t ty = y0 / 64; ty <= (y1 - 1) / 64; ++ty) {
        for (std::uint64_t tx = x0 / 64; tx <= (x1 - 1) / 64; ++tx) out.insert(ty * tiles_x + tx);
    }
    return out;
}

// One renderer and the reference drawing the same frames onto equal targets,
// compared after every frame.
struct Twin {
    Renderer ours;
    ref::TextureStore theirs;
    std::uint64_t width, height;
    std::vector<std::uint32_t> target;
    // Built from target in the constructor, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    ref::Surface reference;

    // The default fill is non-zero and has four different bytes, so a pixel that is wrongly
    // cleared, or has its channels mixed up, does not pass for an untouched one.
    Twin(SimdLevel level, std::uint64_t w, std::uint64_t h, std::uint32_t fill = 0x80402010u)
        : ours(testing::renderer_at(level)),
          width(w),
          height(h),
          target(w * h, fill),
          reference(testing::to_surface(target, w, h)) {}

    // The view's resize: pixels kept by index, new ones 0.
    void resize(std::uint64_t w, std::uint64_t h) {
        width = w;
        height = h;
        // Keeping pixels by index shifts them when the width changes: going from 200 to 150 wide,
        // index 200 moves from (0, 1) to (50, 1). Both sides are resized the same way, so they
        // still hold equal pixels before the next frame.
        target.resize(w * h, 0u);
        reference.width = w;
        reference.height = h;
        reference.pixels.resize(w * h);
    }

    ::testing::AssertionResult frame(std::span<const ClippedPrimitive> primitives, const TexturesDelta& delta = {},
                                     float ppp = 1.0f) {
        // The reference goes first because its pixels are what our frame is checked against. Both
        // halves apply the delta to their own texture store, so a frame has to pass through each
        // of them exactly once.
        const std::vector<std::uint32_t> expected = reference_frame(primitives, delta, ppp);
        return frame_matching(primitives, delta, expected, ppp);
    }

    // The reference's pixels of the next frame.
    std::vector<std::uint32_t> reference_frame(std::span<const ClippedPrimitive> primitives,
                                               const TexturesDelta& delta = {}, float ppp = 1.0f) {
        // Draws onto the surface left by the frame before, as our side does with its target, so
        // pixels that should survive a frame are compared too.
        ref::render(theirs, reference, primitives, delta, ppp);
        return testing::to_pixels(reference);
    }

    // Our next frame against the reference's pixels of it.
    ::testing::AssertionResult frame_matching(std::span<const ClippedPrimitive> primitives, const TexturesDelta& delta,
                                              const std::vector<std::uint32_t>& expected, float ppp = 1.0f) {
        ours.render(PixelBuffer(target, width, height), primitives, delta, ppp);
        // The three-iterator form reads expected as far as target goes, so expected must hold at
        // least width * height pixels.
        const auto diff = std::mismatch(target.begin(), target.end(), expected.begin());
        if (diff.first == target.end()) return ::testing::AssertionSuccess();
        // Turns the first differing index back into a column and a row; later differences are not
        // reported.
        const auto i = static_cast<std::uint64_t>(diff.first - target.begin());
        return ::testing::AssertionFailure() << "pixel (" << i % width << ", " << i / width << ") is " << std::hex
                                             << *diff.first << ", the reference's " << *diff.second;
    }
};

// The busiest kit screen with a text field and a scrolled list beside it, under
// scripted input: hovers, the File menu opening and closing, typing (new glyphs
// reach the font atlas), a scroll and a resize; every third frame is the one
// before again, and one frame has no primitives.
TEST(RendererFrames, ScriptedKitSessionEqualsTheReferenceAfterEveryFrame) {
    gui::Context ctx;
    kit::install_fonts(ctx);
    kit::testing::BusyScreen screen;
    std::string field = "Warm";
    const std::vector<SimdLevel> levels = runnable_levels();
    std::vector<Twin> twins;
    for (SimdLevel l : levels) twins.emplace_back(l, 1440, 900);

    gui::Rect screen_rect = kit::testing::kBusyScreen;
    // Both live outside the loop: a repeated frame draws primitives again as they were left, and
    // previous tells whether anything changed since the last frame.
    std::vector<ClippedPrimitive> primitives, previous;
    std::string menu;  // open or not, per frame of the context
    int repeats = 0, changed = 0, atlas_updates = 0, resized_frames = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        TexturesDelta delta;
        // True for the frames 2, 5, 8 up to 59, which makes 20 of the 60. They skip the context
        // and keep the primitives, while delta, declared inside the loop, is empty again.
        const bool repeat = frame % 3 == 2;
        if (frame == 45) {
            primitives.clear();  // a frame with no primitives
        } else if (!repeat) {
            gui::RawInput raw;
            // screen_rect outlives the iteration, so the smaller size holds from frame 30 to the
            // end.
            if (frame == 30) screen_rect = {{0, 0}, {1200, 800}};  // a resize in the middle
            raw.screen_rect = screen_rect;
            raw.time = 1.0 + frame / 60.0;
            // A full click within one frame: the pointer moves to the spot first, then the button
            // goes down and up there.
            auto click = [&](gui::Pos2 p) {
                raw.events.emplace_back(gui::event::PointerMoved{p});
                raw.events.emplace_back(gui::event::PointerButtonEvent{p, gui::PointerButton::Primary, true, {}});
                raw.events.emplace_back(gui::event::PointerButtonEvent{p, gui::PointerButton::Primary, false, {}});
            };
            // Input must sit on frames whose number is not 2 modulo 3. A repeated frame does not
            // get here, so an event placed on frame 20, for example, would not be sent.
            switch (frame) {
                case 4: raw.events.emplace_back(gui::event::PointerMoved{{100, 80}}); break;  // hover
                case 6: raw.events.emplace_back(gui::event::PointerMoved{{140, 80}}); break;  // hover
                case 9: click({700, 600}); break;                                             // menu closes
                case 12: screen.menu_opened = false; break;  // the screen opens its menu again
                case 15:
                    raw.events.emplace_back(gui::event::KeyEvent{gui::Key::Escape, true, false, {}});
                    break;                                                      // closes
                case 18: ctx.request_focus(gui::id_of("frames-field")); break;  // into the field
                case 19: raw.events.emplace_back(gui::event::Text{" pad"}); break;
                case 21: raw.events.emplace_back(gui::event::Text{" Ωμ 音色"}); break;  // new glyphs
                case 24:
                case 25:
                    raw.events.emplace_back(gui::event::PointerMoved{{1000, 620}});
                    raw.events.emplace_back(gui::event::Wheel{{0, -3}, gui::MouseWheelUnit::Line, {}});
                    break;
                default: break;
            }
            gui::FullOutput out;
            // The callback adds a window to the same context frame, so the text field and the
            // scrolled list go through the same tessellation as the kit screen.
            screen.run_dark(ctx, raw, out, [&](gui::Context& c) {
                gui::Window(gui::id_of("frames-tools"), "Tools")
                    .default_pos({960, 480})
                    .default_size({300, 260})
                    .show(c, [&](gui::Ui& ui) {
                        gui::text_edit(ui, field, {.id = gui::id_of("frames-field")});
                        gui::ScrollArea::vertical().max_height(160).show(ui, [&](gui::Ui& list) {
                            for (int i = 0; i < 40; ++i) gui::label(list, "Row " + std::to_string(i));
                        });
                    });
            });
            // One letter per frame the context runs, not per loop step: the first twelve letters
            // belong to the frames 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15 and 16.
            menu += screen.menu_open ? 'o' : '-';
            primitives = gui::tessellate(out.shapes, 1.0f);
            delta = std::move(out.textures_delta);
            // Frame 0 is left out because it brings the first upload of the atlas; what counts
            // here is the atlas changing later, as new glyphs are typed.
            for (const gui::ImageDelta& d : delta.set) atlas_updates += frame > 0 && d.id == gui::kFontTexture;
        }
        const auto w = static_cast<std::uint64_t>(screen_rect.width());
        const auto h = static_cast<std::uint64_t>(screen_rect.height());
        // Has to be worked out before the twins are resized below. Afterwards the front twin would
        // already have the new size, and frame 30 could no longer be told apart by it.
        const bool unchanged = primitives == previous && delta.set.empty() && delta.free.empty() &&
                               w == twins.front().width && h == twins.front().height;
        // Every level's target starts equal and takes the same frames: the
        // reference draws each frame once, for all of them.
        for (Twin& t : twins) {
            if (w != t.width || h != t.height) t.resize(w, h);
        }
        // Only the front twin's reference is drawn. The surfaces and texture stores of the other
        // references fall behind, which does no harm as long as nobody reads them here.
        const std::vector<std::uint32_t> expected = twins.front().reference_frame(primitives, delta);
        for (Twin& t : twins) {
            SCOPED_TRACE(simd_level_name(t.ours.simd_level()));
            // Taken before the render so that an unchanged frame can be shown to leave the covered
            // tiles exactly as they were.
            const std::set<std::size_t> covered_before = tiles_with(t.ours, kTileCovered);
            ASSERT_TRUE(t.frame_matching(primitives, delta, expected));
            // An unchanged frame must be answered from the cache: no layer is rasterised, no tile
            // is dirty, and yet the pixels matched the reference above.
            if (unchanged) {
                EXPECT_EQ(t.ours.new_layers(), 0u);
                EXPECT_TRUE(tiles_with(t.ours, kTileDirty).empty());
                EXPECT_EQ(tiles_with(t.ours, kTileCovered), covered_before);
            }
            // Frame 0 is excluded because the first render sizes the canvas and reports that as a
            // resize. That leaves frame 30, once per level, which is the count checked after the
            // loop.
            resized_frames += t.ours.canvas_resized() && frame > 0;
        }
        repeats += unchanged;
        changed += !unchanged;
        previous = primitives;
    }
    // Open from the start, closed by the click of frame 9, open again at 12,
    // closed by Escape at 15.
    EXPECT_EQ(menu.substr(0, 12), "oooooo--oo--");
    // The 20 repeated frames satisfy this on their own: each has the primitives of the frame
    // before, an empty delta and the same size.
    EXPECT_GE(repeats, 18);
    EXPECT_GE(changed, 15);
    EXPECT_GT(atlas_updates, 0);
    EXPECT_EQ(resized_frames, static_cast<int>(levels.size()));
    EXPECT_EQ(field, "Warm pad Ωμ 音色");
}

// The hash against words written out by hand (an independent computation of
// FNV-1a over lowbias32); equality compares every field but the hash, floats
// by their bits, and whole vertex lists.
TEST(LayerIdentityTest, HashIsTheWordsInOrderAndEqualityComparesBits) {
    PreparedMesh mesh;
    // The number needs more than 32 bits, so its high word is not zero. The case that sets it to 9
    // keeps the low word and changes the high one alone.
    mesh.texture = {gui::TextureKind::User, (std::uint64_t{1} << 32) + 9};
    mesh.vertices = {{{1.0f, 2.0f}, {0, 0}, {10, 20, 30, 255}},
                     {{11.5f, 2.0f}, {1, 0}, {40, 50, 60, 255}},
                     {{11.5f, 12.0f}, {1, 1}, {70, 80, 90, 128}}};
    mesh.indices = {0, 2, 1};
    const std::array<float, 4> rect{1.0f, 2.0f, 11.5f, 12.0f};
    EXPECT_EQ(identity_hash(mesh, rect, 7, 3), 0xab39ddf2u);

    // A texture the store never held has generation 0.
    const std::uint64_t generation = TextureStore{}.generation(mesh.texture);
    EXPECT_EQ(generation, 0u);
    const LayerIdentity base{mesh, rect, 7, generation, identity_hash(mesh, rect, 7, generation)};
    // change edits one field of a copy of the base identity; hash_changes says whether the
    // recomputed hash must differ. Equality must fail in every case, whatever the hash does.
    struct Case {
        const char* name;
        void (*change)(LayerIdentity&);
        bool hash_changes;
    };
    // The last case is why a matching hash is not enough for a cache hit: a vertex that no index
    // reaches leaves the hash as it was, yet the vertex lists differ, so the identities do too.
    const Case cases[] = {
        {"index", [](LayerIdentity& id) { id.index = 8; }, true},
        {"generation", [](LayerIdentity& id) { id.generation = 1; }, true},
        {"rect's last bit", [](LayerIdentity& id) { id.rect[3] = std::nextafter(12.0f, 13.0f); }, true},
        {"texture kind", [](LayerIdentity& id) { id.mesh.texture.kind = gui::TextureKind::Managed; }, true},
        {"texture number's high word", [](LayerIdentity& id) { id.mesh.texture.number = 9; }, true},
        {"index order", [](LayerIdentity& id) { std::swap(id.mesh.indices[1], id.mesh.indices[2]); }, true},
        {"a colour byte", [](LayerIdentity& id) { id.mesh.vertices[2].color.a = 127; }, true},
        {"a vertex no index uses", [](LayerIdentity& id) { id.mesh.vertices.push_back({}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change functions leave the stored hash alone, so the inequality below has to come
        // from the fields themselves. The hash is then computed anew from the changed fields.
        LayerIdentity changed = base;
        c.change(changed);
        EXPECT_FALSE(changed == base);
        EXPECT_EQ(identity_hash(changed.mesh, changed.rect, changed.index, changed.generation) != base.hash,
                  c.hash_changes);
    }
    LayerIdentity other_hash = base;
    // The opposite of the table: the fields agree and only the stored hash is off by a bit, and
    // the two still count as equal.
    other_hash.hash ^= 1;
    EXPECT_TRUE(other_hash == base);
    // 0.0f == -0.0f holds for floats although their bits differ. Comparing bits tells the two
    // apart, as the hash over the same words has to.
    LayerIdentity zero = base, negative_zero = base;
    zero.rect[0] = 0.0f;
    negative_zero.rect[0] = -0.0f;
    EXPECT_FALSE(zero == negative_zero);
    // As floats, NaN is unequal even to itself, and a layer with one in its identity could not be
    // found in the cache again. The same bits count as equal here.
    LayerIdentity nan_a = base, nan_b = base;
    nan_a.rect[2] = nan_b.rect[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(nan_a == nan_b);
}

// Index 2 changes colour and nothing else, so the other three layers come from the cache. The
// half-transparent quad overlaps the changed one and must still be blended over it again in the
// dirty tiles, which the comparison with the reference checks.
TEST(RendererCache, OneColourChangedRasterisesItAloneAndDirtiesOnlyItsTiles) {
    Twin t(detect_simd_level(), 256, 192);
    std::vector<ClippedPrimitive> prims = {
        quad({{0, 0}, {256, 192}}, {20, 20, 20, 255}), quad({{10, 10}, {50, 40}}, {200, 0, 0, 255}),
        quad({{70, 70}, {140, 100}}, {0, 200, 0, 255}), quad({{100, 80}, {200, 180}}, {0, 0, 200, 128})};
    ASSERT_TRUE(t.frame(prims, white_atlas()));
    EXPECT_EQ(t.ours.new_layers(), 4u);
    EXPECT_EQ(t.ours.cache_size(), 4u);

    prims[2] = quad({{70, 70}, {140, 100}}, {0, 90, 90, 255});
    ASSERT_TRUE(t.frame(prims));
    EXPECT_EQ(t.ours.new_layers(), 1u);
    EXPECT_EQ(t.ours.cache_size(), 4u);
    EXPECT_FALSE(t.ours.canvas_resized());
    // The changed quad covers x 70 to 139 and y 70 to 99, which on this grid of 4 columns means
    // the tiles 5 and 6.
    EXPECT_EQ(tiles_with(t.ours, kTileDirty), tiles_of(70, 70, 140, 100, t.ours.tiles_x()));
    EXPECT_EQ(tiles_with(t.ours, kTileCovered).size(), 12u);  // the backdrop's 4 × 3
}

// Each case draws the base scene with all its textures, then a second frame with one thing
// changed, and counts the layers of that second frame. A fresh Twin per case keeps the cache of
// one from helping the next.
TEST(RendererCache, WhatChangesAnIdentityRasterisesExactlyThoseLayers) {
    struct Case {
        const char* name;
        std::vector<ClippedPrimitive> prims;
        TexturesDelta delta;
        std::uint64_t new_layers;
    };
    // Picture A is used by two quads, B by one and the font texture by one, so the count of new
    // layers shows which texture's users were rasterised again.
    const std::vector<ClippedPrimitive> base = {
        quad({{0, 0}, {100, 60}}, {255, 255, 255, 255}, kPictureA, true),
        quad({{0, 60}, {100, 100}}, {255, 255, 255, 255}, kPictureA, true),
        quad({{100, 0}, {160, 100}}, {255, 255, 255, 255}, kPictureB, true),
        quad({{20, 20}, {60, 40}}, {90, 10, 10, 255}),
    };
    // The list position is part of the identity. One quad in front moves the other four from 0..3
    // to 1..4, so all of them are new together with the inserted one: 5 layers.
    auto inserted = base;
    inserted.insert(inserted.begin(), quad({{150, 90}, {152, 92}}, {1, 2, 3, 255}));
    // Cuts the last quad from x 20..60 to 20..50. Its mesh stays the same, but the visible
    // rectangle changes, and with it the identity.
    auto clip_moved = base;
    clip_moved[3].clip = {{0, 0}, {50, 50}};
    TexturesDelta whole_a, partial_a, whole_b;
    whole_a.set.push_back(image(kPictureA, 2, 2, {9, 9, 9, 255}));
    // Changes the single texel at (1, 0). Both users of A are still rasterised again, because the
    // generation belongs to the texture and not to a region of it.
    partial_a.set.push_back(image(kPictureA, 1, 1, {60, 0, 0, 255}, std::array<std::uint32_t, 2>{1, 0}));
    whole_b.set.push_back(image(kPictureB, 3, 1, {0, 0, 60, 255}));
    const std::vector<Case> cases = {
        {"unchanged", base, {}, 0},
        {"inserted at the start", inserted, {}, 5},
        {"clip moved", clip_moved, {}, 1},
        {"whole update of A", base, whole_a, 2},
        {"partial update of A", base, partial_a, 2},
        {"update of B", base, whole_b, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twin t(detect_simd_level(), 160, 100);
        TexturesDelta first = white_atlas();
        first.set.push_back(image(kPictureA, 2, 2, {40, 80, 120, 255}));
        first.set.push_back(image(kPictureB, 2, 2, {120, 80, 40, 255}));
        ASSERT_TRUE(t.frame(base, first));
        ASSERT_TRUE(t.frame(c.prims, c.delta));
        EXPECT_EQ(t.ours.new_layers(), c.new_layers);
        // Layers of the earlier frame that the new one does not use must be gone; if they stayed,
        // the inserted case would hold more than its 5.
        EXPECT_EQ(t.ours.cache_size(), c.prims.size());
    }
}

// After a resize both layers are rasterised again, even the first, whose rectangle lies inside the
// old and the new canvas alike. The reference comparison also covers the pixels that moved within
// the target.
TEST(RendererCache, ResizeClearsTheCanvasAndRasterisesEverything) {
    Twin t(detect_simd_level(), 200, 100);
    const std::vector<ClippedPrimitive> prims = {quad({{0, 0}, {60, 30}}, {200, 0, 0, 255}),
                                                 quad({{100, 50}, {180, 90}}, {0, 200, 0, 255})};
    ASSERT_TRUE(t.frame(prims, white_atlas()));
    EXPECT_TRUE(t.ours.canvas_resized());
    ASSERT_TRUE(t.frame(prims));
    EXPECT_FALSE(t.ours.canvas_resized());
    t.resize(150, 120);
    ASSERT_TRUE(t.frame(prims));
    EXPECT_TRUE(t.ours.canvas_resized());
    EXPECT_EQ(t.ours.new_layers(), 2u);
    // Partial tiles count as whole ones: 150 / 64 rounds up to 3 and 120 / 64 to 2.
    EXPECT_EQ(t.ours.tiles_x(), 3u);
    EXPECT_EQ(t.ours.tiles_y(), 2u);
    // Only what the layers paint: the second is clipped at x = 150.
    const std::span<const std::uint32_t> canvas = t.ours.canvas();
    // A canvas pixel of 0 is one that no layer painted. The expected sum is 1800 pixels of the
    // first quad and 2000 of the second, of which 50 columns are left.
    const auto painted = std::count_if(canvas.begin(), canvas.end(), [](std::uint32_t p) { return p != 0; });
    EXPECT_EQ(painted, 60 * 30 + 50 * 40);
}

// A layer with nothing but zero pixels is still rasterised and cached, so it counts in both
// numbers. Its tile list is empty, though, and so no tile becomes covered or dirty.
TEST(RendererTiles, TransparentPrimitiveListsNoTileAndNeverReachesTheCanvas) {
    Twin t(detect_simd_level(), 100, 100);
    const std::vector<ClippedPrimitive> prims = {quad({{10, 10}, {90, 90}}, {0, 0, 0, 0})};
    ASSERT_TRUE(t.frame(prims, white_atlas()));
    EXPECT_EQ(t.ours.new_layers(), 1u);
    EXPECT_EQ(t.ours.cache_size(), 1u);
    EXPECT_TRUE(tiles_with(t.ours, kTileCovered | kTileDirty).empty());
}

TEST(RendererTiles, LayersListTheTilesOfTheirNonZeroPixels) {
    struct Case {
        const char* name;
        // 0 can stand for none because column 0 lies outside a layer that starts at x = 100.
        std::uint64_t x;  // the one non-zero pixel's column, or none
        std::vector<TileCoord> tiles;
    };
    // A 60-pixel layer from x = 100 lies over tile columns 1 (64..127) and 2.
    const Case cases[] = {
        {"x 100", 100, {{1, 0}}}, {"x 127", 127, {{1, 0}}},   {"x 128", 128, {{2, 0}}},
        {"x 159", 159, {{2, 0}}}, {"nothing painted", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer(100, 0, 60, 10, 0);
        // Row 5 of a layer 60 pixels wide, with the column counted from the layer's left edge: x =
        // 127 is index 5 * 60 + 27. A single bit set is enough to make the pixel count as painted.
        if (c.x != 0) layer.pixels[5 * 60 + (c.x - 100)] = 0x01000000u;
        layer.collect_tiles(3, 1);
        EXPECT_EQ(layer.tiles, c.tiles);
    }
    // Rows past the first tile row, and a grid narrower than the layer.
    Layer tall(0, 60, 130, 10, 0);
    // Index 0 is canvas pixel (0, 60), in tile (0, 0). Index 9 * 130 + 100 is (100, 69), in tile
    // (1, 1). The tiles (1, 0) and (0, 1) also lie under the layer but stay off the list, since no
    // pixel is painted there.
    tall.pixels[0] = 1;
    tall.pixels[9 * 130 + 100] = 1;
    tall.pixels[9 * 130 + 129] = 1;  // tile column 2, outside the grid
    tall.collect_tiles(2, 2);
    EXPECT_EQ(tall.tiles, (std::vector<TileCoord>{{0, 0}, {1, 1}}));
}

// Sizes around the 64-pixel tile edge: 64 fits one tile, 65 needs a second that is one pixel wide.
// For 1440 × 900 the quotients 22.5 and about 14.06 round up to 23 and 15.
TEST(RendererTiles, GridsCoverTheCanvasWithPartialLastTiles) {
    struct Case {
        std::uint64_t w, h, tiles_x, tiles_y;
    };
    for (const Case& c :
         {Case{10, 10, 1, 1}, Case{65, 64, 2, 1}, Case{64, 65, 1, 2}, Case{1, 1, 1, 1}, Case{1440, 900, 23, 15}}) {
        SCOPED_TRACE(std::to_string(c.w) + " × " + std::to_string(c.h));
        Twin t(detect_simd_level(), c.w, c.h);
        const std::vector<ClippedPrimitive> prims = {
            quad({{0, 0}, {static_cast<float>(c.w), static_cast<float>(c.h)}}, {10, 200, 30, 255})};
        ASSERT_TRUE(t.frame(prims, white_atlas()));
        EXPECT_EQ(t.ours.tiles_x(), c.tiles_x);
        EXPECT_EQ(t.ours.tiles_y(), c.tiles_y);
        EXPECT_EQ(tiles_with(t.ours, kTileCovered).size(), c.tiles_x * c.tiles_y);
        // The quad is opaque and fills the canvas, so a pixel of the Twin's fill left over in a
        // partial last tile would show up here.
        EXPECT_EQ(t.target, std::vector<std::uint32_t>(c.w * c.h, testing::to_pixel({10, 200, 30, 255})));
    }
}

// Visible rectangles up to 8192 pixels a side are layers (beyond 4096 at
// coarse precision), wider ones are skipped; clips that are NaN, infinite or
// empty skip the primitive; every frame equals the reference.
TEST(RendererLimits, WideLayersAndHostileClips) {
    constexpr float kRendererNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kRendererInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Rect rect;
        Rect clip;
        std::size_t layers;
    };
    // What counts is the pixels touched, not the length: 0.5 to 8192.5 is 8192 long but reaches
    // the columns 0 to 8192, which is 8193 and too many. A clip of 7 to 8199 leaves exactly 8192.
    // Infinite and 1e30 clips expect one layer, the quad left whole; the NaN and empty ones expect
    // none.
    const Case cases[] = {
        {"8192 wide", {{0, 0}, {8192, 2}}, kEverywhere, 1},
        {"8192 wide over 8193 pixels", {{0.5f, 0}, {8192.5f, 2}}, kEverywhere, 0},
        {"4097 wide, coarse", {{3.3f, 0.6f}, {4100.3f, 2}}, kEverywhere, 1},
        {"clipped to 8192", {{-100, 0}, {9000, 2}}, {{7, 0}, {8199, 3}}, 1},
        {"NaN clip", {{0, 0}, {10, 2}}, {{kRendererNaN, 0}, {10, 3}}, 0},
        {"infinite clip", {{0, 0}, {10, 2}}, {{-kRendererInf, -kRendererInf}, {kRendererInf, kRendererInf}}, 1},
        {"1e30 clip", {{0, 0}, {10, 2}}, {{-1e30f, -1e30f}, {1e30f, 1e30f}}, 1},
        {"empty clip", {{0, 0}, {10, 2}}, {{5, 0}, {5, 3}}, 0},
        {"NaN positions", {{kRendererNaN, 0}, {kRendererNaN, 2}}, kEverywhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is 8200 wide so that its own edge does not cut the widest rectangles before
        // the limit is put to the test.
        Twin t(detect_simd_level(), 8200, 3);
        const std::vector<ClippedPrimitive> prims = {
            quad(c.rect, {90, 160, 20, 255}, gui::kFontTexture, false, c.clip)};
        ASSERT_TRUE(t.frame(prims, white_atlas()));
        EXPECT_EQ(t.ours.cache_size(), c.layers);
    }
}

// Fixes the order within one frame: the set entries are applied, the primitives are drawn, and the
// free entries take effect last. Freeing before drawing would leave the quad without its picture.
TEST(RendererTextures, FreedInTheFrameDrawsWithTheTextureThenItIsGone) {
    Twin t(detect_simd_level(), 8, 8);
    TexturesDelta delta;
    delta.set.push_back(image(kPictureA, 8, 8, {200, 0, 0, 255}));
    delta.free.push_back(kPictureA);
    const std::vector<ClippedPrimitive> prims = {quad({{0, 0}, {8, 8}}, {255, 255, 255, 255}, kPictureA, true)};
    ASSERT_TRUE(t.frame(prims, delta));
    // Index 27 is pixel (3, 3) of the 8 × 8 target, well inside the quad.
    EXPECT_EQ(t.target[27], testing::to_pixel({200, 0, 0, 255}));
    EXPECT_EQ(t.ours.textures().find(kPictureA), nullptr);
    // A freed texture reports generation 0, the same as one the store never held.
    EXPECT_EQ(t.ours.textures().generation(kPictureA), 0u);
}

// Texture changes must not depend on what is drawn. One renderer draws a textured quad, the other
// gets no primitives and a single pixel, and after the same two deltas their stores must agree on
// presence, generation and texels.
TEST(RendererTextures, OnePixelFrameChangesTheStoreAsAFullFrameWould) {
    TexturesDelta first = white_atlas();
    first.set.push_back(image(kPictureA, 4, 4, {1, 2, 3, 255}));
    first.set.push_back(image(kPictureB, 2, 2, {4, 5, 6, 255}));
    TexturesDelta second;
    second.set.push_back(image(kPictureA, 2, 1, {7, 8, 9, 255}, std::array<std::uint32_t, 2>{1, 1}));
    second.free.push_back(kPictureB);
    const std::vector<ClippedPrimitive> prims = {quad({{0, 0}, {30, 30}}, {255, 255, 255, 255}, kPictureA, true)};

    Renderer full = testing::renderer_at(detect_simd_level(), true);
    Renderer scratch = testing::renderer_at(detect_simd_level(), true);
    std::vector<std::uint32_t> window(40 * 40), one(1);
    for (const TexturesDelta* d : {&first, &second}) {
        full.render(PixelBuffer(window, 40, 40), prims, *d, 1.0f);
        scratch.render(PixelBuffer(one, 1, 1), std::span<const ClippedPrimitive>{}, *d, 1.0f);
    }
    for (gui::TextureId id : {gui::kFontTexture, kPictureA, kPictureB}) {
        const Texture* a = full.textures().find(id);
        const Texture* b = scratch.textures().find(id);
        // Both must hold the texture or both must lack it; after this check, testing a alone is
        // enough before reading the texels of both.
        ASSERT_EQ(a == nullptr, b == nullptr);
        EXPECT_EQ(full.textures().generation(id), scratch.textures().generation(id));
        if (a != nullptr) {
            EXPECT_EQ(a->pixels, b->pixels);
        }
    }
    EXPECT_EQ(scratch.textures().find(kPictureB), nullptr);
    EXPECT_EQ(one[0], 0u);
}

// A skipped primitive (an empty mesh) keeps its list position: the meshes
// after it move on by one.
TEST(RendererFrames, SkippedPrimitivesCountInTheIndex) {
    Twin t(detect_simd_level(), 32, 32);
    const ClippedPrimitive a = quad({{0, 0}, {16, 16}}, {200, 0, 0, 255});
    const ClippedPrimitive b = quad({{16, 16}, {32, 32}}, {0, 200, 0, 255});
    ASSERT_TRUE(t.frame(std::vector<ClippedPrimitive>{a, b}, white_atlas()));
    const std::vector<ClippedPrimitive> mixed = {a, {kEverywhere, gui::Mesh{}}, b};
    // Called on our renderer directly, so the reference does not draw this frame. Its earlier
    // pixels still serve for the comparison, because the quads are opaque and drawing them again
    // at the same places changes nothing.
    t.ours.render(PixelBuffer(t.target, 32, 32), mixed, {}, 1.0f);
    EXPECT_EQ(t.ours.new_layers(), 1u);  // b moved from index 1 to 2
    EXPECT_EQ(t.ours.cache_size(), 2u);
    EXPECT_EQ(t.target, testing::to_pixels(t.reference));
}

// The caller that keeps its pixels between frames: with an opaque backdrop
// first, every frame is what a fresh render gives; without one, a removed
// primitive stays on the target (the renderer never clears it).
TEST(RendererFrames, OpaqueBackdropMakesEveryFrameFreshWithoutItRemovedPixelsStay) {
    const ClippedPrimitive backdrop = quad({{0, 0}, {130, 70}}, {30, 30, 30, 255});
    const std::vector<ClippedPrimitive> a = {backdrop, quad({{5, 5}, {60, 40}}, {200, 0, 0, 255}),
                                             quad({{70, 10}, {125, 65}}, {0, 0, 200, 120})};
    const std::vector<ClippedPrimitive> b = {backdrop, quad({{20, 30}, {100, 60}}, {0, 200, 0, 200})};
    const std::vector<std::uint32_t> fresh_target = testing::random_pixels(7, 130 * 70);

    std::vector<std::uint32_t> fresh = fresh_target;
    Renderer once = testing::renderer_at(detect_simd_level());
    once.render(PixelBuffer(fresh, 130, 70), b, white_atlas(), 1.0f);
    // Two targets with different random contents must both end up equal to the fresh one, which
    // began from a third. A pixel showing through from the start, or left from the scene a, would
    // break the match.
    for (std::uint64_t seed : {1u, 2u}) {
        std::vector<std::uint32_t> kept = testing::random_pixels(seed, 130 * 70);
        Renderer r = testing::renderer_at(detect_simd_level());
        r.render(PixelBuffer(kept, 130, 70), a, white_atlas(), 1.0f);
        r.render(PixelBuffer(kept, 130, 70), b, {}, 1.0f);
        EXPECT_EQ(kept, fresh);
    }

    Twin t(detect_simd_level(), 130, 70, 0);
    const std::vector<ClippedPrimitive> red = {quad({{5, 5}, {60, 40}}, {200, 0, 0, 255})};
    ASSERT_TRUE(t.frame(red, white_atlas()));
    ASSERT_TRUE(t.frame(red));
    // The empty frame follows an unchanged one, so the tiles of the removed quad have to be
    // remembered across a frame in which nothing was dirty.
    ASSERT_TRUE(t.frame(std::vector<ClippedPrimitive>{}));
    EXPECT_EQ(t.target[10 * 130 + 10], testing::to_pixel({200, 0, 0, 255}));  // still there
    EXPECT_EQ(t.ours.cache_size(), 0u);
    // The tile is dirty although nothing is drawn there now: the canvas has to be cleared where
    // the removed layer was, even while the target keeps its red pixels.
    EXPECT_EQ(tiles_with(t.ours, kTileDirty), tiles_of(5, 5, 60, 40, t.ours.tiles_x()));
    const std::span<const std::uint32_t> canvas = t.ours.canvas();
    EXPECT_TRUE(std::all_of(canvas.begin(), canvas.end(), [](std::uint32_t p) { return p == 0; }));
}

// The busiest kit screen at both scales: once warm, a frame equal to the one
// before allocates and frees nothing; the cache reports at least its layers'
// pixels.
TEST(RendererFrames, UnchangedFrameAllocatesNothingOnceWarm) {
    gui::Context ctx;
    kit::install_fonts(ctx);
    kit::testing::BusyScreen screen;
    gui::FullOutput out;
    TexturesDelta textures;
    for (int i = 0; i < 3; ++i) {
        gui::RawInput raw;
        raw.screen_rect = kit::testing::kBusyScreen;
        raw.time = 1.0;
        screen.run_dark(ctx, raw, out);
        // Gathers the texture updates of all three context frames, since each renderer below
        // receives them in one delta with its first frame.
        for (auto& d : out.textures_delta.set) textures.set.push_back(std::move(d));
    }
    for (float ppp : {1.0f, 2.0f}) {
        SCOPED_TRACE(ppp);
        const std::vector<ClippedPrimitive> prims = gui::tessellate(out.shapes, ppp);
        const auto w = static_cast<std::uint64_t>(1440 * ppp), h = static_cast<std::uint64_t>(900 * ppp);
        std::vector<std::uint32_t> px(w * h);
        for (SimdLevel level : runnable_levels()) {
            Renderer r = testing::renderer_at(level);
            const PixelBuffer target(px, w, h);
            r.render(target, prims, textures, ppp);
            r.render(target, prims, {}, ppp);
            // Built before the guard, like the PixelBuffer and the primitives, so that only what
            // render itself does falls under the count.
            const TexturesDelta none;
            orrin::testing::AllocationGuard guard;
            r.render(target, prims, none, ppp);
            EXPECT_EQ(guard.counts().allocations, 0u) << simd_level_name(level);
            EXPECT_EQ(guard.counts().frees, 0u) << simd_level_name(level);
            EXPECT_EQ(r.new_layers(), 0u);
            // Keeps the zero counts meaningful: they hold for a scene of more than 100 cached
            // layers, not for one that is nearly empty.
            EXPECT_GT(r.cache_size(), 100u);
            std::uint64_t layer_pixels = 0;
            // Four bytes per pixel, so this is the least the cache can take. The upper bound
            // leaves room for three times that plus 64 MiB.
            for (const auto& [identity, layer] : r.layer_cache()) layer_pixels += layer.width * layer.height * 4;
            EXPECT_GE(testing::cache_bytes(r), layer_pixels);
            EXPECT_LT(testing::cache_bytes(r), 3 * layer_pixels + (64u << 20));
        }
    }
}

// EXPECT_DEATH runs its statement in a child process, so r in this process is untouched by the
// failing calls and can be used again further down.
TEST(RendererDeathTest, ZeroSizesAndScalesStopWithTheirAssertions) {
    Renderer r = testing::renderer_at(SimdLevel::Scalar);
    const std::vector<ClippedPrimitive> none;
    EXPECT_DEATH(r.render_tiled(0, 10, none, {}, 1.0f), "assertion failed: width > 0");
    EXPECT_DEATH(r.render_tiled(10, 0, none, {}, 1.0f), "assertion failed: height > 0");
    std::vector<std::uint32_t> px(4);
    // NaN belongs with zero and the negative scale because ppp > 0.0 is false for it as well; a
    // check written as ppp <= 0.0 would let it through.
    for (float ppp : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_DEATH(r.render(PixelBuffer(px, 2, 2), none, {}, ppp), "assertion failed: pixels_per_point > 0.0");
    }
    // Gives the canvas its 4 pixels first, so that the composite below has a size to disagree
    // with: 3 target pixels against 4.
    r.render_tiled(2, 2, none, {}, 1.0f);
    std::vector<std::uint32_t> three(3);
    EXPECT_DEATH(r.composite(PixelBuffer(three, 3, 1)),
                 "assertion failed: target pixels == canvas pixels \\(left: 3, right: 4\\)");
}

}  // namespace
}  // namespace orrin::raster
