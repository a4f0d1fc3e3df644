// Frames of the sound view's tools: the JSON window over a 128-module design,
// the window dragged across the screen, the factory sounds popup and the graph
// canvas with a module's context menu open; each beside the same frame with
// the tool closed (the peer).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "app/app_state_fixtures.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
using gui::testing::Harness;

// Every harness below opens at this size, and SoundViewBench gives its Ui the same rectangle, so
// the view fills the whole window.
constexpr gui::Vec2 kScreen{1440.0f, 900.0f};

// 128 modules of four kinds, each feeding the next.
synth::Patch design_of_128() {
    synth::Patch p;
    const synth::NodeKind kinds[] = {synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw),
                                     synth::NodeKind::filter(synth::FilterMode::Lowpass),
                                     synth::NodeKind(synth::NodeKindCode::Mixer),
                                     synth::NodeKind::lfo(synth::LfoShape::Sine)};
    // Ids run from 1 while i runs from 0: at i = 5 the module gets id 6 and kinds[1], the filter,
    // and its cable comes from module 5.
    for (std::uint32_t i = 0; i < 128; ++i) {
        synth::NodeSpec node;
        node.id = synth::NodeId{i + 1};
        node.kind = kinds[i % 4];
        p.nodes.push_back(node);
        // The first module has nothing before it, and a kind without inputs has no port 0 to
        // receive a cable, so both are added uncabled.
        if (i > 0 && !node.kind.inputs().empty())
            p.cables.push_back({{synth::NodeId{i}, 0}, {synth::NodeId{i + 1}, 0}});
    }
    // The last id the loop hands out, so it has to change together with the loop's count.
    p.output = synth::NodeId{128};
    return p;
}

// Keeps one sound view alive from frame to frame, so window state, a held pointer and the last
// frame's elements carry over. `state` is initialised from `headless` and must stay declared after
// it.
struct SoundViewBench {
    app::testing::HeadlessApp headless;
    app::AppState state = headless.state();
    app::SoundViewState sound;
    app::FrameView view;
    Harness h{kScreen};
    // Filled by each frame; a bench looks up an element's rectangle here to aim the next frame's
    // pointer events.
    app::SoundViewOutput out;
    std::uint32_t passes = 0;

    // Runs one frame with the given input, or an idle one by default. The view is called directly
    // on a background Ui that covers the screen, with the same id each frame.
    void frame(std::vector<gui::Event> events = {}) {
        const gui::FullOutput& full = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            const auto none = [](gui::Ui&) {};
            // The hosted parts draw nothing, so the time and allocations are those of the sound
            // view itself.
            const app::SoundViewHosts hosts{.transport_toolbar = none,
                                            .tool_windows = [](gui::Context&) {},
                                            .connection_rows = [](gui::Ui&, bool) {},
                                            .sound_browser = none,
                                            .signals_view = none,
                                            .docked_piano = none,
                                            .live_signals = [](gui::Context&, gui::Rect) {},
                                            .macro_strip = none,
                                            .graph_panel = none,
                                            .output_effects = none};
            gui::Ui ui(ctx, gui::id_of("sound-view-bench"), gui::LayerId::background(), {{0, 0}, kScreen});
            app::sound_view_frame(ui, view, state, sound, hosts, out);
        });
        passes = full.passes;
    }
};

// Allocations are averaged over the iterations (640 over 320 frames gives 2), with a divisor of at
// least 1 so that a run without iterations does not divide by zero. `passes` is the last frame's
// count, not an average.
void tools_counters(benchmark::State& state, std::uint64_t allocations, std::uint32_t passes) {
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["passes"] = passes;
}

// Arg 1: the JSON window open over the design's text; 0: closed.
void BM_SoundViewJsonWindow(benchmark::State& state) {
    SoundViewBench b;
    b.state.windows.document_open = state.range(0) != 0;
    // The text is set in the closed case too, so the two runs differ only in the window's open
    // flag.
    b.state.document_text = synth::patch_to_json(design_of_128()).value();
    // Untimed frames first, so that first-frame layout and buffer growth stay out of the figures.
    for (int i = 0; i < 3; ++i) b.frame();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        b.frame();
        allocations += bench_allocations() - before;
    }
    tools_counters(state, allocations, b.passes);
    state.counters["text bytes"] = static_cast<double>(b.state.document_text.size());
}
BENCHMARK(BM_SoundViewJsonWindow)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The JSON window's title bar held and moved back and forth across the screen.
void BM_SoundViewJsonWindowDragged(benchmark::State& state) {
    SoundViewBench b;
    b.state.windows.document_open = true;
    b.state.document_text = synth::patch_to_json(design_of_128()).value();
    for (int i = 0; i < 3; ++i) b.frame();
    // The window's rectangle is known only once it has been drawn, hence the frames before this
    // lookup.
    const gui::Rect window = b.out.elements.find("patch-json-inspector")->rect;
    const gui::Pos2 grab{window.min.x + 40.0f, window.min.y + 12.0f};
    // The button is never released, so each later move continues the same drag.
    b.frame({Harness::move(grab), Harness::press(grab)});
    std::uint64_t allocations = 0;
    float step = 0.0f;
    for (auto _ : state) {
        // Runs 20, 40 and so on to 600, then jumps back to 0: 31 positions, so the window moves in
        // every frame. At 600 the pointer is 600 right of and 240 below the grab point.
        step = step >= 600.0f ? 0.0f : step + 20.0f;
        const gui::Pos2 at{grab.x + step, grab.y + step * 0.4f};
        const std::uint64_t before = bench_allocations();
        // The one-event vector is built after `before` is read, so its own allocation is counted
        // with the frame's.
        b.frame({Harness::move(at)});
        allocations += bench_allocations() - before;
    }
    tools_counters(state, allocations, b.passes);
}
BENCHMARK(BM_SoundViewJsonWindowDragged)->Unit(benchmark::kMicrosecond);

