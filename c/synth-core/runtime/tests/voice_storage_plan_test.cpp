/*
 * Checks how a voice program's shape becomes a storage plan: which shapes are refused and with
 * which error, and what state kind, allocation count and scratch a planned node row reports. Node
 * tests build a PlannedNodeShape with node_of, change a few fields and pass it through plan_nodes,
 * which supplies the program around it. The header test fills a VoiceProgramShape itself because
 * it varies program-wide fields. Two of the allocation checks compare a pair of plans, so they pin
 * the cost of one feature and not the whole layout.
 */
#include "orrin/synth/modular/storage/voice/plan.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

using dsp::StorageLayoutError;

PlannedNodeShape node_of(NodeKind kind) {
    PlannedNodeShape node;
    node.kind = kind;
    return node;
}

// The program views the caller's vector, and callers often pass a temporary, as in
// plan_nodes({fm}). They read rows after that temporary is gone, so a plan must not refer back to
// the shapes it was made from.
std::expected<VoiceStoragePlan, StorageLayoutError> plan_nodes(const std::vector<PlannedNodeShape>& nodes) {
    VoiceProgramShape program;
    program.nodes = nodes;
    program.slot_count = 4;
    program.largest_input_count = 2;
    return VoiceStoragePlan::plan(program, 48000.0f);
}

TEST(VoiceStoragePlan, NodeCountLimit) {
    std::vector<PlannedNodeShape> nodes(128, node_of(NodeKind(NodeKindCode::Constant)));
    auto plan = plan_nodes(nodes);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->node_count(), 128u);
    EXPECT_EQ(plan->row(127).state.index, NodeStateIndex::Utility);
    // The 129th node makes the whole plan fail; it is not dropped to fit the limit.
    nodes.push_back(node_of(NodeKind(NodeKindCode::Constant)));
    EXPECT_EQ(plan_nodes(nodes).error(), StorageLayoutError::InvalidShape);
}

TEST(VoiceStoragePlan, CountRangesAndResources) {
    struct Case {
        PlannedNodeShape node;
        bool plans;
    };
    auto with_resource = [](PlannedNodeShape node) {
        node.resource = 0;
        return node;
    };
    // Unison counts are tried just inside and just outside 1 to 16. The granular node is given a
    // resource so that a missing one cannot be the reason it fails.
    const Case cases[] = {
        {node_of(NodeKind::unison(OscillatorWaveform::Saw, 0)), false},
        {node_of(NodeKind::unison(OscillatorWaveform::Saw, 17)), false},
        {node_of(NodeKind::unison(OscillatorWaveform::Saw, 1)), true},
        {node_of(NodeKind::unison(OscillatorWaveform::Saw, 16)), true},
        {node_of(NodeKind::additive(65)), false},
        {node_of(NodeKind::wavetable(1)), false},  // no prepared resource
        {with_resource(node_of(NodeKind::wavetable(1))), true},
        {node_of(NodeKind::sample_player(1)), false},
        {with_resource(node_of(NodeKind::granular(1, 0))), false},
        {node_of(NodeKind::comb_resonator(10, CombMode::Feedback)), false},  // no layout below 20 Hz
        {node_of(NodeKind::comb_resonator(100, CombMode::Feedback)), true},
    };
    // Only success is compared, so a case does not pin which error it gets. The message prints 0
    // for a kind without a count.
    for (const Case& c : cases) {
        EXPECT_EQ(plan_nodes({c.node}).has_value(), c.plans)
            << c.node.kind.name() << " " << int(c.node.kind.count().value_or(0));
    }
}

TEST(VoiceStoragePlan, LawsAndPrecisionChecks) {
    PlannedNodeShape fm = node_of(NodeKind(NodeKindCode::FmOperator));
    fm.phase_source_law = 2;
    EXPECT_EQ(plan_nodes({fm}).error(), StorageLayoutError::InvalidShape);
    // Law 2 was refused for this node; law 1 together with numerics 1 plans as NativeFm and brings
    // a transport table with it.
    fm.phase_source_law = 1;
    fm.numerics = 1;
    auto plan = plan_nodes({fm});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->row(0).state.index, NodeStateIndex::NativeFm);
    EXPECT_EQ(plan->row(0).storage.allocations, 3u + 2u);  // three source parts, smoothers and values
    ASSERT_TRUE(plan->transport_table().has_value());

    PlannedNodeShape extended = node_of(NodeKind(NodeKindCode::Constant));
    extended.extended_parameters = true;
    extended.binary64 = true;
    EXPECT_EQ(plan_nodes({extended}).error(), StorageLayoutError::InvalidShape);  // program smooths in binary32

    PlannedNodeShape hold = node_of(NodeKind(NodeKindCode::SampleHold));
    // The state kind depends on the surrounding graph as well as on the node's kind: this flag
    // alone is set here, and it selects WideValue.
    hold.in_binary64_graph = true;
    EXPECT_EQ(plan_nodes({hold})->row(0).state.index, NodeStateIndex::WideValue);
}

