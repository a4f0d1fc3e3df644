// What a musician meets in the application's first hour, through its frame:
// clicks and keys into `frame_update`, and what the frame then paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/app/acceptance.hpp"
#include "orrin/vale/app/frame_update.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

// The application's frame in a window of the given size.
struct AppFrames {
    AppFrames(gui::Vec2 size, AppState s) : h(size), state(std::move(s)) {}
    Harness h;
    AppState state;
    const gui::FullOutput* out = nullptr;

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
        return *out;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    const workbench::ElementRecord* find(std::string_view name) const { return state.elements.find(name); }
    // A press and a release on the element in one frame; false without it.
    bool click(std::string_view name) {
        const auto* e = find(name);
        if (e == nullptr) return false;
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at)});
        frame({Harness::press(at), Harness::release(at)});
        return true;
    }
    // The texts the last frame painted inside the element's rectangle (all of
    // them without a name).
    std::vector<std::string> painted(std::string_view inside = {}) const {
        std::vector<std::string> texts;
        const auto* e = inside.empty() ? nullptr : find(inside);
        for (const PaintedText& t : painted_text_snapshot(out->shapes)) {
            if (e == nullptr || e->rect.contains(t.rect.center())) texts.push_back(t.text);
        }
        return texts;
    }
    bool paints(std::string_view text) const { return std::ranges::count(painted(), text) > 0; }
    // The status bar's texts: those painted below the workbench.
    std::string status_line() const {
        std::string line;
        const auto* bench = find("workbench");
        for (const PaintedText& t : painted_text_snapshot(out->shapes)) {
            if (bench != nullptr && t.rect.min.y >= bench->rect.max.y) line += t.text;
        }
        return line;
    }
};

// The first click on each menu heading: the frame of the click measures
// the menu and asks for the next frame at once, which paints it.
TEST(FirstHourFrame, AClickedMenuHeadingPaintsItsMenuInTheNextFrame) {
    struct Case {
        const char* heading;
        const char* entry;
    };
    for (const Case c : {Case{"menu-file", "Open…"}, Case{"menu-view", "Patch JSON (Advanced)"},
                         Case{"menu-help", "About Orrin Vale…"}}) {
        SCOPED_TRACE(c.heading);
        testing::HeadlessApp app;
        AppFrames f({1440.0f, 900.0f}, app.state());
        f.settle();
        ASSERT_TRUE(f.click(c.heading));
        EXPECT_EQ(f.out->repaint_delay, std::optional<double>(0.0));
        f.frame();
        EXPECT_TRUE(f.paints(c.entry));
    }
}

}  // namespace
}  // namespace orrin::vale::app
