// The headless driver's frames of the whole application beside the same UI's
// frames in the standalone window under a private Xvfb (the shell's loop, the
// OpenGL renderer on Mesa), and the driver's worst-case reveal (64 attempts of
// four frames each, the element never drawn).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "orrin/testing/xvfb.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/program/entry.hpp"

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

// What one window run measured; it outlives the shell's hooks.
struct WindowRun {
    int settle = 10;
    int frames = 200;
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
};

// The editor's hooks, repainting every frame, closing the window once the run's frames are done.
struct CountedEditor final : orrin::ulvar::shell::App {
    std::unique_ptr<orrin::ulvar::shell::App> editor;
    WindowRun* run = nullptr;
    void update(gui::Context& ctx, orrin::ulvar::shell::ShellFrame& frame) override {
        ctx.request_repaint();
        editor->update(ctx, frame);
        // The first frames build fonts and textures; timing starts after them.
        if (run->settle > 0) {
            if (--run->settle == 0) run->first = std::chrono::steady_clock::now();
            return;
        }
        run->last = std::chrono::steady_clock::now();
        if (--run->frames <= 0) frame.close();
    }
};

// Peer of BM_AcceptanceUiFrame: one iteration is one window run of 200 timed frames.
void BM_StandaloneWindowFrame(benchmark::State& state) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-window-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto options = app::window_options();
    if (!options) {
        state.SkipWithError("no window options");
        return;
    }
    options->vsync = false;
    std::int64_t timed = 0;
    for (auto _ : state) {
        WindowRun measured;
        const int frames = measured.frames;
        const auto ran = orrin::ulvar::shell::run(*options, [&](orrin::ulvar::shell::CreationContext& cc) {
            auto wrapper = std::make_unique<CountedEditor>();
            wrapper->editor = app::app_creator(cc, acceptance_bench_state(), {});
            wrapper->run = &measured;
            return wrapper;
        });
        if (!ran || measured.frames > 0) {
            state.SkipWithError("the window did not run");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(measured.last - measured.first).count());
        timed += frames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(timed), benchmark::Counter::kIsRate);
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}
BENCHMARK(BM_StandaloneWindowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
