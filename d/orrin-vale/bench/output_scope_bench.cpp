// The output scope drawn once a frame with a live 48000 Hz window (its
// allocations counted per frame), beside a peer that paints only the two
// traces into the same painter: what the frame, texts and freshness add.
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;

pcm::CaptureBlock live_block() {
    pcm::CaptureBlock b{};
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        b.left[i] = static_cast<float>(0.8 * std::sin(0.1 * static_cast<double>(i)));
        b.right[i] = static_cast<float>(0.5 * std::cos(0.1 * static_cast<double>(i)));
    }
    b.generation = 1;
    b.sequence = 1;
    b.sample_rate = 48000;
    b.stride = 1;
    return b;
}

template <class Draw>
void frames(benchmark::State& state, Draw&& draw) {
    gui::testing::Harness h({400.0f, 300.0f}, 0.0);
    const auto frame = [&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("bench-scope"), gui::LayerId::background(), {{0, 0}, {400, 300}});
        draw(ui);
    };
    for (int i = 0; i < 4; ++i) h.run_frame(frame);  // settled: fonts and galleys cached
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) benchmark::DoNotOptimize(h.run_frame(frame).shapes.size());
    state.counters["allocations/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}

void BM_OutputScopeFrame(benchmark::State& state) {
    const ScopeInput input{live_block(), true};
    frames(state, [&](gui::Ui& ui) { output_scope(ui, input, 320.0f, 180.0f); });
}
BENCHMARK(BM_OutputScopeFrame);

void BM_BareTracesFrame(benchmark::State& state) {
    const pcm::CaptureBlock block = live_block();
    frames(state, [&](gui::Ui& ui) {
        const gui::Rect plot{{30, 30}, {308, 158}};
        draw_scope_trace(ui.painter(), plot, std::span<const float, 256>(block.right), {154, 122, 74, 179}, true);
        draw_scope_trace(ui.painter(), plot, std::span<const float, 256>(block.left), {83, 201, 208, 255}, true);
    });
}
BENCHMARK(BM_BareTracesFrame);

}  // namespace
