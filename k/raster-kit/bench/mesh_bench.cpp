// The triangle kernels, rectangle fills and the mesh rasterizer per level,
// beside pixman on the same solid triangles and rectangles.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <cmath>
#include <vector>

#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace orrin::raster {
namespace {

using gui::Pos2;

// Takes the pixels of one iteration; kIsRate divides the total by the elapsed time. 120,000 pixels
// over 10,000 iterations in one second read as 1.2.
void set_rate(benchmark::State& state, double pixels) {
    state.counters["Gpixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pixels * 1e-9, benchmark::Counter::kIsRate);
}

// True means the level is above what the machine offers and the error is already set; the caller
// must return before it calls a kernel of that level.
bool skip(benchmark::State& state, SimdLevel level) {
    if (level <= detect_simd_level()) return false;
    state.SkipWithError("level not on this machine");
    return true;
}

// Pixels a triangle covers, walked as the kernels walk them.
double covered(const TriangleJob& job, Precision p) {
    // No setup means no row to walk, hence 0 pixels. The clip and precision are the job's own, so
    // the count follows the setup the benchmark asks for.
    auto s = setup_triangle({job.clip_x0, job.clip_y0, job.clip_x1, job.clip_y1}, job.positions, p);
    if (!s) return 0;
    const auto d = edge_divisors(*s);
    double n = 0;
    for (std::int64_t y = s->y0; y < s->y1; ++y) {
        // A row may have no span and then adds nothing. Spans are half-open: start 3 and end 11
        // are 8 pixels.
        if (const auto span = row_span(*s, d)) n += static_cast<double>(span->end - span->start);
        // Steps the edges to the next row, also after a row without a span; left out there, the
        // rows below would be measured at the wrong place.
        s->next_row();
    }
    return n;
}

enum class Shape { Glyph, Fringe, Large };
// Large enough that no shape is cut: the largest ends at x 403.3 and y 305.6.
constexpr std::int64_t kSide = 512;

// Both halves of the shape's quad, at a fractional offset.
std::array<std::array<Pos2, 3>, 2> shape_triangles(Shape s) {
    const float x = 3.3f, y = 5.6f;
    switch (s) {
        // The halves share the diagonal from the first corner to the opposite one, here from (3.3,
        // 5.6) to (11.3, 17.6), as the two triangles of a tessellated rectangle do.
        case Shape::Glyph: return {{{{{x, y}, {x + 8, y}, {x + 8, y + 12}}}, {{{x, y}, {x + 8, y + 12}, {x, y + 12}}}}};
        case Shape::Fringe:  // a 1-pixel band along a 300-pixel edge at a slant
            return {{{{{x, y}, {x + 300, y + 40}, {x + 300, y + 41}}}, {{{x, y}, {x + 300, y + 41}, {x, y + 1}}}}};
        case Shape::Large:
            return {{{{{x, y}, {x + 400, y}, {x + 400, y + 300}}}, {{{x, y}, {x + 400, y + 300}, {x, y + 300}}}}};
    }
    // Reached just by a value outside the enum, as each case returns; gives two triangles with all
    // corners at the origin.
    return {};
}

// The target, texture and job a kernel run needs. The positions are left out, since BM_Kernel sets
// them per triangle.
struct KernelSetup {
    TextureStore store;
    std::vector<std::uint32_t> pixels = testing::random_pixels(1, kSide* kSide);
    TriangleJob job;
    KernelSetup() {
        // Stored under the default texture id, the one BM_Kernel looks up with find({}).
        gui::ImageDelta set{{}, std::nullopt, {64, 64, {}}, {1, 1, 1, 0}};
        for (std::uint32_t p : testing::random_pixels(2, 64 * 64)) set.image.pixels.push_back(testing::to_color(p));
        store.apply_texture_sets({&set, 1});
        // Sets the far clip edges; the near ones keep TriangleJob's defaults.
        job.clip_x1 = job.clip_y1 = kSide;
        // Corner colours with differing alphas, 0.95, 0.85 and 1.0, so alpha changes across the
        // triangle as well as colour.
        job.colors = {{{0.9f, 0.5f, 0.2f, 0.95f}, {0.1f, 0.8f, 0.3f, 0.85f}, {0.4f, 0.4f, 0.9f, 1.0f}}};
        job.uvs = {{{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}}};
        job.texel = 0xFFFFFFFFu;
        job.flat_rgba = 0xE0C08040u;
        job.solid_rgba = 0xC0806040u;
    }
};

void BM_Kernel(benchmark::State& state, SimdLevel level, Precision p, int kernel, Shape shape) {
    if (skip(state, level)) return;
    KernelSetup k;
    const TriangleKernels& t = triangle_kernels(level, p);
    const PixelBuffer target(k.pixels, kSide, kSide);
    const Texture& texture = *k.store.find({});
    const auto tris = shape_triangles(shape);
    // Counted before the timed loop, for both halves and at the precision under test. The sum is
    // what one iteration draws: about 96 pixels for the 8 × 12 glyph.
    double pixels = 0;
    for (const auto& tri : tris) {
        k.job.positions = tri;
        pixels += covered(k.job, p);
    }
    // The order must match kKernelNames, since the kernel number picks from both. Numbers 4 and 5
    // stand apart because those kernels also take the texture.
    const TriangleKernel plain[4] = {t.shade_solid_opaque, t.shade_solid_blend, t.shade_gouraud_opaque,
                                     t.shade_gouraud_blend};
    for (auto _ : state) {
        for (const auto& tri : tris) {
            // One job is reused for both halves, so its positions are replaced before each call;
            // this small copy is part of the timed work.
            k.job.positions = tri;
            if (kernel < 4) {
                plain[kernel](target, k.job);
            } else {
                (kernel == 4 ? t.shade_textured_flat : t.shade_textured_gouraud)(target, texture, k.job);
            }
        }
        // With the clobber below, makes the compiler treat the pixels as read, so it cannot drop
        // the drawing.
        benchmark::DoNotOptimize(k.pixels.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, pixels);
}

constexpr const char* kKernelNames[6] = {"solid_opaque",  "solid_blend",   "gouraud_opaque",
                                         "gouraud_blend", "textured_flat", "textured_gouraud"};

// The variable exists for its initialiser, which runs before main, so the benchmarks are
// registered by the time the library looks for them. Six kernels, three shapes, three levels and
// two precisions make 108.
[[maybe_unused]] const bool kKernelsRegistered = [] {
    const std::pair<SimdLevel, const char*> levels[] = {
        {SimdLevel::Scalar, "scalar"}, {SimdLevel::Sse41, "sse41"}, {SimdLevel::Avx2, "avx2"}};
    const std::pair<Shape, const char*> shapes[] = {
        {Shape::Glyph, "glyph8x12"}, {Shape::Fringe, "fringe"}, {Shape::Large, "large400x300"}};
    for (int kernel = 0; kernel < 6; ++kernel) {
        for (const auto& [shape, shape_name] : shapes) {
            for (const auto& [level, level_name] : levels) {
                for (const Precision p : {Precision::Fine, Precision::Coarse}) {
                    const std::string name = std::string("BM_Kernel/") + kKernelNames[kernel] + "/" + shape_name + "/" +
                                             level_name + (p == Precision::Fine ? "/fine" : "/coarse");
                    // The short minimum time bounds the set: 108 × 0.05 s is about 5.4 s of
                    // measuring, apart from the library's own trial runs.
                    benchmark::RegisterBenchmark(name.c_str(), BM_Kernel, level, p, kernel, shape)->MinTime(0.05);
                }
            }
        }
    }
    return true;
}();

// --- Rectangles --------------------------------------------------------------

TriangleJob rect_job(float x0, float y0, float x1, float y1) {
    // Fills bbox_min and bbox_max in place of positions, which the rectangle fills are given unset
    // here. The near clip edges stay at their defaults.
    TriangleJob job;
    job.clip_x1 = job.clip_y1 = kSide;
    job.bbox_min = {x0, y0};
    job.bbox_max = {x1, y1};
    job.solid_rgba = 0xC0806040u;
    job.flat_rgba = 0xFFFFFFFFu;
    return job;
}

void BM_FillRect(benchmark::State& state, SimdLevel level, bool blend) {
    if (skip(state, level)) return;
    std::vector<std::uint32_t> px = testing::random_pixels(3, kSide * kSide);
    const PixelBuffer target(px, kSide, kSide);
    // From 3 to 403 and from 5 to 305: whole-pixel edges and 400 × 300 pixels, the count given to
    // set_rate and the rectangle BM_PixmanRect draws.
    TriangleJob job = rect_job(3, 5, 403, 305);
    // Alpha is the top byte, so this turns 0xC0806040 into 0xFF806040 for the opaque fill and
    // leaves the colour bytes alone.
    if (!blend) job.solid_rgba |= 0xFF000000u;
    const RectFill fill = blend ? rect_fills(level).fill_rect_blend : rect_fills(level).fill_rect_opaque;
    for (auto _ : state) {
        fill(target, job);
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, 400.0 * 300.0);
}

// pixman's solid fill (SRC) or OVER of a solid colour on the same rectangle.
void BM_PixmanRect(benchmark::State& state, bool blend) {
    std::vector<std::uint32_t> px = testing::random_pixels(3, kSide * kSide);
    // The image draws straight into px and does not own it, so the vector must outlive the image.
    // The last argument is the row length in bytes, 2048.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, px.data(), kSide * 4);
    // Pixman takes 16 bits per channel, and a byte written twice is the same share of full scale:
    // 0x40 becomes 0x4040. These are the channels of rect_job's solid_rgba, with red in its lowest
    // byte and alpha in its highest.
    const pixman_color_t c{0x4040, 0x6060, 0x8080, static_cast<std::uint16_t>(blend ? 0xC0C0 : 0xFFFF)};
    pixman_image_t* src = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        // The mask is null, so the colour applies to the whole rectangle. The last four numbers
        // are the destination corner 3, 5 and the size, as in BM_FillRect.
        pixman_image_composite32(blend ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 3, 5, 400, 300);
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    set_rate(state, 400.0 * 300.0);
}

BENCHMARK_CAPTURE(BM_FillRect, opaque_scalar, SimdLevel::Scalar, false);
BENCHMARK_CAPTURE(BM_FillRect, opaque_sse41, SimdLevel::Sse41, false);
BENCHMARK_CAPTURE(BM_FillRect, opaque_avx2, SimdLevel::Avx2, false);
BENCHMARK_CAPTURE(BM_PixmanRect, src, false);
BENCHMARK_CAPTURE(BM_FillRect, blend_scalar, SimdLevel::Scalar, true);
BENCHMARK_CAPTURE(BM_FillRect, blend_sse41, SimdLevel::Sse41, true);
BENCHMARK_CAPTURE(BM_FillRect, blend_avx2, SimdLevel::Avx2, true);
BENCHMARK_CAPTURE(BM_PixmanRect, over, true);

// The 64 × 32 region of a 256 × 256 texture: the row copy, then 64.5 pixels
// wide, sampled per pixel.
void BM_FillRectTextured(benchmark::State& state, SimdLevel level, float width) {
    if (skip(state, level)) return;
    TextureStore store;
    gui::ImageDelta set{{}, std::nullopt, {256, 256, {}}, {1, 1, 0, 0}};
    for (std::uint32_t p : testing::random_pixels(4, 256 * 256)) set.image.pixels.push_back(testing::to_color(p));
    store.apply_texture_sets({&set, 1});
    std::vector<std::uint32_t> px = testing::random_pixels(5, kSide * kSide);
    const PixelBuffer target(px, kSide, kSide);
    // At width 64 the right edge is 67, on a pixel boundary; at 64.5 it is 67.5, and texels no
    // longer match pixels one to one. The height is 32 in both cases.
    TriangleJob job = rect_job(3, 5, 3 + width, 37);
    // Top left, top right and bottom right of the region: columns 16 to 80 and rows 48 to 80, thus
    // 64 × 32 texels.
    job.uvs = {{{16.0f / 256, 48.0f / 256}, {80.0f / 256, 48.0f / 256}, {80.0f / 256, 80.0f / 256}}};
    job.flat_rgba = 0xF0E0D0C0u;
    const Texture& texture = *store.find({});
    for (auto _ : state) {
        rect_fills(level).fill_rect_textured(target, texture, job);
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    // std::round takes halves away from zero, so 64.5 counts as 65 columns and 2080 pixels,
    // against 2048 for the aligned case.
    set_rate(state, std::round(width) * 32.0);
}
BENCHMARK_CAPTURE(BM_FillRectTextured, aligned_scalar, SimdLevel::Scalar, 64.0f);
BENCHMARK_CAPTURE(BM_FillRectTextured, aligned_sse41, SimdLevel::Sse41, 64.0f);
BENCHMARK_CAPTURE(BM_FillRectTextured, aligned_avx2, SimdLevel::Avx2, 64.0f);
BENCHMARK_CAPTURE(BM_FillRectTextured, sampled_scalar, SimdLevel::Scalar, 64.5f);
BENCHMARK_CAPTURE(BM_FillRectTextured, sampled_avx2, SimdLevel::Avx2, 64.5f);

// --- The busiest kit screen --------------------------------------------------

namespace kit = ulvar::kit;

// The screen after 40 frames, its textures in a store, its primitives prepared.
struct Screen {
    TextureStore store;
    std::vector<gui::ClippedPrimitive> primitives;
    // Runs parallel to clips: entry i of both belongs to the same primitive, so they must be
    // filled together.
    std::vector<testing::MeshPreparation> meshes;
    std::vector<gui::Rect> clips;
    float ppp;

    explicit Screen(float pixels_per_point) : ppp(pixels_per_point) {
        gui::Context ctx;
        kit::install_fonts(ctx);
        kit::testing::BusyScreen screen;
        gui::FullOutput out;
        for (int i = 0; i < 40; ++i) {
            gui::RawInput raw;
            raw.screen_rect = kit::testing::kBusyScreen;
            raw.time = (i + 1) / 60.0;
            screen.run_dark(ctx, raw, out);
            // Applied frame by frame, as out is reused and the next frame's sets replace these.
            store.apply_texture_sets(out.textures_delta.set);
        }
        primitives = gui::tessellate(out.shapes, ppp);
        for (const gui::ClippedPrimitive& p : primitives) {
            // A primitive without a prepared mesh adds neither mesh nor clip, which keeps the two
            // lists in step; they may be shorter than primitives.
            if (auto m = testing::prepared_mesh(p.mesh, false, ppp)) {
                meshes.push_back(std::move(*m));
                // Brings the clip from points to pixels, the space of the prepared mesh: an edge
                // at 10 points lies at 20 when ppp is 2.
                clips.push_back({{p.clip.min.x * ppp, p.clip.min.y * ppp}, {p.clip.max.x * ppp, p.clip.max.y * ppp}});
            }
        }
    }
    std::uint64_t width() const { return static_cast<std::uint64_t>(1440 * ppp); }
    std::uint64_t height() const { return static_cast<std::uint64_t>(900 * ppp); }
};

const Screen& screen(float ppp) {
    // The first call builds both scales, so callers fetch the screen before their timed loop. A
    // ppp other than 1 gets the scale of 2.
    static const Screen one(1.0f), two(2.0f);
    return ppp == 1.0f ? one : two;
}

void BM_RasterizeBusyScreen(benchmark::State& state, SimdLevel level) {
    if (skip(state, level)) return;
    const Screen& s = screen(static_cast<float>(state.range(0)));
    // Filled once with an opaque grey and not cleared between iterations, so later iterations draw
    // over the result of earlier ones.
    std::vector<std::uint32_t> px(s.width() * s.height(), 0xFF202020u);
    const PixelBuffer target(px, s.width(), s.height());
    std::size_t triangles = 0;
    for (const testing::MeshPreparation& m : s.meshes) triangles += m.mesh.indices.size() / 3;
    for (auto _ : state) {
        // Drawn in list order, which is the painting order, each mesh under its own clip.
        for (std::size_t i = 0; i < s.meshes.size(); ++i) {
            rasterize_mesh(level, s.store, target, s.clips[i], s.meshes[i].mesh, 0, 0, Precision::Fine);
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    state.counters["meshes"] = static_cast<double>(s.meshes.size());
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK_CAPTURE(BM_RasterizeBusyScreen, scalar, SimdLevel::Scalar)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RasterizeBusyScreen, sse41, SimdLevel::Sse41)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RasterizeBusyScreen, avx2, SimdLevel::Avx2)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The screen's triangles as one solid mesh (one colour, the atlas's white
// texel), and the same triangles for pixman with a 1-bit mask.
struct SolidTriangles {
    // Both lists hold the same triangles in the same order, so either one's count serves as the
    // benchmark's counter.
    PreparedMesh mesh;
    std::vector<pixman_triangle_t> pixman;
};
SolidTriangles solid_triangles(const Screen& s) {
    SolidTriangles out;
    out.mesh.texture = gui::kFontTexture;
    // Pixman's coordinates are 16.16 fixed point: 1.5 becomes 1.5 × 65536 = 98304.
    auto fixed = [](float v) { return pixman_double_to_fixed(static_cast<double>(v)); };
    for (const testing::MeshPreparation& m : s.meshes) {
        for (std::size_t t = 0; t + 2 < m.mesh.indices.size(); t += 3) {
            pixman_triangle_t tri{};
            // Points into this iteration's tri, so the corners must be written before the push
            // below copies it.
            pixman_point_fixed_t* corners[3] = {&tri.p1, &tri.p2, &tri.p3};
            for (std::size_t k = 0; k < 3; ++k) {
                const Pos2 p = m.mesh.vertices[m.mesh.indices[t + k]].pos;
                // Taken before the vertex is added, so it is that vertex's own position. No
                // vertices are shared: the indices simply run 0, 1, 2, 3 and on.
                out.mesh.indices.push_back(static_cast<std::uint32_t>(out.mesh.vertices.size()));
                out.mesh.vertices.push_back({p, {0, 0}, {180, 120, 60, 255}});
                *corners[k] = {fixed(p.x), fixed(p.y)};
            }
            out.pixman.push_back(tri);
        }
    }
    return out;
}

void BM_SolidTriangles(benchmark::State& state, SimdLevel level) {
    if (skip(state, level)) return;
    const Screen& s = screen(static_cast<float>(state.range(0)));
    const SolidTriangles tris = solid_triangles(s);
    std::vector<std::uint32_t> px(s.width() * s.height(), 0xFF202020u);
    const PixelBuffer target(px, s.width(), s.height());
    // The whole target as one clip. The primitives' own clips are not applied here, nor in the
    // pixman run, so both face the same triangles.
    const gui::Rect all{{0, 0}, {static_cast<float>(s.width()), static_cast<float>(s.height())}};
    for (auto _ : state) {
        rasterize_mesh(level, s.store, target, all, tris.mesh, 0, 0, Precision::Fine);
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(tris.pixman.size());
}
void BM_PixmanSolidTriangles(benchmark::State& state) {
    const Screen& s = screen(static_cast<float>(state.range(0)));
    const SolidTriangles tris = solid_triangles(s);
    std::vector<std::uint32_t> px(s.width() * s.height(), 0xFF202020u);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(s.width()), static_cast<int>(s.height()), px.data(),
                                 static_cast<int>(s.width() * 4));
    // The mesh's colour 180, 120, 60 as doubled bytes: 0xB4, 0x78 and 0x3C. It is opaque, so
    // overlapping triangles give the same pixels whether they are blended one by one or together.
    const pixman_color_t c{0xB4B4, 0x7878, 0x3C3C, 0xFFFF};
    pixman_image_t* src = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        pixman_composite_triangles(PIXMAN_OP_OVER, src, dst, PIXMAN_a1, 0, 0, 0, 0,
                                   static_cast<int>(tris.pixman.size()), tris.pixman.data());
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    // Releases the image while px is still alive, as dst refers to its memory.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.counters["triangles"] = static_cast<double>(tris.pixman.size());
}
BENCHMARK_CAPTURE(BM_SolidTriangles, scalar, SimdLevel::Scalar)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SolidTriangles, avx2, SimdLevel::Avx2)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanSolidTriangles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::raster
