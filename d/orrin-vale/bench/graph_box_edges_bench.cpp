// The module box edges of a 64-module patch per frame (ports, jacks and
// markers with their hover help and pointer records) at zoom 0.5 and 1, alone
// and with the boxes' content, beside a peer that only paints one dot per
// port; and the free-position search among 200 boxes beside sorting those
// boxes.
#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/free_position.hpp"
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "panel_frames.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;

// 64 modules of four kinds, a route to every filter.
synth::Patch box_patch() {
    synth::Patch p;
    // The order matters: the routes below find their modules by position in this cycle. Ids 1, 2,
    // 3 and 4 are oscillator, filter, mixer and LFO, and the pattern repeats every four.
    const synth::NodeKind kinds[] = {synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw),
                                     synth::NodeKind::filter(synth::FilterMode::Lowpass),
                                     synth::NodeKind(synth::NodeKindCode::Mixer),
                                     synth::NodeKind::lfo(synth::LfoShape::Sine)};
    for (std::uint32_t i = 0; i < 64; ++i) {
        synth::NodeSpec node;
        node.id = synth::NodeId{i + 1};
        node.kind = kinds[i % 4];
        p.nodes.push_back(node);
    }
    // Starts at the first filter and steps by one cycle, which gives 16 routes. At i = 1 the LFO
    // with id 4 drives the filter with id 2; at i = 61, id 64 drives id 62.
    for (std::uint32_t i = 1; i < 64; i += 4) {
        synth::ParameterModulation route;
        route.from = {synth::NodeId{i + 3}, 0};
        route.target = {synth::NodeId{i + 1}, synth::ParameterId(synth::ParameterCode::Cutoff)};
        p.modulations.push_back(route);
    }
    return p;
}

template <class Draw>
void run_frames(benchmark::State& state, Draw&& draw) {
    // One screen size for the edges and their peer, so that their times differ by what they draw
    // and not by the area.
    run_panel_frames(state, {4000.0f, 4000.0f}, std::forward<Draw>(draw));
}

// The box edges of every module per frame; with `content` also each box's
// content as the canvas draws it: below zoom 1 the compact tag and glyph, from
// zoom 1 the glyph in the body.
void run_box_frames(benchmark::State& state, bool content) {
    const synth::Patch design = box_patch();
    GraphCanvasState canvas;
    canvas.sync_with_design(design, 1);
    // Benchmark arguments are whole numbers, so the zoom comes in tenths: 5 gives 0.5 and 10 gives
    // 1. It is set after the synchronisation, so the frames read this value.
    canvas.zoom = static_cast<float>(state.range(0)) / 10.0f;
    const ulvar::kit::Catalog catalog;
    NamedElementList elements;
    const GlyphLook look{gui::Color32::rgb(0x40, 0xC4, 0xFF), false, true, 0.0f};
    run_frames(state, [&](gui::Ui& u) {
        // The list lives across frames and is emptied for each, while the pointer records start
        // anew every frame.
        elements.clear();
        PointerRecords records;
        const gui::Rect clip = u.max_rect();
        const float z = canvas.zoom;
        for (const synth::NodeSpec& module : design.nodes) {
            const gui::Rect box = canvas.module_rect(module, clip.min);
            // This height depends on the module's kind alone and knows nothing of the zoom, hence
            // the factor z wherever it is used below.
            const float port_area = module_height(module.kind).port_area;
            if (content && z < 1.0f) {
                (void)paint_module_box(u.painter(), module, box, clip, z, look, box.height() - port_area * z);
            } else if (content) {
                // The glyph keeps 24 units from either side, starts 46 below the top and ends 4
                // above the end of the port area, all scaled by z.
                paint_module_glyph(u.painter(),
                                   {{box.min.x + 24.0f * z, box.min.y + 46.0f * z},
                                    {box.max.x - 24.0f * z, box.min.y + (port_area - 4.0f) * z}},
                                   module.kind, look);
            }
            // Holds pointers to the design, canvas, module and catalog, so it is built for each
            // module and used only while they live.
            const BoxEdgeInput in{&design, &canvas, &module, box, clip, z, false, &catalog};
            paint_parameter_jacks(u, in, elements, records);
        }
        // Nothing else reads the records, so this keeps the compiler from dropping the work that
        // fills them.
        benchmark::DoNotOptimize(records);
    });
}

