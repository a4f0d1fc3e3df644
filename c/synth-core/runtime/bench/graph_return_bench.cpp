// Host frames per second through a voice's graph return at each render
// quality, for identical channels (mono shortcut) and differing ones, under
// the half-band law and the legacy law; and the run form over a voice run's
// 64 oversampled samples at 2x and 4x.
#include <benchmark/benchmark.h>

#include <array>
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

void graph_return_runs(benchmark::State& state) {
    const auto quality = static_cast<RenderQuality>(state.range(0));
    const bool stereo = state.range(1) != 0;
    GraphReturn r = GraphReturn::build(quality, make_return_resource(GeneratorReturnPlan::create()), 8);
    const std::size_t frames = 64 / r.factor();
    std::array<float, 64> left;
    std::array<float, 64> right;
    for (std::size_t s = 0; s < left.size(); ++s) {
        left[s] = std::sin(0.1f * static_cast<float>(s));
        right[s] = stereo ? -left[s] : left[s];
    }
    std::array<float, 64> gains;
    gains.fill(0.75f);
    std::array<float, 64> levels;
    levels.fill(1.0f);
    std::array<std::array<float, 2>, 64> out;
    for (auto _ : state) {
        r.render_frames(left, right, std::span(gains).first(frames), std::span(levels).first(frames),
                        std::span(out).first(frames));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}

}  // namespace

BENCHMARK(graph_return_frames)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"quality", "stereo", "legacy"});
BENCHMARK(graph_return_runs)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"quality", "stereo"});
