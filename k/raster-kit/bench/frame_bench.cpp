// The renderer's frames on the busiest kit screen at 1440 × 900 points, at 1
// and 2 pixels per point: a first frame of a fresh renderer, an unchanged
// frame, a frame with one widget changed, a resize; beside cairo drawing the
// same meshes every frame (image surface ARGB32, no antialiasing, pixman
// backend). Also the layer identity's hash and equality on meshes of 100 to
// 10,000 vertices.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "color/pixel.hpp"
#include "orrin/raster/color.hpp"
#include "orrin/raster/renderer.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace orrin::raster {
namespace {

namespace kit = ulvar::kit;

// The levels are compared in order, so a level up to the detected one may run. SkipWithError does
// not leave the benchmark function by itself: a caller must return at once on true, before it
// calls code of that level.
bool level_missing(benchmark::State& state, SimdLevel level) {
    if (level <= detect_simd_level()) return false;
    state.SkipWithError("level not on this machine");
    return true;
}

// The screen after 40 frames (every texture set of them gathered), and the
// same screen with one toggle switch flipped, its animation run out.
struct KitFrames {
    // Holds the sets of both runs, 80 frames in frame order, so one delta serves shapes and
    // toggled alike.
    gui::TexturesDelta textures;
    std::vector<gui::ClippedShape> shapes;
    std::vector<gui::ClippedShape> toggled;

    KitFrames() {
        gui::Context ctx;
        kit::install_fonts(ctx);
        kit::testing::BusyScreen screen;
        gui::FullOutput out;
        double time = 0.0;
        // Captures time by reference: the second run goes on from frame 41 at 41/60 s instead of
        // starting the clock again, and the context sees steady steps of 1/60 s across the flip.
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                gui::RawInput raw;
                raw.screen_rect = kit::testing::kBusyScreen;
                raw.time = time += 1.0 / 60.0;
                screen.run_dark(ctx, raw, out);
                // The deltas are moved out of out, which the next frame reuses, so they must be
                // taken here, frame by frame. Of the shapes, the last frame's are enough.
                for (gui::ImageDelta& d : out.textures_delta.set) textures.set.push_back(std::move(d));
            }
        };
        run(40);
        // A copy, because the second run writes into the same out.
        shapes = out.shapes;
        // Flipped between the runs on the same screen and context, so the other widgets keep their
        // state. The 40 frames that follow give the animation about 0.67 s.
        screen.toggles[5] = !screen.toggles[5];
        run(40);
        toggled = out.shapes;
    }
};

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid for the benchmarks that share it.
const KitFrames& kit_frames() {
    static const KitFrames frames;
    return frames;
}

// One pixel scale of the screen: the size in pixels, 2880 × 1800 at ppp 2, and both states of the
// screen tessellated for that scale.
struct Scaled {
    float ppp;
    std::uint64_t width, height;
    std::vector<gui::ClippedPrimitive> primitives;
    std::vector<gui::ClippedPrimitive> toggled;
};

// The first call builds both scales, whichever is asked for, and through kit_frames() the screen
// too. Benchmarks call it before their timed loop for that reason. A ppp other than 1 gets the
// scale of 2, so the registered arguments must stay 1 and 2.
const Scaled& scaled(float ppp) {
    static const auto make = [](float p) {
        const KitFrames& f = kit_frames();
        return Scaled{p, static_cast<std::uint64_t>(1440 * p), static_cast<std::uint64_t>(900 * p),
                      gui::tessellate(f.shapes, p), gui::tessellate(f.toggled, p)};
    };
    static const Scaled one = make(1.0f), two = make(2.0f);
    return ppp == 1.0f ? one : two;
}

// Takes the sum over the whole run; kAvgIterations divides it by the iterations, so 300 layers in
// 100 frames read as 3 per frame.
void count_layers(benchmark::State& state, std::uint64_t layers) {
    state.counters["layers"] = benchmark::Counter(static_cast<double>(layers), benchmark::Counter::kAvgIterations);
}

