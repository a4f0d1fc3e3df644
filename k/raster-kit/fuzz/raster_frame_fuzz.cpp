// Random sequences of frames (hostile primitives, texture sets and frees,
// size changes, pixels per point) drawn by one renderer and by the reference
// onto equal targets, resized as the view resizes its pixels (kept by index,
// new ones 0): nothing is read or written outside (ASan, UBSan), and the
// targets hold the same bytes after every frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/raster/renderer.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace raster = orrin::raster;
namespace gui = orrin::ulvar::gui;
namespace ref = orrin::ulvar::gui::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    raster::testing::FuzzReader in(data, size);
    const auto level =
        static_cast<raster::SimdLevel>(in.byte() % (static_cast<unsigned>(raster::detect_simd_level()) + 1));
    raster::Renderer renderer = raster::testing::renderer_at(level);
    ref::TextureStore store;
    std::uint64_t w = 1 + in.byte() % 140, h = 1 + in.byte() % 140;
    std::vector<std::uint32_t> target = raster::testing::random_pixels(size, w * h);
    ref::Surface reference = raster::testing::to_surface(target, w, h);

    for (int frame = 0; frame < 8 && !in.done(); ++frame) {
        if (in.byte() % 4 == 0) {
            w = 1 + in.byte() % 140;
            h = 1 + in.byte() % 140;
            target.resize(w * h, 0u);
            reference.width = w;
            reference.height = h;
            reference.pixels.resize(w * h);
        }
        const std::uint8_t scale = in.byte();
        float ppp = scale < 128 ? 1.0f : scale < 192 ? 2.0f : scale < 224 ? 1.5f : in.coordinate();
        if (!(ppp > 0.0f && ppp < 1e30f)) ppp = 1.0f;  // what the view passes

        gui::TexturesDelta delta;
        for (int n = in.byte() % 3; n > 0; --n) {
            gui::ImageDelta set{in.id(), std::nullopt, {in.byte() % 6u, in.byte() % 6u, {}}, in.options()};
            // The GUI sends filter 0 or 1; the reference reads every other
            // byte as linear, the renderer as nearest.
            set.options.magnification %= 2;
            if (in.byte() % 3 == 0) set.pos = std::array<std::uint32_t, 2>{in.texel_position(), in.texel_position()};
            for (std::uint32_t i = 0; i < set.image.width * set.image.height; ++i) {
                set.image.pixels.push_back(in.colour());
            }
            delta.set.push_back(std::move(set));
        }
        for (int n = in.byte() % 4 == 0 ? 1 : 0; n > 0; --n) delta.free.push_back(in.id());

        std::vector<gui::ClippedPrimitive> primitives;
        for (int p = in.byte() % 7; p > 0; --p) {
            gui::ClippedPrimitive prim;
            prim.clip = in.byte() % 2 == 0
                            ? gui::Rect{{0, 0}, {200, 200}}
                            : gui::Rect{{in.position() * 4, in.position() * 4}, {in.position() * 8, in.position() * 8}};
            prim.mesh.texture = in.byte() % 2 == 0 ? gui::kFontTexture : in.id();
            for (int n = in.byte() % 9; n > 0; --n) {
                prim.mesh.vertices.push_back({{in.position() * 6, in.position() * 6},
                                              {in.coordinate() * 0.25f, in.coordinate() * 0.25f},
                                              in.colour()});
            }
            const auto range = static_cast<std::uint32_t>(prim.mesh.vertices.size()) + (in.byte() % 8 == 0 ? 1 : 0);
            for (int n = in.byte() % 13; n > 0; --n) prim.mesh.indices.push_back(range == 0 ? 0 : in.byte() % range);
            primitives.push_back(std::move(prim));
        }
        renderer.render(raster::PixelBuffer(target, w, h), primitives, delta, ppp);
        ref::render(store, reference, primitives, delta, ppp);
        orrin::check(target == raster::testing::to_pixels(reference), "the renderer and the reference differ");
        if (in.byte() % 4 == 0) {  // now and then the frame before again
            renderer.render(raster::PixelBuffer(target, w, h), primitives, {}, ppp);
            ref::render(store, reference, primitives, {}, ppp);
            orrin::check(target == raster::testing::to_pixels(reference), "an unchanged frame differs");
        }
    }
    return 0;
}
