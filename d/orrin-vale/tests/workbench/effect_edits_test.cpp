/*
 * Runs the workbench's append and delete functions against an edit session and compares the exact
 * edits they push, together with what happens to the page's selection and drag. A test first
 * commits a document to the session where it needs one, then calls the function, which reports
 * through an action list and leaves the committed document alone. Order within an edit list
 * matters, because the lists are compared element by element. The last two tests check the text
 * shown for effect slots and route endpoints.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "orrin/sound_design/library/current/effect_kinds.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace ee = sound_design::effect_edits;
using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectNodeSpec;
using testing::PanelFixture;

EffectKind gain() { return EffectKind::plain(EffectKindCode::Gain); }

// Input 0 → 1 → 2 → 3 (the output).
fx::EffectDocument chain_of_three() {
    // The three gains differ so that a rejoined chain shows which connection survived. A default
    // document already holds node 0, the input, so node ids and vector indices agree here.
    fx::EffectDocument document;
    document.nodes.push_back(EffectNodeSpec(1, gain()).with_input(0, 1.0));
    document.nodes.push_back(EffectNodeSpec(2, gain()).with_input(1, 0.5));
    document.nodes.push_back(EffectNodeSpec(3, gain()).with_input(2, 0.25));
    document.output = 3;
    return document;
}

// Actions pile up in one vector and pushed() insists on exactly one, so a test that pushes edits
// needs a new Effects for each call it checks.
struct Effects {
    PanelFixture f;
    EffectPageState page;
    std::vector<PanelAction> actions;

    // Goes through a transaction and a commit so that the functions under test read this document
    // as the session's current one. A failed ASSERT leaves this function but not the test that
    // called it.
    void install(fx::EffectDocument document) {
        ASSERT_TRUE(document.validate()) << "fixture document";
        auto prepared = f.session().begin("Effects").replace_sound(nullptr, std::move(document));
        ASSERT_TRUE(prepared) << prepared.error().message();
        ASSERT_TRUE(f.session().commit(std::move(prepared).value()));
    }
    // The one pushed edit list's effect edits, under `label`.
    std::vector<sound_design::SoundEdit> pushed(std::string_view label) {
        // Returning early keeps actions[0] from being read out of an empty vector; the failure is
        // already recorded and the caller then compares against an empty list.
        if (actions.size() != 1) {
            ADD_FAILURE() << actions.size() << " actions";
            return {};
        }
        const auto& list = std::get<panel_actions::EditList>(actions[0]);
        EXPECT_EQ(list.label, label);
        return list.edits;
    }
};

using Edits = std::vector<sound_design::SoundEdit>;

TEST(OutputEffectEdits, AnAppendFeedsTheNewEffectFromTheOutputAndSelectsIt) {
    Effects e;
    // Read before the append, because the new node is expected to take the effect id that the
    // session has reserved next.
    const std::uint32_t id = static_cast<std::uint32_t>(e.f.session().reservations().effect);
    ASSERT_EQ(e.f.session().current().effects()->output, 0u);  // the synth input
    append_output_effect(e.f.session(), e.page, gain(), e.actions);
    EXPECT_EQ(e.pushed("Append output effect"),
              (Edits{ee::AddNode{EffectNodeSpec(id, gain()).with_input(0, 1.0)}, ee::SetOutput{id}}));
    // All three fields name a node that so far exists just in the pushed edits.
    EXPECT_EQ(e.page.selected_slot, id);
    EXPECT_EQ(e.page.page_slot, id);
    EXPECT_EQ(e.page.appended_slot, id);
    // The selection survives the frames before the append is applied.
    e.page.sync_baseline({e.f.session()}, e.actions);
    // Nothing here commits those edits, so the session passed to the sync still has no node with
    // this id. Dropping selections that are missing from the document would lose the new effect at
    // once.
    EXPECT_EQ(e.page.selected_slot, id);
}

TEST(OutputEffectEdits, NoAppendOnceIdentitiesNoLongerFitInThirtyTwoBits) {
    sound_design::IdentityReservations reservations;
    // Starting the reservation at the limit leaves no effect id that the append could hand out.
    reservations.effect = sound_design::kIdentityLimit;
    auto session = sound_design::EditSession::open(synth::presets::warm_poly(), 64, 1u << 24, reservations, {});
    ASSERT_TRUE(session) << session.error().message();
    EffectPageState page;
    // Gives the page a known selection, so the checks below can tell that a refused append leaves
    // it alone.
    page.select(0);
    std::vector<PanelAction> actions;
    append_output_effect(*session, page, gain(), actions);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(page.selected_slot, 0u);
    EXPECT_EQ(page.appended_slot, std::nullopt);
}

TEST(OutputEffectEdits, DeletingAChainStageRejoinsTheChain) {
    struct Case {
        std::uint32_t deleted;
        fx::EffectDocument expected;
    };
    // Deleting the output, node 3, makes its source the new output: 0 → 1 → 2.
    fx::EffectDocument last = chain_of_three();
    last.nodes.pop_back();
    last.output = 2;
    // Index 2 is node 2. Once it is gone, node 3 reads from node 1 at its own 0.25, and the 0.5
    // that belonged to node 2 disappears with it.
    fx::EffectDocument middle = chain_of_three();
    middle.nodes.erase(middle.nodes.begin() + 2);
    middle.nodes.back().inputs.front().source = 1;  // keeps its own gain
    for (const Case& c : {Case{3, last}, Case{2, middle}}) {
        Effects e;
        e.install(chain_of_three());
        // An open drag is planted here because a delete that goes through must also end it.
        e.page.drag_transaction = e.f.session().begin("drag");
        delete_output_effect(e.f.session(), e.page, c.deleted, e.actions);
        EXPECT_EQ(e.pushed("Delete output effect"), (Edits{ee::ReplaceDocument{c.expected}})) << c.deleted;
        EXPECT_FALSE(e.page.drag_transaction);
    }
}

TEST(OutputEffectEdits, DeletingOutsideAChainRemovesTheNodeAndMovesTheOutput) {
    // Input 0 feeds 1 and 2, which a mixer 3 (the output) sums.
    fx::EffectDocument split;
    split.nodes.push_back(EffectNodeSpec(1, gain()).with_input(0, 1.0));
    split.nodes.push_back(EffectNodeSpec(2, gain()).with_input(0, 1.0));
    // Input 2 is listed before input 1 on purpose: deleting the mixer moves the output to its
    // first listed input, node 2, and not to the lowest id.
    split.nodes.push_back(
        EffectNodeSpec(3, EffectKind::plain(EffectKindCode::Mixer)).with_input(2, 1.0).with_input(1, 1.0));
    split.output = 3;
    {
        Effects e;
        e.install(split);
        delete_output_effect(e.f.session(), e.page, 3, e.actions);
        EXPECT_EQ(e.pushed("Delete output effect"), (Edits{ee::RemoveNode{3}, ee::SetOutput{2}}));
    }
    {
        Effects e;
        e.install(split);
        delete_output_effect(e.f.session(), e.page, 1, e.actions);
        // Node 3 stays the output, so no SetOutput follows, and the mixer's lost connection needs
        // no edit of its own.
        EXPECT_EQ(e.pushed("Delete output effect"), (Edits{ee::RemoveNode{1}}));
    }
    // An output without inputs: the output moves to the synth input.
    fx::EffectDocument unfed;
    unfed.nodes.push_back(EffectNodeSpec(1, gain()).with_input(0, 1.0));
    unfed.nodes.push_back(EffectNodeSpec(2, EffectKind::plain(EffectKindCode::Mixer)));
    unfed.output = 2;
    if (unfed.validate()) {
        Effects e;
        e.install(unfed);
        delete_output_effect(e.f.session(), e.page, 2, e.actions);
        EXPECT_EQ(e.pushed("Delete output effect"), (Edits{ee::RemoveNode{2}, ee::SetOutput{0}}));
    } else {
        ADD_FAILURE() << "an unfed output does not validate";
    }
}

TEST(OutputEffectEdits, TheSynthInputAndUnknownNodesAreNeverDeleted) {
    Effects e;
    e.install(chain_of_three());
    // The counterpart of the successful delete: a refused one must leave the running drag
    // untouched as well as push nothing.
    e.page.drag_transaction = e.f.session().begin("drag");
    delete_output_effect(e.f.session(), e.page, 0, e.actions);
    delete_output_effect(e.f.session(), e.page, 77, e.actions);
    EXPECT_TRUE(e.actions.empty());
    EXPECT_TRUE(e.page.drag_transaction);
}

TEST(OutputEffectEdits, SlotLabels) {
    EXPECT_EQ(output_effect_slot_label({}), "Synth input");
    const auto catalog = sound_design::effect_kind_catalog();
    // back() on an empty catalog would be undefined, so the test stops here in that case.
    ASSERT_FALSE(catalog.empty());
    EXPECT_EQ(output_effect_slot_label(OutputEffectSlot{catalog.back().kind}), catalog.back().label);
    // The pass-through input kind is offered by no catalog entry.
    EXPECT_EQ(output_effect_slot_label(OutputEffectSlot{EffectKind()}), "Effect");
}

TEST(RouteEndpointText, NamesTheEndpointWithItsUnitOrItsAbsence) {
    const synth::Patch factory = synth::presets::warm_poly();
    const synth::ParameterId cutoff(synth::ParameterCode::Cutoff);
    synth::Patch patch;
    // Takes the first factory module that has a cutoff and renumbers it to 12, so the expected
    // text does not depend on the preset's own ids.
    for (const synth::NodeSpec& node : factory.nodes) {
        if (synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node.kind), cutoff)) {
            patch.nodes.push_back(node);
            patch.nodes.back().id = synth::NodeId{12};
            break;
        }
    }
    // Fails when no factory module has a cutoff; nodes[0] below relies on this.
    ASSERT_EQ(patch.nodes.size(), 1u);
    const synth::NodeKind& kind = patch.nodes[0].kind;
    ASSERT_FALSE(kind.outputs().empty());
    // Ports count from 0, so this value is one past the last valid output and serves below as the
    // missing port.
    const auto port_count = static_cast<std::uint8_t>(kind.outputs().size());
    std::string first_output = "#12 ";
    first_output += kind.outputs()[0].name;
    first_output += " \u00B7 ";

    // A module the caller does not find is passed as none.
    EXPECT_EQ(describe_route_endpoint(&kind, route_endpoints::Parameter{12, cutoff}), "#12 Cutoff \u00B7 Hertz");
    EXPECT_EQ(describe_route_endpoint(nullptr, route_endpoints::Parameter{13, cutoff}), "Unavailable parameter");
    EXPECT_EQ(
        describe_route_endpoint(&kind, route_endpoints::Parameter{12, synth::ParameterId(synth::ParameterCode::Ratio)}),
        "Unavailable parameter");
    // rfind with position 0 tests for a prefix. What follows the separator is left open.
    EXPECT_EQ(describe_route_endpoint(&kind, route_endpoints::Output{12, 0}).rfind(first_output, 0), 0u);
    EXPECT_EQ(describe_route_endpoint(&kind, route_endpoints::Output{12, port_count}), "Unavailable output");
    EXPECT_EQ(describe_route_endpoint(nullptr, route_endpoints::Output{3, 0}), "Unavailable output");
}

}  // namespace
}  // namespace orrin::vale::workbench
