// The sequencer editor's window over a 32-stage control sequencer while a bar
// previews (time and allocations per frame), beside a settled page of a step
// sequencer's window; and the tempo plot's handle filter over 100,000 points.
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

// The window over the first module of `kind` in a session on `patch`, drawn
// in the central panel; the allocations of its frames are added up.
struct WindowBench {
    WindowBench(const synth::Patch& patch, synth::NodeKindCode kind)
        : session(std::move(sound_design::EditSession::from_patch(patch, 64, 1u << 24)).value()),
          design(session.current().patch()->document) {
        for (const synth::NodeSpec& node : design.nodes) {
            if (module == nullptr && node.kind.code() == kind) module = &node;
        }
    }
    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
                elements.clear();
                const std::uint64_t before = bench_allocations();
                auto outcome =
                    workbench::sequencer_editor_window(u, {*module, design, session, false}, editor, elements, 780.0f);
                allocations += bench_allocations() - before;
                benchmark::DoNotOptimize(outcome.commit.has_value());
            });
        });
    }
    double allocations_per_frame(const benchmark::State& state) const {
        return static_cast<double>(allocations) / static_cast<double>(state.iterations());
    }

    Harness h{{1280, 820}};
    sound_design::EditSession session;
    const synth::Patch design;
    const synth::NodeSpec* module = nullptr;
    workbench::SequencerEditorState editor;
    workbench::NamedElementList elements;
    std::uint64_t allocations = 0;
};

void BM_SequencerWindowFrameDuringPreview(benchmark::State& state) {
    WindowBench b(thirty_two_stages(), synth::NodeKindCode::ControlSequencer);
    for (int i = 0; i < 3; ++i) b.frame();
    // Press a bar of the first row and hold it above its middle: every frame
    // previews a new value.
    const workbench::ElementRecord* bar = b.elements.find("sequencer:bar:7:0:3");
    if (bar == nullptr) {
        state.SkipWithError("no bar");
        return;
    }
    const gui::Pos2 at = bar->interact_rect.center();
    b.frame({Harness::move(at), Harness::press(at)});
    float dy = 0.0f;
    b.allocations = 0;
    for (auto _ : state) {
        dy = dy > 15.0f ? 0.0f : dy + 1.0f;
        b.frame({Harness::move({at.x, at.y - dy})});
    }
    if (!b.editor.preview) state.SkipWithError("the preview ended");
    state.counters["allocations/frame"] = b.allocations_per_frame(state);
}

// A settled page of a step sequencer's window: nothing changes between frames.
void BM_SequencerWindowSettledFrame(benchmark::State& state) {
    WindowBench b(synth::presets::slew_sequence(synth::SlewMode::Linear), synth::NodeKindCode::StepSequencer);
    for (int i = 0; i < 3; ++i) b.frame();
    b.allocations = 0;
    for (auto _ : state) b.frame();
    state.counters["allocations/frame"] = b.allocations_per_frame(state);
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
BENCHMARK(BM_SequencerWindowSettledFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TempoHandleFilter100000Points)->Unit(benchmark::kMicrosecond);
