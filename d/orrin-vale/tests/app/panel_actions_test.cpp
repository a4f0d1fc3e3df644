/*
 * Checks the step between the workbench panels and the application. Panels put elements and
 * actions into a PanelOutput, and a conversion appends them to the frame's own lists and leaves
 * the output empty; gesture marks yield no application action, while edits and values keep their
 * labels, revisions and transactions. The remaining tests cover the helpers that fill an output,
 * the bracket that pairs the begin and end of a gesture, and the wrappers that run a panel and
 * convert its result at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixtures.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace pa = workbench::panel_actions;
namespace sd = sound_design;
using testing::small_session;
using workbench::GestureBracket;
using workbench::GestureTarget;
using workbench::PanelAction;
using workbench::PanelOutput;

sd::SoundEdit panel_rename(std::string name) { return sd::edits::Rename{std::move(name)}; }

ulvar::gui::Response response(std::uint64_t id, float x) {
    ulvar::gui::Response r;
    r.id = ulvar::gui::Id::from_raw(id);
    r.rect = ulvar::gui::Rect{{x, 10.0f}, {x + 20.0f, 20.0f}};
    return r;
}

// Gives the position of each action among the alternatives of AppAction. Adding or moving an
// alternative ahead of the ones used here shifts the numbers the tests expect.
std::vector<std::size_t> tags(const std::vector<AppAction>& actions) {
    std::vector<std::size_t> out;
    for (const auto& action : actions) out.push_back(action.index());
    return out;
}

std::vector<std::string> names(const workbench::NamedElementList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.entries()) out.push_back(entry.name);
    return out;
}

TEST(PanelActions, ConversionGivesEachVariantItsActionAndEmptiesTheOutput) {
    sd::EditSession session = small_session();
    const sd::EditTransaction tx = session.begin("Authoring baseline");
    const workbench::ControlValue live{workbench::ControlValue::kEffectParameter, 0.25, 7, 3};
    // Same parameter as the live value but 0.5 instead of 0.25, so a mix-up of the two shows in
    // the comparison.
    const workbench::ControlValue staged{workbench::ControlValue::kEffectParameter, 0.5, 7, 3};
    const GestureTarget target = GestureTarget::effect_parameter(7, 3);

    // The effect details panel: its edit list first, then the live value as
    // a gesture-merged commit under the panel's counter.
    {
        std::vector<AppAction> actions;
        workbench::NamedElementList elements;
        elements.record("menu", response(1, 0));
        PanelOutput out;
        out.elements.record("effect-slider:7:Mix", response(2, 10));
        out.elements.record("effect-reset:7:Mix", response(3, 20));
        // Pushed before the edit list although it is expected after it, so a conversion that
        // simply kept the order of the output would fail.
        out.actions.emplace_back(pa::LiveValue{live});
        out.actions.emplace_back(pa::EditList{tx, "Add effect", {panel_rename("a"), panel_rename("b")}, 5});
        out.actions.emplace_back(pa::EndGesture{target});
        convert_effect_panel_output({actions, elements}, out, 41);
        ASSERT_EQ(tags(actions), (std::vector<std::size_t>{26, 27}));
        // Both renames stay together in one commit that keeps the list's revision 5. The plain
        // conversion further down splits such a list instead.
        EXPECT_EQ(actions[0],
                  AppAction(a::CommitDesignEditAt{5, "Add effect", {panel_rename("a"), panel_rename("b")}, tx}));
        // A live value brings no label, so the conversion supplies one. The 41 is the counter from
        // the call above.
        EXPECT_EQ(actions[1], AppAction(a::CommitEditList{"Adjust sound control", {live}, 1, 41}));
        // The entry that was already there stays in front, since converted elements are appended
        // in the order they were recorded.
        EXPECT_EQ(names(elements), (std::vector<std::string>{"menu", "effect-slider:7:Mix", "effect-reset:7:Mix"}));
        EXPECT_EQ(elements.find("effect-reset:7:Mix")->id, ulvar::gui::Id::from_raw(3));
        EXPECT_TRUE(out.empty());
    }
    // Every other variant through the plain conversion.
    {
        std::vector<AppAction> actions;
        workbench::NamedElementList elements;
        PanelOutput out;
        out.elements.record("first", response(4, 0));
        out.actions.emplace_back(pa::Nothing{});
        out.actions.emplace_back(pa::BeginGesture{target});
        out.actions.emplace_back(pa::LabelledEdit{"Rename sound", panel_rename("x")});
        out.actions.emplace_back(
            pa::TransactionEdit{panel_rename("y"), tx, "Voice envelope", {synth::GlobalControl::Attack}, 6});
        out.actions.emplace_back(pa::StagedValues{"Output effect Mix", tx, {staged}, 6});
        out.actions.emplace_back(pa::EndGesture{target});
        out.actions.emplace_back(pa::Undo{});
        out.actions.emplace_back(pa::Redo{});
        out.actions.emplace_back(pa::LiveValue{live});
        out.elements.record("second", response(5, 30));
        panel_output_to_app_actions({actions, elements}, out, 1, 9);
        // Nine actions go in and six come out: Nothing, BeginGesture and EndGesture leave no
        // trace, and the others keep their order.
        ASSERT_EQ(tags(actions), (std::vector<std::size_t>{21, 22, 28, 30, 31, 27}));
        EXPECT_EQ(actions[0], AppAction(a::PrepareDesignEdit{"Rename sound", panel_rename("x")}));
        // The controls named in the transaction edit are not part of the expected action, which
        // has the revision, label, edit and transaction.
        EXPECT_EQ(actions[1], AppAction(a::PrepareDesignEditAt{6, "Voice envelope", panel_rename("y"), tx}));
        EXPECT_EQ(actions[2], AppAction(a::CommitEditListAt{6, "Output effect Mix", {staged}, tx}));
        // The 1 and the 9 are the last two arguments of the conversion call, passed through
        // unchanged.
        EXPECT_EQ(actions[5], AppAction(a::CommitEditList{"Adjust sound control", {live}, 1, 9}));
        EXPECT_EQ(names(elements), (std::vector<std::string>{"first", "second"}));
        EXPECT_TRUE(out.empty());
    }
    // An edit list of another panel: one prepared edit each, one baseline.
    {
        std::vector<AppAction> actions;
        workbench::NamedElementList elements;
        PanelOutput out;
        out.actions.emplace_back(pa::EditList{tx, "Edit", {panel_rename("a"), panel_rename("b")}, 2});
        panel_output_to_app_actions({actions, elements}, out, 1, 0);
        EXPECT_EQ(actions, (std::vector<AppAction>{a::PrepareDesignEditAt{2, "Edit", panel_rename("a"), tx},
                                                   a::PrepareDesignEditAt{2, "Edit", panel_rename("b"), tx}}));
    }
    // Straight into the frame.
    std::vector<AppAction> frame;
    std::string label = "Tuning";
    push_design_edit_action(frame, label, panel_rename("t"));
    // Emptying the caller's string after the push shows that the action owns its text and does not
    // merely refer to it.
    label.clear();
    EXPECT_EQ(frame, (std::vector<AppAction>{a::PrepareDesignEdit{"Tuning", panel_rename("t")}}));
}

TEST(PanelActions, PushersRecordAgainstAFreshBaselineAndStagedValuesNeedAnOpenDesign) {
    sd::EditSession session = small_session();
    // A revision picked by the test shows that the pushed actions read it from the session.
    session.set_revision_for_testing(12);
    const workbench::ControlValue value{workbench::ControlValue::kMacroSingle, 0.5, 0, 0};
    PanelOutput out;
    // Either condition is enough to push nothing: the flag is true in the first call, and the
    // value list is empty in the second.
    workbench::push_staged_values_action(out.actions, session, true, "Locked", {value});
    workbench::push_staged_values_action(out.actions, session, false, "Empty", {});
    EXPECT_TRUE(out.actions.empty());
    workbench::push_staged_values_action(out.actions, session, false, "Macro 1", {value});
    workbench::push_edit_list(out, session, "Effects", {panel_rename("e")});
    workbench::push_labelled_edit(out, "Rename", panel_rename("r"));
    ASSERT_EQ(out.actions.size(), 3u);
    const auto& staged = std::get<pa::StagedValues>(out.actions[0]);
    EXPECT_EQ(staged.label, "Macro 1");
    EXPECT_EQ(staged.values, std::vector{value});
    EXPECT_EQ(staged.revision, 12u);
    // The helper begins its own transaction when it pushes. Nothing has been recorded since, so it
    // carries the same stamps as one begun now and the session still accepts it.
    EXPECT_TRUE(staged.transaction.same_stamps(session.begin("Authoring baseline")));
    EXPECT_TRUE(session.accepts(staged.transaction));
    const auto& list = std::get<pa::EditList>(out.actions[1]);
    EXPECT_EQ(list.edits, std::vector{panel_rename("e")});
    EXPECT_EQ(list.revision, 12u);
    // This helper takes no session, so its action has neither a revision nor a transaction to
    // compare.
    EXPECT_EQ(std::get<pa::LabelledEdit>(out.actions[2]), (pa::LabelledEdit{"Rename", panel_rename("r")}));
}

TEST(PanelActions, AGestureIsBracketedOnceAndSwitchingControlsEndsThePreviousOne) {
    const GestureTarget mix = GestureTarget::effect_parameter(7, 3);
    const GestureTarget drive = GestureTarget::effect_parameter(7, 4);
    std::vector<PanelAction> actions;
    GestureBracket gesture;
    // Finishing with no gesture open must not produce an end that has no begin.
    gesture.finish_gesture(actions);
    EXPECT_TRUE(actions.empty());
    // Five calls give four actions. The first begins mix, the second names an equal target and
    // adds nothing, the third ends mix and begins drive, the fourth ends drive, and the last finds
    // nothing open. Targets are compared by value, so a control can repeat the call while it is
    // being dragged.
    gesture.switch_gesture(actions, mix);
    gesture.switch_gesture(actions, GestureTarget::effect_parameter(7, 3));
    gesture.switch_gesture(actions, drive);
    gesture.finish_gesture(actions);
    gesture.finish_gesture(actions);
    EXPECT_EQ(actions, (std::vector<PanelAction>{pa::BeginGesture{mix}, pa::EndGesture{mix}, pa::BeginGesture{drive},
                                                 pa::EndGesture{drive}}));
    EXPECT_FALSE(gesture.active().active());

    // Equality counts only the fields of the kind.
    EXPECT_EQ(GestureTarget::indexed_value(1, 0.5), GestureTarget::indexed_value(1, 0.5));
    EXPECT_NE(GestureTarget::indexed_value(1, 0.5), GestureTarget::indexed_value(1, 0.25));
    // The index is 1 on both sides, so the kind has to take part in the comparison.
    EXPECT_NE(GestureTarget::of_index(1), GestureTarget::indexed_value(1, 0.0));
    EXPECT_EQ(GestureTarget::of_byte(2), GestureTarget::of_byte(2));
    EXPECT_NE(GestureTarget::of_byte(2), GestureTarget::of_byte(3));
    EXPECT_NE(mix, drive);

    // Ending the page's gesture on the way out records nothing for the
    // application, and no gesture is left.
    std::vector<AppAction> frame;
    workbench::NamedElementList elements;
    gesture.switch_gesture(actions, mix);
    // The bracket closes and yields an EndGesture, but the conversion has no application action
    // for it, so the frame stays empty.
    finish_effect_gesture_and_convert({frame, elements}, gesture, 3);
    EXPECT_TRUE(frame.empty());
    EXPECT_FALSE(gesture.active().active());
}

TEST(PanelActions, TheWrappersRunTheirPanelsAtTheEngineRateWhenThereIsOne) {
    const workbench::ControlValue value{workbench::ControlValue::kEffectParameter, 1.0, 2, 1};
    std::vector<std::uint32_t> rates;
    // Notes the rate it was given and pushes one live value, so each run leaves one rate and one
    // action to count.
    const auto panel = [&](PanelOutput& out, std::uint32_t rate) {
        rates.push_back(rate);
        out.actions.emplace_back(pa::LiveValue{value});
    };
    std::vector<AppAction> frame;
    workbench::NamedElementList elements;
    // The engine's 48000 wins over the fallback of 44100, which the next call uses because it has
    // no engine rate.
    show_effect_details_and_convert({frame, elements}, 48000u, 44100, 5, panel);
    show_output_effects_pane_and_convert({frame, elements}, std::nullopt, 44100, 6, panel);
    // The fallback is handed on as it is, even when it is 0. Both macro panels run with that same
    // rate and share counter 7, which is why the last entry appears twice in both expected lists.
    show_macro_panels_and_convert({frame, elements}, std::nullopt, 0, 7, panel, panel);
    EXPECT_EQ(rates, (std::vector<std::uint32_t>{48000, 44100, 0, 0}));
    const auto live = [&](std::uint64_t counter) {
        return AppAction(a::CommitEditList{"Adjust sound control", {value}, 1, counter});
    };
    EXPECT_EQ(frame, (std::vector<AppAction>{live(5), live(6), live(7), live(7)}));
}

}  // namespace
}  // namespace orrin::vale::app
