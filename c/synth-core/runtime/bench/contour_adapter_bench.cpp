// Frames per second of the Contour node adapter through a whole gate cycle
// (curved attack, decay, sustain and release), with the coefficient cache.
#include <benchmark/benchmark.h>

#include <array>

#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"

namespace {

using namespace orrin::synth;

void contour_adapter_frames(benchmark::State& state) {
    const std::array<float, 11> p{0.0f, 5.0f, 2.0f, 80.0f, 0.6f, 120.0f, 2.0f, -3.0f, 4.0f, 0.0f, 1.0f};
    ContourState s = contour::make_state(48000.0);
    ContourCoefficientCache cache;
    int frame = 0;
    for (auto _ : state) {
        const float gate = frame < 12000 ? 1.0f : 0.0f;
        frame = frame == 24000 ? 0 : frame + 1;
        benchmark::DoNotOptimize(contour_adapter_frame(s, &cache, p, frame == 0, gate));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(contour_adapter_frames);
