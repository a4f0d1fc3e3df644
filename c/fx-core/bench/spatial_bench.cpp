// The studio delays and rooms over a 60 s silent tail after one second of
// loud input at 48 kHz, long enough for each to come to rest: the frame cost
// of the tail's first and last second and of its costliest second (each the
// least of three passes), which stay level because a fading tail is flushed
// before it turns subnormal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include "orrin/fx/graph/processing.hpp"
#include "orrin/fx/graph/runtime.hpp"

namespace orrin::fx {
namespace {

using C = EffectKindCode;
using Clock = std::chrono::steady_clock;

constexpr float kRate = 48000.0f;
constexpr std::size_t kTailSeconds = 60;
constexpr int kPasses = 3;

void silent_tail(benchmark::State& state, C code) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(code)).with_input(0, 1.0));
    doc.output = 1;
    auto plan = plan_effect_graph(doc, kRate);
    if (!plan) {
        state.SkipWithError(plan.error().text().c_str());
        return;
    }
    EffectGraphRuntime runtime = build_effect_runtime(std::move(*plan));
    const auto frames = static_cast<int>(kRate);
    // Each second's least cost over the passes drops what the loaded system adds.
    std::array<double, kTailSeconds> least;
    least.fill(1e300);
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            reset_effect_graph(runtime);
            std::uint32_t seed = 1;
            for (int i = 0; i < frames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                benchmark::DoNotOptimize(process_effect_block(runtime, x, -x));
            }
            for (std::size_t second = 0; second < least.size(); ++second) {
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(process_effect_block(runtime, 0.0f, 0.0f));
                const std::chrono::duration<double, std::nano> took = Clock::now() - start;
                least[second] = std::min(least[second], took.count() / frames);
            }
        }
    }
    state.counters["first_second_ns"] = least.front();
    state.counters["last_second_ns"] = least.back();
    state.counters["largest_second_ns"] = *std::max_element(least.begin(), least.end());
    state.counters["at_rest"] = effect_graph_at_rest(runtime) ? 1.0 : 0.0;
}

const bool kRegistered = [] {
    for (const C code : {C::StereoDelay, C::PatternDelay, C::RoomReverb, C::AcousticRoom}) {
        const std::string name = "BM_SilentTail/" + std::string(effect_kind_record(code).name());
        benchmark::RegisterBenchmark(name.c_str(), silent_tail, code)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace orrin::fx