void BM_FrameFirst(benchmark::State& state, SimdLevel level) {
    if (level_missing(state, level)) return;
    const Scaled& s = scaled(static_cast<float>(state.range(0)));
    // Allocated once outside the loop, so the timing holds no allocation of the target.
    std::vector<std::uint32_t> px(s.width * s.height);
    std::uint64_t layers = 0, bytes = 0;
    for (auto _ : state) {
        // A new renderer per iteration, so no frame finds layers kept from the one before.
        Renderer r = testing::renderer_at(level);
        r.render(PixelBuffer(px, s.width, s.height), s.primitives, kit_frames().textures, s.ppp);
        layers += r.new_layers();
        // The largest size seen, not a sum, so the counter does not grow with the number of
        // iterations.
        bytes = std::max(bytes, testing::cache_bytes(r));
        state.PauseTiming();  // the release of the cache is not the frame's
        // Assigning a fresh renderer drops the filled one while the clock is stopped; the
        // destructor at the end of the iteration then meets one that has drawn nothing.
        r = testing::renderer_at(level);
        state.ResumeTiming();
    }
    count_layers(state, layers);
    state.counters["cache_MB"] = static_cast<double>(bytes) / (1 << 20);
}

// A renderer that drew the screen once, with its target.
struct Warm {
    std::vector<std::uint32_t> px;
    Renderer renderer;
    Warm(SimdLevel level, const Scaled& s) : px(s.width * s.height), renderer(testing::renderer_at(level)) {
        // Draws within the constructor, so the first measured frame already has a predecessor. The
        // texture sets are handed over here and not again: run_warm passes an empty delta and
        // relies on the renderer keeping them.
        renderer.render(PixelBuffer(px, s.width, s.height), s.primitives, kit_frames().textures, s.ppp);
    }
};

// Frames of a warm renderer, the primitives and size of each given by
// frame(i).
template <typename Frame>
void run_warm(benchmark::State& state, SimdLevel level, Frame&& frame) {
    // Tested before the scene and the warm renderer are built, since building Warm already draws
    // at this level.
    if (level_missing(state, level)) return;
    const Scaled& s = scaled(static_cast<float>(state.range(0)));
    Warm warm(level, s);
    const gui::TexturesDelta none;
    std::uint64_t layers = 0, i = 0;
    for (auto _ : state) {
        // The index starts at 0 and grows by one per measured frame, so a frame function can
        // alternate on its parity. The primitives come back as a pointer, which must stay valid
        // through the render; the callers point into the static Scaled.
        const auto [primitives, w, h] = frame(s, i++);
        // The target is the front of the full-size buffer: 1400 × 860 takes 1,204,000 of its
        // 1,296,000 pixels. A frame must not be larger than the Scaled size, or first() would
        // reach past the end.
        warm.renderer.render(PixelBuffer(std::span(warm.px).first(w * h), w, h), *primitives, none, s.ppp);
        layers += warm.renderer.new_layers();
    }
    count_layers(state, layers);
}

struct FrameShape {
    const std::vector<gui::ClippedPrimitive>* primitives;
    std::uint64_t width, height;
};

void BM_FrameUnchanged(benchmark::State& state, SimdLevel level) {
    run_warm(state, level, [](const Scaled& s, std::uint64_t) { return FrameShape{&s.primitives, s.width, s.height}; });
}

// Every frame flips the toggle: one widget's primitives change.
void BM_FrameOneWidgetChanged(benchmark::State& state, SimdLevel level) {
    run_warm(state, level, [](const Scaled& s, std::uint64_t i) {
        // Frame 0 takes the toggled screen because Warm drew the other one. Thus the first
        // measured frame differs from its predecessor too, as do those after it.
        return FrameShape{i % 2 == 0 ? &s.toggled : &s.primitives, s.width, s.height};
    });
}

