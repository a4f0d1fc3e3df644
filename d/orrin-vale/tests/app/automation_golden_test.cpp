// The automation window's Controls tab with a lane and its plot, its Tempo tab
// with four points, and the performances window while recording, in the dark
// and the light theme, drawn by the reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../workbench/golden_capture.hpp"
#include "app_state_fixtures.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/automation/editing/window.hpp"
#include "orrin/vale/views/panels/performances/panel.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;

// Resolves the golden location from the ORRIN_VALE_APP_GOLDENS macro, so a case below gives only a
// name, a theme, a size and a body. Both themes use the same name, so the dark flag is what tells
// their two drawings apart.
gui::testing::Drawing drawing_of(const std::string& name, bool dark, gui::Vec2 size,
                                 const std::function<void(gui::Ui&)>& body) {
    return vale::testing::themed_drawing(name, orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), size, dark, 4, body);
}

// Members initialise in declaration order, and state is read from app, so app has to stay declared
// first. The constructor then gives the state one adopted performance with a curve lane, which the
// tabs and the panel draw.
struct Performance {
    app::testing::HeadlessApp app;
    app::AppState state = app.state();
    Performance() {
        state.performance.stream = service::EngineStream{};
        EXPECT_TRUE(
            service::adopt_recorded_performance(state.performance, service::performance_test::chord_project(48000)));
        auto& authoring = *state.performance.authoring;
        auto edits = service::performance_test::curve_edit(800.0f);
        // This reference points into edits, so the point inserted below changes the edit itself.
        // The first edit has to be an AddLane, since std::get throws for another alternative.
        auto& lane = std::get<sound_design::performance_edits::AddLane>(edits[0]).lane;
        lane.points.insert(lane.points.begin(),
                           {12000, synth::MappingValue::binary32(4000.0f), synth::AutomationCurve::Linear});
        // The edits are moved away here, so every change to the lane has to come before this line.
        auto entry = sound_design::author_performance_entry(authoring.request("Curve"), std::move(edits));
        EXPECT_TRUE(entry);
        EXPECT_TRUE(authoring.consume(std::move(*entry)).value());
    }
};

// Each theme draws three pictures, six in all. Each picture builds its own Performance in its own
// scope, so edits to one editor can't reach the next picture.
TEST(AutomationGolden, ControlsAndTempoTabsAndTheRecordingPanelInBothThemes) {
    for (const bool dark : {true, false}) {
        {
            Performance p;
            // The editor is brought up to date with the authored document before the body draws
            // it.
            p.state.automation.refresh_document(service::performance_view(p.state.performance));
            const service::PerformanceView view = service::performance_view(p.state.performance);
            const service::PlaybackSnapshot snapshot = p.app.session->snapshot();
            workbench::NamedElementList elements;
            std::vector<app::AppAction> actions;
            const auto drawing = drawing_of("automation_controls", dark, {900.0f, 560.0f}, [&](gui::Ui& u) {
                automation_window_body(u, p.state.automation, {snapshot, view}, actions, elements);
            });
            // An EXPECT, so a mismatch in one picture still lets the others be compared, and the
            // name in the message tells which one differed.
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
        {
            Performance p;
            AutomationEditorState& editor = p.state.automation;
            editor.refresh_document(service::performance_view(p.state.performance));
            // These fields are set after refresh_document, so nothing the refresh writes to the
            // editor can replace them.
            editor.tempo_tab = true;
            editor.tempo.enabled = true;
            // The first two fields are strings, so the rows hold text as an input field would. The
            // first rises 0, 2, 4, 6, and the last takes 1, 2, 0 and 0, which puts three different
            // values into one picture.
            editor.tempo.rows = {{"0", "120", 1}, {"2", "90", 2}, {"4", "140", 0}, {"6", "100", 0}};
            const service::PerformanceView view = service::performance_view(p.state.performance);
            const service::PlaybackSnapshot snapshot = p.app.session->snapshot();
            workbench::NamedElementList elements;
            std::vector<app::AppAction> actions;
            const auto drawing = drawing_of("automation_tempo", dark, {900.0f, 560.0f}, [&](gui::Ui& u) {
                automation_window_body(u, editor, {snapshot, view}, actions, elements);
            });
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
        {
            Performance p;
            // Filled in by hand, where the two pictures above ask the session. The recording
            // numbers are therefore fixed, and the picture doesn't depend on a running take.
            service::PlaybackSnapshot snapshot;
            snapshot.audio_running = true;
            snapshot.recording = service::RecordingStatus{std::nullopt, 72000, 12, 1, 1};
            const service::PerformanceView view = service::performance_view(p.state.performance);
            workbench::NamedElementList elements;
            std::vector<app::AppAction> actions;
            const auto drawing = drawing_of("performances_recording", dark, {480.0f, 320.0f}, [&](gui::Ui& u) {
                // No refresh_document call comes before this one, so the panel gets the automation
                // state just as the fixture left it.
                performance_recording_panel(u, {snapshot, view}, p.state.automation, actions, elements);
            });
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::views
