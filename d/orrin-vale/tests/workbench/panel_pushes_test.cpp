/*
 * Checks the push helpers on a plain action list, with no GUI. An edit goes out alone under a
 * copied label. Staged values go out only from an editable view and with at least one value, and
 * they carry the session's revision and a transaction that the session accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench {
namespace {

namespace pa = panel_actions;
namespace sd = sound_design;

sd::EditSession session_of_one_output() {
    synth::Patch patch;
    synth::NodeSpec output;
    output.kind = synth::NodeKind(synth::NodeKindCode::Output);
    patch.nodes.push_back(output);
    auto session = sd::EditSession::from_patch(patch, 16, 1u << 24);
    EXPECT_TRUE(session) << session.error().message();
    return std::move(session).value();
}

TEST(PanelPushes, AnEditGoesAloneUnderItsLabelAndStagedValuesNeedAnEditableView) {
    std::vector<PanelAction> actions;
    std::string label = "Graph connection";
    push_panel_edit_action(actions, label, sd::edits::Rename{"r"});
    label.clear();  // the action holds its own copy
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<pa::LabelledEdit>(actions[0]), (pa::LabelledEdit{"Graph connection", sd::edits::Rename{"r"}}));

    sd::EditSession session = session_of_one_output();
    // A revision other than 0 shows that the number is read from the session: 7 must come back in
    // the action and as its transaction's opened revision.
    session.set_revision_for_testing(7);
    const ControlValue value{ControlValue::kMacroDouble, 0.75, 2, 0};
    actions.clear();
    push_staged_values_action(actions, session, true, "Read-only", {value});
    push_staged_values_action(actions, session, false, "Empty", {});
    push_staged_values_action_owned(actions, session, true, "Read-only", {value});
    EXPECT_TRUE(actions.empty());

    // The same value given twice must come back twice, so the push doesn't merge duplicates.
    push_staged_values_action_owned(actions, session, false, "Macro 3", {value, value});
    ASSERT_EQ(actions.size(), 1u);
    const auto& staged = std::get<pa::StagedValues>(actions[0]);
    EXPECT_EQ(staged.label, "Macro 3");
    EXPECT_EQ(staged.values, (std::vector{value, value}));
    EXPECT_EQ(staged.revision, 7u);
    EXPECT_EQ(staged.transaction.label(), "Authoring baseline");
    EXPECT_EQ(staged.transaction.opened_revision(), 7u);
    EXPECT_TRUE(session.accepts(staged.transaction));
}

}  // namespace
}  // namespace orrin::vale::workbench
