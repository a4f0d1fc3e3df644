// Settled frames of the source banks window's wavetables tab on the largest
// bank a design holds (16 frames × 4096 points: 65536 samples), with their
// allocations, beside the frame plot's point
// sampling alone (the peer): the tab should cost little more than a plain
// window, since it draws one frame of 513 points whatever the bank's size.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/panels/sources/window.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

synth::WavetableSpec big_bank() {
    synth::WavetableSpec bank{1, {}};
    for (std::size_t f = 0; f < 16; ++f) {
        std::vector<float> frame(4096);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i * (f + 1)) / 4096.0));
        }
        bank.frames.push_back(std::move(frame));
    }
    return bank;
}

void BM_SourcesWindowWavetable16x4096(benchmark::State& st) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.wavetables.push_back(big_bank());
    auto session = sound_design::EditSession::from_patch(patch, 64, 1u << 24);
    if (!session) {
        st.SkipWithError(session.error().message().c_str());
        return;
    }
    gui::testing::Harness h{{1440, 900}};
    views::SourcesWindowState state;
    state.open = true;
    state.tab = 1;
    state.frame_index = 15;
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    const auto frame = [&](gui::Context& ctx) {
        kit::set_theme(kit::Theme::dark_palette(), ctx);
        elements.clear();
        views::sources_window(ctx, *session, false, state, {actions, elements});
    };
    for (int i = 0; i < 4; ++i) h.run_frame(frame);
    const std::uint64_t before = bench_allocations();
    for (auto _ : st) benchmark::DoNotOptimize(h.run_frame(frame));
    st.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(st.iterations());
    // What the frame registered: the tab's controls and plot are drawn.
    st.counters["elements"] = static_cast<double>(elements.size());
}
BENCHMARK(BM_SourcesWindowWavetable16x4096)->Unit(benchmark::kMicrosecond);

void BM_WavetablePlotPoints4096(benchmark::State& st) {
    const synth::WavetableSpec bank = big_bank();
    const gui::Rect area{{0.0f, 0.0f}, {600.0f, 100.0f}};
    const std::uint64_t before = bench_allocations();
    for (auto _ : st) {
        const auto points = workbench::waveform_polyline(bank.frames[15], area);
        benchmark::DoNotOptimize(points.data());
    }
    st.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_WavetablePlotPoints4096)->Unit(benchmark::kMicrosecond);

}  // namespace