// Every frame alternates between 40 pixels less each way and the full size.
void BM_FrameResize(benchmark::State& state, SimdLevel level) {
    run_warm(state, level, [](const Scaled& s, std::uint64_t i) {
        // Frame 0 is the smaller one, since Warm drew at full size, so the size changes at every
        // measured frame. The 40 are pixels at both scales: 1400 × 860 at 1, 2840 × 1760 at 2.
        const std::uint64_t less = i % 2 == 0 ? 40 : 0;
        return FrameShape{&s.primitives, s.width - less, s.height - less};
    });
}

// Registers one benchmark at three levels with two scales, six rows in all. Levels the machine
// lacks are registered too and skipped when they run. The last line has no semicolon, as the use
// supplies it.
#define ORRIN_FRAME_BENCH(fn)                                                                        \
    BENCHMARK_CAPTURE(fn, scalar, SimdLevel::Scalar)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, sse41, SimdLevel::Sse41)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(fn, avx2, SimdLevel::Avx2)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
ORRIN_FRAME_BENCH(BM_FrameFirst);
ORRIN_FRAME_BENCH(BM_FrameUnchanged);
ORRIN_FRAME_BENCH(BM_FrameOneWidgetChanged);
ORRIN_FRAME_BENCH(BM_FrameResize);

// --- cairo, the same meshes every frame -------------------------------------

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// A texture as a premultiplied ARGB32 surface (A, R, G, B from the high byte).
SurfacePtr cairo_texture(const Texture& t) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(t.width), static_cast<int>(t.height)),
                 cairo_surface_destroy);
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // without the latter it may go on using what it knew of the surface before the writes.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    // In bytes, and possibly more than 4 × width, so the rows are found by byte offset while the
    // texture's own rows are packed at width pixels.
    const int stride = cairo_image_surface_get_stride(s.get());
    for (std::uint64_t y = 0; y < t.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint64_t x = 0; x < t.width; ++x) row[x] = swap_channels(t.pixels[y * t.width + x]);
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

struct Straight {
    double r, g, b, a;
};
// A premultiplied colour as cairo's straight one.
Straight straight(std::uint32_t p) {
    const double a = channel(p, 3) / 255.0;
    // Full transparency has no straight colour to recover, and the division below would be by
    // zero.
    if (a == 0.0) return {0, 0, 0, 0};
    // Dividing by alpha undoes the premultiplication: red 64 at alpha 128 gives (64 / 255) / (128
    // / 255) = 0.5.
    return {channel(p, 0) / 255.0 / a, channel(p, 1) / 255.0 / a, channel(p, 2) / 255.0 / a, a};
}
std::uint32_t color_word(gui::Color32 c) { return pack_pixel(c.r, c.g, c.b, c.a); }

// One primitive's drawing, made once: solid triangles of one colour as one
// path, textured quads as rectangles of the texture (masking a colour unless
// white), colour-interpolated triangles as one mesh pattern.
struct CairoRun {
    // The kind decides which fields count: Solid uses color and triangles, Gouraud uses triangles
    // and corners under the same index, Quad uses color, rect, to_texture and texture. The others
    // stay empty.
    enum class Kind { Solid, Quad, Gouraud } kind;
    Straight color{};
    std::vector<std::array<gui::Pos2, 3>> triangles;
    std::vector<std::array<Straight, 3>> corners;
    gui::Rect rect{};
    cairo_matrix_t to_texture{};
    // Borrowed from CairoScene::surfaces, so a run must not outlive its scene.
    cairo_surface_t* texture = nullptr;
};
// The clip is in pixels. The runs are drawn in their order, which keeps the mesh's painting order
// where triangles overlap.
struct CairoPrimitive {
    gui::Rect clip;
    std::vector<CairoRun> runs;
};

struct CairoScene {
    // Owns what the runs point to. Moving the scene moves the pointers but not the surfaces, so
    // the runs stay valid.
    std::vector<SurfacePtr> surfaces;
    std::vector<CairoPrimitive> primitives;
    std::uint64_t triangles = 0;
};

