// The headless driver over the application's real state and frame update;
// the central area shows small scenes of named widgets for it to operate.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;

// Couples the application, its driver and a replaceable scene. The order of the members matters:
// app must exist before ui attaches to its state. The callback installed by the constructor holds
// this, so a Scene has to stay at one address.
struct Scene {
    testing::HeadlessApp app;
    AcceptanceUi ui = AcceptanceUi::attach_context(app.state());
    // What the scene shows each frame, after the frame's input was read.
    std::function<void(gui::Ui&)> content;
    // Wheel deltas and pointer positions pile up over the whole life of the scene and are not
    // cleared between driver calls, so a test that wants only the latest moves has to read from
    // the end.
    std::vector<float> wheel;
    std::vector<gui::Pos2> pointer;

    Scene() {
        AppState& state = ui.state();
        state.central_content = [this](gui::Ui& u, std::vector<AppAction>&) {
            u.ctx().input([&](const gui::InputState& in) {
                for (const gui::Event& e : in.events) {
                    if (const auto* w = std::get_if<gui::event::Wheel>(&e)) wheel.push_back(w->delta.y);
                    if (const auto* m = std::get_if<gui::event::PointerMoved>(&e)) pointer.push_back(m->pos);
                }
            });
            // The settle in the constructor runs before a test has set its content, and calling an
            // empty std::function would throw.
            if (content) content(u);
        };
        ui.settle();
    }
    workbench::NamedElementList& elements() { return ui.state().elements; }
    // A clickable named rectangle; counts its clicks.
    void clickable(gui::Ui& u, const std::string& name, gui::Rect rect, int& clicks) {
        // The id comes from the name alone, so a test can work out the expected widget id without
        // asking the scene.
        const gui::Response r = u.interact(rect, gui::id_of(name), gui::Sense::click_only());
        if (r.clicked()) ++clicks;
        elements().record(name, r);
    }
};

// The viewport is 500 high with its centre at (200, 350). The scroll tests build on both: 60 % of
// the height is a step of 300, and the pointer rests on the centre.
constexpr gui::Rect kViewport{{0.0f, 100.0f}, {400.0f, 600.0f}};

TEST(AcceptanceUi, ClicksAnElementWhoseCentreIsOnScreenAndReportsAClippedOne) {
    Scene s;
    int inside = 0, partly = 0, clipped = 0;
    s.content = [&](gui::Ui& u) {
        s.clickable(u, "inside", {{200.0f, 200.0f}, {260.0f, 230.0f}}, inside);
        // The left edge is off screen, but the centre (10, 315) is on it, so the click must work.
        // The next rectangle has its centre at x = -60 and must be refused.
        s.clickable(u, "partly", {{-40.0f, 300.0f}, {60.0f, 330.0f}}, partly);
        s.clickable(u, "clipped", {{-100.0f, 400.0f}, {-20.0f, 430.0f}}, clipped);
    };
    s.ui.settle();
    const auto found = s.ui.find_element("inside");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->widget_id, gui::id_of(std::string("inside")).value());
    EXPECT_EQ(found->rect, (gui::Rect{{200.0f, 200.0f}, {260.0f, 230.0f}}));
    const double before = s.ui.clock();
    ASSERT_TRUE(s.ui.click_element("inside"));
    // Time here is the driver's own clock, not real time: one click advances it by exactly 1.0.
    EXPECT_NEAR(s.ui.clock() - before, 0.5 + 5 * 0.1, 1e-9);
    ASSERT_TRUE(s.ui.click_element("partly"));
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(partly, 1);
    const auto refused = s.ui.click_element("clipped");
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error(),
        "widget is clipped: clipped; rect=[[-100.0 400.0] - [-20.0 430.0]], hit=[[-100.0 400.0] - [-20.0 430.0]], "
        "screen=[1280.0 820.0]");
    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(s.ui.click_element("absent").error(), "widget unavailable: absent");
    EXPECT_TRUE(s.wheel.empty());
}

