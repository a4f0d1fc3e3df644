// A settled host automation panel frame over 2000 module-parameter rows with
// a 20-character search that every row passes through its description (the
// filter's dearest path), and the same panel without a search; the peer is
// the standalone's module parameter list over its largest catalog (907 rows
// of one module), both virtualised lists in a 700-point pane.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/plugin/panels/host_automation/panel.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"

namespace {

using namespace orrin;
namespace gui = ulvar::gui;
namespace panel = plugin::panels::host_automation;

// Builds rows that share one parameter and differ in node id, from "VCA 1 gain" to "VCA 2000
// gain", so each row has its own label and target.
panel::HostExposureView two_thousand_rows() {
    // Takes the first parameter in the VCA catalog, which must therefore not be empty. The key is
    // copied, so nothing here refers to the catalog list afterwards.
    const auto gain = synth::parameter_catalog::descriptors(
                          synth::parameter_catalog::key_of(synth::NodeKind(synth::NodeKindCode::Vca)))
                          .front()
                          .parameter;
    panel::HostExposureView view;
    for (std::uint32_t i = 1; i <= 2000; ++i) {
        view.rows.push_back({"VCA " + std::to_string(i) + " gain", std::nullopt, std::nullopt,
                             panel::HostTarget::parameter({synth::NodeId{i}, gain})});
    }
    view.unused_ids = 1024;
    view.revision = {1, 1};
    return view;
}

// Draws the panel in a test harness and reports allocations per frame. The view and the panel
// state live outside the frame function, so the state carries over from frame to frame and the
// rows are not rebuilt.
void run_panel(benchmark::State& state, std::string search) {
    gui::testing::Harness h({520, 820});
    // Fonts go in before the first frame, so that loading them is not part of the measurement.
    ulvar::kit::install_fonts(h.ctx());
    const panel::HostExposureView view = two_thousand_rows();
    panel::HostAutomationPanelState panel_state;
    panel_state.search = std::move(search);
    std::vector<panel::ExposureRequest> requests;
    vale::workbench::NamedElementList elements;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // Emptied on each pass, or the names of earlier frames would pile up; done before the
            // count is read, so it is not included.
            elements.clear();
            // The count spans only the frame's inputs and the panel drawing. Allocations of the
            // harness and the surrounding panel stay out, although their time is measured.
            const std::uint64_t before = bench_allocations();
            const panel::HostAutomationFrame frame{&view, panel::PanelTexts::for_context(ctx), false, std::nullopt,
                                                   700.0f};
            panel::draw_host_automation_panel(u, frame, panel_state, {&requests, &elements});
            allocations += bench_allocations() - before;
        });
    };
    // Four untimed frames let layout and caches settle. The counter is then reset, since those
    // frames have already added to it.
    for (int i = 0; i < 4; ++i) h.run_frame(ui);
    allocations = 0;
    for (auto _ : state) h.run_frame(ui);
    // Divides by hand, so 5000 allocations over 1000 measured frames show as 5.
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_HostAutomationPanel2000RowsSearch20(benchmark::State& state) {
    const std::string search = "ParameterKey { node:";
    // sizeof includes the closing zero, hence the minus one. The literal repeats the search text
    // above, so both must change together. No row label contains this text, so a match has to come
    // from the description.
    static_assert(sizeof("ParameterKey { node:") - 1 == 20);
    run_panel(state, search);
}

// The empty search leaves the filter without a text to match, which shows what the search itself
// costs.
void BM_HostAutomationPanel2000RowsNoSearch(benchmark::State& state) { run_panel(state, {}); }

// The peer: the module parameter list of the standalone, settled.
void BM_PeerModuleParameterList907Rows(benchmark::State& state) {
    // Uses the same window size, and further down the same 700-point height, as run_panel, so the
    // two lists are compared on equal terms.
    gui::testing::Harness h({520, 820});
    ulvar::kit::install_fonts(h.ctx());
    synth::Patch design;
    synth::NodeSpec module;
    module.id = synth::NodeId{1};
    module.kind = synth::NodeKind::spectral_morph(64, 0, synth::MorphInterpolation::Polar);
    design.nodes.push_back(module);
    vale::views::InspectorState inspector;
    inspector.selected = true;
    // Must equal the node id given to the module above, so that the inspector finds it in the
    // design.
    inspector.module = 1;
    const vale::views::InspectorContext context{design, nullptr, false, std::nullopt, std::nullopt, std::nullopt};
    vale::views::InspectorOutput out;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            out.elements.clear();
            const std::uint64_t before = bench_allocations();
            vale::views::module_inspector_page(u, context, inspector, out, 700.0f);
            allocations += bench_allocations() - before;
        });
    };
    // Same settling and reset as in run_panel, so both counters cover measured frames only.
    for (int i = 0; i < 4; ++i) h.run_frame(ui);
    allocations = 0;
    for (auto _ : state) h.run_frame(ui);
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_HostAutomationPanel2000RowsSearch20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostAutomationPanel2000RowsNoSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerModuleParameterList907Rows)->Unit(benchmark::kMicrosecond);