// The choose-sound button with its factory sounds popup of 48 rows open (1)
// or closed (0).
void BM_FactorySoundsPopup(benchmark::State& state) {
    Harness h{kScreen};
    workbench::NamedElementList elements;
    std::vector<std::string> names;
    // Made once up front, so building the labels does not count as frame work.
    for (int i = 0; i < 48; ++i) names.push_back("Factory sound " + std::to_string(i + 1));
    std::uint32_t passes = 0;
    const auto frame = [&](std::vector<gui::Event> events = {}) {
        passes = h.run_frame(std::move(events), [&](gui::Context& ctx) {
                      elements.clear();
                      gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                          app::choose_sound_button(ui, elements, false, [&](gui::Ui& menu) {
                              for (const std::string& name : names) gui::button(menu, name);
                          });
                      });
                  }).passes;
    };
    // Draws the button once, so that its rectangle can be found for the click.
    frame();
    if (state.range(0) != 0) {
        const gui::Pos2 at = elements.find("sound-choose")->rect.center();
        // Press and release go in separate frames, as a real click arrives, and both come before
        // the timed loop.
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
    }
    for (int i = 0; i < 3; ++i) frame();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        frame();
        allocations += bench_allocations() - before;
    }
    tools_counters(state, allocations, passes);
}
BENCHMARK(BM_FactorySoundsPopup)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The graph canvas over the 128 modules with the first module's context menu
// open (1) or closed (0).
void BM_GraphCanvasModuleMenu(benchmark::State& state) {
    const synth::Patch design = design_of_128();
    workbench::GraphPanelState panel;
    // The sync comes before the positions are written, so the grid below is what stands. The
    // revision 1 is the one each frame passes on.
    panel.canvas.sync_with_design(design, 1);
    // With no fit pending and the zoom fixed at 1, the modules are drawn at full size instead of
    // being shrunk to fit the screen.
    panel.canvas.fit_request = false;
    panel.canvas.zoom = 1.0f;
    for (std::uint32_t i = 0; i < 128; ++i) {
        // A grid of 16 columns and 8 rows, keyed by module id: i = 37 puts module 38 in column 5,
        // row 2, at (1850, 520). The grid is far wider than the screen.
        panel.canvas.positions[i + 1] = {static_cast<float>(i % 16) * 370.0f, static_cast<float>(i / 16) * 260.0f};
    }
    workbench::NumberFieldCache fields;
    workbench::NamedElementList elements;
    std::vector<workbench::PanelAction> actions;
    const ulvar::kit::Catalog catalog;
    Harness h{kScreen};
    std::uint32_t passes = 0;
    const auto frame = [&](std::vector<gui::Event> events = {}) {
        passes = h.run_frame(std::move(events), [&](gui::Context& ctx) {
                      elements.clear();
                      gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                          const workbench::LinkViewFrame f{design, catalog, fields, 1, elements, actions, false};
                          workbench::paint_graph_canvas(ui, f, panel);
                      });
                  }).passes;
    };
    frame();
    if (state.range(0) != 0) {
        const gui::Rect box = elements.find("graph-node:1")->interact_rect;
        // A point inside the module's box, 40 in from its left edge at mid height; the secondary
        // button pressed there opens the menu.
        const gui::Pos2 at{box.min.x + 40.0f, box.center().y};
        frame({Harness::move(at), Harness::press(at, gui::PointerButton::Secondary)});
        frame({Harness::release(at, gui::PointerButton::Secondary)});
    }
    for (int i = 0; i < 3; ++i) frame();
    // The delete entry is listed only while the menu is drawn. Without this check a click that
    // missed would time the closed canvas under the open label.
    if (state.range(0) != 0 && elements.find("graph-context-delete:1") == nullptr) {
        state.SkipWithError("the module menu did not open");
        return;
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_allocations();
        frame();
        allocations += bench_allocations() - before;
    }
    tools_counters(state, allocations, passes);
}
BENCHMARK(BM_GraphCanvasModuleMenu)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