TEST(AcceptanceUi, AnUndrawnDetailIdScrollsToTheTopThenDownAndFailsAfter64Attempts) {
    Scene s;
    // Only the viewport is recorded, not the parameter, so the driver has a region to scroll but
    // each attempt to find its target fails.
    s.content = [&](gui::Ui&) { s.elements().record_rect("module-parameters-viewport", gui::id_of(1), kViewport); };
    s.ui.settle();
    const auto refused = s.ui.reveal_element("parameter:9:gain");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "could not reveal parameter:9:gain; target=Err(\"widget unavailable: parameter:9:gain\"); scroll "
              "regions=[(\"module-parameters-viewport\", [[0.0 100.0] - [400.0 600.0]], [[0.0 100.0] - [400.0 "
              "600.0]])]");
    // One jump of 20000 towards the top and then 63 steps of -300 downwards make up the 64
    // attempts.
    ASSERT_EQ(s.wheel.size(), 64u);
    EXPECT_EQ(s.wheel[0], 20000.0f);
    for (std::size_t i = 1; i < s.wheel.size(); ++i) EXPECT_FLOAT_EQ(s.wheel[i], -0.6f * 500.0f) << i;
    EXPECT_EQ(s.pointer.back(), (gui::Pos2{200.0f, 350.0f}));
}

// A drawn element below the viewport moves towards its centre by at most
// 60 % of the viewport a step; the scene scrolls by the wheel's delta.
TEST(AcceptanceUi, ADrawnDetailElementScrollsIntoViewByTheClampedCentreDistance) {
    Scene s;
    float offset = 0.0f;
    s.content = [&](gui::Ui& u) {
        // The wheel is applied before the row is placed, so a scroll already shows in the frame
        // that receives it.
        u.ctx().input([&](const gui::InputState& in) {
            for (const gui::Event& e : in.events) {
                if (const auto* w = std::get_if<gui::event::Wheel>(&e)) offset += w->delta.y;
            }
        });
        s.elements().record_rect("module-parameters-viewport", gui::id_of(1), kViewport);
        const gui::Rect row{{10.0f, 900.0f + offset}, {390.0f, 920.0f + offset}};
        // The hit rectangle is the row cut to the viewport. At the start it runs from y = 900 to
        // 600, and after the first step from 600 to 600, so there is nothing to click until the
        // second step brings the row inside.
        const gui::Rect hit{{row.min.x, std::max(row.min.y, kViewport.min.y)},
                            {row.max.x, std::min(row.max.y, kViewport.max.y)}};
        s.elements().append({"parameter:3:cutoff", gui::id_of(2), row, hit});
    };
    s.ui.settle();
    const auto shown = s.ui.reveal_element("parameter:3:cutoff");
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_EQ(s.wheel.size(), 2u);
    EXPECT_FLOAT_EQ(s.wheel[0], -300.0f);
    // The row's centre starts at 910, which is 560 below the viewport's centre, so the first step
    // is limited to 300. That leaves the centre at 610, and the remaining -260 fits in one step,
    // putting the top of the row at 900 - 560 = 340.
    EXPECT_FLOAT_EQ(s.wheel[1], 350.0f - 610.0f);
    EXPECT_EQ(shown->rect.min.y, 340.0f);
}

TEST(AcceptanceUi, AMissingOrOffScreenViewportFailsAtOnce) {
    Scene s;
    bool viewport = false;
    s.content = [&](gui::Ui&) {
        // Starting at y = 900, the viewport lies below the 820 high screen. It is therefore found
        // but cannot be scrolled, which gives a different error from having no viewport at all.
        if (viewport) s.elements().record_rect("tuning-viewport", gui::id_of(1), {{0.0f, 900.0f}, {400.0f, 1200.0f}});
    };
    s.ui.settle();
    EXPECT_EQ(s.ui.reveal_element("tuning-a4").error(), "no scrollable detail for tuning-a4");
    viewport = true;
    // The flag takes effect only when a new frame draws the scene, so the driver must settle
    // before the second attempt.
    s.ui.settle();
    EXPECT_EQ(s.ui.click_element("tuning-a4").error(), "no visible detail viewport for tuning-a4");
    EXPECT_TRUE(s.wheel.empty());
}

