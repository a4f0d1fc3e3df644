/*
 * Tests how the memory for node resources is planned, reserved and then built, along with the
 * grain windows and sample gathering that feed it. A ResourcePlan works out sizes and allocation
 * counts from a program shape; a SynthesisBudget reserves exactly that total, and
 * NodeResources::build takes the plan and the reservation together. Equal grain windows share a
 * block, and all windows draw on one pool of 65536 values. The remaining tests check window
 * requests, window curves and the picking of one channel out of interleaved banks.
 */
#include "orrin/synth/modular/nodes/resources/plan.hpp"
#include "orrin/synth/modular/sample/sample_banks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orrin::synth {
namespace {

// The fields are length, width, peak position and shape; a peak of 0.5 puts the top in the middle.
GrainWindowRequest hann(std::uint64_t length) { return {length, 0.5f, 0.5f, 0}; }

TEST(ResourcePlan, RefusesTooManyNodesOrBanks) {
    ResourceProgramShape program;
    program.node_count = 129;
    EXPECT_EQ(ResourcePlan::plan(program, 48000.0f).error(), ResourcePlanRefusal::TooManyNodesOrBanks);
    program.node_count = 1;
    std::vector<std::optional<std::uint64_t>> banks(17);
    program.bank_layouts = banks;
    EXPECT_EQ(ResourcePlan::plan(program, 48000.0f).error(), ResourcePlanRefusal::TooManyNodesOrBanks);
    // Sixteen banks pass the count check, so the refusal below comes from the size of the first
    // bank. The vector is assigned to the shape again because the shape would otherwise keep
    // describing 17 entries.
    banks.resize(16);
    banks[0] = ~std::uint64_t{0};
    program.bank_layouts = banks;
    EXPECT_EQ(ResourcePlan::plan(program, 48000.0f).error(), ResourcePlanRefusal::Overflow);
}

TEST(ResourcePlan, HeaderOnlyWithoutReconstructedLaws) {
    ResourceProgramShape program;
    program.node_count = 3;
    program.quality = 2;
    auto plan = ResourcePlan::plan(program, 48000.0f);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->total().allocations, 1u);
    // Quality 2 runs at four times the base rate.
    EXPECT_EQ(plan->effective_rate(), 192000.0f);
    program.any_reconstructed = true;
    program.any_moment = true;
    // The three further allocations match the filter pair, the phase source plan and the moment
    // prefilter.
    EXPECT_EQ(ResourcePlan::plan(program, 48000.0f)->total().allocations, 4u);
}

TEST(ResourcePlan, EqualWindowsShareAndThePoolTruncates) {
    // Requests are served in order. The first takes 40000 values, the third equals it and takes
    // none, and the fourth differs in width and shape, so it gets the 25536 values that are left.
    // The last asks for just 10 but finds the pool empty.
    const std::vector<GrainWindowRequest> requests{hann(40000), {}, hann(40000), {40000, 0.3f, 0.5f, 2}, hann(10)};
    ResourceProgramShape program;
    program.node_count = requests.size();
    program.grain_requests = requests;
    auto plan = ResourcePlan::plan(program, 48000.0f);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->grain_window(0).prepared, 40000u);
    EXPECT_EQ(plan->grain_window(1).state, GrainWindowEntry::None);
    EXPECT_EQ(plan->grain_window(2).state, GrainWindowEntry::Shared);
    EXPECT_EQ(plan->grain_window(2).shared_with, 0u);
    EXPECT_EQ(plan->grain_window(3).prepared, 65536u - 40000u);      // crosses the pool: shorter
    EXPECT_EQ(plan->grain_window(4).state, GrainWindowEntry::None);  // pool exhausted
    EXPECT_EQ(plan->value_bytes(), 8u * 65536u);
    // One allocation for the header and two for each of the two windows that are really stored.
    EXPECT_EQ(plan->total().allocations, 1u + 2u + 2u);
}

// The budget must show exactly the planned total once the build is done, no matter how many
// handles share a block. The build also takes the grain window entries out of the plan, which is
// why it needs the plan to be mutable.
TEST(NodeResources, BuildConsumesTheReservationExactly) {
    const std::vector<GrainWindowRequest> requests{hann(480), hann(480), {}};
    const std::vector<NodeKind> nodes{NodeKind::granular(1, 8), NodeKind::granular(1, 8),
                                      NodeKind::comb_resonator(100, CombMode::Feedback)};
    ResourceProgramShape program;
    program.node_count = nodes.size();
    program.grain_requests = requests;
    program.any_reconstructed = true;
    program.any_moment = true;
    auto plan = ResourcePlan::plan(program, 48000.0f);
    ASSERT_TRUE(plan.has_value());
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto reservation = budget.reserve(plan->total().bytes, plan->total().allocations);
    ASSERT_TRUE(reservation.has_value());
    {
        const NodeResources resources = NodeResources::build(*plan, nodes, 0, std::move(*reservation));
        EXPECT_EQ(budget.retained(), plan->total());
        ASSERT_TRUE(resources.grain_window(0) && resources.grain_window(1));
        EXPECT_TRUE(resources.grain_window(0)->same_block(*resources.grain_window(1)));
        EXPECT_EQ((*resources.grain_window(0))->values.size(), 480u);
        ASSERT_TRUE(resources.filter_pair().has_value());
        EXPECT_EQ((*resources.filter_pair())->beta8.size(), 24u);
        ASSERT_TRUE(resources.phase_source_plan() && resources.moment_prefilter());
        // The cold twin holds the same blocks; the budget sees them once.
        const NodeResources twin = resources.share_all();
        EXPECT_TRUE(twin.phase_source_plan()->same_block(*resources.phase_source_plan()));
        EXPECT_TRUE(twin.moment_prefilter()->same_block(*resources.moment_prefilter()));
        EXPECT_EQ(budget.retained(), plan->total());
        ASSERT_TRUE(resources.comb_layout(2).has_value());
        EXPECT_EQ(resources.comb_layout(2)->frames, 484u);
        EXPECT_EQ(plan->grain_window(0).state, GrainWindowEntry::None);  // consumed
    }
    // Both resources and its twin ended with the scope above, so the last holders are gone and the
    // budget is back to zero.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(NodeResourcesDeathTest, ReservationMustMatchThePlan) {
    ResourceProgramShape program;
    auto plan = ResourcePlan::plan(program, 48000.0f);
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    // A single surplus byte is enough to stop the build: the reservation has to equal the plan,
    // not merely cover it.
    auto reservation = budget.reserve(plan->total().bytes + 1, 1);
    EXPECT_DEATH((void)NodeResources::build(*plan, {}, 0, std::move(*reservation)), "matches its plan");
}

