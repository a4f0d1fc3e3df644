// The output-effects strip of a full chain (the synth input and 63 effects:
// a document holds at most 64 nodes) with a drag in progress (a frame with
// the pointer moving, its allocations counted), beside the slots painted
// alone as the yardstick; and 1,000 synchronisations of the
// effect pages and the macro panel over an unchanged design.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;
using gui::testing::Harness;

// The effects get the ids 1 to 63 and the synth input stands at id 0. The painted peer takes its
// slot count from the same constant, so a change here resizes both benches together.
constexpr std::uint32_t kEffects = 63;

// Input 0 → 1 … 63, all gains.
sound_design::EditSession strip_session() {
    fx::EffectDocument document;
    for (std::uint32_t id = 1; id <= kEffects; ++id) {
        // Each effect takes the id before it as its input: id 1 reads 0, id 2 reads 1 and so on up
        // to 63. The output below is the last id, so all 63 lie on the one path to it.
        document.nodes.push_back(
            fx::EffectNodeSpec(id, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(id - 1, 1.0));
    }
    document.output = kEffects;
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    auto prepared = session->begin("Effects").replace_sound(nullptr, std::move(document));
    // A refused commit ends the process, since a session without the chain would still draw and
    // give a plausible but meaningless time.
    if (!session->commit(std::move(prepared).value())) std::abort();
    return std::move(session).value();
}

// The timed part needs a drag already under way, so the order matters: one frame to learn where
// node 2 lies, a press on it, a move, four quiet frames, then the counter reset. The time covers
// the whole frame, while the allocation count covers the effect_chain_overview call alone.
void BM_EffectStripDragFrame(benchmark::State& state) {
    Harness h({1280, 200});
    const sound_design::EditSession session = strip_session();
    EffectPageState page;
    PanelOutput out;
    std::uint64_t allocations = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // Cleared before the count is read, so that records don't pile up over the frames and
            // the clearing stays out of the figure.
            out.actions.clear();
            out.elements.clear();
            const std::uint64_t before = bench_allocations();
            effect_chain_overview(u, session, page, true, out);
            allocations += bench_allocations() - before;
        });
    };
    h.run_frame(ui);
    const ElementRecord* second = out.elements.find("effect-preview-node:2");
    if (!second) std::abort();
    // Copied out at once: the next frame clears out.elements, after which the pointer must not be
    // used.
    const gui::Pos2 from = second->interact_rect.center();
    h.run_frame({Harness::move(from), Harness::press(from)}, ui);
    // No release is ever sent, so the button stays down through the loop.
    h.run_frame({Harness::move({from.x + 30.0f, from.y + 1.0f})}, ui);
    for (int i = 0; i < 4; ++i) h.run_frame(ui);
    if (!page.drag_transaction) std::abort();
    allocations = 0;
    float dx = 30.0f;
    for (auto _ : state) {
        // The offset runs 33, 36 … 201, falls back to 30 and climbs again, so each timed frame
        // moves the pointer to a new place. A resting pointer would measure an idle drag.
        dx = dx > 200.0f ? 30.0f : dx + 3.0f;
        h.run_frame({Harness::move({from.x + dx, from.y + 1.0f})}, ui);
    }
    // Checked again after the loop: had the drag ended midway, the later frames would have timed
    // something else.
    if (!page.drag_transaction) std::abort();
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The yardstick: the 63 effects, the synth input and the end block painted
// alone, without the scroll area, interactions or the drag.
void BM_PeerStripSlotsPaintedOnly(benchmark::State& state) {
    Harness h({1280, 200});
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            const ulvar::kit::Theme theme = ulvar::kit::theme_for_ui(u);
            // Both ends are included, k = 0 for the input and k = 64 for the end block, which
            // makes 65 slots, each painted whether or not it falls on the screen.
            for (std::uint32_t k = 0; k <= kEffects + 1; ++k) {
                const float left = effect_slot_left(static_cast<float>(k));
                const gui::Rect slot{{left, 20.0f}, {left + kEffectSlotWidth, 20.0f + kEffectSlotHeight}};
                paint_effect_slot(u.painter(), theme, slot, "Gain", k == 3, k == 0 || k == kEffects + 1);
            }
        });
    };
    h.run_frame(ui);
    for (auto _ : state) h.run_frame(ui);
}

// 1,000 synchronisations of each panel state over an unchanged design.
void BM_PanelSyncBaselineUnchangedDesign(benchmark::State& state) {
    Harness h({640, 480});
    const sound_design::EditSession session = strip_session();
    const PanelView view{session};
    EffectPageState page;
    MacroPanelState macros;
    std::vector<PanelAction> actions;
    std::uint64_t allocations = 0;
    std::uint64_t rounds = 0;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // One synchronisation of each before the count starts, so that the counted thousand
            // meet a baseline already taken from this design.
            page.sync_baseline(view, actions);
            macros.sync_baseline(u, view, actions);
            const std::uint64_t before = bench_allocations();
            for (int i = 0; i < 1000; ++i) {
                page.sync_baseline(view, actions);
                macros.sync_baseline(u, view, actions);
            }
            allocations += bench_allocations() - before;
            ++rounds;
        });
    };
    h.run_frame(ui);
    // Both are reset together, because the counter divides one by the other; keeping the warm-up
    // round in the divisor alone would lower the figure.
    allocations = 0;
    rounds = 0;
    for (auto _ : state) h.run_frame(ui);
    state.counters["allocations/1000 syncs"] = static_cast<double>(allocations) / static_cast<double>(rounds);
}

}  // namespace

BENCHMARK(BM_EffectStripDragFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerStripSlotsPaintedOnly)->Unit(benchmark::kMicrosecond);
// An iteration is a whole frame with 1,001 synchronisations of each panel, so the reported time is
// not that of a single one.
BENCHMARK(BM_PanelSyncBaselineUnchangedDesign)->Unit(benchmark::kMicrosecond);
