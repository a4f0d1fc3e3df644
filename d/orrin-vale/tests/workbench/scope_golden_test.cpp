// The output scope in its four states and the window title bar, normal,
// maximised and with the controls hidden, in the dark and the light theme, drawn by the reference
// renderer against golden PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"
#include "orrin/vale/workbench/titlebar.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// Frames of `screen` over a `size` screen; the last one's drawing.
template <class Screen>
gui::testing::Drawing drawing_of(const std::string& name, gui::Vec2 size, bool dark, int frames, Screen&& screen,
                                 bool maximized = false) {
    // A new harness for each drawing keeps interface state, such as the age of a scope block, from
    // leaking into the next one. Each frame moves the clock on by 0.2 s.
    gui::testing::Harness h(size, 0.2);
    h.set_maximized(maximized);
    ui::setup_gui(h.ctx());
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? kit::Appearance::Dark : kit::Appearance::Light},
                  h.ctx());
    // Gathers the texture updates of all frames. A frame reports only what changed, so the last
    // one alone could lack glyphs uploaded earlier that its shapes still use.
    gui::TexturesDelta textures;
    // The loop has no condition of its own and ends only through the return below, so frames must
    // be at least 1.
    for (int i = 0;; ++i) {
        const gui::FullOutput& frame = h.run_frame([&](gui::Context& ctx) { screen(ctx, i); });
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        if (i == frames - 1) {
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(size, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
}

// A usable block with a different wave in each channel, so the two traces can be told apart. Both
// peaks, 0.8 and 0.5, stay below 1 and so do not count as clipping.
pcm::CaptureBlock sine_block() {
    pcm::CaptureBlock b{};
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        // One cycle takes 64 samples, so a block of 256 shows four whole cycles.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / 64.0;
        b.left[i] = static_cast<float>(0.8 * std::sin(phase));
        b.right[i] = static_cast<float>(0.5 * std::cos(phase));
    }
    // Generation and sequence must not be zero, the rate must be in range and the stride 1, or the
    // scope would treat the block as unusable and show the waiting state.
    b.generation = 1;
    b.sequence = 1;
    b.sample_rate = 48000;
    b.stride = 1;
    return b;
}

TEST(ScopeGolden, WaitingLiveStaleAndStoppedInBothThemes) {
    const struct {
        const char* name;
        std::optional<pcm::CaptureBlock> frame;
        bool running;
        int frames;  // 0.2 s a frame: the third is past the deadline
    } states[] = {{"scope_waiting", std::nullopt, true, 2},
                  {"scope_live", sine_block(), true, 2},
                  {"scope_stale", sine_block(), true, 4},
                  {"scope_stopped", sine_block(), false, 2}};
    for (const bool dark : {true, false}) {
        for (const auto& s : states) {
            // Every frame of a drawing gets the same block, so its sequence never advances and its
            // age grows: 0.2 s at the second frame, still live, and 0.6 s at the fourth, stale.
            const ScopeInput input{s.frame, s.running};
            const auto drawing = drawing_of(s.name, {320.0f, 200.0f}, dark, s.frames, [&](gui::Context& ctx, int) {
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { output_scope(ui, input, 300.0f, 180.0f); });
            });
            // EXPECT lets the loop go on after a mismatch, so one run compares all eight drawings.
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

TEST(ScopeGolden, TheTitleBarNormalMaximisedAndWithoutItsRoundedCorners) {
    const struct {
        const char* name;
        bool controls;
        bool maximized;
    } bars[] = {
        {"titlebar_normal", true, false}, {"titlebar_maximized", true, true}, {"titlebar_square", false, false}};
    for (const bool dark : {true, false}) {
        for (const auto& bar : bars) {
            const auto drawing = drawing_of(
                bar.name, {480.0f, 60.0f}, dark, 2,
                [&](gui::Context& ctx, int) {
                    // The controls flag is an argument of the title bar, while the maximised state
                    // comes from the harness through drawing_of, so the table sets them
                    // separately.
                    window_titlebar(ctx, kit::style_metrics(ctx), bar.controls,
                                    [](gui::Ui& ui, const TitlebarContent&) { gui::label(ui, "Orrin Vale"); });
                },
                bar.maximized);
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
