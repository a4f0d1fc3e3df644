/*
 * Builds small patches and checks how early signals are delayed until late ones arrive at the same
 * node. The calls have a fixed order: plan_nodes, then bind_modulation, then plan_source_transport
 * on the bound node plan. The outcome is an empty plan, a plan with a latency, shared delay lines
 * and taps, or a refusal when lateness keeps growing round a cycle. Plans are indexed by position
 * in the patch's node list, so nodes[2] is the node with id 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/binding/modulation.hpp"
#include "orrin/synth/modular/compile/binding/timing.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;

using fixture::node;

// The cable leaves from port 0 of its source, and to_port selects the input it arrives at.
Cable timing_cable(std::uint32_t from, std::uint32_t to, std::uint8_t to_port = 0) {
    return Cable{Endpoint{NodeId{from}, 0}, Endpoint{NodeId{to}, to_port}, MappingValue::binary32(1.0f),
                 MappingValue::binary32(0.0f)};
}

// The binding result is only checked for a refusal. The plan handed on is the one whose nodes were
// given to bind_modulation.
NodePlan bound_plan(const Patch& p) {
    auto plan = plan_nodes(p, nullptr);
    EXPECT_TRUE(plan) << plan.error().message();
    auto bound = bind_modulation(p, plan->nodes);
    EXPECT_TRUE(bound) << bound.error().message();
    return std::move(*plan);
}

// The Output node is appended last with id 100, so the listed nodes keep their positions from 0
// and must not use that id themselves.
Patch patch_of(std::vector<NodeSpec> nodes, std::vector<Cable> cables) {
    Patch p;
    p.nodes = std::move(nodes);
    p.nodes.push_back(node(100, NodeKind(C::Output)));
    p.output = NodeId{100};
    p.cables = std::move(cables);
    return p;
}

const NodeKind kOscillator = NodeKind::oscillator(OscillatorWaveform::Sine);

TEST(SourceTransport, LegacyChainsHaveNoPlan) {
    const Patch p = patch_of({node(1, kOscillator), node(2, NodeKind::filter(FilterMode::Lowpass))},
                             {timing_cable(1, 2), timing_cable(2, 100)});
    auto plan = plan_source_transport(bound_plan(p));
    ASSERT_TRUE(plan);
    // Having no transport plan is a success with an empty optional, not an error.
    EXPECT_FALSE(plan->has_value());
}

// Node 1 is 56 frames late and node 2 is on time. Wherever a mixer adds the two, the oscillator
// has to wait: at port 1 of node 3 and at ports 0 and 1 of node 5.
TEST(SourceTransport, LateSourceDelaysTheOtherMixerInput) {
    const Patch p = patch_of(
        {node(1, NodeKind(C::FmOperator), PhaseSourceLaw::Reconstructed20), node(2, kOscillator),
         node(3, NodeKind(C::Mixer)), node(4, NodeKind::filter(FilterMode::Lowpass)), node(5, NodeKind(C::Mixer))},
        {timing_cable(1, 3, 0), timing_cable(2, 3, 1), timing_cable(3, 100), timing_cable(2, 4, 0),
         timing_cable(1, 4, 1), timing_cable(2, 5, 0), timing_cable(2, 5, 1), timing_cable(1, 5, 2)});
    const NodePlan nodes = bound_plan(p);
    auto result = plan_source_transport(nodes);
    ASSERT_TRUE(result && result->has_value()) << result.error().message();
    const SourceTransportPlan& plan = **result;
    EXPECT_EQ(plan.latency_frames, 56u);
    // The line is longer than the delay: 64 frames for a delay of 56 here, and 2 frames for a
    // delay of 1 in the sync test. Both are the smallest power of two above the delay.
    EXPECT_EQ(plan.line_frames, 64u);
    // Both mixers read the oscillator late: one shared line, three taps.
    EXPECT_EQ(plan.line_count, 1u);
    EXPECT_EQ(plan.tap_count, 4u);
    EXPECT_EQ(plan.storage_frames, 64u);
    EXPECT_EQ(plan.transport_work, 5u);
    const NodeTransport& mixer = plan.nodes[2];
    EXPECT_EQ(mixer.inputs[0].delays, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(mixer.inputs[1].delays, (std::vector<std::uint16_t>{56}));
    EXPECT_EQ(mixer.inputs[1].offsets, (std::vector<std::uint64_t>{0}));
    // The line is recorded at the node being read, the oscillator, so its readers can share it.
    EXPECT_EQ(plan.nodes[1].lines, (std::vector<LineSlot>{{0, 0}}));
    // The filter's second input never contributes: no delay for it.
    EXPECT_EQ(plan.nodes[3].inputs[1].delays, (std::vector<std::uint16_t>{0}));
    // With one contributing input there is nothing to line up with, so the oscillator is not
    // delayed here either.
    EXPECT_EQ(plan.nodes[3].inputs[0].delays, (std::vector<std::uint16_t>{0}));
}

// The mixer feeds a unit delay that feeds the mixer again. While neither of them adds lateness the
// epochs settle and a plan exists, although the source outside the cycle is late.
TEST(SourceTransport, LateCycleDoesNotConverge) {
    Patch p = patch_of({node(1, NodeKind(C::FmOperator), PhaseSourceLaw::Reconstructed20), node(2, NodeKind(C::Mixer)),
                        node(3, NodeKind(C::UnitDelay))},
                       {timing_cable(1, 2, 0), timing_cable(2, 3), timing_cable(3, 2, 1), timing_cable(2, 100)});
    NodePlan nodes = bound_plan(p);
    ASSERT_TRUE(plan_source_transport(nodes));
    // A pass-through node that is itself late keeps adding its lateness round the cycle.
    nodes.nodes[1].phase_source_law = PhaseSourceLaw::Reconstructed20;
    // Each trip round the cycle now adds the mixer's lateness once more, so no finite epochs fit.
    // The planner has to report this and not keep iterating.
    auto refused = plan_source_transport(nodes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid modular patch: source transport epochs do not converge");
}

TEST(SourceTransport, SyncFilteredOutputsAreOneFrameLate) {
    NodeSpec sync = node(1, NodeKind::sync_oscillator(OscillatorWaveform::Saw));
    sync.sync_filter = SyncFilter::Cubic;
    const Patch p = patch_of({sync, node(2, kOscillator), node(3, NodeKind(C::Mixer))},
                             {timing_cable(1, 3, 0), timing_cable(2, 3, 1), timing_cable(3, 100)});
    auto result = plan_source_transport(bound_plan(p));
    ASSERT_TRUE(result && result->has_value());
    EXPECT_EQ((*result)->latency_frames, 1u);
    EXPECT_EQ((*result)->line_frames, 2u);
    // Epochs are counted in internal phase ticks, not frames: 32 ticks for node 1 stand beside a
    // latency of one frame.
    EXPECT_EQ((*result)->epochs[0], InternalPhaseTicks{32});
}

}  // namespace
}  // namespace orrin::synth::compile
