#include <benchmark/benchmark.h>

#include <cstdlib>

#include "orrin/service/preview/audition.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace {

using namespace orrin::service;

// The whole audition of the warm polyphonic preset: scene, engine, four
// seconds of audio and the project; reported as audio seconds per second.
void BM_RenderAudition(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    auto program = orrin::synth::compile::compile_patch(orrin::synth::presets::warm_poly(), nullptr, nullptr);
    if (!program) std::abort();
    auto sound = orrin::sound_design::document_digest_of(*program);
    if (!sound) std::abort();
    for (auto _ : state) {
        auto audition = render_audition(*sound, rate);
        if (!audition) std::abort();
        benchmark::DoNotOptimize(audition->samples.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAuditionSeconds));
}
BENCHMARK(BM_RenderAudition)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
