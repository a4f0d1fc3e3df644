// The live signals window: a frame of eight watched slots over 256-frame
// histories, built and tessellated, beside the same window with no slot (the
// peer: frame, heading, controls and status line only); the painted-text
// collector over a 2,000-shape frame beside a bare walk that only counts the
// text shapes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

// Measures two separate things: full frames of the signals window, and a scan over a list of
// painted shapes. For the window, fill prepares a Scene with or without watched slots, and
// run_window draws and tessellates it repeatedly while counting allocations. For the scan,
// two_thousand_shapes builds one fixed list that the collector and its counting peer both walk.
// Setup is done before the timed loops in both cases.
struct Scene {
    synth::Patch design = synth::presets::warm_poly();
    // Built from design, which must stay declared above it because members are initialised in
    // declaration order.
    views::SignalCatalog catalog = views::design_catalog(design, 1);
    views::SignalsObservation observation;
    views::LiveSignalsState state;
};

void fill(Scene& s, bool slots) {
    s.state.open = true;
    s.state.live.mode = workbench::SignalSelection::kWatchedParameters;
    if (slots) {
        for (const synth::NodeSpec& node : s.design.nodes) {
            for (const auto& d : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
                // The size test sits in the innermost loop, so collection stops at eight even in
                // the middle of a node's parameters; a design with fewer parameters would give
                // fewer slots.
                if (s.state.live.watched.size() < 8) s.state.live.watched.push_back({node.id.value, d.parameter});
            }
        }
    }
    s.observation.status = {views::ObservationStatus::FrameReady, {}};
    // Derived from state.live, so this has to come after the watched list has been filled.
    s.observation.slots = workbench::selection_slots(s.state.live, true);
    // The same number that Scene passes to design_catalog and run_window passes in the context.
    s.observation.catalog = 1;
    for (std::uint64_t f = 0; f < views::kSignalHistoryFrames; ++f) {
        views::SignalFrame frame;
        // Positions advance by 256 per frame, so frame 3 starts at 768.
        frame.position = f * 256;
        frame.sample_rate = 48000;
        // Eight values are written even when no slot is watched, so both variants carry the same
        // history and differ only in their slots.
        for (std::size_t i = 0; i < 8; ++i) {
            views::SignalValue v;
            // A sawtooth between 0 and 0.96 that climbs faster for higher slots: slot 2 has 0.50
            // at frame 10, and at frame 20 it has wrapped to 0.03, since 100 % 97 is 3.
            v.value = static_cast<double>((f * (i + 3)) % 97) * 0.01;
            v.base = 0.5;
            v.target = 0.75;
            frame.values[i] = v;
        }
        s.observation.history.push_back(frame);
    }
    // The current frame repeats the newest history entry; back() needs at least one frame to have
    // been pushed.
    s.observation.frame = s.observation.history.back();
}

void run_window(benchmark::State& state, bool slots) {
    Scene s;
    fill(s, slots);
    gui::testing::Harness h({1280.0f, 2400.0f});
    // The tessellator and the output vector are declared outside the frame, so storage they hold
    // can be reused from one frame to the next.
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    workbench::NamedElementList elements;
    const views::LiveSignalsContext context{
        s.observation, s.design, s.catalog, std::nullopt, {{0.0f, 0.0f}, {1280.0f, 2400.0f}}, 1,
        false,         false,    false,     nullptr};
    const auto frame = [&] {
        const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
            elements.clear();
            benchmark::DoNotOptimize(views::live_signals_panel(ctx, context, s.state, elements));
        });
        tessellator.run(out.shapes, 1.0f, primitives);
    };
    for (int i = 0; i < 4; ++i) frame();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The counter is read on both sides of the frame and only the difference is added, so
        // setup and warm-up allocations are left out.
        const std::uint64_t before = bench_allocations();
        frame();
        allocations += bench_allocations() - before;
    }
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_LiveSignalsEightSlots(benchmark::State& state) { run_window(state, true); }
void BM_LiveSignalsNoSlotPeer(benchmark::State& state) { run_window(state, false); }
BENCHMARK(BM_LiveSignalsEightSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveSignalsNoSlotPeer)->Unit(benchmark::kMicrosecond);

std::vector<gui::ClippedShape> two_thousand_shapes() {
    std::vector<gui::ClippedShape> out;
    // One galley serves all the text shapes, so the text is laid out here by hand just once.
    auto galley = std::make_shared<gui::Galley>();
    galley->rect = {{0.0f, 0.0f}, {80.0f, 14.0f}};
    galley->text = "Effective 0.25";
    for (std::size_t i = 0; i < 2000; ++i) {
        gui::ClippedShape shape;
        shape.clip = {{0.0f, 0.0f}, {1280.0f, 820.0f}};
        // A grid of 40 columns, using integer division for the row: shape 85 is in column 5, row
        // 2, at (160, 32). The last one starts at (1248, 784), still inside the clip.
        const gui::Pos2 at{static_cast<float>(i % 40) * 32.0f, static_cast<float>(i / 40) * 16.0f};
        // Even indices become texts and odd ones rectangles, 1,000 of each, so both scans must
        // skip half of the list.
        if (i % 2 == 0) {
            shape.shape = gui::Shape{gui::TextShape{at, galley, gui::Color32::rgb(255, 255, 255)}};
        } else {
            shape.shape = gui::Shape{gui::RectShape{{at, {at.x + 10.0f, at.y + 10.0f}}, {}, {}, {}}};
        }
        out.push_back(std::move(shape));
    }
    return out;
}

void BM_CollectPaintedTexts(benchmark::State& state) {
    const auto shapes = two_thousand_shapes();
    for (auto _ : state) benchmark::DoNotOptimize(app::painted_text_snapshot(shapes));
}
void BM_CountTextShapesPeer(benchmark::State& state) {
    const auto shapes = two_thousand_shapes();
    for (auto _ : state) {
        std::size_t texts = 0;
        // The test yields a bool, which adds 1 for a text shape and 0 for a rectangle.
        for (const gui::ClippedShape& shape : shapes) texts += std::holds_alternative<gui::TextShape>(shape.shape.kind);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_CollectPaintedTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountTextShapesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
