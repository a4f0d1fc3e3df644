// The piano keys widget's frame during a drag, the global control picker
// filtered once per keystroke, the add-module menu over the design's palette
// and the effects routing preview of 64 nodes, each beside the part it is
// built on (the peer): the palette alone, the routing layout alone, a plain
// substring search over the labels.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/panels/sound/piano_keys.hpp"
#include "orrin/vale/workbench/effects/routing_preview.hpp"
#include "orrin/vale/workbench/graph/add_menus.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace routing_graph = ulvar::data_kit::routing_graph;
using gui::testing::Harness;

void allocations_per_frame(benchmark::State& st, std::uint64_t before) {
    st.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(st.iterations());
}

// A pointer held down and moved one key further each frame, back and forth.
void BM_PianoKeysDragFrame(benchmark::State& st) {
    Harness h{{1000, 300}};
    app::PianoPointerHold hold;
    const auto down = [](std::uint8_t) { return false; };
    const auto state = [](std::uint8_t) { return app::PianoKeyState::Idle; };
    const auto paint = [](gui::Ui&, gui::Rect, std::uint8_t, bool) {};
    app::PianoKeysInput in{.id_salt = gui::id_of("bench-piano"),
                           .is_key_down = down,
                           .key_state = state,
                           .paint_key = paint,
                           .texts = {"Piano keyboard", "Piano key", {"Idle", "Sounding", "Held", "Sustained"}}};
    for (std::size_t i = 0; i < in.notes.size(); ++i) in.notes[i] = static_cast<std::uint8_t>(36 + i);
    std::size_t events = 0;
    std::uint64_t widget_allocations = 0;  // inside the widget's call only
    const auto frame = [&](std::vector<gui::Event> input) {
        h.run_frame(std::move(input), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1000, 300}});
            const std::uint64_t before = bench_allocations();
            events += app::piano_keys(root, in, hold).events.size();
            widget_allocations += bench_allocations() - before;
        });
    };
    frame({});
    frame({Harness::move({10, 80}), Harness::press({10, 80})});
    float x = 10.0f;
    float step = 17.0f;
    const std::uint64_t before = bench_allocations();
    widget_allocations = 0;
    for (auto _ : st) {
        x += step;
        if (x > 980.0f || x < 10.0f) step = -step;
        frame({Harness::move({x, 80})});
    }
    allocations_per_frame(st, before);
    st.counters["widget allocs/frame"] = static_cast<double>(widget_allocations) / static_cast<double>(st.iterations());
    benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_PianoKeysDragFrame);

// Typing "velocity" one character a frame, the list rebuilt each time.
void BM_GlobalPickerPerKeystroke(benchmark::State& st) {
    const std::string typed = "velocity";
    std::size_t listed = 0;
    for (auto _ : st) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            listed += workbench::global_picker_entries(workbench::PickerFilter(typed.substr(0, n))).size();
        }
    }
    benchmark::DoNotOptimize(listed);
}
BENCHMARK(BM_GlobalPickerPerKeystroke);

// The peer: ASCII-lowered labels searched with std::string::find.
void BM_GlobalPickerPlainFindPeer(benchmark::State& st) {
    const std::string typed = "velocity";
    std::size_t listed = 0;
    for (auto _ : st) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            const std::string filter = typed.substr(0, n);
            for (std::uint8_t i = 0; i < workbench::kGlobalControlCount; ++i) {
                std::string label(workbench::global_control_label(i));
                for (char& c : label) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                listed += label.find(filter) != std::string::npos ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(listed);
}
BENCHMARK(BM_GlobalPickerPlainFindPeer);

void BM_AddModuleMenuFrame(benchmark::State& st) {
    Harness h{{1280, 1400}};
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    if (!session) {
        st.SkipWithError("no session");
        return;
    }
    workbench::GraphCanvasState canvas;
    workbench::PanelOutput output;
    const auto frame = [&] {
        h.run_frame([&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            output.elements.clear();
            gui::CentralPanel().show(
                ctx, [&](gui::Ui& ui) { workbench::add_module_menu(ui, *session, canvas, "graph-add", output); });
        });
    };
    for (int i = 0; i < 4; ++i) frame();
    for (auto _ : st) frame();
    st.counters["rows"] = static_cast<double>(output.elements.size());
}
BENCHMARK(BM_AddModuleMenuFrame);

// The peer: the palette the menu lists, nothing drawn.
void BM_ModulePalettePeer(benchmark::State& st) {
    const synth::Patch patch = synth::presets::warm_poly();
    for (auto _ : st) benchmark::DoNotOptimize(sound_design::module_palette(patch));
}
BENCHMARK(BM_ModulePalettePeer);

// The synth input, then 63 effects in seven parallel chains of nine, each fed
// by the one before (the first by the input), all mixed into the last.
fx::EffectDocument sixty_four_nodes() {
    fx::EffectDocument document;
    const fx::EffectKind gain = fx::EffectKind::plain(fx::EffectKindCode::Gain);
    for (std::uint32_t id = 1; id < 63; ++id) {
        const std::uint32_t source = id <= 7 ? 0 : id - 7;
        document.nodes.push_back(fx::EffectNodeSpec(id, gain).with_input(source, 1.0));
    }
    fx::EffectNodeSpec mix(63, gain);
    for (std::uint32_t id = 56; id < 63; ++id) mix = std::move(mix).with_input(id, 1.0);
    document.nodes.push_back(std::move(mix));
    document.output = 63;
    return document;
}

void BM_RoutingPreview64Frame(benchmark::State& st) {
    Harness h{{1400, 600}};
    const fx::EffectDocument document = sixty_four_nodes();
    const workbench::RoutingPreviewGraph graph = workbench::routing_preview_graph(document);
    const routing_graph::RoutingLayout layout = routing_graph::layout(document, 300.0f);
    workbench::EffectPageState state;
    workbench::NamedElementList elements;
    workbench::RoutingPreviewOutput out;
    const auto frame = [&] {
        h.run_frame([&](gui::Context& ctx) {
            const kit::Theme theme = kit::Theme::dark_palette();
            kit::set_theme(theme, ctx);
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const workbench::RoutingPreviewInput in{
                    layout, graph, workbench::routing_preview_colors(theme), state.selected_slot, true, {}};
                workbench::routing_preview(ui, in, state, elements, out);
            });
        });
    };
    for (int i = 0; i < 4; ++i) frame();
    for (auto _ : st) frame();
    st.counters["lines"] = static_cast<double>(out.lines);
}
BENCHMARK(BM_RoutingPreview64Frame);

// The peer: the routing layout of the same graph, nothing drawn.
void BM_RoutingLayout64Peer(benchmark::State& st) {
    const fx::EffectDocument document = sixty_four_nodes();
    for (auto _ : st) benchmark::DoNotOptimize(routing_graph::layout(document, 300.0f));
}
BENCHMARK(BM_RoutingLayout64Peer);

}  // namespace
