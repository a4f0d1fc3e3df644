// The inspector of an oscillator and of a function generator in the dark and
// the light theme, drawn by the reference renderer against golden PNGs (text
// within the tolerance the text goldens allow when the text libraries
// differ).
#include <gtest/gtest.h>

#include <string>

#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;

// Runs four frames of the page for a lone module and returns the shapes of the last one as the
// drawing to compare. The name gets the theme as its suffix, so "inspector_oscillator" becomes
// "inspector_oscillator_dark" or "inspector_oscillator_light".
gui::testing::Drawing inspector_drawing(const std::string& name, synth::NodeKind kind, bool dark) {
    constexpr gui::Vec2 kSize{360.0f, 420.0f};
    gui::testing::Harness h(kSize);
    ui::setup_gui(h.ctx());
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    synth::Patch design;
    synth::NodeSpec module;
    module.id = synth::NodeId{3};
    module.kind = kind;
    design.nodes.push_back(module);
    InspectorState state;
    state.selected = true;
    // Must equal the id given to the module above; a page whose module is absent from the design
    // draws nothing.
    state.module = 3;
    // With no hosted editors passed in, the function generator is drawn with its parameter list
    // alone.
    const InspectorContext context{design, nullptr, false, std::nullopt, std::nullopt, std::nullopt};
    const auto screen = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            InspectorOutput out;
            module_inspector_page(u, context, state, out, kSize.y);
        });
    };
    // Texture updates arrive as deltas in the frame that first needs them, so they are gathered
    // over all four frames. The last frame's delta alone would lack what earlier frames uploaded,
    // such as glyphs.
    gui::TexturesDelta textures;
    for (int i = 0; i < 4; ++i) {
        const gui::FullOutput& frame = h.run_frame(screen);
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        if (i == 3) {
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(kSize, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
    // Not reached, since the loop returns at i == 3; it gives the function a value on its last
    // path.
    return {};
}

TEST(InspectorGolden, OscillatorAndFunctionGeneratorInBothThemes) {
    for (const bool dark : {true, false}) {
        for (const auto& [name, kind] :
             {std::pair{std::string("inspector_oscillator"),
                        synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw)},
              std::pair{std::string("inspector_function_generator"),
                        synth::NodeKind::function_generator(4, synth::FunctionMode::Gated)}}) {
            const auto drawing = inspector_drawing(name, kind, dark);
            // The check answers with a text that is empty on a match. EXPECT lets the remaining
            // drawings be compared after a mismatch.
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::views
