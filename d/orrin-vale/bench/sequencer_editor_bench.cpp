// The sequencer editor's window over a 32-stage control sequencer while a bar
// previews (time and allocations per frame), beside BM_SequencerGridFrame (a
// settled page of the step grid alone); and the tempo plot's handle filter
// over 100,000 points.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/workbench/small_views.hpp"
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
using gui::testing::Harness;

synth::Patch thirty_two_stages() {
    synth::Patch patch = synth::presets::three_row_control_sequence();
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::ControlSequencer) {
            node.kind = synth::NodeKind::control_sequencer(32);
        }
    }
    return patch;
}

void BM_SequencerWindowFrameDuringPreview(benchmark::State& state) {
    Harness h({1280, 820});
    auto session = std::move(sound_design::EditSession::from_patch(thirty_two_stages(), 64, 1u << 24)).value();
    const synth::Patch design = session.current().patch()->document;
    const synth::NodeSpec* module = nullptr;
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.kind.code() == synth::NodeKindCode::ControlSequencer) module = &node;
    }
    workbench::SequencerEditorState editor;
    workbench::NamedElementList elements;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            elements.clear();
            const std::uint64_t before = bench_allocations();
            auto outcome =
                workbench::sequencer_editor_window(u, {*module, design, session, false}, editor, elements, 780.0f);
            allocations += bench_allocations() - before;
            benchmark::DoNotOptimize(outcome.commit.has_value());
        });
    };
    for (int i = 0; i < 3; ++i) h.run_frame(ui);
    // Press a bar of the first row and hold it above its middle: every frame
    // previews a new value.
    const workbench::ElementRecord* bar = elements.find("sequencer:bar:7:0:3");
    if (bar == nullptr) {
        state.SkipWithError("no bar");
        return;
    }
    const gui::Pos2 at = bar->interact_rect.center();
    h.run_frame({Harness::move(at), Harness::press(at)}, ui);
    float dy = 0.0f;
    allocations = 0;
    for (auto _ : state) {
        dy = dy > 15.0f ? 0.0f : dy + 1.0f;
        h.run_frame({Harness::move({at.x, at.y - dy})}, ui);
    }
    if (!editor.preview) state.SkipWithError("the preview ended");
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_TempoHandleFilter100000Points(benchmark::State& state) {
    constexpr std::size_t count = 100000;
    for (auto _ : state) {
        const std::size_t step = views::tempo_handle_step(count);
        std::size_t handles = 0;
        for (std::size_t i = 0; i < count; ++i) handles += views::tempo_handle_filter(step, 4711, count, i) ? 1 : 0;
        benchmark::DoNotOptimize(handles);
    }
}

}  // namespace

BENCHMARK(BM_SequencerWindowFrameDuringPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TempoHandleFilter100000Points)->Unit(benchmark::kMicrosecond);
