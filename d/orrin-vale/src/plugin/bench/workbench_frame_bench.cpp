// One plug-in workbench frame on the largest factory sound at 1280 × 820,
// built and tessellated; beside the standalone application's frame over the
// same sound (the peer), and beside the same shared panels in the same splits
// without the plug-in's frame (no design bar, upkeep, inspector content or
// floating windows). The allocations per settled frame of the last two show
// what the frame adds to the shared panels' own; the plug-in's frame must
// allocate nothing once settled.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "headless_app.hpp"
#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace {

using namespace orrin;
namespace gui = ulvar::gui;
namespace wb = vale::workbench;
namespace frame = plugin::panels::frame;

synth::Patch largest_factory_sound() {
    synth::Patch largest;
    for (const synth::presets::FactoryPatch& entry : synth::presets::factory_patches()) {
        synth::Patch patch = entry.build();
        if (patch.nodes.size() > largest.nodes.size()) largest = std::move(patch);
    }
    return largest;
}

sound_design::EditSession open_session() {
    return sound_design::EditSession::from_patch(largest_factory_sound(), 64, 1u << 24).value();
}

// Settled frames of `ui`, built and tessellated; with `must_not_allocate`,
// the run stops when any of them allocates.
template <class Frame>
void run_frames_of(benchmark::State& state, Frame&& ui, const char* must_not_allocate = nullptr) {
    gui::testing::Harness h({1280.0f, 820.0f});
    vale::ui::setup_gui(h.ctx());  // as every window of either front end
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    std::uint64_t allocations = 0;
    const auto one = [&] {
        const gui::FullOutput& out = h.run_frame(ui);
        tessellator.run(out.shapes, 1.0f, primitives);
    };
    for (int i = 0; i < 3; ++i) one();
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        one();
        allocations += bench_allocations() - before;
    }
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    if (must_not_allocate != nullptr) bench_require_no_allocations(allocations, must_not_allocate);
}

template <class Draw>
void run_frames(benchmark::State& state, Draw&& draw, const char* must_not_allocate = nullptr) {
    run_frames_of(
        state, [&](gui::Context& ctx) { gui::CentralPanel().show(ctx, [&](gui::Ui& u) { draw(u); }); },
        must_not_allocate);
}

void BM_PluginWorkbenchFrame(benchmark::State& state) {
    const sound_design::EditSession session = open_session();
    frame::WorkbenchState workbench;
    frame::WorkbenchOutput output;
    run_frames(
        state,
        [&](gui::Ui& u) {
            const frame::WorkbenchView view{.session = session,
                                            .edits_locked = false,
                                            .sample_rate = 48000,
                                            .can_undo = true,
                                            .can_redo = false,
                                            .host_exposure = std::nullopt,
                                            .observation = nullptr};
            frame::draw_workbench(u, view, workbench, u.available_rect().height(), output);
            benchmark::DoNotOptimize(output.requests.data());
        },
        "a settled plug-in workbench frame of the largest factory sound");
}
BENCHMARK(BM_PluginWorkbenchFrame)->Unit(benchmark::kMicrosecond);

// Peer: the standalone application's whole frame (its sound view's workbench
// with the application's bars) over the same sound, at the same size.
void BM_StandaloneWorkbenchFramePeer(benchmark::State& state) {
    HeadlessApp app;
    if (const auto committed = vale::app::commit_design_change(app.state.edit, "Bench sound", largest_factory_sound());
        !committed) {
        state.SkipWithError(committed.error().message().c_str());
        return;
    }
    vale::app::refresh_after_design_change(app.state);
    run_frames_of(state, [&](gui::Context& ctx) { vale::app::frame_update(app.state, ctx); });
}
BENCHMARK(BM_StandaloneWorkbenchFramePeer)->Unit(benchmark::kMicrosecond);

// The shared panels alone (macro strip, graph, output effects, scope and
// module inspector), in the workspace splits the application uses.
void BM_SharedPanelsWorkspacePeer(benchmark::State& state) {
    const sound_design::EditSession session = open_session();
    wb::MacroPanelState macros;
    wb::GraphPanelState graph;
    wb::NumberFieldCache fields;
    wb::EffectPageState effects;
    wb::NamedElementList elements;
    wb::PanelOutput output;
    vale::views::InspectorState inspector_state;
    inspector_state.selected = true;
    inspector_state.module = session.current().patch()->document.nodes.front().id.value;
    graph.canvas.selected_module = inspector_state.module;  // the canvas draws the selection as in the frame
    vale::views::InspectorOutput inspector_out;
    const synth::Patch& patch = session.current().patch()->document;
    run_frames(state, [&](gui::Ui& u) {
        elements.clear();
        output.actions.clear();
        output.elements.clear();
        const ulvar::kit::Catalog catalog = wb::app_catalog(u.ctx());
        const auto circuit = [&](gui::Ui& pane) {
            wb::macro_strip(pane, {session, nullptr, false}, macros, output);
            const gui::Rect area = pane.available_rect();
            const gui::Rect graph_rect{area.min, {area.max.x, area.max.y - 90.0f}};
            const gui::Rect fx_rect{{area.min.x, area.max.y - 90.0f}, area.max};
            wb::bounded_viewport(pane, "graph", graph_rect, [&](gui::Ui& inner) {
                const wb::LinkViewFrame link{patch, catalog, fields, 1, output.elements, output.actions, false};
                wb::graph_canvas_panel(inner, link, graph, {1, false, inner.available_rect().height()});
            });
            wb::bounded_viewport(pane, "effects", fx_rect, [&](gui::Ui& inner) {
                wb::output_effects_pane(inner, {session, nullptr, false}, effects, output);
            });
        };
        const auto monitor = [&](gui::Ui& pane, gui::Rect r, wb::NamedElementList& list) {
            wb::workspace_monitor_pane(pane, r, {std::nullopt, false}, list);
        };
        const auto inspector = [&](gui::Ui& pane, gui::Rect r, wb::NamedElementList& list) {
            const auto details = [&](gui::Ui& body) {
                inspector_out.parameter_edits.clear();
                inspector_out.elements.clear();
                const vale::views::InspectorContext context{.design = patch,
                                                            .running = nullptr,
                                                            .locked = false,
                                                            .segment_editor = std::nullopt,
                                                            .sequencer_editor = std::nullopt,
                                                            .live_text = std::nullopt};
                gui::ScrollArea::vertical().show(body, [&](gui::Ui& pages) {
                    vale::views::module_inspector_page(pages, context, inspector_state, inspector_out,
                                                       body.available_rect().height());
                });
            };
            const FunctionRef<void(gui::Ui&)> body = details;
            wb::workspace_inspector_pane(pane, r, &body, list);
        };
        const auto side = [&](gui::Ui& pane) { wb::workspace_sidebar_column(pane, {monitor, inspector}, elements); };
        wb::workspace_split_root(u, u.available_rect(), {circuit, side}, elements);
    });
}
BENCHMARK(BM_SharedPanelsWorkspacePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