CairoScene cairo_scene(const Scaled& s) {
    CairoScene scene;
    TextureStore store;
    // Needed just while the scene is built, to sample texels; cairo_texture copies the atlas's
    // pixels, so the scene keeps nothing of the store. The gathered sets must include the font
    // texture, as atlas is used without a test.
    store.apply_texture_sets(kit_frames().textures.set);
    const Texture* atlas = store.find(gui::kFontTexture);
    scene.surfaces.push_back(cairo_texture(*atlas));
    cairo_surface_t* atlas_surface = scene.surfaces.back().get();
    for (const gui::ClippedPrimitive& p : s.primitives) {
        const auto prepared = testing::prepared_mesh(p.mesh, false, s.ppp);
        // Leaves out primitives with nothing to draw and those of another texture, since the atlas
        // alone has a surface here.
        if (!prepared || p.mesh.texture != gui::kFontTexture) continue;
        CairoPrimitive out{{{p.clip.min.x * s.ppp, p.clip.min.y * s.ppp}, {p.clip.max.x * s.ppp, p.clip.max.y * s.ppp}},
                           {}};
        const auto& idx = prepared->mesh.indices;
        const auto& vs = prepared->mesh.vertices;
        // Takes the indices three at a time; one or two left over at the end are ignored.
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            const gui::Vertex a = vs[idx[t]], b = vs[idx[t + 1]], c = vs[idx[t + 2]];
            ++scene.triangles;
            // Equal uvs at the three corners mean the triangle shows a single texel, so no texture
            // mapping is needed. With equal colours too it is solid, otherwise it is interpolated;
            // differing uvs lead to the quad case.
            const bool same_uv = a.uv == b.uv && b.uv == c.uv, same_color = a.color == b.color && b.color == c.color;
            if (same_uv && same_color) {
                const std::uint32_t shade = pixel_ops::modulate(color_word(a.color), atlas->sample(a.uv.x, a.uv.y));
                const Straight col = straight(shade);
                // Compares with the last run alone: joining an earlier one of the same colour
                // would draw this triangle before those in between. Straight is four doubles
                // without padding, so memcmp sees values and nothing else.
                if (out.runs.empty() || out.runs.back().kind != CairoRun::Kind::Solid ||
                    std::memcmp(&out.runs.back().color, &col, sizeof col) != 0) {
                    out.runs.push_back({CairoRun::Kind::Solid, col, {}, {}, {}, {}, nullptr});
                }
                out.runs.back().triangles.push_back({a.pos, b.pos, c.pos});
            } else if (same_uv) {
                // No colour test here, as the colours belong to the corners and one mesh pattern
                // can hold them all.
                if (out.runs.empty() || out.runs.back().kind != CairoRun::Kind::Gouraud) {
                    out.runs.push_back({CairoRun::Kind::Gouraud, {}, {}, {}, {}, {}, nullptr});
                }
                const std::uint32_t texel = atlas->sample(a.uv.x, a.uv.y);
                out.runs.back().triangles.push_back({a.pos, b.pos, c.pos});
                out.runs.back().corners.push_back({straight(pixel_ops::modulate(color_word(a.color), texel)),
                                                   straight(pixel_ops::modulate(color_word(b.color), texel)),
                                                   straight(pixel_ops::modulate(color_word(c.color), texel))});
            } else if (t + 5 < idx.size()) {
                // A textured quad: its two triangles' box, the texture mapped
                // from the box's corners.
                const gui::Vertex d = vs[idx[t + 3]], e = vs[idx[t + 4]], f = vs[idx[t + 5]];
                gui::Rect box{{std::min({a.pos.x, b.pos.x, c.pos.x, d.pos.x, e.pos.x, f.pos.x}),
                               std::min({a.pos.y, b.pos.y, c.pos.y, d.pos.y, e.pos.y, f.pos.y})},
                              {std::max({a.pos.x, b.pos.x, c.pos.x, d.pos.x, e.pos.x, f.pos.x}),
                               std::max({a.pos.y, b.pos.y, c.pos.y, d.pos.y, e.pos.y, f.pos.y})}};
                // One triangle is enough for the uv range, as three corners of an upright
                // rectangle already span it.
                gui::Rect uv{{std::min({a.uv.x, b.uv.x, c.uv.x}), std::min({a.uv.y, b.uv.y, c.uv.y})},
                             {std::max({a.uv.x, b.uv.x, c.uv.x}), std::max({a.uv.y, b.uv.y, c.uv.y})}};
                CairoRun run{CairoRun::Kind::Quad, straight(color_word(a.color)), {}, {}, box, {}, atlas_surface};
                // Texels per pixel: 8 texels over a box 16 pixels wide give 0.5. The lower bound
                // of 1e-6 keeps a box of no width from dividing by zero.
                const double sx = (uv.max.x - uv.min.x) * atlas->size_x / std::max(1e-6f, box.width());
                const double sy = (uv.max.y - uv.min.y) * atlas->size_y / std::max(1e-6f, box.height());
                // Cairo's pattern matrix goes from drawing space to the texture, and the offset
                // sends the box's corner to the uv corner. With sx 0.5, a box from x 100 and a
                // left texel of 32, it is 32 - 50 = -18, and 100 maps to 50 - 18 = 32.
                cairo_matrix_init(&run.to_texture, sx, 0, 0, sy, uv.min.x * atlas->size_x - sx * box.min.x,
                                  uv.min.y * atlas->size_y - sy * box.min.y);
                out.runs.push_back(run);
                // Together with the loop's own step this moves on by six indices, past the second
                // triangle, which is counted here because the loop will not see it.
                t += 3;
                ++scene.triangles;
            }
        }
        scene.primitives.push_back(std::move(out));
    }
    return scene;
}

