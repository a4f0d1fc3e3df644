// The tempo map section over a draft of 100,000 points and the parameter
// modulation route list over 1,000 routes, per frame (time, rows drawn,
// allocations), each beside a peer that draws only its visible rows as plain
// labels.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/automation/editing/tempo.hpp"
#include "orrin/vale/views/workbench/modulation_routes.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

// Draws a section in a central panel and reports allocations and drawn rows per frame, for two
// long lists and their label-only peers. run_frames clears the element list, calls the draw
// callback and then counts the recorded names that start with a given prefix. A caller's prefix
// must therefore match what its rows record, or the row counter stays at zero. tempo_draft and
// thousand_routes supply the same data to a benchmark and its peer.
template <class Draw>
void run_frames(benchmark::State& state, workbench::NamedElementList& elements, std::string_view row_prefix,
                Draw&& draw) {
    gui::testing::Harness h({900.0f, 700.0f});
    std::uint64_t allocations = 0;
    std::uint64_t rows = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // Only the clearing and the draw lie between the two readings; the panel, the harness
            // and the row count below are left out.
            const std::uint64_t before = bench_allocations();
            elements.clear();
            draw(u);
            allocations += bench_allocations() - before;
            for (const auto& e : elements.entries()) rows += e.name.starts_with(row_prefix) ? 1 : 0;
        });
    };
    h.run_frame(ui);
    h.run_frame(ui);
    // Both sums are reset after two warm-up frames, so they cover only the timed iterations by
    // which they are divided.
    allocations = 0;
    rows = 0;
    for (auto _ : state) h.run_frame(ui);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocations/frame"] = static_cast<double>(allocations) / frames;
    state.counters["rows/frame"] = static_cast<double>(rows) / frames;
}

views::AutomationEditorState tempo_draft(std::size_t points) {
    views::AutomationEditorState editor;
    editor.tempo.enabled = true;
    // Emptied first, so the draft ends up with exactly the requested number of points whatever it
    // held by default.
    editor.tempo.rows.clear();
    for (std::size_t i = 0; i < points; ++i) {
        // The first two fields are text. Point 125 gets "125", "95" and 2, since 125 % 60 is 5 and
        // 125 % 3 is 2; the second field stays within 90 to 149.
        editor.tempo.rows.push_back({std::to_string(i), std::to_string(90 + i % 60), static_cast<std::uint8_t>(i % 3)});
    }
    return editor;
}

void BM_TempoSection100000Points(benchmark::State& state) {
    views::AutomationEditorState editor = tempo_draft(100000);
    workbench::NamedElementList elements;
    run_frames(state, elements, "tempo-point-row:", [&](gui::Ui& u) {
        benchmark::DoNotOptimize(views::tempo_map_toggle(u, editor, elements));
    });
}
BENCHMARK(BM_TempoSection100000Points)->Unit(benchmark::kMillisecond);

// Peer: only the visible rows' labels of the same list.
void BM_TempoRowLabelsPeer(benchmark::State& state) {
    const views::AutomationEditorState editor = tempo_draft(100000);
    workbench::NamedElementList elements;
    std::string text;
    run_frames(state, elements, "tempo-point-row:", [&](gui::Ui& u) {
        // A 90-high view over rows of 22 has room for little more than four, so only a few of the
        // 100,000 rows are formatted per frame.
        gui::ScrollArea::vertical().max_height(90.0f).show_rows(
            u, 22.0f, editor.tempo.rows.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
                // The range is half open: end is one past the last row to draw.
                for (std::size_t i = first; i < end; ++i) {
                    text = fmt::format("{} · quarter {}", i + 1, editor.tempo.rows[i].beat);
                    // Recorded under the bare prefix with no index, which is enough for the
                    // starts_with count.
                    elements.record("tempo-point-row:", gui::label(inner, text));
                }
            });
    });
}
BENCHMARK(BM_TempoRowLabelsPeer)->Unit(benchmark::kMillisecond);

synth::Patch thousand_routes() {
    synth::Patch design;
    synth::NodeSpec lfo;
    lfo.id = synth::NodeId{1};
    lfo.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    synth::NodeSpec filter;
    filter.id = synth::NodeId{2};
    filter.kind = synth::NodeKind::filter(synth::FilterMode::Lowpass);
    design.nodes = {lfo, filter};
    for (int i = 0; i < 1000; ++i) {
        // The routes share one source and one target and differ only in scale, which runs from 0
        // to 0.999.
        design.modulations.push_back({.from = {synth::NodeId{1}, 0},
                                      .target = {synth::NodeId{2}, synth::ParameterId(synth::ParameterCode::Cutoff)},
                                      .scale = synth::MappingValue::binary32(static_cast<float>(i) / 1000.0f)});
    }
    return design;
}

void BM_RouteList1000Routes(benchmark::State& state) {
    const synth::Patch design = thousand_routes();
    const ulvar::kit::Catalog catalog;
    workbench::NumberFieldCache numbers;
    workbench::NamedElementList elements;
    std::vector<app::AppAction> actions;
    // The same node and parameter that thousand_routes targets, so all 1,000 routes belong to the
    // list shown.
    const synth::ParameterKey target{synth::NodeId{2}, synth::ParameterId(synth::ParameterCode::Cutoff)};
    run_frames(state, elements, "modulation-remove:", [&](gui::Ui& u) {
        // The action list lives across frames, so it is emptied before each draw.
        actions.clear();
        views::parameter_modulation_routes(u, {design, catalog, numbers, 1}, target, elements, actions);
    });
}
BENCHMARK(BM_RouteList1000Routes)->Unit(benchmark::kMicrosecond);

// Peer: the visible rows' headers only.
void BM_RouteHeadersPeer(benchmark::State& state) {
    const synth::Patch design = thousand_routes();
    const ulvar::kit::Catalog catalog;
    workbench::NamedElementList elements;
    run_frames(state, elements, "modulation-remove:", [&](gui::Ui& u) {
        // Rows of 64 in a view of 190 leave room for about three, and only those headers are
        // built.
        gui::ScrollArea::vertical().max_height(190.0f).show_rows(
            u, 64.0f, design.modulations.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
                for (std::size_t i = first; i < end; ++i) {
                    elements.record(
                        "modulation-remove:",
                        gui::label(inner, views::modulation_route_header(catalog, design, design.modulations[i])));
                }
            });
    });
}
BENCHMARK(BM_RouteHeadersPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
