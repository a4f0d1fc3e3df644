// The effect details panel of a 16-effect chain with the multiband
// compressor's page open: a settled frame (its passes and allocations
// counted), beside the page's labels drawn alone as the yardstick.
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;

// Serves both as the node's place in the chain and as the page's selection, so the open page
// follows if the compressor is moved.
constexpr std::uint32_t kMultiband = 8;

// Input 0 → 1 … 16, node 8 a multiband compressor and the others gains.
sound_design::EditSession chain_session() {
    fx::EffectDocument document;
    for (std::uint32_t id = 1; id <= 16; ++id) {
        const fx::EffectKind kind = fx::EffectKind::plain(id == kMultiband ? fx::EffectKindCode::MultibandCompressor
                                                                           : fx::EffectKindCode::Gain);
        // Each node takes the one before it as its input, and node 1 takes 0, the chain's own
        // input. Node 16 is then named as the output, so that number must change with the loop's
        // bound.
        document.nodes.push_back(fx::EffectNodeSpec(id, kind).with_input(id - 1, 1.0));
    }
    document.output = 16;
    // Looks up the version that introduced the multiband compressor, so the document declares a
    // schema that knows this kind.
    document.schema_version = fx::effect_kind_record(fx::EffectKindCode::MultibandCompressor).since_version;
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    auto prepared = session->begin("Effects").replace_sound(nullptr, std::move(document));
    // This helper has no benchmark state to report an error to, so a refused commit ends the
    // process and no unedited session is ever measured.
    if (!session->commit(std::move(prepared).value())) std::abort();
    return std::move(session).value();
}

void BM_EffectDetailsMultibandSettledFrame(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    const sound_design::EditSession session = chain_session();
    const EffectDesign design{session};
    EffectPageState page;
    page.select(kMultiband);
    std::uint64_t allocations = 0;
    std::uint64_t passes = 0;
    PanelOutput out;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& panel) {
            panel.scope({}, [&](gui::Ui& u) {
                u.set_width(360.0f);
                u.set_max_height(700.0f);
                // The output object lives across frames; emptying it here keeps its lists from
                // growing with the number of iterations.
                out.actions.clear();
                out.elements.clear();
                // Counts the panel's own allocations. The scope, the central panel and the harness
                // fall outside the two readings.
                const std::uint64_t before = bench_allocations();
                effect_details_panel(u, design, page, out, static_cast<float>(state.range(0)));
                allocations += bench_allocations() - before;
            });
        });
    };
    for (int i = 0; i < 6; ++i) h.run_frame(ui);
    // Six frames have gone through the counting lambda by now. Their allocations are discarded,
    // while passes needs no reset because it is added to only in the measured loop.
    allocations = 0;
    for (auto _ : state) passes += h.run_frame(ui).passes;
    const auto n = static_cast<double>(state.iterations());
    state.counters["allocations/frame"] = static_cast<double>(allocations) / n;
    // An average of 1 means each frame was finished in a single pass; anything higher shows that
    // some frames had to be laid out again.
    state.counters["passes/frame"] = static_cast<double>(passes) / n;
}

// The yardstick: the page's labels alone, one per row.
void BM_PeerMultibandLabelsOnly(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    // Taken from the same descriptor table the compressor's kind provides, and fetched before the
    // loop, so the frame consists of drawing the labels.
    const auto rows = fx::effect_parameter_descriptors(fx::EffectKind::plain(fx::EffectKindCode::MultibandCompressor));
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& panel) {
            panel.scope({}, [&](gui::Ui& u) {
                u.set_width(360.0f);
                for (const auto& d : rows) gui::label(u, d.label);
            });
        });
    };
    h.run_frame(ui);
    for (auto _ : state) h.run_frame(ui);
}

}  // namespace

// Runs the benchmark twice, with 48000 and then 0 reaching effect_details_panel as its last
// argument.
BENCHMARK(BM_EffectDetailsMultibandSettledFrame)->Arg(48000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerMultibandLabelsOnly)->Unit(benchmark::kMicrosecond);