void draw_cairo(cairo_t* cr, const CairoScene& scene) {
    for (const CairoPrimitive& p : scene.primitives) {
        // cairo_clip intersects with the clip in force, so without the reset each primitive would
        // be cut by those before it.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, p.clip.min.x, p.clip.min.y, p.clip.width(), p.clip.height());
        cairo_clip(cr);
        for (const CairoRun& run : p.runs) {
            switch (run.kind) {
                case CairoRun::Kind::Solid:
                    // The triangles form one path with one fill, so a pixel is painted at most
                    // once even where they overlap.
                    for (const auto& t : run.triangles) {
                        cairo_move_to(cr, t[0].x, t[0].y);
                        cairo_line_to(cr, t[1].x, t[1].y);
                        cairo_line_to(cr, t[2].x, t[2].y);
                        cairo_close_path(cr);
                    }
                    cairo_set_source_rgba(cr, run.color.r, run.color.g, run.color.b, run.color.a);
                    cairo_fill(cr);
                    break;
                case CairoRun::Kind::Gouraud: {
                    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
                    for (std::size_t i = 0; i < run.triangles.size(); ++i) {
                        const auto& t = run.triangles[i];
                        cairo_mesh_pattern_begin_patch(mesh);
                        cairo_mesh_pattern_move_to(mesh, t[0].x, t[0].y);
                        cairo_mesh_pattern_line_to(mesh, t[1].x, t[1].y);
                        cairo_mesh_pattern_line_to(mesh, t[2].x, t[2].y);
                        // Corner k belongs to the k-th point given to the patch, so the colours
                        // must follow the order of the points above.
                        for (unsigned k = 0; k < 3; ++k) {
                            const Straight c = run.corners[i][k];
                            cairo_mesh_pattern_set_corner_color_rgba(mesh, k, c.r, c.g, c.b, c.a);
                        }
                        cairo_mesh_pattern_end_patch(mesh);
                    }
                    cairo_set_source(cr, mesh);
                    // Paints the whole clip; outside its patches the pattern is transparent. The
                    // context holds its own reference to the source, so the destroy below gives up
                    // just the one made here.
                    cairo_paint(cr);
                    cairo_pattern_destroy(mesh);
                    break;
                }
                case CairoRun::Kind::Quad: {
                    cairo_pattern_t* texture = cairo_pattern_create_for_surface(run.texture);
                    cairo_pattern_set_matrix(texture, &run.to_texture);
                    cairo_pattern_set_filter(texture, CAIRO_FILTER_NEAREST);
                    // The clip set for masking must end with this quad, or it would confine the
                    // primitive's later runs.
                    cairo_save(cr);
                    cairo_rectangle(cr, run.rect.min.x, run.rect.min.y, run.rect.width(), run.rect.height());
                    // The exact comparison holds for opaque white, as 255 / 255.0 is exactly 1.
                    // White shows the texture's own colours; another colour is painted through the
                    // texture's alpha alone.
                    if (run.color.r == 1.0 && run.color.g == 1.0 && run.color.b == 1.0 && run.color.a == 1.0) {
                        cairo_set_source(cr, texture);
                        cairo_fill(cr);
                    } else {
                        cairo_clip(cr);
                        cairo_set_source_rgba(cr, run.color.r, run.color.g, run.color.b, run.color.a);
                        cairo_mask(cr, texture);
                    }
                    cairo_restore(cr);
                    cairo_pattern_destroy(texture);
                    break;
                }
            }
        }
    }
}

