#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/kit/input_sequence/ordering.hpp"

namespace {

using namespace orrin::ulvar;

// A frame of 1,000 events that begins with a press: the first pass holds the
// other 999, the next pass releases the whole backlog.
void BM_HookWithBacklog(benchmark::State& state) {
    gui::Context ctx;
    kit::install_input_sequence(ctx, {kit::rule::PointerPress{gui::PointerButton::Primary}});
    gui::RawInput raw;
    gui::FullOutput out;
    const auto ui = [](gui::Context&) {};
    std::vector<gui::Event> frame;
    for (int i = 0; i < 1000; ++i) {
        if (i % 2 == 0) {
            frame.push_back(gui::event::PointerButtonEvent{{1, 1}, gui::PointerButton::Primary, i % 4 == 0, {}});
        } else {
            frame.push_back(gui::event::PointerMoved{{1.0f, static_cast<float>(i)}});
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        raw.events = frame;
        state.ResumeTiming();
        ctx.run(raw, ui, out);
        ctx.run(raw, ui, out);
    }
}
BENCHMARK(BM_HookWithBacklog);

}  // namespace
