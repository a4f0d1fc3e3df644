/*
 * Draws a one-button panel in the fixture and follows one action through it: the frame registers
 * the button under an id, a click by that id makes the panel push staged values, and the session
 * accepts their transaction.
 */
#include "panel_fixture.hpp"

#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::vale::workbench {
namespace {

namespace pa = panel_actions;

TEST(PanelFixture, AFactoryPatchPanelRegistersItsElementAndAClickByIdRecordsItsAction) {
    testing::PanelFixture fixture;
    EXPECT_EQ(fixture.session().revision(), 0u);
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        ulvar::gui::label(ui, "Macros");
        const auto r = ulvar::gui::button(ui, "Reset");
        out.elements.record("macro-reset", r);
        if (r.clicked()) {
            push_staged_values_action(out.actions, fixture.session(), false, "Reset macro",
                                      {ControlValue{ControlValue::kMacroSingle, 0.0, 1, 0}});
        }
    };
    // The click needs this earlier frame, because it looks up the button's rectangle in the
    // registry of the last frame.
    fixture.frame(panel);
    ASSERT_NE(fixture.element("macro-reset"), nullptr);
    EXPECT_TRUE(fixture.take_actions().empty());
    ASSERT_TRUE(fixture.click("macro-reset", panel));
    const auto actions = fixture.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    const auto& staged = std::get<pa::StagedValues>(actions[0]);
    EXPECT_EQ(staged.label, "Reset macro");
    EXPECT_TRUE(fixture.session().accepts(staged.transaction));
}

}  // namespace
}  // namespace orrin::vale::workbench
