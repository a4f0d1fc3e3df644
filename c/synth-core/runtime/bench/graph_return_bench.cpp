// Host frames per second through a voice's graph return at each render
// quality, for identical channels (mono shortcut) and differing ones, under
// the half-band law and the legacy law.
#include <benchmark/benchmark.h>

#include <cmath>

#include "orrin/synth/modular/runtime/output/graph_return.hpp"

namespace {

using namespace orrin::synth;

void graph_return_frames(benchmark::State& state) {
    const auto quality = static_cast<RenderQuality>(state.range(0));
    const bool stereo = state.range(1) != 0;
    GraphReturn r = state.range(2) != 0
                        ? GraphReturn::build_legacy(quality, {})
                        : GraphReturn::build(quality, make_return_resource(GeneratorReturnPlan::create()), 8);
    float left[4];
    float right[4];
    for (int s = 0; s < 4; ++s) {
        left[s] = std::sin(0.1f * static_cast<float>(s));
        right[s] = stereo ? -left[s] : left[s];
    }
    for (auto _ : state) {
        auto y = r.render_frame(left, right, 0.75f, 1.0f);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(graph_return_frames)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"quality", "stereo", "legacy"});
