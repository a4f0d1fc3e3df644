// One settled 1440 × 900 frame of everything the application draws, its sound
// view over a 128-module design, in English and in Simplified Chinese (built
// and tessellated), beside the same frame over the six-module factory design
// (the peer): time, passes and allocations per frame.
#include <algorithm>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "app/wide_voice.hpp"
#include "headless_app.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// The 128-module frames must allocate nothing once settled.
void run_sound_view_frames(benchmark::State& bench, bool wide, kit::Language language) {
    gui::testing::Harness h({1440.0f, 900.0f});
    HeadlessApp app;
    ui::setup_gui(h.ctx());
    ui::set_interface_language(h.ctx(), language);
    if (wide) {
        const auto committed =
            app::commit_design_change(app.state.edit, "Bench design", app::testing::voice_with_128_modules());
        if (!committed) {
            bench.SkipWithError(committed.error().message().c_str());
            return;
        }
        app::refresh_after_design_change(app.state);
    }
    const auto ui = [&](gui::Context& ctx) { app::frame_update(app.state, ctx); };
    h.settle(ui, 32);
    std::uint32_t passes = 0;
    const std::uint64_t before = bench_allocations();
    for (auto _ : bench) passes += h.run_frame(ui).passes;
    const std::uint64_t allocations = bench_allocations() - before;
    bench.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(bench.iterations());
    bench.counters["passes/frame"] = static_cast<double>(passes) / static_cast<double>(bench.iterations());
    if (wide) bench_require_no_allocations(allocations, "a settled sound view frame of 128 modules");
}

void BM_SoundViewFrame128Modules(benchmark::State& bench) {
    run_sound_view_frames(bench, true, bench.range(0) == 0 ? kit::Language::English : kit::Language::ChineseSimplified);
}
BENCHMARK(BM_SoundViewFrame128Modules)->ArgName("zh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Peer: the same frame over the factory design.
void BM_SoundViewFrameFactoryDesignPeer(benchmark::State& bench) {
    run_sound_view_frames(bench, false,
                          bench.range(0) == 0 ? kit::Language::English : kit::Language::ChineseSimplified);
}
BENCHMARK(BM_SoundViewFrameFactoryDesignPeer)->ArgName("zh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
