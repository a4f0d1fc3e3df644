// The sound view as the application's frame draws it: each real host
// records its elements inside the view's regions, and their actions reach
// the frame.
#include <gtest/gtest.h>

#include <string_view>
#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/app/frame_update.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::HeadlessApp;

struct AppSoundViewFrames {
    explicit AppSoundViewFrames(gui::Vec2 size) : h(size) {}
    Harness h;
    HeadlessApp app;
    AppState state = app.state();

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
    }
    const workbench::ElementRecord* find(std::string_view name) const { return state.elements.find(name); }
    bool inside(std::string_view inner, std::string_view outer) const {
        const auto* a = find(inner);
        const auto* b = find(outer);
        return a && b && b->rect.contains(a->rect.min) && b->rect.contains(a->rect.max);
    }
};

TEST(SoundViewAppFrame, EveryHostRecordsItsElementsInsideItsRegion) {
    struct Case {
        gui::Vec2 size;
        bool piano;
        bool browser;
    };
    for (const Case c : {Case{{1440.0f, 1000.0f}, true, true}, Case{{1200.0f, 700.0f}, false, false}}) {
        SCOPED_TRACE(c.size.x);
        AppSoundViewFrames f(c.size);
        for (int i = 0; i < 3; ++i) f.frame();
        // The transport toolbar with the sound header and the choose-sound button.
        for (const char* name : {"transport-toolbar", "audio-toggle", "patch-name", "sound-save"}) {
            EXPECT_NE(f.find(name), nullptr) << name;
        }
        EXPECT_EQ(f.find("sound-choose") != nullptr, !c.browser);
        // The editor pane: the workspace with the scope and the editor body.
        for (const char* name : {"sound-editor-pane", "workspace-sidebar-resize", "output-oscilloscope", "sound-header",
                                 "macro-editor-open", "graph-canvas", "sound-output-effects-panel"}) {
            EXPECT_NE(f.find(name), nullptr) << name;
        }
        EXPECT_TRUE(f.inside("graph-canvas", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("sound-output-effects-panel", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("output-oscilloscope", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("macro-editor-open", "sound-header"));
        // The browser rail from 1320 wide, the docked piano from 730 high.
        EXPECT_EQ(f.find("ov-browser-search") != nullptr, c.browser);
        EXPECT_EQ(f.find("ov-browser-split") != nullptr, c.browser);
        EXPECT_EQ(f.find("piano-keyboard") != nullptr, c.piano);
        if (c.piano) {
            EXPECT_GE(f.find("piano-keyboard")->rect.min.y, f.find("sound-editor-pane")->rect.max.y);
        }
    }
}

TEST(SoundViewAppFrame, ClicksReachTheHostsStates) {
    AppSoundViewFrames f({1440.0f, 1000.0f});
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_FALSE(f.state.windows.voice_performance_open);
    const auto* open = f.find("macro-editor-open");
    ASSERT_NE(open, nullptr);
    const gui::Pos2 at = open->rect.center();
    f.frame({Harness::move(at), Harness::press(at), Harness::release(at)});
    f.frame();
    f.frame();
    EXPECT_NE(f.find("macro-editor-window"), nullptr);
    // The docked piano holds the key under the pointer until the release.
    const auto* keys = f.find("piano-keys");
    ASSERT_NE(keys, nullptr);
    const gui::Pos2 key{keys->rect.min.x + 3.0f, keys->rect.max.y - 4.0f};
    f.frame({Harness::move(key), Harness::press(key)});
    EXPECT_TRUE(f.state.panels.piano.pointer_key.has_value());
    f.frame({Harness::release(key)});
    EXPECT_FALSE(f.state.panels.piano.pointer_key.has_value());
}

}  // namespace
}  // namespace orrin::vale::app