void BM_BoxEdgesPerFrame(benchmark::State& state) { run_box_frames(state, false); }
BENCHMARK(BM_BoxEdgesPerFrame)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_BoxesWithContentPerFrame(benchmark::State& state) { run_box_frames(state, true); }
// The two arguments take different branches: 5 draws the compact tag and glyph, while 10 gives
// exactly 1.0, which is not below 1, and draws the glyph in the body. Subtracting the edges-only
// time at the same argument leaves the cost of the content.
BENCHMARK(BM_BoxesWithContentPerFrame)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_PortDotsPeer(benchmark::State& state) {
    const synth::Patch design = box_patch();
    GraphCanvasState canvas;
    canvas.sync_with_design(design, 1);
    canvas.zoom = static_cast<float>(state.range(0)) / 10.0f;
    run_frames(state, [&](gui::Ui& u) {
        const gui::Pos2 origin = u.max_rect().min;
        for (const synth::NodeSpec& module : design.nodes) {
            const gui::Rect box = canvas.module_rect(module, origin);
            // Inputs go on the left edge and outputs on the right, at the same row heights for a
            // given index. The radius stays 4 at either zoom.
            for (std::uint32_t i = 0; i < module.kind.inputs().size(); ++i) {
                u.painter().circle({box.min.x, port_row_centre(box, i, canvas.zoom)}, 4.0f,
                                   gui::Color32::rgb(64, 196, 255), {});
            }
            for (std::uint32_t i = 0; i < module.kind.outputs().size(); ++i) {
                u.painter().circle({box.max.x, port_row_centre(box, i, canvas.zoom)}, 4.0f,
                                   gui::Color32::rgb(64, 196, 255), {});
            }
        }
    });
}
BENCHMARK(BM_PortDotsPeer)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

std::vector<gui::Rect> scattered_boxes(std::size_t n) {
    // The fixed seed gives the search and the sort the same boxes on every run, so their times can
    // be compared.
    std::mt19937 rng(200);
    std::vector<gui::Rect> boxes;
    for (std::size_t i = 0; i < n; ++i) {
        // Braces evaluate from left to right, so x is drawn before y. The corners lie within 6000
        // × 4000, but a box may reach past that: a corner at x = 5999 ends at 6299. Boxes may also
        // overlap.
        const gui::Pos2 at{static_cast<float>(rng() % 6000), static_cast<float>(rng() % 4000)};
        boxes.push_back({at, {at.x + 300.0f, at.y + 157.0f}});
    }
    return boxes;
}

void BM_FreeModulePosition(benchmark::State& state) {
    const std::vector<gui::Rect> boxes = scattered_boxes(200);
    const gui::Rect bounds{{0.0f, 0.0f}, {6000.0f, 4000.0f}};
    for (auto _ : state) {
        // The wanted point is the centre of the bounds. The arguments never change, so every
        // iteration repeats the same search.
        benchmark::DoNotOptimize(free_module_position(boxes, {300.0f, 226.0f}, bounds, gui::Pos2{3000.0f, 2000.0f}));
    }
}
BENCHMARK(BM_FreeModulePosition)->Unit(benchmark::kMicrosecond);

void BM_SortBoxesPeer(benchmark::State& state) {
    const std::vector<gui::Rect> boxes = scattered_boxes(200);
    for (auto _ : state) {
        // A fresh copy each time, because sorting the previous result would time input already in
        // order. The copy is part of the measured time.
        std::vector<gui::Rect> sorted = boxes;
        std::ranges::sort(sorted, [](const gui::Rect& a, const gui::Rect& b) { return a.min.x < b.min.x; });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortBoxesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
