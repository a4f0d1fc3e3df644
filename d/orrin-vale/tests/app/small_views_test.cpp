// The tool windows' small view functions: action buttons, the automation
// plot's point lookup and drag bounds, the tempo plot's handle filter.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "../workbench/panel_fixture.hpp"
#include "orrin/vale/views/workbench/small_views.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using synth::AutomationPoint;

std::vector<AutomationPoint> at_frames(std::initializer_list<std::uint64_t> frames) {
    std::vector<AutomationPoint> points;
    for (const std::uint64_t f : frames) points.push_back({f, synth::MappingValue::binary32(0.0f)});
    return points;
}

TEST(AutomationPointBounds, NeighboursOrTheDefaults) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<AutomationPoint> points;
        std::size_t n;
        std::uint64_t lower_default;
        std::pair<std::uint64_t, std::uint64_t> bounds;
    };
    const Case cases[] = {
        {"first point: the lower default", at_frames({5, 10}), 0, 2, {2, 9}},
        {"last point: the upper default", at_frames({5, 10}), 1, 2, {6, 900}},
        {"only point: both defaults", at_frames({5}), 0, 2, {2, 900}},
        {"between 10 and 20", at_frames({10, 15, 20}), 1, 2, {11, 19}},
        {"right neighbour at 0", at_frames({0, 0}), 0, 0, {0, 0}},
        {"adjacent neighbours: pinned", at_frames({10, 10, 11}), 1, 2, {10, 10}},
        {"left neighbour at the top frame: pinned", at_frames({top, top}), 1, 2, {top, top}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(automation_point_frame_bounds(c.points, c.n, c.lower_default, 900), c.bounds) << c.what;
    }
    // A right neighbour at 0 with a higher lower default pins the point too.
    EXPECT_EQ(automation_point_frame_bounds(at_frames({3, 0}), 0, 2, 900),
              (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
}

TEST(AutomationPointBounds, TheDraggedPointStandsInForItsIndex) {
    const auto points = at_frames({10, 20, 30});
    const AutomationPoint moved{25, synth::MappingValue::binary32(0.5f)};
    const AutomationLaneView lane{points, std::pair{std::size_t{1}, moved}};
    EXPECT_EQ(automation_point_at(lane, 1), moved);
    EXPECT_EQ(automation_point_at(lane, 2), points[2]);
    EXPECT_EQ(automation_point_at({points, std::nullopt}, 1), points[1]);
}

TEST(TempoHandles, AboutAThousandOverALongMap) {
    EXPECT_EQ(tempo_handle_step(0), 1u);
    EXPECT_EQ(tempo_handle_step(1024), 1u);
    EXPECT_EQ(tempo_handle_step(1025), 2u);
    const std::size_t count = 3000, step = tempo_handle_step(count);
    ASSERT_EQ(step, 3u);
    std::vector<std::size_t> handles;
    for (std::size_t i = 0; i < count; ++i) {
        if (tempo_handle_filter(step, 1001, count, i)) handles.push_back(i);
    }
    EXPECT_EQ(handles.size(), 1000u + 2u);
    EXPECT_EQ(handles[0], 0u);
    EXPECT_EQ(handles[1], 3u);
    EXPECT_NE(std::ranges::find(handles, 1001u), handles.end());
    EXPECT_EQ(handles.back(), 2999u);
    EXPECT_FALSE(tempo_handle_filter(step, std::nullopt, count, 1000));
}

TEST(ActionButtons, ADisabledButtonNeverQueues) {
    workbench::testing::PanelFixture fixture;
    std::vector<app::AppAction> actions;
    bool enabled = false;
    std::function<void(gui::Ui&, workbench::PanelOutput&)> panel = [&](gui::Ui& ui, workbench::PanelOutput& out) {
        action_button(ui, actions, out.elements, "flat-action", "Undo", kNoActionIcon, false, enabled,
                      app::AppAction{app::actions::Undo{}});
        action_button_styled(ui, actions, out.elements, "styled-action", ulvar::kit::ControlVariant::Primary, "Redo",
                             enabled, app::AppAction{app::actions::Redo{}});
    };
    fixture.frame({}, panel);
    for (const char* id : {"flat-action", "styled-action"}) {
        ASSERT_TRUE(fixture.click(id, panel));
        const gui::Pos2 at = fixture.element(id)->interact_rect.center();
        fixture.frame({gui::testing::Harness::move(at), gui::testing::Harness::press(at)}, panel);
        fixture.frame({gui::testing::Harness::key(gui::Key::Enter), gui::testing::Harness::release(at)}, panel);
    }
    EXPECT_TRUE(actions.empty());
    enabled = true;
    fixture.frame({}, panel);
    ASSERT_TRUE(fixture.click("flat-action", panel));
    ASSERT_TRUE(fixture.click("styled-action", panel));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<app::actions::Undo>(actions[0]));
    EXPECT_TRUE(std::holds_alternative<app::actions::Redo>(actions[1]));
}

}  // namespace
}  // namespace orrin::vale::views
