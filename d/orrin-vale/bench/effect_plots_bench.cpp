// The dedicated effect pages' plots: each plot's geometry alone (time and
// allocations per call) beside a bare polyline of as many points, and each
// of the expander, dynamic equalizer and multiband pages on its busiest
// section built and tessellated (settled frames, allocations counted) beside
// the same rows' labels alone as the yardstick.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/plots.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;

// One fixed area for all the plots, so their timings do not differ because of size.
const gui::Rect kBenchPlot{{0.0f, 0.0f}, {360.0f, 104.0f}};

// Calls build once per iteration. The shapes are created and destroyed inside the loop, so freeing
// them is part of the time, while the count is read before they are released.
template <class Build>
void plot_geometry(benchmark::State& state, Build&& build) {
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        PlotShapes shapes = build();
        benchmark::DoNotOptimize(shapes);
        allocations += bench_allocations() - before;
    }
    state.counters["allocations/call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_ExpanderCurveGeometry(benchmark::State& state) {
    // Made before the timed callable and captured by reference, so constructing it adds neither
    // time nor allocations.
    const ulvar::kit::Catalog catalog{};
    plot_geometry(state, [&] { return expander_curve_plot(catalog, kBenchPlot, {-40.0, 3.0, 6.0, 30.0, 4.0}); });
}
void BM_EqResponseGeometry(benchmark::State& state) {
    plot_geometry(state, [&] { return eq_response_plot(kBenchPlot, 48000.0f, {2800.0, 2.0, 3.0, -9.0}); });
}
void BM_CrossoverResponseGeometry(benchmark::State& state) {
    plot_geometry(state, [&] { return crossover_response_plot(kBenchPlot, 48000.0f, 180.0, 2800.0, 2); });
}
void BM_RoomDecayGeometry(benchmark::State& state) {
    const ulvar::kit::Catalog catalog{};
    plot_geometry(state, [&] { return room_decay_plot(catalog, kBenchPlot, 1.5, 0.82, 0.55); });
}
void BM_PatternPlotGeometry(benchmark::State& state) {
    const ulvar::kit::Catalog catalog{};
    PatternPlotInput input;
    // The first field rises in steps of 0.25, from 0.25 for tap 0 to 2.0 for tap 7; the other two
    // are the same for all eight taps.
    for (std::size_t t = 0; t < 8; ++t) input.taps[t] = {0.25 * static_cast<double>(t + 1), 0.8, 0.0};
    input.division = 4;
    plot_geometry(state, [&] { return pattern_plot(catalog, kBenchPlot, input); });
}

// The yardstick: one polyline of 2 × 97 points, the equalizer's two curves' size.
void BM_PeerPolylineOnly(benchmark::State& state) {
    plot_geometry(state, [] {
        PlotShapes shapes;
        for (int c = 0; c < 2; ++c) {
            PlotLine line;
            // Reserving all 97 points means the pushes below never have to grow the line.
            line.points.reserve(97);
            // x runs from 0 to 288 and y stays between 30 and 70, so the curve lies within the 360
            // by 104 area the real plots use.
            for (int i = 0; i < 97; ++i) {
                line.points.push_back(
                    {static_cast<float>(i) * 3.0f, 50.0f + 20.0f * std::sin(0.1f * static_cast<float>(i))});
            }
            shapes.lines.push_back(std::move(line));
        }
        return shapes;
    });
}

// Builds a session around a single effect: node 1 takes input 0 and is also the output. The schema
// version is looked up from the kind, so each page's document declares a version that has its
// effect. A refused commit aborts, as there is no benchmark state here to carry the error.
sound_design::EditSession page_session(fx::EffectKind kind) {
    fx::EffectDocument document;
    document.nodes.push_back(fx::EffectNodeSpec(1, kind).with_input(0, 1.0));
    document.output = 1;
    document.schema_version = fx::effect_kind_record(kind.code()).since_version;
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    auto prepared = session->begin("Effects").replace_sound(nullptr, std::move(document));
    if (!session->commit(std::move(prepared).value())) std::abort();
    return std::move(session).value();
}

// Runs draw in a 400-wide scope and tessellates the result, both inside the timed frame. The
// tessellator and the primitive list are kept across frames, so storage they have already grown
// can be used again.
template <class Draw>
void tessellated_frames(benchmark::State& state, Draw&& draw) {
    gui::testing::Harness h({420.0f, 820.0f});
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& panel) {
            panel.scope({}, [&](gui::Ui& u) {
                u.set_width(400.0f);
                draw(u);
            });
        });
    };
    const auto frame = [&] {
        const gui::FullOutput& out = h.run_frame(ui);
        tessellator.run(out.shapes, 1.0f, primitives);
    };
    // These six frames run before any counting, so first-use work and early buffer growth do not
    // appear in the results.
    for (int i = 0; i < 6; ++i) frame();
    for (auto _ : state) {
        // Brackets the whole frame, so the counter takes in the harness, the drawing and the
        // tessellation together.
        const std::uint64_t before = bench_allocations();
        frame();
        allocations += bench_allocations() - before;
    }
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Range 0: 0 expander (Curve), 1 dynamic equalizer (Dynamics), 2 multiband (High band).
void BM_OutputEffectPageFrame(benchmark::State& state) {
    // The benchmark's argument indexes this array, so its order has to agree with the registered
    // range of 0 to 2 and with the sections chosen below.
    const fx::EffectKind kinds[] = {fx::EffectKind::expander(fx::ExpanderLookahead::Off),
                                    fx::EffectKind::plain(fx::EffectKindCode::DynamicEqualizer),
                                    fx::EffectKind::plain(fx::EffectKindCode::MultibandCompressor)};
    const auto which = static_cast<std::size_t>(state.range(0));
    const sound_design::EditSession session = page_session(kinds[which]);
    const EffectDesign design{session};
    EffectPageState page;
    // All three sections are set whichever kind is open, so one page state serves every argument.
    page.expander_section = 0;
    page.equalizer_section = 1;
    page.multiband_section = 3;
    PanelOutput out;
    tessellated_frames(state, [&](gui::Ui& u) {
        // out is shared by all frames, so each draw starts by emptying what the last one left.
        out.actions.clear();
        out.elements.clear();
        // Node 1 is the id page_session gives its only effect. The result of find is dereferenced
        // directly, so the two places must keep the same id.
        effect_page(u, {design, page, *design.find(1), true, out, 48000.0f});
    });
}

// The yardstick: the same kind's row labels alone.
void BM_PeerOutputEffectLabelsOnly(benchmark::State& state) {
    const auto rows = fx::effect_parameter_descriptors(fx::EffectKind::plain(fx::EffectKindCode::MultibandCompressor));
    tessellated_frames(state, [&](gui::Ui& u) {
        // Draws at most 14 labels; the second bound protects the index if the descriptor table is
        // shorter. The rows come from the multiband compressor, so this one yardstick stands
        // beside all three pages.
        for (std::size_t i = 0; i < 14 && i < rows.size(); ++i) gui::label(u, rows[i].label);
    });
}

}  // namespace

BENCHMARK(BM_ExpanderCurveGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqResponseGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossoverResponseGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomDecayGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternPlotGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerPolylineOnly)->Unit(benchmark::kMicrosecond);
// DenseRange includes both ends, giving the arguments 0, 1 and 2, one for each entry of the kinds
// array.
BENCHMARK(BM_OutputEffectPageFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerOutputEffectLabelsOnly)->Unit(benchmark::kMicrosecond);
