// One frame of the graph canvas with 128 modules, 256 cables and 64 routes at
// zoom 1 on a 1440 × 900 screen, built and tessellated, audio stopped and
// live; beside a peer that strokes the same cables' curves and fills the
// boxes without any interaction.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;
namespace node_graph = ulvar::data_kit::node_graph;

// 128 modules on a 16 × 8 grid, each feeding the next two, an LFO route to
// every other filter.
synth::Patch canvas_patch() {
    synth::Patch p;
    const synth::NodeKind kinds[] = {synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw),
                                     synth::NodeKind::filter(synth::FilterMode::Lowpass),
                                     synth::NodeKind(synth::NodeKindCode::Mixer),
                                     synth::NodeKind::lfo(synth::LfoShape::Sine)};
    // Ids run from 1 to 128, one above the index, and the kind follows from the index modulo 4.
    for (std::uint32_t i = 0; i < 128; ++i) {
        synth::NodeSpec node;
        node.id = synth::NodeId{i + 1};
        node.kind = kinds[i % 4];
        p.nodes.push_back(node);
    }
    for (std::uint32_t i = 0; i < 128; ++i) {
        for (std::uint32_t k = 1; k <= 2; ++k) {
            // The modulo closes the chain into a ring: module index 127 feeds index 0 and then
            // index 1, so the patch contains cycles.
            const std::uint32_t to = (i + k) % 128;
            const std::uint8_t in = static_cast<std::uint8_t>(k - 1);
            // The nearer neighbour is meant to get input 0 and the farther one input 1. Where the
            // target has no such input, the cable goes to the next module's input 0 instead, which
            // keeps the total at 128 × 2 = 256.
            if (in >= p.nodes[to].kind.inputs().size()) {
                p.cables.push_back({{synth::NodeId{i + 1}, 0}, {synth::NodeId{(i + 1) % 128 + 1}, 0}});
            } else {
                p.cables.push_back({{synth::NodeId{i + 1}, 0}, {synth::NodeId{to + 1}, in}});
            }
        }
    }
    for (std::uint32_t i = 0; i < 64; ++i) {
        synth::ParameterModulation route;
        route.from = {synth::NodeId{(i * 2) % 128 + 4}, 0};
        route.target = {synth::NodeId{(i * 2 + 1) % 128 + 1}, synth::ParameterId(synth::ParameterCode::Cutoff)};
        p.modulations.push_back(route);
    }
    return p;
}

GraphCanvasState grid_state(const synth::Patch& design) {
    GraphCanvasState s;
    s.sync_with_design(design, 1);
    // Set after the synchronisation, so that nothing it left in these fields or in the positions
    // decides the view. Each run then starts from the same grid.
    s.fit_request = false;
    s.zoom = 1.0f;
    for (std::uint32_t i = 0; i < 128; ++i) {
        // Positions are keyed by module id, not index. Index 17 has id 18 and lands in column 1,
        // row 1, at (370, 260). The last module sits at (5550, 1820), so at zoom 1 the grid is far
        // larger than the screen.
        s.positions[i + 1] = {static_cast<float>(i % 16) * 370.0f, static_cast<float>(i / 16) * 260.0f};
    }
    return s;
}

// The canvas's own frames must allocate nothing once settled; the peer's
// straight calls build their curves anew.
template <class Draw>
void run_frames(benchmark::State& state, bool live, bool require_no_allocations, Draw&& draw) {
    gui::testing::Harness h({1440.0f, 900.0f});
    // The tessellator and its output vector outlive the frames so that their storage can be
    // reused; made inside the frame, they would allocate every time.
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        // Set before the panel is drawn, so the drawing in this same frame already sees it.
        set_audio_live_flag(ctx, live);
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) { draw(u); });
    };
    const auto frame = [&] {
        // The output is used straight away, before another run of the harness, and its
        // tessellation belongs to both the measured time and the allocation count.
        const gui::FullOutput& out = h.run_frame(ui);
        tessellator.run(out.shapes, 1.0f, primitives);
    };
    // Two frames outside the count let buffers and caches fill before the frames that must not
    // allocate.
    frame();
    frame();
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        frame();
        allocations += bench_allocations() - before;
    }
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    // Tests the total and not the average, so a single allocation in any timed frame counts, even
    // where the counter would show only 0.001 per frame.
    if (require_no_allocations) bench_require_no_allocations(allocations, "a settled graph canvas frame");
}

void BM_GraphCanvasFrame(benchmark::State& state) {
    const synth::Patch design = canvas_patch();
    GraphPanelState panel;
    panel.canvas = grid_state(design);
    NumberFieldCache fields;
    NamedElementList elements;
    std::vector<PanelAction> actions;
    const ulvar::kit::Catalog catalog;
    // The argument 0 or 1 becomes the audio flag, and the allocation check is on in both cases.
    run_frames(state, state.range(0) != 0, true, [&](gui::Ui& u) {
        elements.clear();
        const LinkViewFrame f{design, catalog, fields, 1, elements, actions, false};
        paint_graph_canvas(u, f, panel);
    });
}
BENCHMARK(BM_GraphCanvasFrame)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CurvesAndBoxesPeer(benchmark::State& state) {
    const synth::Patch design = canvas_patch();
    const GraphCanvasState canvas = grid_state(design);
    // Kept outside the frame and refilled in each, so the map is not built from nothing every
    // time.
    ModuleRects rects;
    run_frames(state, false, false, [&](gui::Ui& u) {
        canvas.module_rects_into(rects, design, u.max_rect().min);
        for (const auto& [id, box] : rects) {
            u.painter().rect_filled(box, gui::CornerRadius::same(4), gui::Color32::grey(40));
        }
        for (const synth::Cable& c : design.cables) {
            // Looked up by module id. The cables of canvas_patch name only ids 1 to 128, and all
            // of those have a box.
            const gui::Rect from = rects.at(c.from.node.value);
            const gui::Rect to = rects.at(c.to.node.value);
            // Runs from the right edge of one box to the left edge of the other, 50 below each top
            // whatever the port, so no port layout enters the peer's time.
            const auto curve = node_graph::cable_curve({from.max.x, from.min.y + 50.0f}, {to.min.x, to.min.y + 50.0f});
            node_graph::stroke_polyline(u.painter(), curve, {1.5f, gui::Color32::rgb(54, 165, 214)});
        }
    });
}
BENCHMARK(BM_CurvesAndBoxesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
