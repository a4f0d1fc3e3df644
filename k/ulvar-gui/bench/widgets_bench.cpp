// The core widgets: a list of 100,000 rows that lays out only its visible
// rows beside the same list laid out whole, and a settled window of 200 drag
// values beside 200 buttons (time, passes and allocations per frame).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"

namespace {

using namespace orrin::ulvar::gui;

constexpr std::size_t kRows = 100000;

// Frames of one context, 60 a second, reusing input and output; each frame's
// passes and allocations go to the counters.
struct Frames {
    Context ctx;
    RawInput raw;
    FullOutput out;
    double time = 0.0;
    std::uint64_t allocations = 0;
    explicit Frames(Vec2 screen) { raw.screen_rect = Rect{{0, 0}, screen}; }
    template <class F>
    const FullOutput& run(const F& build) {
        raw.time = time += 1.0 / 60.0;
        const std::uint64_t before = bench_allocations();
        ctx.run(raw, build, out);
        allocations = bench_allocations() - before;
        return out;
    }
    template <class F>
    void warm(const F& build) {
        for (int i = 0; i < 4; ++i) run(build);
    }
    void report(benchmark::State& state) const {
        state.counters["passes"] = out.passes;
        state.counters["allocations"] = static_cast<double>(allocations);
        state.counters["shapes"] = static_cast<double>(out.shapes.size());
    }
};

template <class F>
void run_frames(benchmark::State& state, Frames& f, const F& build) {
    f.warm(build);
    for (auto _ : state) benchmark::DoNotOptimize(f.run(build).shapes.data());
    f.report(state);
}

void BM_HundredThousandRowsShowRows(benchmark::State& state) {
    Frames f({800, 600});
    const auto build = [&](Context& c) {
        CentralPanel().show(c, [&](Ui& ui) {
            ScrollArea::vertical().max_height(500).show_rows(ui, 22, kRows, [](Ui& rows, std::size_t a, std::size_t b) {
                for (std::size_t i = a; i < b; ++i) selectable(rows, i == 3, "Tempo point");
            });
        });
    };
    run_frames(state, f, build);
}
BENCHMARK(BM_HundredThousandRowsShowRows)->Unit(benchmark::kMicrosecond);

// The peer: every row laid out, the scroll area clipping them.
void BM_HundredThousandRowsLaidOutWhole(benchmark::State& state) {
    Frames f({800, 600});
    const auto build = [&](Context& c) {
        CentralPanel().show(c, [&](Ui& ui) {
            ScrollArea::vertical().max_height(500).show(ui, [](Ui& rows) {
                for (std::size_t i = 0; i < kRows; ++i) selectable(rows, i == 3, "Tempo point");
            });
        });
    };
    run_frames(state, f, build);
}
BENCHMARK(BM_HundredThousandRowsLaidOutWhole)->Unit(benchmark::kMillisecond);

// A settled tool window whose row holds 200 of what `widget` shows.
template <class W>
void settled_window(benchmark::State& state, const W& widget) {
    Frames f({1400, 900});
    bool open = true;
    const auto build = [&](Context& c) {
        Window(id_of("values"), "Values")
            .default_pos({10, 10})
            .default_size({1300, 800})
            .open(&open)
            .show(c, [&](Ui& ui) {
                ui.horizontal_wrapped([&](Ui& row) {
                    for (std::size_t i = 0; i < 200; ++i) widget(row, i);
                });
            });
    };
    run_frames(state, f, build);
}

void BM_SettledWindowOf200DragValues(benchmark::State& state) {
    std::vector<double> values(200, 0.5);
    settled_window(state, [&](Ui& row, std::size_t i) { DragValue(values[i]).speed(0.01).range(0, 1).show(row); });
}
BENCHMARK(BM_SettledWindowOf200DragValues)->Unit(benchmark::kMicrosecond);

// The peer: the same window of 200 buttons.
void BM_SettledWindowOf200Buttons(benchmark::State& state) {
    settled_window(state, [](Ui& row, std::size_t) { button(row, "0.5"); });
}
BENCHMARK(BM_SettledWindowOf200Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace
