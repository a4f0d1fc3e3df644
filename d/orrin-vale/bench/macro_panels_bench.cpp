// The macro strip with 8 routed macros and the open macro editor window over
// the same 8 macros, per frame (time, allocations once settled), each beside
// a peer that draws the same number of plain sliders with their labels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "panel_frames.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

// Forwards a draw callback to the shared run_panel_frames with a fixed 1280 by 820 size, so the
// three benchmarks here run under the same conditions. The strip and the editor draw from a
// session made by eight_macros, and the peer draws from plain vectors. Panel state and output are
// declared outside the callbacks, so they last across frames, and the output lists are emptied at
// the start of each draw.
template <class Draw>
void run_frames(benchmark::State& state, Draw&& draw) {
    run_panel_frames(state, {1280.0f, 820.0f}, std::forward<Draw>(draw));
}

// The factory sound with eight macros, each with two routes.
sound_design::EditSession eight_macros() {
    synth::Patch patch = synth::presets::warm_poly();
    // Copied by value before the clear below, which destroys the macro it comes from. The at()
    // calls throw if the preset has no macro or no route.
    const synth::MacroRoute route = patch.macros.at(0).routes.at(0);
    patch.macros.clear();
    for (std::uint32_t id = 0; id < 8; ++id) {
        synth::MacroSpec macro;
        macro.id = id;
        macro.name = "Macro " + std::to_string(id + 1);
        // Values rise in steps of an eighth, from 0 to 0.875, while names count from 1: id 3 is
        // "Macro 4" with 0.375.
        macro.value = synth::MappingValue::binary32(static_cast<float>(id) / 8.0f);
        macro.routes = {route, route};
        patch.macros.push_back(std::move(macro));
    }
    // Building the session can fail; the error is then printed and the program aborts, because no
    // benchmark could run without a session.
    auto session = sound_design::EditSession::from_patch(patch, 4, 1u << 24);
    if (!session) {
        std::fprintf(stderr, "%s\n", session.error().message().c_str());
        std::abort();
    }
    return std::move(session).value();
}

void BM_MacroStrip8Faders(benchmark::State& state) {
    const sound_design::EditSession session = eight_macros();
    workbench::MacroPanelState panel;
    workbench::PanelOutput output;
    run_frames(state, [&](gui::Ui& u) {
        // The output outlives the frame, so without clearing, entries from earlier frames would
        // pile up and distort the cost.
        output.actions.clear();
        output.elements.clear();
        workbench::macro_strip(u, workbench::PanelView{session}, panel, output);
    });
}
BENCHMARK(BM_MacroStrip8Faders)->Unit(benchmark::kMicrosecond);

void BM_MacroEditorWindow8Macros(benchmark::State& state) {
    const sound_design::EditSession session = eight_macros();
    workbench::MacroPanelState panel;
    // Set before the first frame, so that the frames run with the editor open from the start.
    panel.editor_open = true;
    workbench::PanelOutput output;
    run_frames(state, [&](gui::Ui& u) {
        output.actions.clear();
        output.elements.clear();
        // The window takes its contents as a callback; the body writes to the same output as the
        // window around it.
        workbench::macro_editor_window(u, panel, output, [&](gui::Ui& body) {
            workbench::macro_editor_body(body, workbench::PanelView{session}, panel, 1u, output);
        });
    });
}
BENCHMARK(BM_MacroEditorWindow8Macros)->Unit(benchmark::kMicrosecond);

// Peer: eight plain sliders with a name label each, in a row.
void BM_EightPlainSlidersPeer(benchmark::State& state) {
    std::vector<double> values(8, 0.5);
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i) names.push_back("Macro " + std::to_string(i));
    run_frames(state, [&](gui::Ui& u) {
        u.horizontal([&](gui::Ui& row) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                gui::label(row, names[i]);
                // The id combines a fixed word with the index, so the eight sliders stay distinct
                // from one another.
                gui::Slider(values[i], 0.0, 1.0).id(gui::id_of(std::string_view("peer"), i)).show(row);
            }
        });
    });
}
BENCHMARK(BM_EightPlainSlidersPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
