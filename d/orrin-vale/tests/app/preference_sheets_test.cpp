/*
 * Drives the settings and About windows through headless frames and checks the record behind the
 * About sheet. The fixture keeps one application state across frames, feeds it pointer events and
 * searches the accessibility output of the latest frame for text. A click is spread over two
 * frames, so its effects are read after the release frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::HeadlessApp;

struct SheetFrames {
    Harness h{{1440.0f, 900.0f}};
    HeadlessApp app;
    AppState state = app.state();
    // Null until frame() has run, so shows() needs at least one frame first. Each frame() points
    // it at that run's output.
    const gui::FullOutput* out = nullptr;

    void frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
    }
    bool shows(std::string_view text) const {
        for (const gui::AccessNode& n : out->platform.accessibility) {
            if (n.name.find(text) != std::string::npos) return true;
            if (n.value && n.value->find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(PreferenceSheets, TheAboutButtonClosesSettingsAndOpensAboutInOneFrame) {
    SheetFrames f;
    f.state.windows.settings_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto* about = f.state.elements.find("preferences-about");
    ASSERT_NE(about, nullptr);
    // Copied out before the next frame runs, so the click doesn't depend on the element record
    // staying in place.
    const gui::Pos2 p = about->rect.center();
    f.frame({Harness::move(p), Harness::press(p)});
    f.frame({Harness::release(p)});
    EXPECT_FALSE(f.state.windows.settings_open);
    EXPECT_TRUE(f.state.windows.about_open);
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_TRUE(f.shows("Orrin Vale"));
    // The version chip and the facts card expose no text; their record is checked below.
    EXPECT_TRUE(f.shows("Build and play expressive modular sounds."));
    EXPECT_TRUE(f.shows("Made by Brenik Software"));
    EXPECT_TRUE(f.shows("Copy Info"));
}

TEST(PreferenceSheets, TheAboutRecordOfEachFront) {
    gui::Context ctx;
    const ulvar::kit::AboutSpec spec = about_spec(ctx, true);
    EXPECT_EQ(spec.product_id, "orrin-vale");
    EXPECT_EQ(spec.product_name, "Orrin Vale");
    EXPECT_EQ(spec.version, "0.1.7");
    EXPECT_EQ(spec.width, 424.0f);
    EXPECT_EQ(spec.id, gui::id_of("orrin-vale-about"));
    ASSERT_EQ(spec.facts.size(), 1u);
    EXPECT_EQ(spec.facts[0].value, "Standalone + VST3");
    // Only the facts value is compared for the other front: true gives "Standalone + VST3", false
    // gives "VST3".
    EXPECT_EQ(about_spec(ctx, false).facts[0].value, "VST3");
}

}  // namespace
}  // namespace orrin::vale::app
