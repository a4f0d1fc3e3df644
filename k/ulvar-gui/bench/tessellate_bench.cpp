/*
 * Times the tessellator on a made-up screen and, as a floor, the bare copying of the vertices and
 * indices it produces. `busy_screen` builds the shapes for both, and each floor uses the same
 * shape counts and scale as the benchmark it stands beside, which must stay so for the times to
 * compare. The tessellator runs once before timing, so the loop reuses buffers that have already
 * grown.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/tessellate.hpp"

namespace {

using namespace orrin::ulvar::gui;

// A busy screen: stroked rounded rectangles, blurred shadows, icon-sized
// paths and a text's worth of glyphs, spread over a 1600 x 1000 window.
std::vector<ClippedShape> busy_screen(int rects, int shadows, int paths, int glyphs) {
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    const Rect screen{{0, 0}, {1600, 1000}};
    Painter p(buffer, LayerId::background(), screen);
    // Shadows go in first and so lie under everything else.
    for (int i = 0; i < shadows; ++i) {
        const float x = static_cast<float>(i % 20) * 80.0f, y = static_cast<float>(i / 20) * 100.0f;
        p.rect({{{x + 4, y + 18}, {x + 70, y + 80}}, CornerRadius::same(10), {0, 0, 0, 145}, {}, {}, 34});
    }
    for (int i = 0; i < rects; ++i) {
        // 50 to a row, 32 apart, spans 1600; 2,000 of them make 40 rows of 25 and fill the height
        // of 1000. The half unit shifts the left and right edges off whole coordinates.
        const float x = static_cast<float>(i % 50) * 32.0f + 0.5f, y = static_cast<float>(i / 50) * 25.0f;
        p.rect({{{x, y}, {x + 28, y + 22}},
                CornerRadius::same(6),
                {60, 64, 74, 255},
                {1, {110, 160, 250, 255}},
                StrokeKind::Inside});
    }
    // About 0.994, so the icon strokes are slightly under one unit wide.
    const float w = 1.42f * 0.7f;
    for (int i = 0; i < paths; ++i) {
        const float x = static_cast<float>(i % 40) * 40.0f, y = 600.0f + static_cast<float>(i / 40) * 40.0f;
        p.path({{x, y}, {x + 7, y + 7}, {x + 14, y}, {x + 14, y + 10}}, false, {}, {w, {230, 230, 230, 255}});
    }
    // One galley of 100 glyphs is shared by all the text calls; only the position differs.
    auto galley = std::make_shared<Galley>();
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) * 7.0f;
        galley->glyphs.push_back({{{x, 0}, {x + 6, 12}}, {{0.1f, 0.2f}, {0.15f, 0.3f}}, {}});
    }
    // The division rounds down, so glyphs beyond a full hundred are not drawn. 5,000 gives 50
    // texts: two columns 800 apart, 25 rows each.
    for (int i = 0; i < glyphs / 100; ++i) {
        p.text({10.0f + static_cast<float>(i % 2) * 800.0f, 10.0f + static_cast<float>(i / 2) * 40.0f}, galley,
               {230, 230, 230, 255});
    }
    // `shapes` is a reference into the local buffer, so a plain return would copy the whole
    // vector.
    return std::move(shapes);
}

void report(benchmark::State& state, const std::vector<ClippedPrimitive>& out, std::size_t shapes) {
    std::size_t v = 0, i = 0;
    for (const auto& p : out) {
        v += p.mesh.vertices.size();
        i += p.mesh.indices.size();
    }
    // The divisor is the number of shapes passed in, not of primitives produced, so a text shape
    // with many glyphs raises the average.
    state.counters["vertices/shape"] = static_cast<double>(v) / static_cast<double>(shapes);
    state.counters["indices/shape"] = static_cast<double>(i) / static_cast<double>(shapes);
}

void BM_TessellateBusyScreen(benchmark::State& state) {
    // The argument is the number of pixels per point: 1 or 2.
    const float ppp = static_cast<float>(state.range(0));
    const auto shapes = busy_screen(2000, 200, 300, 5000);
    Tessellator t;
    std::vector<ClippedPrimitive> out;
    t.run(shapes, ppp, out);  // the first frame sizes the buffers
    for (auto _ : state) {
        t.run(shapes, ppp, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out, shapes.size());
}
BENCHMARK(BM_TessellateBusyScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The floor: the same vertices and indices copied into buffers already sized.
void write_same_vertices(benchmark::State& state, const std::vector<ClippedShape>& shapes, float ppp) {
    const auto ref = tessellate(shapes, ppp);
    // Copying the reference gives each mesh the right size up front, so the loop never allocates
    // and each `memcpy` has room.
    std::vector<ClippedPrimitive> out = ref;
    for (auto _ : state) {
        for (std::size_t k = 0; k < ref.size(); ++k) {
            std::memcpy(out[k].mesh.vertices.data(), ref[k].mesh.vertices.data(),
                        ref[k].mesh.vertices.size() * sizeof(Vertex));
            std::memcpy(out[k].mesh.indices.data(), ref[k].mesh.indices.data(),
                        ref[k].mesh.indices.size() * sizeof(std::uint32_t));
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read; otherwise it could drop copies that
        // repeat the same content.
        benchmark::ClobberMemory();
    }
}

void BM_WriteSameVerticesFloor(benchmark::State& state) {
    write_same_vertices(state, busy_screen(2000, 200, 300, 5000), static_cast<float>(state.range(0)));
}
BENCHMARK(BM_WriteSameVerticesFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_WriteRoundedRectsFloor(benchmark::State& state) {
    // 10,000 rectangles at scale 1, matching the rounded-rectangle benchmark below.
    write_same_vertices(state, busy_screen(10000, 0, 0, 0), 1.0f);
}
BENCHMARK(BM_WriteRoundedRectsFloor)->Unit(benchmark::kMicrosecond);

void BM_TessellateRoundedRects(benchmark::State& state) {
    const auto shapes = busy_screen(10000, 0, 0, 0);
    Tessellator t;
    std::vector<ClippedPrimitive> out;
    // Sizes the buffers before timing, as in the busy-screen benchmark.
    t.run(shapes, 1.0f, out);
    for (auto _ : state) {
        t.run(shapes, 1.0f, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out, shapes.size());
}
BENCHMARK(BM_TessellateRoundedRects)->Unit(benchmark::kMicrosecond);

}  // namespace
