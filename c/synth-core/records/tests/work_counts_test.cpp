/*
 * Checks the per-dimension work counters and the budget that limits them. Arithmetic clamps each
 * counter at the 64-bit maximum instead of wrapping, so an enormous proposal cannot look small
 * when a budget checks it. A check returns one violation, or nothing when the limits hold.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "orrin/synth/engine/work.hpp"

namespace {

using namespace orrin::synth;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(WorkCounts, ArithmeticSaturatesCounterByCounter) {
    WorkCounts a;
    a[WorkDimension::GraphSamples] = std::uint64_t{1} << 40;
    a[WorkDimension::NoiseSteps] = 3;
    const WorkCounts scaled = a.scaled(std::uint64_t{1} << 30);
    // 2^40 × 2^30 = 2^70 does not fit in 64 bits and clamps, while the noise counter beside it
    // stays exact.
    EXPECT_EQ(scaled[WorkDimension::GraphSamples], kMax);
    EXPECT_EQ(scaled[WorkDimension::NoiseSteps], std::uint64_t{3} << 30);
    EXPECT_EQ(a.scaled(0), WorkCounts{});

    WorkCounts b;
    b[WorkDimension::GraphSamples] = kMax - 1;
    b[WorkDimension::NoiseSteps] = 4;
    const WorkCounts sum = a + b;
    EXPECT_EQ(sum[WorkDimension::GraphSamples], kMax);
    EXPECT_EQ(sum[WorkDimension::NoiseSteps], 7u);
}

TEST(WorkCounts, TakeEmptiesTheSlot) {
    WorkCounts w;
    w[WorkDimension::FmSteps] = 9;
    std::optional<WorkCounts> slot = w;
    EXPECT_EQ(WorkCounts::take(slot), w);
    EXPECT_FALSE(slot.has_value());
    // A second take finds the slot empty and yields nothing, so the same counts cannot be taken
    // twice.
    EXPECT_FALSE(WorkCounts::take(slot).has_value());
}

TEST(WorkBudget, ReportsTheFirstExceededCounterInDimensionOrder) {
    WorkCounts proposed;
    proposed[WorkDimension::NodeEvaluations] = 120;
    proposed[WorkDimension::SampleSteps] = 50;
    proposed[WorkDimension::SlewSteps] = kMax;

    WorkBudget budget;
    EXPECT_FALSE(budget.check(proposed));  // no limit present
    budget[WorkDimension::NodeEvaluations] = 120;
    budget[WorkDimension::SampleSteps] = 49;
    budget[WorkDimension::SlewSteps] = 0;
    // A proposal equal to its limit passes, so 120 against 120 is no violation. SampleSteps (50
    // over 49) is reported ahead of SlewSteps, although the latter overshoots by far more.
    EXPECT_EQ(budget.check(proposed), (GraphWorkViolation{WorkDimension::SampleSteps, 49, 50}));
    budget[WorkDimension::NodeEvaluations] = 100;
    const auto violation = budget.check(proposed);
    EXPECT_EQ(violation, (GraphWorkViolation{WorkDimension::NodeEvaluations, 100, 120}));
    EXPECT_EQ(violation->debug(), "GraphWorkViolation { dimension: NodeEvaluations, limit: 100, proposed: 120 }");
}

TEST(WorkBudget, DimensionNames) {
    EXPECT_EQ(name(WorkDimension::GraphSamples), "GraphSamples");
    EXPECT_EQ(name(WorkDimension::MomentComponentLimit), "MomentComponentLimit");
    EXPECT_EQ(name(WorkDimension::NoiseSteps), "NoiseSteps");
}

}  // namespace
