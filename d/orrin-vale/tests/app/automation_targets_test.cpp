// Repairing a held automation target against the current patch.
#include "orrin/vale/state/automation_targets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::vale::app {
namespace {

namespace catalog = synth::parameter_catalog;
using synth::NodeKindCode;

// Only the id and the kind are set, and the rest of the spec keeps its defaults.
synth::NodeSpec node(std::uint32_t id, NodeKindCode kind) {
    synth::NodeSpec n;
    n.id = synth::NodeId{id};
    n.kind = synth::NodeKind(kind);
    return n;
}

synth::MacroSpec macro(std::uint32_t id) {
    synth::MacroSpec m;
    m.id = id;
    return m;
}

// The order of both lists is kept, and the cases rely on it: with macros 8 and 4 the repair picks
// 8, the first in the list and not the lowest id.
synth::Patch patch(std::vector<synth::NodeSpec> nodes, std::vector<synth::MacroSpec> macros = {}) {
    synth::Patch p;
    p.nodes = std::move(nodes);
    p.macros = std::move(macros);
    return p;
}

// The parameter's code byte becomes the key's kind, the same field that holds kMacroTarget or
// kGlobalTarget in other keys. The id is then read as a node id.
AutomationTargetKey parameter_key(std::uint32_t node, synth::ParameterId parameter) {
    return {node, parameter.code_byte(), parameter.index()};
}

// front() needs at least one descriptor, so this must not be called for a kind without parameters,
// such as Performance. The tests ask it only for Vca and Envelope.
synth::ParameterId first_of(NodeKindCode kind) {
    return catalog::descriptors(catalog::key_of(synth::NodeKind(kind))).front().parameter;
}

// An envelope parameter other than its first that a VCA lacks.
synth::ParameterId envelope_only_parameter() {
    const auto vca = catalog::key_of(synth::NodeKind(NodeKindCode::Vca));
    const auto rows = catalog::descriptors(catalog::key_of(synth::NodeKind(NodeKindCode::Envelope)));
    // Starts at 1 because a repair falls back to a node's first parameter. With row 0 as the held
    // parameter, a kept key and a repaired one would look the same.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A null descriptor means the VCA lacks the parameter. That is what forces a repair when
        // node 7 turns from an envelope into a VCA.
        if (catalog::descriptor(vca, rows[i].parameter) == nullptr) return rows[i].parameter;
    }
    // ADD_FAILURE records the failure and carries on, which a function that returns a value needs,
    // as the fatal ASSERT macros return without one.
    ADD_FAILURE() << "every envelope parameter is a VCA's";
    return rows.front().parameter;
}

