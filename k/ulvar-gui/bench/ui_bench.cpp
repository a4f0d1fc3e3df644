#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace {

using namespace orrin::ulvar::gui;

std::vector<std::string> item_texts(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("Item " + std::to_string(i));
    return out;
}

// 10,000 labelled buttons in a scroll area that shows about 60 of them.
void BM_TenThousandButtonsInAScrollArea(benchmark::State& state) {
    Context ctx;
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {800, 1400}};
    FullOutput out;
    const auto texts = item_texts(10000);
    const auto build = [&](Context& c) {
        CentralPanel().show(c, [&](Ui& ui) {
            ScrollArea::vertical().max_height(60 * 21).show(ui, [&](Ui& list) {
                for (const auto& t : texts) button(list, t);
            });
        });
    };
    double t = 0.0;
    for (int i = 0; i < 3; ++i) {
        raw.time = t += 0.016;
        ctx.run(raw, build, out);
    }
    for (auto _ : state) {
        raw.time = t += 0.016;
        ctx.run(raw, build, out);
        benchmark::DoNotOptimize(out.shapes.data());
    }
    state.counters["shapes"] = static_cast<double>(out.shapes.size());
}
BENCHMARK(BM_TenThousandButtonsInAScrollArea)->Unit(benchmark::kMillisecond);

// 1,000 visible widgets (buttons and labels in wrapped rows), built and tessellated.
void BM_ThousandVisibleWidgetsBuiltAndTessellated(benchmark::State& state) {
    Context ctx;
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {1920, 1200}};
    FullOutput out;
    const auto texts = item_texts(500);
    const auto build = [&](Context& c) {
        CentralPanel().show(c, [&](Ui& ui) {
            ui.horizontal_wrapped([&](Ui& row) {
                for (const auto& text : texts) {
                    button(row, text);
                    label(row, text);
                }
            });
        });
    };
    double t = 0.0;
    for (int i = 0; i < 3; ++i) {
        raw.time = t += 0.016;
        ctx.run(raw, build, out);
    }
    for (auto _ : state) {
        raw.time = t += 0.016;
        ctx.run(raw, build, out);
        benchmark::DoNotOptimize(tessellate(out.shapes, 1.0f));
    }
    state.counters["shapes"] = static_cast<double>(out.shapes.size());
}
BENCHMARK(BM_ThousandVisibleWidgetsBuiltAndTessellated)->Unit(benchmark::kMillisecond);

}  // namespace
