// The busiest kit screen: a frame built (with its allocations), then its
// shapes tessellated at one and two pixels per point.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace {

using namespace orrin::ulvar;

gui::RawInput frame_input(double time) {
    gui::RawInput raw;
    raw.screen_rect = kit::testing::kBusyScreen;
    raw.time = time;
    return raw;
}

// Everything a frame needs is held here and reused, so that measured frames find the context,
// screen and output buffers already in use.
struct Screen {
    gui::Context ctx;
    kit::testing::BusyScreen screen;
    gui::RawInput raw;
    gui::FullOutput out;
    double time = 0.0;

    // Fonts go in before the first frame. The 40 frames that follow cover two thirds of a second
    // of simulated time and keep first-use work out of the measurements.
    Screen() {
        kit::install_fonts(ctx);
        for (int i = 0; i < 40; ++i) frame();
    }
    void frame() {
        time += 1.0 / 60.0;
        raw = frame_input(time);
        screen.run_dark(ctx, raw, out);
    }
};

void BM_BusiestKitScreenBuilt(benchmark::State& state) {
    Screen s;
    // Read after the warm-up, so that only allocations from the loop are counted; kAvgIterations
    // then divides them by the number of iterations.
    const std::uint64_t allocations = bench_allocations();
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.out.shapes.data());
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench_allocations() - allocations), benchmark::Counter::kAvgIterations);
    state.counters["shapes"] = static_cast<double>(s.out.shapes.size());
    state.counters["passes"] = static_cast<double>(s.out.passes);
}
BENCHMARK(BM_BusiestKitScreenBuilt)->Unit(benchmark::kMicrosecond);

// Tessellates the output of the last warm-up frame again and again; no frame is built inside the
// loop. The argument is the pixels per point.
void BM_BusiestKitScreenTessellated(benchmark::State& state) {
    Screen s;
    const float ppp = static_cast<float>(state.range(0));
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto primitives = gui::tessellate(s.out.shapes, ppp);
        vertices = primitives.size();
        benchmark::DoNotOptimize(primitives.data());
    }
    state.counters["primitives"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BusiestKitScreenTessellated)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