// A node key is kept if its node still has the parameter. Otherwise it moves to that node's first
// parameter, then to the first node with parameters, then to the first macro, and last to global
// row 0. For example, node 9 is gone, node 1 has no parameters and node 2 is a VCA, so the result
// is node 2's first parameter, although macro 5 exists.
TEST(AutomationTargets, AHeldKeyIsKeptOrRepairedToTheNearestControl) {
    // Four cases use a Performance node as one without parameters, so they would mean nothing if
    // this didn't hold.
    ASSERT_TRUE(catalog::descriptors(catalog::key_of(synth::NodeKind(NodeKindCode::Performance))).empty());
    const synth::ParameterId envelope = envelope_only_parameter();
    const AutomationTargetKey global_zero{0, kGlobalTarget, 0};
    struct Case {
        const char* name;
        synth::Patch patch;
        AutomationTargetKey key;
        AutomationTargetKey expected;
    };
    // A macro key is kept while its id exists, and otherwise tries the first macro before node
    // parameters and global row 0. Global row 19 is kept, while 6 and 20 go to row 0. Rows 257 and
    // 262 check that the whole id is compared: cut to a byte they would be 1 and 6.
    const std::vector<Case> cases{
        {"node 7 still has the parameter", patch({node(3, NodeKindCode::Vca), node(7, NodeKindCode::Envelope)}),
         parameter_key(7, envelope), parameter_key(7, envelope)},
        {"node 7's kind lost it", patch({node(3, NodeKindCode::Envelope), node(7, NodeKindCode::Vca)}),
         parameter_key(7, envelope), parameter_key(7, first_of(NodeKindCode::Vca))},
        {"a deleted node, first node without parameters",
         patch({node(1, NodeKindCode::Performance), node(2, NodeKindCode::Vca)}, {macro(5)}),
         parameter_key(9, envelope), parameter_key(2, first_of(NodeKindCode::Vca))},
        {"a node whose kind has none", patch({node(1, NodeKindCode::Performance), node(2, NodeKindCode::Envelope)}),
         parameter_key(1, envelope), parameter_key(2, first_of(NodeKindCode::Envelope))},
        {"no parameters, two macros", patch({node(1, NodeKindCode::Performance)}, {macro(8), macro(4)}),
         parameter_key(9, envelope), AutomationTargetKey{8, kMacroTarget, 0}},
        {"no parameters, no macros", patch({node(1, NodeKindCode::Performance)}), parameter_key(9, envelope),
         global_zero},
        {"a kept macro", patch({node(2, NodeKindCode::Vca)}, {macro(8), macro(4)}),
         AutomationTargetKey{4, kMacroTarget, 0}, AutomationTargetKey{4, kMacroTarget, 0}},
        {"a removed macro prefers a macro to node parameters", patch({node(2, NodeKindCode::Vca)}, {macro(8)}),
         AutomationTargetKey{4, kMacroTarget, 0}, AutomationTargetKey{8, kMacroTarget, 0}},
        {"a removed macro, none left", patch({node(2, NodeKindCode::Vca)}), AutomationTargetKey{4, kMacroTarget, 0},
         parameter_key(2, first_of(NodeKindCode::Vca))},
        {"a removed macro, nothing left", patch({}), AutomationTargetKey{4, kMacroTarget, 0}, global_zero},
        {"global row 6, the play mode", patch({}), AutomationTargetKey{6, kGlobalTarget, 0}, global_zero},
        {"global row 20", patch({}), AutomationTargetKey{20, kGlobalTarget, 0}, global_zero},
        {"global row 19", patch({}), AutomationTargetKey{19, kGlobalTarget, 0},
         AutomationTargetKey{19, kGlobalTarget, 0}},
        {"global row 257, low byte 1", patch({}), AutomationTargetKey{257, kGlobalTarget, 0}, global_zero},
        {"global row 262, low byte 6", patch({}), AutomationTargetKey{262, kGlobalTarget, 0}, global_zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutomationTargetKey repaired = automation_target_from_key(c.patch, c.key);
        EXPECT_EQ(repaired.packed(), c.expected.packed());
        // A repair ends on a real target even for an empty patch, unlike first_automation_target,
        // which may return kNoTarget.
        EXPECT_NE(repaired.kind, kNoTarget);
    }
}

// Macros and globals don't count here: a patch with macro 3 but no node parameters still gives
// kNoTarget. In the last check node 1 is skipped, and node 5 wins over node 6 by list order.
TEST(AutomationTargets, TheFirstTargetIsTheFirstNodeWithAParameterOrNone) {
    EXPECT_EQ(first_automation_target(patch({})).kind, kNoTarget);
    EXPECT_EQ(first_automation_target(patch({node(1, NodeKindCode::Performance)}, {macro(3)})).kind, kNoTarget);
    EXPECT_EQ(first_automation_target(patch(
                  {node(1, NodeKindCode::Performance), node(5, NodeKindCode::Envelope), node(6, NodeKindCode::Vca)})),
              parameter_key(5, first_of(NodeKindCode::Envelope)));
    // The key is 48 bits: id, then kind, then index.
    const AutomationTargetKey key{0x89abcdefu, 171, 63};
    // The id fills the low 32 bits, the kind 171 (0xab) the next 8, and the index 63 (0x3f) sits
    // above them. The id has its top bit set, so a sign-extended id would spoil the upper fields
    // and fail here.
    EXPECT_EQ(key.packed(), 0x3f'ab'89abcdefull);
    EXPECT_EQ(AutomationTargetKey::from_packed(key.packed()), key);
}

}  // namespace
}  // namespace orrin::vale::app
