// Binding a node's wavetable resource slots to a rate, and the resolved
// parameter values a built instrument starts from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/build.hpp"
#include "orrin/synth/modular/nodes/resources/prepared_resources.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

using State = PreparedResource::State;

// Three levels with falling harmonic limits and one error factor per level. Other code here leans
// on that count: binding_share prices three level entries, and the plan test expects
// levels().size() to be 3.
MixtureTemplateHandle mixture_template() {
    MixtureTemplate t;
    t.highest_harmonics = {127, 63, 31};
    t.crossfade_error_factors = {0.5, 0.5, 0.5};
    t.frame_count = 2;
    return MixtureTemplateHandle(std::nullopt, std::move(t));
}

// The template is bound at 48000 whatever the argument, and the rate is overwritten only
// afterwards. So binding(NaN) succeeds here and the bad rate first meets a check inside
// plan_node_resources.
RateBinding binding(double rate = 48000.0) {
    auto b = bind_template_rate(mixture_template(), 48000.0);
    EXPECT_TRUE(b);
    b->rate = rate;  // a rate past the binding's checks, as a corrupted request would carry
    return std::move(*b);
}

// The parent share one pending binding takes: the handle's block and the level list.
dsp::StorageSize binding_share() {
    // Three levels at 32 bytes each add 96 bytes to the handle's block, and the list is one more
    // allocation. A change to the level count in mixture_template has to be repeated here.
    const auto block = MixtureGeometryHandle::block_size();
    return {block.bytes + 3 * 32, block.allocations + 1};
}

TEST(NodeResourcePlan, SlotsBindInOrderAndRefusalsReturnTheirShares) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    std::vector<ResourceSlot> slots(16, EmptyResourceSlot{});
    // Slots 1, 3 and 15 carry bindings and so need a parent share each. Slot 2 carries an earlier
    // error that must come through unchanged, and the remaining slots stay empty.
    slots[1] = binding();
    slots[2] = ReconstructionPreparationError::UnsupportedArithmetic;
    slots[3] = binding(std::numeric_limits<double>::quiet_NaN());
    slots[15] = binding(96000.0);
    {
        // The scope ends the life of the parent, the prepared slots and their copy before the last
        // check, which expects the budget to hold nothing.
        const dsp::StorageSize share = binding_share();
        // Exactly three shares are reserved, one per binding, so an empty parent afterwards shows
        // that the NaN slot consumed its share too.
        auto reserved = budget.reserve(3 * share.bytes, 3 * share.allocations);
        ASSERT_TRUE(reserved);
        std::optional<dsp::SynthesisReservation> parent = std::move(*reserved);
        const auto prepared = plan_node_resources(slots, 16, parent);
        ASSERT_EQ(prepared.size(), 16u);
        EXPECT_EQ(prepared[0].state, State::Absent);
        ASSERT_EQ(prepared[1].state, State::Ready);
        EXPECT_EQ((*prepared[1].geometry)->rate(), 48000.0);
        EXPECT_EQ(prepared[2].state, State::Failed);
        EXPECT_EQ(prepared[2].error, ReconstructionPreparationError::UnsupportedArithmetic);
        EXPECT_EQ(prepared[3].state, State::Failed);
        EXPECT_EQ(prepared[3].error, ReconstructionPreparationError::Nonfinite);
        ASSERT_EQ(prepared[15].state, State::Ready);
        EXPECT_EQ((*prepared[15].geometry)->levels().size(), 3u);
        // Every binding took its two shares; the failed one's went back to the budget.
        EXPECT_EQ(parent->size(), dsp::StorageSize{});
        // Three shares were reserved and slot 3 gave its own back on failure, so the budget still
        // holds two, kept by the geometries in slots 1 and 15.
        EXPECT_EQ(budget.retained().bytes, 2 * share.bytes);
        EXPECT_EQ(budget.retained().allocations, 2 * share.allocations);

        const auto copied = prepared_resources(16, prepared);
        // The copy refers to the same geometry block as the original, so copying prepared slots
        // does not build the geometry again.
        EXPECT_TRUE(copied[15].geometry->same_block(*prepared[15].geometry));
    }
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
}

