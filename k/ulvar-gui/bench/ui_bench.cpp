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

// Frames of one context on a screen, 60 a second, reusing input and output.
struct Frames {
    Context ctx;
    RawInput raw;
    FullOutput out;
    double time = 0.0;
    explicit Frames(Vec2 screen) { raw.screen_rect = Rect{{0, 0}, screen}; }
    template <class F>
    const FullOutput& run(const F& build) {
        raw.time = time += 1.0 / 60.0;
        ctx.run(raw, build, out);
        return out;
    }
    // A few frames first, so that galleys and buffers are in place.
    template <class F>
    void warm(const F& build) {
        for (int i = 0; i < 3; ++i) run(build);
    }
};

// 10,000 labelled buttons in a scroll area that shows about 60 of them.
void BM_TenThousandButtonsInAScrollArea(benchmark::State& state) {
    Frames f({800, 1400});
    const auto texts = item_texts(10000);
    const auto build = [&](Context& c) {
        CentralPanel().show(c, [&](Ui& ui) {
            ScrollArea::vertical().max_height(60 * 21).show(ui, [&](Ui& list) {
                for (const auto& t : texts) button(list, t);
            });
        });
    };
    f.warm(build);
    for (auto _ : state) benchmark::DoNotOptimize(f.run(build).shapes.data());
    state.counters["shapes"] = static_cast<double>(f.out.shapes.size());
}
BENCHMARK(BM_TenThousandButtonsInAScrollArea)->Unit(benchmark::kMillisecond);

// 1,000 visible widgets (buttons and labels in wrapped rows), built and tessellated.
void BM_ThousandVisibleWidgetsBuiltAndTessellated(benchmark::State& state) {
    Frames f({1920, 1200});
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
    f.warm(build);
    for (auto _ : state) benchmark::DoNotOptimize(tessellate(f.run(build).shapes, 1.0f));
    state.counters["shapes"] = static_cast<double>(f.out.shapes.size());
}
BENCHMARK(BM_ThousandVisibleWidgetsBuiltAndTessellated)->Unit(benchmark::kMillisecond);

}  // namespace
