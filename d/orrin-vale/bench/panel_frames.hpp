// A panel drawn once per benchmark iteration in a central panel of the GUI
// harness, after three settling frames (a window sizes itself over its
// first ones), with its operator new calls per frame.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

template <class Draw>
void run_panel_frames(benchmark::State& state, orrin::ulvar::gui::Vec2 size, Draw&& draw) {
    namespace gui = orrin::ulvar::gui;
    gui::testing::Harness h(size);
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            const std::uint64_t before = bench_allocations();
            draw(u);
            allocations += bench_allocations() - before;
        });
    };
    for (int i = 0; i < 3; ++i) h.run_frame(ui);
    allocations = 0;
    for (auto _ : state) h.run_frame(ui);
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
