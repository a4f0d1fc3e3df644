// The sound view in the editor's own loop: its window on a private Xvfb, the
// hosts drawn by the application's frame, a click typed into the X server
// through XTEST that opens the macro editor, and the title bar's drag and
// double click reaching the window manager as its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/testing/gl_drivers.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/plugin.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/program/entry.hpp"
#include "painted_texts.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace service = orrin::service;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;

using x11::PaintedTexts;

// Drives the editor through a small state machine that advances from the callback run after each
// frame. A phase sends its X input, and a later one waits for the effect, either an element in the
// editor's state or a message collected from the root window. The callback returns true to ask for
// another frame and false to close the window, both on success and on giving up. The phase and
// flags live outside the callback, so the checks after the loop can tell the two apart.
TEST(SoundViewLoopConcurrent, TheWindowShowsTheHostsAndAnswersClicksAndTheTitleBarsDrag) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-sound-view-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    auto [host, session] = x11::fake_device_session();

    orrin::testing::RootMessages root;
    ASSERT_TRUE(root.ok());
    const unsigned long moveresize = root.atom("_NET_WM_MOVERESIZE");
    const unsigned long wm_state = root.atom("_NET_WM_STATE");
    const unsigned long maximized = root.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    std::optional<gui::PluginHandle<PaintedTexts>> painted;
    bool moved = false, maximise_asked = false;

    enum class Phase { Find, Shown, Opened, Dragging, Moved, Maximising, Done };
    Phase phase = Phase::Find;
    unsigned long window = 0;
    int frames_in_phase = 0;
    // Phases change through here so that the frame count restarts and each wait gets its own
    // budget.
    const auto enter = [&](Phase next) {
        phase = next;
        frames_in_phase = 0;
    };
    // A limit in time beside the frame counts: Phase::Find has no frame limit, so this is what
    // ends a search for a window that never appears.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    std::pair<int, int> drag_from{0, 0};
    const auto step = [&](gui::Context& ctx, app::AppState& state) {
        // Added from the first step because the context exists only once the loop runs.
        if (!painted) painted = ctx.add_plugin(std::make_unique<PaintedTexts>());
        ++frames_in_phase;
        if (Clock::now() > deadline) return false;
        const auto has = [&](const char* name) { return state.elements.find(name) != nullptr; };
        switch (phase) {
            case Phase::Find:
                if (const auto found = orrin::testing::find_window("com.breniksoftware.orrin-vale")) {
                    window = found->id;
                    orrin::testing::keep_gl_drivers_loaded();
                    EXPECT_TRUE(orrin::testing::focus_window(window));
                    enter(Phase::Shown);
                }
                return true;
            case Phase::Shown: {
                // Every host of the view, drawn by the frame itself.
                bool all = orrin::testing::window_painted(window);
                for (const char* name :
                     {"transport-toolbar", "audio-toggle", "patch-name", "sound-editor-pane", "output-oscilloscope",
                      "sound-header", "macro-editor-open", "graph-canvas", "sound-output-effects-panel"}) {
                    all = all && has(name);
                }
                // Even with all hosts present the checks wait for the fifth frame of the phase.
                // Until then frame 3 returns true and goes on, while frame 600 with a host still
                // missing returns false and closes the window.
                if (!all || frames_in_phase < 5) return frames_in_phase < 600;
                EXPECT_FALSE(has("macro-editor-window"));
                const auto facts = orrin::testing::find_window("com.breniksoftware.orrin-vale");
                EXPECT_TRUE(facts.has_value());
                // value_or keeps a vanished window a failed expectation instead of a read from an
                // empty optional.
                EXPECT_EQ(facts.value_or(orrin::testing::WindowFacts{}).width, 1440);
                EXPECT_EQ(facts.value_or(orrin::testing::WindowFacts{}).height, 900);
                // The title bar over the view, 44 high at the top; the scope sits below it.
                const gui::Rect bar = state.elements.find("brenik-window-titlebar")->rect;
                EXPECT_EQ(bar.min, (gui::Pos2{0.0f, 0.0f}));
                EXPECT_EQ(bar.height(), 44.0f);
                const gui::Rect scope = state.elements.find("output-oscilloscope")->rect;
                EXPECT_GE(scope.min.y, bar.max.y);
                // The audio is off: the scope says so, painted inside itself.
                const std::vector<app::PaintedText> texts = painted->lock()->texts;
                EXPECT_TRUE(std::ranges::any_of(texts, [&](const app::PaintedText& t) {
                    return t.text == "Audio stopped" && t.fully_visible && scope.contains(t.rect.center());
                }));
                const gui::Rect open = state.elements.find("macro-editor-open")->rect;
                EXPECT_TRUE(orrin::testing::click_in_window(window, static_cast<int>(open.center().x),
                                                            static_cast<int>(open.center().y)));
                enter(Phase::Opened);
                return true;
            }
            case Phase::Opened: {
                // The macro editor was absent before the click, so its appearance shows that the
                // click went through the X server to the button.
                if (!has("macro-editor-window")) return frames_in_phase < 600;
                // A primary drag on the title bar's drag area ("brenik-titlebar-drag", the bar's room
                // between the menu headings and the window controls), a few frames long.
                const gui::Rect bar = state.elements.find("brenik-window-titlebar")->rect;
                // On a bar 1440 wide and 44 high at the origin this is x 1008, y 22.
                drag_from = {static_cast<int>(bar.min.x + 0.7f * bar.width()), static_cast<int>(bar.center().y)};
                // Drops what was collected so far, so a message seen while dragging comes from
                // this press.
                root.take();
                EXPECT_TRUE(orrin::testing::press_in_window(window, drag_from.first, drag_from.second));
                enter(Phase::Dragging);
                return true;
            }
            case Phase::Dragging:
                // One motion per frame, 3 pixels further each time: frame 1 is at +3 and frame 10
                // at +30, where the button is later released. From frame 11 on the messages are
                // read.
                if (frames_in_phase <= 10) {
                    orrin::testing::move_in_window(window, drag_from.first + 3 * frames_in_phase, drag_from.second);
                    return true;
                }
                for (const auto& m : root.take()) {
                    // Direction 8 is a move, with the primary button.
                    moved = moved || (m.type == moveresize && m.window == window && m.data[2] == 8 && m.data[3] == 1);
                }
                if (!moved) return frames_in_phase < 600;
                orrin::testing::release_in_window(window, drag_from.first + 30, drag_from.second);
                enter(Phase::Moved);
                return true;
            case Phase::Moved:
                // Nine frames pass after the release before the clicks, and the messages that came
                // meanwhile are discarded, so the drag cannot be mistaken for the answer to the
                // double click.
                if (frames_in_phase < 10) return true;
                root.take();
                // A double click on the same area asks for the maximised window.
                EXPECT_TRUE(orrin::testing::click_in_window(window, drag_from.first, drag_from.second));
                // Sent in the same step as the first click, with no frame in between, to keep the
                // pair close enough for a double click.
                EXPECT_TRUE(orrin::testing::click_in_window(window, drag_from.first, drag_from.second));
                enter(Phase::Maximising);
                return true;
            case Phase::Maximising:
                // The message can name two states in data[1] and data[2], in either order, so the
                // vertical one is looked for in both.
                for (const auto& m : root.take()) {
                    // _NET_WM_STATE: 1 adds the named states.
                    maximise_asked = maximise_asked || (m.type == wm_state && m.window == window && m.data[0] == 1 &&
                                                        (static_cast<unsigned long>(m.data[1]) == maximized ||
                                                         static_cast<unsigned long>(m.data[2]) == maximized));
                }
                if (!maximise_asked) return frames_in_phase < 600;
                enter(Phase::Done);
                return false;
            case Phase::Done: return false;
        }
        return false;
    };
    auto options = app::window_options();
    ASSERT_TRUE(options.has_value());
    // The step is copied into the editor, but its captures are references: phase and flags read
    // below are the ones it changed.
    const auto ran = x11::run_scripted_editor(*options, session, step);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    // A wait that ran out also closes the window normally, so a successful run alone does not show
    // that the script was completed.
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(maximise_asked);
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
