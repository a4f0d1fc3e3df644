#include <benchmark/benchmark.h>

#include <cstdlib>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/service/fixture/effects.hpp"
#include "orrin/service/fixture/scene.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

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

// The whole scene fixture, recording turned into a project included.
void BM_SceneFixture(benchmark::State& state) {
    const auto mode = state.range(0) == 0 ? FixtureMode::Single : FixtureMode::Mpe;
    double frames = 0;
    for (auto _ : state) {
        auto run = run_scene_fixture(48000, 0, mode);
        if (!run) std::abort();
        frames += static_cast<double>(run->pcm.size() / 2);
        benchmark::DoNotOptimize(run->pcm.data());
    }
    state.counters["realtime"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFixture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The effects fixture on the built-in voice through four gain stages; every
// compared block is rendered twice (live and direct), the counter counts the
// live audio only.
void BM_EffectsFixture(benchmark::State& state) {
    orrin::fx::EffectDocument chain;
    const auto gain = orrin::fx::EffectKind::plain(orrin::fx::EffectKindCode::Gain);
    const auto level = orrin::fx::effect_parameter_descriptors(gain).front().parameter;
    for (std::uint32_t i = 1; i <= 4; ++i) {
        chain.nodes.push_back(orrin::fx::EffectNodeSpec(i, gain).with_input(i - 1, 1.0).with_parameter(level, 0.9));
    }
    chain.output = 4;
    auto compiled = orrin::synth::compile::compile_patch(orrin::synth::presets::warm_poly(), nullptr, nullptr);
    if (!compiled) std::abort();
    auto sound = orrin::sound_design::document_digest(std::move(*compiled), std::move(chain));
    if (!sound) std::abort();
    double frames = 0;
    for (auto _ : state) {
        auto run = run_effects_fixture(*sound, 48000, state.range(0) != 0);
        if (!run) std::abort();
        frames += static_cast<double>(run->pcm.size() / 2);
        benchmark::DoNotOptimize(run->pcm.data());
    }
    state.counters["realtime"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectsFixture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
