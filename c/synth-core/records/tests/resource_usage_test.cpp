/*
 * Pins the storage figures and refusals of measure_nested_plan. Without a budget the call only
 * measures; with one it also reserves a header beside the parts, and the budget's retained total
 * is checked against both while the result is alive.
 */
#include "orrin/synth/effect/resource_usage.hpp"

#include <gtest/gtest.h>

namespace orrin::synth::resource_usage {
namespace {

TEST(ResourceUsage, MeasuresAndReservesWithTheHeader) {
    const std::vector<BusShape> buses{{3, 0}};
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto measured = measure_nested_plan(buses, 1, std::nullopt);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->parts, (dsp::StorageSize{240, 4}));
    EXPECT_FALSE(measured->header.has_value());
    auto reserved = measure_nested_plan(buses, 1, budget);
    ASSERT_TRUE(reserved.has_value());
    // The total is the header plus the parts: 96 + 240 = 336 bytes and 1 + 4 = 5 allocations.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{336, 5}));
    EXPECT_EQ(reserved->header->size(), (dsp::StorageSize{96, 1}));
    EXPECT_EQ(reserved->parts_share->size(), (dsp::StorageSize{240, 4}));
}

TEST(ResourceUsage, EmptyLayoutReservesTheHeaderOnly) {
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto reserved = measure_nested_plan({}, 0, budget);
    ASSERT_TRUE(reserved.has_value());
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{96, 1}));
}

TEST(ResourceUsage, RefusalsCarryTheirTexts) {
    const std::vector<BusShape> huge{{std::size_t{1} << 62}};
    EXPECT_EQ(measure_nested_plan(huge, 0, std::nullopt).error().message(),
              "synthesis storage exceeds an addressable allocation layout");
    // A header of 96 bytes would fit under this 100-byte limit by itself, so the zero total below
    // also shows that a refusal keeps no partial reservation.
    dsp::SynthesisBudget small(dsp::ResourceLimits{100, 10});
    const std::vector<BusShape> buses{{3}};
    const auto refused = measure_nested_plan(buses, 0, small);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(small.retained(), (dsp::StorageSize{0, 0}));
}

}  // namespace
}  // namespace orrin::synth::resource_usage
