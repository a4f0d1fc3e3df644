// The tuning window on a scale with a mapping and the wavetables tab with
// its frame plot, dark and light, by the reference renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../workbench/golden_capture.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/panels/sources/window.hpp"
#include "orrin/vale/views/panels/tuning/window.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
namespace tn = synth::tuning;

// Fixes the golden folder and a count of four frames, so both drawings are made under the same
// conditions.
gui::testing::Drawing tool_window_drawing(const std::string& name, bool dark, gui::Vec2 size,
                                          const std::function<void(gui::Context&)>& screen) {
    return ::orrin::vale::testing::themed_screen_drawing(name, orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), size,
                                                         dark, 4, screen);
}

// Builds a session from a patch and hands it over by move. The error text is streamed just when
// the expectation fails, so error() is not asked of a good result.
sound_design::EditSession golden_session(const synth::Patch& patch) {
    auto session = sound_design::EditSession::from_patch(patch, 64, 1u << 24);
    EXPECT_TRUE(session.has_value()) << session.error().message();
    return std::move(session).value();
}

TEST(ToolWindowsGolden, TheTuningWindowAndTheWavetablesTabInBothThemes) {
    synth::Patch patch = synth::presets::warm_poly();
    // The key list has seven entries, matching the 7 before it, and its second one is empty, so
    // the window also has to draw a key without a scale degree.
    tn::KeyboardMapping mapping{48, 84, 60, 69, 440.0, 7, {0, std::nullopt, 1, 2, 3, 4, 5}};
    // The seven intervals mix ratios and cents, so both notations appear in the image. The last
    // one, 2/1, is the octave.
    patch.tuning =
        tn::ScaleTuning{tn::Scale{"Seven limit",
                                  {tn::Interval::ratio(9, 8), tn::Interval::cents(386.3), tn::Interval::ratio(4, 3),
                                   tn::Interval::ratio(3, 2), tn::Interval::cents(884.4), tn::Interval::ratio(7, 4),
                                   tn::Interval::ratio(2, 1)}},
                        mapping};
    synth::WavetableSpec bank{2, {}};
    for (std::size_t f = 0; f < 2; ++f) {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // One full turn over the 256 samples, so the frame joins its own start without a
            // repeated end point.
            const double phase = 6.283185307179586 * static_cast<double>(i) / 256.0;
            // The frame number shifts the third harmonic, which makes the two frames differ. At
            // sample 64 the phase is a quarter turn: frame 0 gives 2.5 - 0.8 = 1.7 and frame 1
            // about 2.07. Such values lie outside -1 to 1, so the plot is drawn with samples
            // beyond that range.
            frame[i] = static_cast<float>(2.5 * std::sin(phase) + 0.8 * std::sin(3.0 * phase + static_cast<double>(f)));
        }
        bank.frames.push_back(std::move(frame));
    }
    patch.wavetables.push_back(std::move(bank));
    // One constant session serves both themes and both views. Drawing cannot edit it, so the order
    // of the images does not matter.
    const sound_design::EditSession session = golden_session(patch);
    for (const bool dark : {true, false}) {
        std::vector<app::AppAction> actions;
        workbench::NamedElementList elements;
        {
            TuningWindowState state;
            state.open = true;
            // Selections other than 0 show that the window draws the chosen items rather than its
            // defaults.
            state.interval_index = 1;
            state.pattern_index = 2;
            const auto d = tool_window_drawing("tuning_window", dark, {960.0f, 600.0f}, [&](gui::Context& ctx) {
                elements.clear();
                tuning_window(ctx, session, false, state, {actions, elements});
            });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        {
            SourcesWindowState state;
            state.frame_index = 1;
            state.point_index = 64;
            const auto d = tool_window_drawing("wavetables_tab", dark, {700.0f, 560.0f}, [&](gui::Context& ctx) {
                elements.clear();
                // The tab draws into a Ui, while the tuning window takes the Context, so a central
                // panel supplies the Ui here.
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                    wavetable_source_tab(ui, session, state, {actions, elements});
                });
            });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        // Both views share this list, so one check shows that drawing them without input posts no
        // action.
        EXPECT_TRUE(actions.empty());
    }
}

}  // namespace
}  // namespace orrin::vale::views