void BM_CairoRedraw(benchmark::State& state) {
    const Scaled& s = scaled(static_cast<float>(state.range(0)));
    // Built before the loop, so the timing covers the drawing and not the sorting of triangles
    // into runs.
    const CairoScene scene = cairo_scene(s);
    const SurfacePtr target(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(s.width), static_cast<int>(s.height)),
        cairo_surface_destroy);
    cairo_t* cr = cairo_create(target.get());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        draw_cairo(cr, scene);
        // Pending drawing is finished within the timed part.
        cairo_surface_flush(target.get());
        benchmark::ClobberMemory();
    }
    // A cairo context keeps its first error and ignores later drawing, so one test after the loop
    // covers every iteration. It must come before the destroy.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) state.SkipWithError(cairo_status_to_string(cairo_status(cr)));
    cairo_destroy(cr);
    state.counters["primitives"] = static_cast<double>(scene.primitives.size());
    state.counters["triangles"] = static_cast<double>(scene.triangles);
}
BENCHMARK(BM_CairoRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// --- the identity of one primitive -------------------------------------------

PreparedMesh strip_mesh(std::size_t vertices) {
    PreparedMesh m;
    for (std::size_t i = 0; i < vertices; ++i) {
        const auto f = static_cast<float>(i);
        m.vertices.push_back({{f * 0.5f, (i % 2) * 3.0f}, {0, 0}, {10, 20, 30, 255}});
        // From the third vertex on, each one closes a triangle with the two before it: 100
        // vertices give 98 triangles and 294 indices, fewer than three give none.
        if (i >= 2) {
            const auto v = static_cast<std::uint32_t>(i);
            m.indices.insert(m.indices.end(), {v - 2, v - 1, v});
        }
    }
    return m;
}

void BM_IdentityHash(benchmark::State& state) {
    const PreparedMesh m = strip_mesh(static_cast<std::size_t>(state.range(0)));
    const std::array<float, 4> rect{0, 0, 100, 10};
    for (auto _ : state) benchmark::DoNotOptimize(identity_hash(m, rect, 7, 3));
    // Items are indices here, 294 per hash for 100 vertices, whereas the equality benchmark counts
    // vertices; the two rates are not per the same unit.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.indices.size()));
}
BENCHMARK(BM_IdentityHash)->Arg(100)->Arg(1000)->Arg(10000);

void BM_IdentityEquality(benchmark::State& state) {
    TextureStore store;
    const PreparedMesh m = strip_mesh(static_cast<std::size_t>(state.range(0)));
    const std::array<float, 4> rect{0, 0, 100, 10};
    const std::uint64_t generation = store.generation(m.texture);
    // The hash is made from the same mesh, rectangle and generation as the identity holds. b
    // equals a throughout, so the comparison finds no difference at which to stop early.
    const LayerIdentity a{m, rect, 7, generation, identity_hash(m, rect, 7, generation)}, b = a;
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.vertices.size()));
}
BENCHMARK(BM_IdentityEquality)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace orrin::raster