TEST(GrainWindow, RequestLength) {
    GrainWindowSettings s;
    s.grain_size = 1.0f;
    EXPECT_EQ(grain_window_request(s, 8000.0f).length, 8u);
    // Rates below 8000 count as 8000, so 1 ms never falls to the 2-sample floor.
    EXPECT_EQ(grain_window_request(s, 1000.0f).length, 8u);
    // A NaN rate is taken as 48000, so 1 ms gives 48 samples.
    EXPECT_EQ(grain_window_request(s, std::nanf("")).length, 48u);
    s.grain_size = std::nanf("");
    // A NaN grain size falls back to 100 ms, which is 4800 samples at this rate.
    EXPECT_EQ(grain_window_request(s, 48000.0f).length, 4800u);
    s.grain_window_shape = 1;
    EXPECT_EQ(grain_window_request(s, 48000.0f).shape, kNoGrainWindow);
    s.grain_window_shape = 2;
    // With a size spread there is no single grain length to prepare for, and the request carries
    // no window even though shape 2 has one without it.
    s.grain_size_spread = 0.1f;
    EXPECT_EQ(grain_window_request(s, 48000.0f).shape, kNoGrainWindow);
    s.grain_size_spread = 0.0f;
    s.grain_window_width = 0.0f;
    s.grain_window_skew = 2.0f;
    const GrainWindowRequest r = grain_window_request(s, 48000.0f);
    // Width 0 is raised to 0.05, and a skew of 2 is held to a peak position of 0.95.
    EXPECT_EQ(r.width, 0.05f);
    EXPECT_EQ(r.peak, 0.95f);
}

TEST(GrainWindow, ValuesByShape) {
    const GrainWindowRequest gaussian{101, 0.4f, 0.5f, 2};
    // The first argument is the number of values to store, while the request carries the length
    // that shapes the curve. With 101 values a peak of 0.5 falls on index 50.
    const auto g = grain_window_values(101, gaussian);
    EXPECT_EQ(g.front(), 0.0);
    EXPECT_EQ(g.back(), 0.0);
    EXPECT_DOUBLE_EQ(g[50], 1.0);
    // The neighbours of the zero ends are small too, so the curve starts and ends without a jump.
    EXPECT_NEAR(g[1], 0.0, 0.01);
    EXPECT_NEAR(g[99], 0.0, 0.01);

    const GrainWindowRequest early{101, 0.5f, 0.05f, 0};
    const auto h = grain_window_values(101, early);
    // A peak position of 0.05 over 100 intervals lands on index 5.
    EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), 5);
    EXPECT_DOUBLE_EQ(h[5], 1.0);

    const auto tukey = grain_window_values(101, {101, 0.5f, 0.5f, 3});
    EXPECT_EQ(tukey[50], 1.0);
    // Index 30 is already on the flat top, while index 10 is still in the taper.
    EXPECT_EQ(tukey[30], 1.0);
    EXPECT_LT(tukey[10], 1.0);
    // A shortened window stores only its first values.
    EXPECT_EQ(grain_window_values(10, gaussian).size(), 10u);
}

TEST(SampleBanksDeathTest, GatherOneChannel) {
    const float a[] = {1, 2, 3, 4};
    const float b[] = {5, 6};
    const sample_banks::Bank banks[] = {{a, 2}, {b, 2}};
    const sample_banks::Bank tail{a, 4};
    // The second field of a bank is its channel count, used as the stride. Channel 1 gives 2 and 4
    // from a, 6 from b, and then 2 from the tail, which reads a as one frame of four channels.
    EXPECT_EQ(sample_banks::gather_channel(banks, &tail, 1), (std::vector<float>{2, 4, 6, 2}));
    // Two-channel banks have channels 0 and 1, so channel 2 stops the program. The tail is
    // optional and null here.
    EXPECT_DEATH((void)sample_banks::gather_channel(banks, nullptr, 2), "index out of bounds");
}

}  // namespace
}  // namespace orrin::synth