// With no parent reservation there is nothing to split, so the slot still becomes Ready but its
// geometry carries no lease.
TEST(NodeResourcePlan, UnbudgetedParentBuildsUnbudgetedGeometry) {
    std::optional<dsp::SynthesisReservation> parent;
    const std::vector<ResourceSlot> slots{binding()};
    const auto prepared = plan_node_resources(slots, 1, parent);
    ASSERT_EQ(prepared[0].state, State::Ready);
    EXPECT_FALSE((*prepared[0].geometry)->lease());
}

// Both violations end the process instead of giving a Failed slot: a seventeenth slot, and a
// parent one byte too small for a single binding.
TEST(NodeResourcePlanDeath, SlotCountAndParentShareAreInvariants) {
    std::optional<dsp::SynthesisReservation> parent;
    const std::vector<ResourceSlot> seventeen(17, EmptyResourceSlot{});
    EXPECT_DEATH(plan_node_resources(seventeen, 17, parent), "at most 16 node resource slots");
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    EXPECT_DEATH(
        {
            const dsp::StorageSize share = binding_share();
            std::optional<dsp::SynthesisReservation> small = *budget.reserve(share.bytes - 1, share.allocations);
            const std::vector<ResourceSlot> slots{binding()};
            (void)plan_node_resources(slots, 1, small);
        },
        "consumed resource layout split");
}

TEST(InstrumentBuild, NodeParametersResolveAtTheInstrumentRate) {
    Patch p;
    p.schema_version = 27;
    NodeSpec out;
    out.id = NodeId{3};
    out.kind = NodeKind(NodeKindCode::Output);
    NodeSpec filter;
    filter.id = NodeId{2};
    filter.kind = NodeKind::filter(FilterMode::Lowpass);
    // Only the cutoff is stored. Resonance is left out so that its resolved value has to come from
    // the descriptor's default.
    filter.parameters.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(15000.0f));
    p.nodes = {out, filter};
    p.output = out.id;
    p.cables = {Cable{Endpoint{NodeId{2}, 0}, Endpoint{NodeId{3}, 0}, MappingValue::binary32(1.0f),
                      MappingValue::binary32(0.0f)}};
    auto program = compile::compile_patch(p, nullptr, nullptr);
    ASSERT_TRUE(program) << program.error().message();
    // The patch lists the output first, but the filter feeding it compiles to position 0. The
    // calls below take that compiled position, not the node id.
    ASSERT_EQ((*program)->nodes[0].planned.id, NodeId{2});

    const auto key = parameter_catalog::key_of(filter.kind);
    const auto rows = parameter_catalog::descriptors(key);
    // The same index selects a parameter's descriptor in rows and its value in the resolved list,
    // which is why the two sizes must match.
    const std::size_t cutoff = *parameter_catalog::position(key, ParameterId(ParameterCode::Cutoff));
    const std::size_t resonance = *parameter_catalog::position(key, ParameterId(ParameterCode::Resonance));
    const auto at_96k = resolved_node_parameters(**program, 0, 96000.0f);
    const auto at_8k = resolved_node_parameters(**program, 0, 8000.0f);
    ASSERT_EQ(at_8k.size(), rows.size());
    EXPECT_EQ(at_96k[cutoff], 15000.0);
    // Above this rate's cap the stored cutoff is clamped; unstored values are defaults.
    EXPECT_EQ(at_8k[cutoff], static_cast<double>(rows[cutoff].capped_maximum(8000.0f)));
    // The cap lies below half the rate: at 8000 the stored 15000 has to come down under 4000.
    EXPECT_LT(at_8k[cutoff], 4000.0);
    EXPECT_EQ(at_8k[resonance], static_cast<double>(rows[resonance].default_value));
    // The patch has two nodes, at positions 0 and 1, so 2 is the first position out of range.
    EXPECT_DEATH(resolved_node_parameters(**program, 2, 8000.0f), "resolved parameters of a compiled node");
}

}  // namespace
}  // namespace orrin::synth