TEST(VoiceStoragePlan, GranularSchedulingTablesFromFourGrains) {
    auto allocations = [](std::uint8_t grains) {
        PlannedNodeShape node = node_of(NodeKind::granular(1, grains));
        node.resource = 0;
        // Both calls use the same schedule capacity, so the difference between three and four
        // grains comes from the grain count alone.
        node.grain_schedule_capacity = 256;
        return plan_nodes({node})->row(0).storage.allocations;
    };
    // Smoother table, values, state record and grain records; then two tables more.
    EXPECT_EQ(allocations(4) - allocations(3), 2u);
}

TEST(VoiceStoragePlan, ChangeWordsPastSixtyFourParameters) {
    // Additive tables hold 7 + 14 × partials rows: find tables either side of 64.
    auto parameters = [](std::uint8_t partials) {
        return parameter_catalog::descriptors({NodeKindCode::Additive, partials}).size();
    };
    auto words = [](std::uint8_t partials) {
        return plan_nodes({node_of(NodeKind::additive(partials))})->row(0).change_words;
    };
    // With 4 partials the table has 7 + 56 = 63 rows, with 5 it has 7 + 70 = 77. These assertions
    // stop the test if a catalog change moves either count across a boundary, because the word
    // counts below would then describe another case.
    ASSERT_LE(parameters(4), 64u);
    ASSERT_GT(parameters(5), 64u);
    ASSERT_LE(parameters(5), 128u);
    EXPECT_EQ(words(4), 0u);
    EXPECT_EQ(words(5), 1u);
    EXPECT_TRUE(plan_nodes({node_of(NodeKind::additive(5))})->row(0).many_parameters);
}

TEST(VoiceStoragePlan, ModulationScratchOnlyWithTargets) {
    PlannedNodeShape plain = node_of(NodeKind(NodeKindCode::Vca));
    PlannedNodeShape modulated = plain;
    modulated.direct_targets = 2;
    modulated.expression_count = 1;
    // Copied by value, since the plan each row comes from is a temporary that ends with the
    // statement.
    const auto a = plan_nodes({plain})->row(0);
    const auto b = plan_nodes({modulated})->row(0);
    EXPECT_FALSE(a.modulation.has_value());
    ASSERT_TRUE(b.modulation.has_value());
    EXPECT_EQ(b.modulation->target_count, 2u);
    EXPECT_EQ(b.modulation->cached_entry_bytes, 8u);
    // Header, target values, target entries, expression cache.
    EXPECT_EQ(b.storage.allocations - a.storage.allocations, 4u);
}

TEST(VoiceStoragePlan, HeaderCountsAndOverflow) {
    VoiceProgramShape program;
    // At eight bytes each, 2^61 slots would come to 2^64 bytes, one more than a 64-bit size can
    // hold.
    program.slot_count = std::uint64_t{1} << 61;
    EXPECT_EQ(VoiceStoragePlan::plan(program, 48000.0f).error(), StorageLayoutError::CapacityOverflow);
    program.slot_count = 3;
    program.monophonic = true;
    program.transport = TransportSection{5, 2};
    auto plan = VoiceStoragePlan::plan(program, 48000.0f);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->mono_glide());
    EXPECT_EQ(plan->transport_values(), 2u);
    EXPECT_FALSE(plan->transport_table().has_value());  // no reconstructed law: default layout
    // The monophonic flag and the transport section stay set from above, so the loss of mono glide
    // and transport values below comes from going wide. Wide alone is refused; it plans once
    // wide_storage is given.
    program.wide = true;
    EXPECT_EQ(VoiceStoragePlan::plan(program, 48000.0f).error(), StorageLayoutError::InvalidShape);
    program.wide_storage = dsp::StorageSize{100, 3};
    plan = VoiceStoragePlan::plan(program, 48000.0f);
    ASSERT_TRUE(plan.has_value());
    EXPECT_FALSE(plan->mono_glide());  // the wide pitch carries the glide
    EXPECT_EQ(plan->transport_values(), 0u);
}

TEST(VoiceStoragePlanDeathTest, RowPastTheNodes) {
    auto plan = plan_nodes({node_of(NodeKind(NodeKindCode::Constant))});
    // Row 0 is the only valid row here. Checking the plan first ensures that the death below comes
    // from the row lookup and not from reading a plan that was never made.
    ASSERT_TRUE(plan.has_value());
    EXPECT_DEATH((void)plan->row(1), "compiled node storage row");
}

}  // namespace
}  // namespace orrin::synth
