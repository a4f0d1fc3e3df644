// The editor routines the views call every frame: the selected cable's
// details (title, mapping editor, notes) in a settled frame, and the note
// keyboard's layout with a hit test, each with its allocations per frame.
#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/graph/details.hpp"
#include "orrin/vale/workbench/signals/piano.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

void BM_ConnectionDetailsPerFrame(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    const synth::Patch design = synth::presets::warm_poly();
    workbench::GraphCanvasState canvas;
    // The draft starts at output 0 of the node that feeds the first cable, and that same cable is
    // selected below, so the panel has both a pending connection and a selection to show. The at()
    // calls throw if the preset has no cables.
    canvas.draft =
        workbench::ConnectionDraft::chosen(workbench::GraphEndpoint::output(design.cables.at(0).from.node.value, 0));
    canvas.selected_cable = workbench::CableSelection{0, design.cables.at(0)};
    // Both callbacks are empty, so no inspector work of their own enters the measurement.
    const auto no_edit = [](gui::Ui&, synth::MappingValue&, synth::MappingValue&) {};
    const auto no_route = [](gui::Ui&, std::string_view, synth::MappingValue&, synth::MappingValue&) {};
    const workbench::MappingInspectors inspectors{no_edit, no_route};
    std::uint64_t allocations = 0;
    workbench::PanelOutput output;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // Counting inside the panel leaves out the allocations of the harness and the central
            // panel, although their time is still part of the frame.
            const std::uint64_t before = bench_allocations();
            workbench::connection_details(u, design, canvas, output.actions, inspectors);
            allocations += bench_allocations() - before;
        });
    };
    h.run_frame(ui);
    h.run_frame(ui);
    // The two frames above went through the same counting lambda, so their allocations are dropped
    // before the measured ones begin.
    allocations = 0;
    for (auto _ : state) h.run_frame(ui);
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The yardstick: the same four lines drawn as labels, already formatted.
void BM_PeerFourLabelsPerFrame(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            gui::label(u, "Choose an input port or parameter target. Right-click or Esc cancels.");
            gui::label(u, "Connection 1: #1 audio → #2 audio");
            gui::label(u, "Contribution: source × scale + offset. All cables at this input are added together.");
            gui::label(u, "When disconnected: none");
        });
    };
    h.run_frame(ui);
    for (auto _ : state) h.run_frame(ui);
}

void BM_PianoKeyLayoutPerFrame(benchmark::State& state) {
    std::array<std::uint8_t, workbench::kPianoKeys> notes{};
    // Gives the keys consecutive notes from 36 upward, one for each key.
    for (std::size_t i = 0; i < notes.size(); ++i) notes[i] = static_cast<std::uint8_t>(36 + i);
    float width = 500.0f;
    // Read once before the loop, so the counter covers the layout and the hit test of every
    // iteration together.
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        const workbench::PianoKeyLayout layout = workbench::piano_key_layout(notes, width, 120.0f);
        // The x position is a share of the layout's own width, so the hit test lands at the same
        // relative place for both widths.
        benchmark::DoNotOptimize(workbench::piano_key_at(layout, layout.total_width * 0.37f, 30.0f));
        // Switching between 500 and 900 gives each iteration a different width from the one
        // before, so no layout repeats its predecessor's input.
        width = width == 500.0f ? 900.0f : 500.0f;
    }
    state.counters["allocations/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ConnectionDetailsPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerFourLabelsPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PianoKeyLayoutPerFrame);

}  // namespace
