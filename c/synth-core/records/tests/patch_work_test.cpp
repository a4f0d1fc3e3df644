/*
 * Checks how a node id and parameter id resolve to an address, and how much work is counted for a
 * patch or a single node. The work cases sit in one table, and a loop picks the tally function by
 * whether the row carries a node.
 */
#include "orrin/synth/engine/patch_work.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

using D = WorkDimension;

NodeSpec node(std::uint32_t id, NodeKind kind) {
    NodeSpec spec;
    spec.id = NodeId{id};
    spec.kind = kind;
    return spec;
}

TEST(PatchWork, AddressOfASecondLaneMember) {
    const std::vector<NodeSpec> nodes{node(2, NodeKind(NodeKindCode::Constant)),
                                      node(5, NodeKind::sample_hold_bank(2))};
    // The first half of the address is the node's position in the vector, so id 5 gives 1. Lanes
    // count from zero: lane 1 is the second of two, and lane 2 is past the end. That lookup and
    // the one for absent id 4 both give an empty result.
    const auto address = ParameterAddress::find(nodes, NodeId{5}, ParameterId(ParameterCode::CaptureGain, 1));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, (ParameterAddress{1, 10}));
    EXPECT_FALSE(ParameterAddress::find(nodes, NodeId{4}, ParameterId(ParameterCode::CaptureGain, 1)));
    EXPECT_FALSE(ParameterAddress::find(nodes, NodeId{5}, ParameterId(ParameterCode::CaptureGain, 2)));
}

TEST(PatchWork, TallyCases) {
    struct Case {
        const char* name;
        Patch patch;
        std::optional<NodeSpec> node;
        D dimension;
        std::uint64_t expected;
    };
    // Five modulations alternate between nodes 0 and 1, and no cable or node is added, so the
    // counts for this patch come from its modulations alone.
    Patch routed;
    for (int i = 0; i < 5; ++i) {
        ParameterModulation m;
        m.target = ParameterKey{NodeId{static_cast<std::uint32_t>(i % 2)}, ParameterId(ParameterCode::Level)};
        routed.modulations.push_back(m);
    }
    Patch mono;
    mono.play_mode.mono = MonoConfig{};
    NodeSpec ladder = node(1, NodeKind::ladder_filter(LadderMode::Lowpass));
    ladder.filter_numerics = FilterNumerics::Binary64;
    // Row and port totals are read from the catalog and the kind, so these expectations follow a
    // change there; only the 584 is a fixed literal.
    const std::uint64_t ladder_rows = parameter_catalog::descriptors(parameter_catalog::key_of(ladder.kind)).size();
    const std::uint64_t ladder_ports = ladder.kind.inputs().size() + ladder.kind.outputs().size();
    const Case cases[] = {
        {"routes: cables", routed, std::nullopt, D::CableEvaluations, 5},
        {"routes: nodes", routed, std::nullopt, D::NodeEvaluations, 8},
        {"routes: nothing else", routed, std::nullopt, D::SlewSteps, 0},
        {"mono glide off", mono, std::nullopt, D::SlewSteps, 1},
        {"binary64 ladder", Patch{}, ladder, D::NodeEvaluations, ladder_rows + ladder_ports + 584},
        {"binary64 ladder slots", Patch{}, ladder, D::ParameterSlots, ladder_rows},
    };
    for (const Case& c : cases) {
        // Fresh counts for each row keep one case from adding to the next. A row with a node
        // ignores its patch, which is why the ladder rows pass an empty one.
        WorkCounts counts;
        if (c.node) {
            tally_node_work(*c.node, counts);
        } else {
            tally_patch_work(c.patch, counts);
        }
        EXPECT_EQ(counts[c.dimension], c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orrin::synth
