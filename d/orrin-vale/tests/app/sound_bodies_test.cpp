#include "orrin/vale/app/sound_bodies.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

struct BodyFrames {
    testing::HeadlessApp app;
    AppState state = app.state();
    Harness h{{1280.0f, 820.0f}};
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;

    template <class Body>
    void frame(std::vector<gui::Event> events, Body&& body) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            body(ctx, SoundEditorContext{state.edit, state.edit.current().patch()->document, false, false});
        });
    }
    template <class Body>
    void click(std::string_view name, Body&& body) {
        const workbench::ElementRecord* found = elements.find(name);
        ASSERT_NE(found, nullptr) << name;
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)}, body);
        frame({Harness::release(at)}, body);
    }
};

TEST(VoicePerformanceWindowFrame, ItsEditsBecomeCheckedDesignEdits) {
    BodyFrames f;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        voice_performance_window(ctx, editor, f.state, {f.actions, f.elements});
    };
    f.frame({}, body);
    EXPECT_EQ(f.elements.find("voice-performance-window"), nullptr);
    f.state.windows.voice_performance_open = true;
    f.frame({}, body);
    f.frame({}, body);
    ASSERT_NE(f.elements.find("voice-performance-window"), nullptr);
    f.click("performance-mono", body);
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* edit = std::get_if<actions::PrepareDesignEditAt>(&f.actions[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Performance law");
    EXPECT_EQ(edit->revision, f.state.edit.revision());
    EXPECT_TRUE(std::holds_alternative<sound_design::edits::SetGlobalControls>(edit->edit));
    EXPECT_TRUE(f.state.panels.voice_performance.performance.transaction.has_value());
}

TEST(SoundGraphBody, TheCanvasPanelsElementsReachTheFrame) {
    BodyFrames f;
    workbench::GraphPanelState panel;
    workbench::NumberFieldCache fields;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            sound_graph_body(ui, editor, panel, fields, {7, false, 600.0f}, {f.actions, f.elements});
        });
    };
    f.frame({}, body);
    f.frame({}, body);
    EXPECT_NE(f.elements.find("graph-canvas"), nullptr);
    EXPECT_NE(f.elements.find("graph-zoom"), nullptr);
    EXPECT_EQ(panel.canvas.bound_design, 7u);
    EXPECT_TRUE(f.actions.empty());
}

}  // namespace
}  // namespace orrin::vale::app
