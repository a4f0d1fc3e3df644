// The multi-line edit over a 5,000-line patch document: a frame that scrolls
// by the wheel, beside a frame drawing the same rows in view as plain labels
// (the peer).
#include <string>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace {

using namespace orrin::ulvar::gui;
using testing::Harness;

std::string patch_json(int lines) {
    std::string s = "{\n  \"nodes\": [\n";
    for (int i = 3; i < lines - 2; ++i)
        s += "    {\"id\": " + std::to_string(i) + ", \"kind\": \"osc\", \"gain\": 0.5},\n";
    s += "  ]\n}";
    return s;
}

void BM_MultilineScrollFrame5000Lines(benchmark::State& state) {
    Harness h({760, 560});
    std::string text = patch_json(5000);
    const Id id = id_of("document");
    const auto screen = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) { multiline_text_edit(ui, text, {.id = id, .rows = 28, .code = true}); });
    };
    h.run_frame({Harness::move({300, 200})}, screen);
    bool down = true;
    std::uint64_t frames = 0;
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        // Scroll down and back so the view keeps moving without reaching an end.
        h.run_frame({event::Wheel{{0.0f, down ? -3.0f : 3.0f}, MouseWheelUnit::Line, {}}}, screen);
        down = !down;
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(bench_allocations() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_MultilineScrollFrame5000Lines)->Unit(benchmark::kMicrosecond);

// Peer: the 28 rows in view drawn as plain labels.
void BM_TwentyEightLabelRowsPeer(benchmark::State& state) {
    Harness h({760, 560});
    const std::string line = "    {\"id\": 1234, \"kind\": \"osc\", \"gain\": 0.5},";
    const auto screen = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) {
            for (int i = 0; i < 28; ++i) label(ui, line);
        });
    };
    for (auto _ : state) h.run_frame(screen);
}
BENCHMARK(BM_TwentyEightLabelRowsPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
