// A golden drawing of the application's panels: a body drawn in a central
// panel in the application's dark or light theme, its last frame with every
// texture the frames uploaded.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::testing {

// "{name}_dark" or "{name}_light" under `golden_dir`: what `screen` draws on
// the whole context, after `frames` frames (so that what lays out over a frame
// or two has settled); `input`, when given, hands each frame (from 1) its events.
inline ulvar::gui::testing::Drawing themed_screen_drawing(
    const std::string& name, const std::filesystem::path& golden_dir, ulvar::gui::Vec2 size, bool dark, int frames,
    FunctionRef<void(ulvar::gui::Context&)> screen,
    const std::function<std::vector<ulvar::gui::Event>(int frame)>& input = {}) {
    namespace gui = ulvar::gui;
    gui::testing::Harness h(size);
    ui::setup_gui(h.ctx());
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    gui::TexturesDelta textures;
    for (int i = 1;; ++i) {
        const gui::FullOutput& frame =
            h.run_frame(input ? input(i) : std::vector<gui::Event>{}, [&](gui::Context& ctx) { screen(ctx); });
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        if (i >= frames) {
            return {name + (dark ? "_dark" : "_light"),
                    golden_dir,
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(size, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
}

// The same with `body` drawn in a central panel.
inline ulvar::gui::testing::Drawing themed_drawing(
    const std::string& name, const std::filesystem::path& golden_dir, ulvar::gui::Vec2 size, bool dark, int frames,
    FunctionRef<void(ulvar::gui::Ui&)> body,
    const std::function<std::vector<ulvar::gui::Event>(int frame)>& input = {}) {
    namespace gui = ulvar::gui;
    return themed_screen_drawing(
        name, golden_dir, size, dark, frames,
        [&](gui::Context& ctx) { gui::CentralPanel().show(ctx, [&](gui::Ui& u) { body(u); }); }, input);
}

}  // namespace orrin::vale::testing
