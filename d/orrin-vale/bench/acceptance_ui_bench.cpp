// The headless driver's frames of the whole application, and its worst-case
// reveal (64 attempts of four frames each, the element never drawn).
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>

#include "orrin/vale/app/acceptance_ui.hpp"

namespace {

namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;

app::AppState acceptance_bench_state() {
    auto headless = orrin::service::PlaybackSession::new_headless(
        std::make_shared<orrin::dsp::SynthesisBudget>(orrin::dsp::kEngineResourceLimits));
    auto session = std::make_shared<orrin::service::PlaybackSession>(std::move(headless.session));
    return app::app_state_with_engine(app::EngineService::over(session));
}

// Peer: BM_FrameUpdateIdle (app_bench.cpp), the same update on the bare harness.
void BM_AcceptanceUiFrame(benchmark::State& state) {
    app::AcceptanceUi ui = app::AcceptanceUi::attach_context(acceptance_bench_state());
    ui.settle();
    for (auto _ : state) ui.run_frame({});
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AcceptanceUiFrame);

void BM_AcceptanceUiWorstReveal(benchmark::State& state) {
    app::AcceptanceUi ui = app::AcceptanceUi::attach_context(acceptance_bench_state());
    ui.state().central_content = [&ui](gui::Ui&, std::vector<app::AppAction>&) {
        ui.state().elements.record_rect("module-parameters-viewport", gui::id_of(1),
                                        {{0.0f, 100.0f}, {400.0f, 600.0f}});
    };
    ui.settle();
    for (auto _ : state) benchmark::DoNotOptimize(ui.reveal_element("parameter:1:never-drawn"));
}
BENCHMARK(BM_AcceptanceUiWorstReveal)->Unit(benchmark::kMillisecond);

}  // namespace
