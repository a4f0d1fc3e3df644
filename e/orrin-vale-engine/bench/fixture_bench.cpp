#include <benchmark/benchmark.h>

#include <cstdlib>

#include "orrin/service/fixture/scene.hpp"

namespace {

using namespace orrin::service;

// Preparation and the twelve steps of the scene fixture; the counter
// "realtime" is the audio rendered per second of run time (above 1 is faster
// than real time).
void BM_SceneFixtureSteps(benchmark::State& state) {
    const auto mode = state.range(0) == 0 ? FixtureMode::Single : FixtureMode::Mpe;
    const orrin::synth::Patch patch = scene_fixture_patch(0);
    double frames = 0;
    for (auto _ : state) {
        auto fixture = SceneFixture::prepare(48000, patch, mode);
        if (!fixture) std::abort();
        FixtureRig rig = (*fixture)->rig();
        if (!scene_fixture_steps(rig, patch, mode)) std::abort();
        frames += static_cast<double>((*fixture)->pcm().size() / 2);
        benchmark::DoNotOptimize((*fixture)->pcm().data());
    }
    state.counters["realtime"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFixtureSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
