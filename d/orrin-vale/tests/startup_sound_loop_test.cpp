// `orrin-vale <sound file>` in the editor's own loop: the command line read as
// the program reads it, its window on a private Xvfb, and the opened sound in
// the painted name field and on the graph canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/gl_drivers.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/vale/program/entry.hpp"
#include "painted_texts.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace shell = orrin::ulvar::shell;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;

using x11::PaintedTexts;

// Writes a patch file, passes its path through the program's argument parsing and runs the editor
// with the resulting startup request. The state is built before the loop and moved into the editor
// when the window is created, so this test calls the shell itself instead of run_scripted_editor,
// which builds a state without a request. After each frame the step looks for the window, then for
// the elements, and finally compares the painted name, the graph and the status with the patch
// that was written.
TEST(EditorLoopConcurrent, ASoundFileOnTheCommandLineOpensInTheWindow) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-startup-" + std::to_string(::getpid()));
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path sound = data / "some.bnpatch";
    orrin::synth::Patch patch = orrin::synth::presets::warm_poly();
    // Differs from the file's stem, "some", so finding this text in the name field shows that it
    // was read from the file's content and not from its path.
    patch.name = "Opened at start";
    ASSERT_TRUE(orrin::service::write_patch_file(sound, patch));

    const std::vector<std::string> args{sound.string()};
    app::Dispatch dispatch = app::dispatch_arguments(args);
    ASSERT_TRUE(std::holds_alternative<app::StartupRequest>(dispatch));
    auto [host, session] = x11::fake_device_session();
    app::AppState state = app::app_state_with_engine(app::EngineService::over(session));
    state.startup = std::get<app::StartupRequest>(std::move(dispatch));

    std::optional<gui::PluginHandle<PaintedTexts>> painted;
    bool found = false, shown = false;
    int frames = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    const auto step = [&](gui::Context& ctx, app::AppState& s) {
        if (!painted) painted = ctx.add_plugin(std::make_unique<PaintedTexts>());
        if (Clock::now() > deadline) return false;
        if (!found) {
            const auto window = orrin::testing::find_window("com.breniksoftware.orrin-vale");
            if (!window) return true;
            found = true;
            orrin::testing::keep_gl_drivers_loaded();
            EXPECT_EQ(window->title, "Orrin Vale");
        }
        const auto* name = s.elements.find("patch-name");
        const auto* canvas = s.elements.find("graph-canvas");
        // The || stops at the first true part, so `frames` counts just the steps where both
        // elements exist: four of them return early and the fifth reaches the checks. While an
        // element is missing, the deadline bounds the wait.
        if (name == nullptr || canvas == nullptr || ++frames < 5) return frames < 600;
        const std::vector<app::PaintedText> texts = painted->lock()->texts;
        EXPECT_TRUE(std::ranges::any_of(texts, [&](const app::PaintedText& t) {
            return t.text == "Opened at start" && name->rect.contains(t.rect.center());
        })) << "the header's name field shows the opened sound";
        for (const orrin::synth::NodeSpec& node : patch.nodes) {
            // Boxes are looked up by module id, "graph-node:3" for id 3. The centre has to lie on
            // the canvas; an edge may reach past it.
            const auto* box = s.elements.find("graph-node:" + std::to_string(node.id.value));
            EXPECT_TRUE(box != nullptr && canvas->rect.contains(box->rect.center())) << "module " << node.id.value;
        }
        EXPECT_EQ(s.status, "Opened " + sound.string());
        EXPECT_EQ(s.sound_file.path, sound.string());
        // Records that the checks were reached; a failed EXPECT does not stop the step, and the
        // deadline leaves this false.
        shown = true;
        return false;
    };
    auto options = app::window_options();
    ASSERT_TRUE(options.has_value());
    // Held outside the callback, which moves the state out of it; a second call would find a
    // moved-from state.
    std::optional<app::AppState> owned(std::move(state));
    const auto ran = shell::run(*options, [&](shell::CreationContext& cc) {
        auto scripted = std::make_unique<x11::ScriptedEditor>();
        scripted->editor = app::app_creator(cc, std::move(*owned), args);
        scripted->step = step;
        return scripted;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    EXPECT_TRUE(found);
    EXPECT_TRUE(shown);
    // What is left of the moved-from state goes before the test's own hold on the session it was
    // built over.
    owned.reset();
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
