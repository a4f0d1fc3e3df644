// The live signals window in outputs mode with a frame and four plots, and in
// watched mode over a saved source, in the dark and the light theme, drawn by
// the reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <string>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using synth::NodeKind;

// Serves as the harness screen and as the rectangle given to the window, so the drawing has the
// same size as the area the window is placed in.
constexpr gui::Vec2 kSize{540.0f, 1120.0f};

// Builds an observation whose content depends on the arguments alone, so the plots are the same in
// each run. The slots must be those of the selection shown, or the window would wait for samples
// of that selection instead of drawing.
SignalsObservation observed(const ProbeSlots& slots, std::size_t taps, bool parameters) {
    SignalsObservation o;
    o.status = {ObservationStatus::FrameReady, {}};
    o.slots = slots;
    // Equals the identity of the catalog in window_drawing, so that observation and selection
    // agree on it.
    o.catalog = 5;
    for (std::uint64_t f = 0; f < 48; ++f) {
        SignalFrame frame;
        frame.position = f * 128;
        frame.sample_rate = 48000;
        frame.slot = 1;
        frame.note = 64;
        frame.note_id = 12;
        frame.activation = 2;
        for (std::size_t i = 0; i < taps; ++i) {
            SignalValue v;
            // A sawtooth between -0.5 and 0.5 that climbs faster for each further tap. For tap 0,
            // frame 8 gives 16 % 17 = 16 and so 0.5, and frame 9 gives 18 % 17 = 1 and so -0.4375.
            v.value = static_cast<double>((f * (i + 2)) % 17) / 16.0 - 0.5;
            // Base and target belong to watched parameters; for module outputs they stay unset.
            if (parameters) {
                v.base = 0.25;
                v.target = 0.5;
            }
            frame.values[i] = v;
        }
        o.history.push_back(frame);
    }
    // The current frame is the newest of the history, at position 47 * 128 = 6016.
    o.frame = o.history.back();
    return o;
}

gui::testing::Drawing window_drawing(const std::string& name, bool watched, bool dark) {
    gui::testing::Harness h(kSize);
    ui::setup_gui(h.ctx());
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    const NodeKind bank = NodeKind::sample_hold_bank(1);
    const NodeKind osc = NodeKind::oscillator(synth::OscillatorWaveform::Saw);
    const SignalCatalog catalog{5, {{1, osc}, {2, bank}}};
    synth::Patch design;
    LiveSignalsState state;
    state.open = true;
    state.design_identity = 1;  // the saved source's: its selection stays
    // A saved source has a selection of its own. The one filled here must be the one the context's
    // flags choose, or the window would show an untouched selection.
    SignalSelection& selection = watched ? state.saved : state.live;
    if (watched) {
        selection.mode = SignalSelection::kWatchedParameters;
        selection.has_module = true;
        selection.module = 1;
        const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(osc));
        selection.watched = {{1, rows[0].parameter}, {1, rows[1].parameter}};
        selection.filter = std::string(rows[0].parameter.text().view());
    } else {
        selection.has_module = true;
        selection.module = 2;
        selection.outputs = std::vector<std::uint8_t>{0, 1, 2, 3};
    }
    // The optional is read without a check because both branches above leave a selection that has
    // slots. The tap counts match them: two watched parameters or four outputs.
    const SignalsObservation observation =
        observed(*workbench::selection_slots(selection, true), watched ? 2 : 4, watched);
    SignalsObservation shown = observation;
    // The saved track carries the same catalog as the context, so the module ids of the selection
    // hold in both.
    if (watched) shown.saved = SavedSource{{SavedTrack{8, catalog}}, ReplayProgress{4096, 9600, 4000, 9600, 0, false}};
    workbench::NamedElementList elements;
    const LiveSignalsContext context{shown, design,  catalog,  std::nullopt, {{0.0f, 0.0f}, kSize},
                                     1,     watched, !watched, false,        nullptr};
    gui::TexturesDelta textures;
    for (int i = 0; i < 4; ++i) {
        const gui::FullOutput& frame = h.run_frame([&](gui::Context& ctx) {
            // The list outlives the frame, so the names of the frame before are removed first.
            elements.clear();
            live_signals_panel(ctx, context, state, elements);
        });
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        // Earlier frames let the layout settle; their shapes are dropped, but their texture
        // updates are kept because the last frame still draws with them.
        if (i == 3) {
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(kSize, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
    // Not reached, as the loop returns in its fourth pass.
    return {};
}

TEST(LiveSignalsGolden, OutputsWithPlotsAndWatchedOverASavedSource) {
    for (const bool dark : {true, false}) {
        // Together with the theme this gives four drawings, each with a golden of its own.
        for (const bool watched : {false, true}) {
            const auto drawing =
                window_drawing(watched ? "live_signals_watched" : "live_signals_outputs", watched, dark);
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::views
