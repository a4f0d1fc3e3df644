// The module inspector: a settled frame of the largest catalog (a 64-partial
// spectral morph, 907 rows) scrolled to its middle, beside the same rows
// drawn without virtualisation; and a plot's eight reads through
// ControlLawCache beside eight uncached resolutions.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

// A design of one module with the id 1. The inspector bench selects that id, and the peer reads
// the kind from the first node, so both work on the same rows.
synth::Patch largest_catalog() {
    synth::Patch design;
    synth::NodeSpec module;
    module.id = synth::NodeId{1};
    module.kind = synth::NodeKind::spectral_morph(64, 0, synth::MorphInterpolation::Polar);
    design.nodes.push_back(module);
    return design;
}

// The first frame records where the list's viewport lies, the second scrolls it, and four more let
// it come to rest before the counter is reset. Time is taken over the whole frame, allocations
// over the inspector page alone.
void BM_InspectorFrameLargestCatalogMiddle(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    const synth::Patch design = largest_catalog();
    views::InspectorState inspector;
    inspector.selected = true;
    inspector.module = 1;
    const views::InspectorContext context{design, nullptr, false, std::nullopt, std::nullopt, std::nullopt};
    views::InspectorOutput out;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            out.elements.clear();
            const std::uint64_t before = bench_allocations();
            views::module_inspector_page(u, context, inspector, out, 700.0f);
            allocations += bench_allocations() - before;
        });
    };
    h.run_frame(ui);
    // Scroll to the middle of the list.
    const gui::Rect viewport = out.elements.find("module-parameters-viewport")->rect;
    // Half of the 907 rows times the height of one row with 4 added, that is 453.5 row steps. The
    // row count is written out here, so a change to the catalog would move the target off the
    // middle.
    const float middle = 907.0f * 0.5f * (views::kParameterRowHeight + 4.0f);
    // The move comes before the wheel in the same frame, so that the pointer is over the list when
    // the scroll arrives. The negative amount scrolls down.
    h.run_frame({gui::testing::Harness::move(viewport.center()),
                 gui::event::Wheel{{0.0f, -middle}, gui::MouseWheelUnit::Point, {}}},
                ui);
    for (int i = 0; i < 4; ++i) h.run_frame(ui);
    allocations = 0;
    for (auto _ : state) h.run_frame(ui);
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The yardstick: every row's label and value drawn, unvirtualised.
void BM_PeerAllRowsAsLabelsPerFrame(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    const synth::Patch design = largest_catalog();
    // Looked up once before the loop, so the peer's time holds only the drawing.
    const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(design.nodes[0].kind));
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // One label for every row in each frame, with no scroll area to limit them to the
            // visible part.
            for (const auto& d : rows) gui::label(u, d.label);
        });
    };
    h.run_frame(ui);
    for (auto _ : state) h.run_frame(ui);
}

synth::compile::CompiledPatchHandle warm_poly() {
    return *synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
}

// A response plot's eight reads of the filter's cutoff, resonance and drive.
void BM_ControlLawCacheEightReads(benchmark::State& state) {
    // Compiled once and the ids parsed once, both outside the loop, so neither enters the time.
    const auto design = warm_poly();
    const synth::ParameterId ids[] = {synth::ParameterId::parse("cutoff").value(),
                                      synth::ParameterId::parse("resonance").value()};
    for (auto _ : state) {
        // A new cache in every iteration, so no read profits from an earlier one and its
        // construction is timed too. The two ids alternate, which makes four reads of each; six of
        // the eight repeat an id already asked for.
        views::ControlLawCache cache(design, 4, 48000.0f);
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(cache.normalized_value(ids[i % 2]));
    }
}

void BM_PeerEightResolutions(benchmark::State& state) {
    const auto design = warm_poly();
    const synth::ParameterId ids[] = {synth::ParameterId::parse("cutoff").value(),
                                      synth::ParameterId::parse("resonance").value()};
    // The same eight requests in the same order, with the same arguments, but with nothing kept
    // between them. An iteration is eight reads in both benches, so their times compare directly.
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            benchmark::DoNotOptimize(synth::resolve_control_law(*design, 4, ids[i % 2], 48000.0f));
    }
}

BENCHMARK(BM_InspectorFrameLargestCatalogMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerAllRowsAsLabelsPerFrame)->Unit(benchmark::kMicrosecond);
// These two keep the library's default unit, nanoseconds, unlike the frame benches above.
BENCHMARK(BM_ControlLawCacheEightReads);
BENCHMARK(BM_PeerEightResolutions);

}  // namespace
