/*
 * Paints kit shapes into one buffer and reports the size of the meshes that come out, once for the
 * whole icon sheet with tessellation and once for a single gradient face without it. Both loops
 * reuse a buffer declared outside them and clear it first in each iteration, so shapes do not pile
 * up and the counters describe one iteration's output.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace {

using namespace orrin::ulvar;

// All 230 icons painted into shapes and tessellated, at one size; the
// counters give the mesh they make.
void BM_IconSheet(benchmark::State& state) {
    const auto size = static_cast<float>(state.range(0));
    gui::ShapeBuffer buffer;
    std::size_t vertices = 0, indices = 0;
    for (auto _ : state) {
        buffer.shapes.clear();
        gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {4000, 4000}});
        for (unsigned n = 0; n < kit::kKitIconCount; ++n) {
            // Places 23 icons to a row with a gap of 4: at size 14 the step is 18, so icon 24
            // falls in column 1 of row 1, at (18, 18).
            const float x = static_cast<float>(n % 23) * (size + 4);
            const float y = static_cast<float>(n / 23) * (size + 4);
            kit::paint_icon(static_cast<kit::KitIcon>(n), p, {{x, y}, {x + size, y + size}},
                            gui::Color32::rgb(20, 20, 20));
        }
        const auto primitives = gui::tessellate(buffer.shapes, 1.0f);
        // Restarts both sums, so the counters do not grow with the number of iterations.
        vertices = indices = 0;
        for (const auto& prim : primitives) {
            vertices += prim.mesh.vertices.size();
            indices += prim.mesh.indices.size();
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["indices"] = static_cast<double>(indices);
}
BENCHMARK(BM_IconSheet)->Arg(14)->Arg(48);

// A button-sized gradient face with rounded corners: at most 49 rows.
void BM_GradientFace(benchmark::State& state) {
    gui::ShapeBuffer buffer;
    for (auto _ : state) {
        buffer.shapes.clear();
        gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {400, 400}});
        kit::paint_gradient_round_rect(p, {{10, 10}, {130, 42}}, gui::CornerRadius::same(8),
                                       gui::Color32::rgb(60, 64, 80), gui::Color32::rgb(40, 42, 52));
        benchmark::DoNotOptimize(buffer.shapes.data());
    }
    // Reads what the last iteration left in the buffer; std::get throws if the first shape is not
    // a mesh.
    state.counters["vertices"] =
        static_cast<double>(std::get<gui::Mesh>(buffer.shapes.at(0).shape.kind).vertices.size());
}
BENCHMARK(BM_GradientFace);

}  // namespace