TEST(AcceptanceUi, DragsPassThroughTheirStepsAndDragBetweenDoesNotScroll) {
    Scene s;
    gui::Vec2 moved{};
    s.content = [&](gui::Ui& u) {
        const gui::Response r = u.interact({{100.0f, 100.0f}, {140.0f, 140.0f}}, gui::id_of(std::string("handle")),
                                           gui::Sense::drag_only());
        // The value is overwritten, not summed, so the full 1200 by 100 expected below has to come
        // from a single frame's drag_delta. Skipping zero deltas keeps a later idle frame from
        // wiping it.
        if (r.dragged && r.drag_delta() != gui::Vec2{}) moved = r.drag_delta();
        s.elements().record("handle", r);
        // The target's centre (1320, 220) is beyond the 1280 wide screen. The drag must still go
        // there, without scrolling and without refusing as a click would.
        s.elements().record_rect("far", gui::id_of(3), {{1300.0f, 200.0f}, {1340.0f, 240.0f}});
    };
    s.ui.settle();
    const double before = s.ui.clock();
    ASSERT_TRUE(s.ui.drag_between("handle", "far"));
    EXPECT_NEAR(s.ui.clock() - before, 9 * 0.1, 1e-9);
    EXPECT_TRUE(s.wheel.empty());
    // Guards the iterator arithmetic on the next line, which would be undefined with fewer than
    // five recorded moves.
    ASSERT_GE(s.pointer.size(), 5u);
    const std::vector<gui::Pos2> steps(s.pointer.end() - 5, s.pointer.end());
    // From centre to centre the pointer stops at 0, 20, 50, 80 and 100 % of the way; the second
    // stop, for example, is (360, 140).
    const std::vector<gui::Pos2> expected = {{120.0f, 120.0f},
                                             {120.0f + 0.2f * 1200.0f, 120.0f + 0.2f * 100.0f},
                                             {120.0f + 0.5f * 1200.0f, 120.0f + 0.5f * 100.0f},
                                             {120.0f + 0.8f * 1200.0f, 120.0f + 0.8f * 100.0f},
                                             {1320.0f, 220.0f}};
    EXPECT_EQ(steps, expected);
    EXPECT_FLOAT_EQ(moved.x, 1200.0f);
    EXPECT_FLOAT_EQ(moved.y, 100.0f);
    EXPECT_EQ(s.ui.drag_between("handle", "gone").error(), "widget unavailable: gone");
}

TEST(AcceptanceUi, EnteringTextReplacesWhatTheFieldHeld) {
    Scene s;
    std::string name = "Old sound name";
    s.content = [&](gui::Ui& u) {
        // The widget edits the captured string in place, so name shows directly what the field
        // holds after the driver has typed.
        const auto out = gui::text_edit(u, name, {.id = gui::id_of(std::string("name-field"))});
        s.elements().record("name-field", out.response);
    };
    s.ui.settle();
    ASSERT_TRUE(s.ui.enter_text_settled("name-field", "Glass pad"));
    // An exact match shows that the old text was replaced and not added to; the second entry then
    // has to replace "Glass pad" in the same way.
    EXPECT_EQ(name, "Glass pad");
    ASSERT_TRUE(s.ui.submit_text("name-field", "Bell"));
    EXPECT_EQ(name, "Bell");
}

TEST(AcceptanceUi, AGraphNodeIsClickedByItsModuleIdWhereverItStands) {
    Scene s;
    std::vector<int> clicks(3);
    const std::uint32_t ids[] = {3, 7, 9};
    s.content = [&](gui::Ui& u) {
        for (int i = 0; i < 3; ++i) {
            // Nodes are laid out from right to left: id 3 at x = 600, id 7 at 350 and id 9 at 100.
            // Screen order thus runs against the order of the ids, and each counter still belongs
            // to its index in ids.
            const float x = 100.0f + 250.0f * static_cast<float>(2 - i);
            s.clickable(u, "graph-node:" + std::to_string(ids[i]), {{x, 300.0f}, {x + 120.0f, 360.0f}}, clicks[i]);
        }
    };
    s.ui.settle();
    ASSERT_TRUE(s.ui.click_graph_node(7));
    EXPECT_EQ(clicks, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s.ui.click_graph_node(8).error(), "widget unavailable: graph-node:8");
}

TEST(AcceptanceUi, WaitingWithoutAJobSettlesOnce) {
    Scene s;
    const double before = s.ui.clock();
    ASSERT_TRUE(s.ui.wait_authoring_worker());
    // With no job to wait for, the call succeeds after moving the clock by 0.3 and does not report
    // an error.
    EXPECT_NEAR(s.ui.clock() - before, 0.3, 1e-9);
    EXPECT_FALSE(poll_authoring_worker(s.ui.state()));
}

}  // namespace
}  // namespace orrin::vale::app
