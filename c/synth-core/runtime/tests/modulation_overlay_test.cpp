/*
 * Checks how modulation is laid over a parameter array and taken off again. A table maps targets,
 * listed singly or as dense runs, to expressions that sum scaled and offset signals; an overlay
 * built from the table, the parameter rows and a storage layout adds each sum to its base and
 * limits the result to the row's range. Applying saves the bases inside the overlay, and restoring
 * writes them back, so the two calls must use the same overlay and plan. Binary32 and binary64
 * arrays go through separate calls, and the vector kernels are held to the scalar one bit for bit.
 */
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using compile::DenseTargetRun;
using compile::ModulationExpression;
using compile::ModulationTable;
using compile::SignalTerm;
using modulation_kernels::run_avx2;
using modulation_kernels::run_avx512;
using modulation_kernels::run_scalar;
using modulation_kernels::RunKernel;

constexpr float kOverlayNaN = std::numeric_limits<float>::quiet_NaN();

// Only the range and the unit matter to these tests: the range bounds the modulated value, and the
// Hertz unit adds a limit that depends on the sample rate.
ParameterDescriptor row(float lo, float hi, ParameterUnit unit = ParameterUnit::Plain) {
    return {"row", lo, hi, 0.0f, 0.0f, ParameterId(), unit, ParameterScale::Linear};
}

ModulationExpression term(std::uint64_t source, float scale, float offset) {
    return {{SignalTerm{MappingValue::binary32(scale), MappingValue::binary32(offset), source}}};
}

SignalTerm wide(std::uint64_t source, double scale, double offset) {
    return {MappingValue::binary64(scale), MappingValue::binary64(offset), source};
}

// Derives the storage counts that a build expects for the plan. Scratch is requested only when
// targets share expressions: three expressions over seven targets need 3 scratch entries, while
// two over two need none. Binary32 bases are counted even for a wide layout, which adds binary64
// bases beside them.
ModulationLayout layout_for(const ModulationTable& plan, bool wide = false) {
    ModulationLayout layout;
    const std::size_t targets = plan.target_count();
    layout.kind = targets == 0 ? ModulationLayout::Kind::None
                               : (wide ? ModulationLayout::Kind::Binary64 : ModulationLayout::Kind::Binary32);
    layout.binary32_bases = targets;
    layout.binary64_bases = wide ? targets : 0;
    layout.ranges = targets;
    layout.scratch = plan.expressions.size() < targets ? plan.expressions.size() : 0;
    layout.native_scratch = plan.mapping_precision == PrecisionLaw::Binary64;
    return layout;
}

// Compares bytes because float equality would reject matching NaNs and accept 0 in place of -0.
// The size test comes first so that memcmp never reads past the shorter array.
bool same_overlay_bits(std::span<const float> a, std::span<const float> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ModulationOverlay, ZeroRouteKeepsTheBaseEvenOutsideTheRange) {
    const std::vector<ParameterDescriptor> rows{row(0.0f, 1.0f), row(0.0f, 1.0f)};
    ModulationTable plan;
    // Each pair is a parameter row followed by an expression index. Row 0 gets a term that
    // evaluates to 0 and row 1 an expression with no terms; both must skip the range limit, or 5
    // would become 1 and -3 would become 0.
    plan.sparse_targets = {{0, 0}, {1, 1}};
    plan.expressions = {term(0, 0.0f, 0.0f), ModulationExpression{}};
    auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
    ASSERT_TRUE(overlay.has_value());
    std::vector<float> parameters{5.0f, -3.0f};
    const std::vector<float> signals{0.7f};
    overlay->apply_binary32(plan, parameters, signals);
    EXPECT_EQ(parameters, (std::vector<float>{5.0f, -3.0f}));
    EXPECT_TRUE(overlay->applied());
}

TEST(ModulationOverlay, ClampsSumsAndRestoresNaN) {
    const std::vector<ParameterDescriptor> rows{row(0.0f, 1.0f)};
    ModulationTable plan;
    plan.sparse_targets = {{0, 0}};
    // With signal 2 the sum is 2 * 1 + 0.25 = 2.25; added to the base 0.5 it gives 2.75, which is
    // limited to 1.
    plan.expressions = {term(0, 1.0f, 0.25f)};
    auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
    std::vector<float> parameters{0.5f};
    std::vector<float> signals{2.0f};
    overlay->apply_binary32(plan, parameters, signals);
    EXPECT_EQ(parameters[0], 1.0f);
    overlay->restore_binary32(plan, parameters);
    EXPECT_EQ(parameters[0], 0.5f);
    // A NaN signal has to pass through the range limit as NaN rather than turn into a bound, and
    // the saved base must still bring back 0.5.
    signals[0] = kOverlayNaN;
    overlay->apply_binary32(plan, parameters, signals);
    EXPECT_TRUE(std::isnan(parameters[0]));
    overlay->restore_binary32(plan, parameters);
    overlay->restore_binary32(plan, parameters);  // twice is harmless
    EXPECT_EQ(parameters[0], 0.5f);
}

TEST(ModulationOverlay, HertzLimitFollowsTheRate) {
    // The second row has a NaN maximum, which must yield to the rate limit just as the oversized
    // 1e6 does.
    const std::vector<ParameterDescriptor> rows{row(20.0f, 1e6f, ParameterUnit::Hertz),
                                                row(20.0f, kOverlayNaN, ParameterUnit::Hertz)};
    ModulationTable plan;
    plan.sparse_targets = {{0, 0}, {1, 0}};
    plan.expressions = {term(0, 1.0f, 0.0f)};
    // The limit is 0.45 times the rate, with the rate first held between 8000 and 384000: 48000
    // gives 21600, 4000 counts as 8000 and gives 3600, and 1000000 counts as 384000 and gives
    // 172800. A NaN rate counts as 48000.
    struct Case {
        float rate;
        float limit;
    };
    for (const Case c :
         {Case{48000.0f, 21600.0f}, Case{4000.0f, 3600.0f}, Case{1000000.0f, 172800.0f}, Case{kOverlayNaN, 21600.0f}}) {
        auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), c.rate);
        EXPECT_EQ(overlay->ranges()[0].maximum, c.limit) << c.rate;
        EXPECT_EQ(overlay->ranges()[1].maximum, c.limit) << c.rate;
    }
}

TEST(ModulationOverlay, Binary64DepthActsAsBinary32InLegacyApplication) {
    const std::vector<ParameterDescriptor> rows{row(-10.0f, 10.0f)};
    ModulationTable plan;
    plan.sparse_targets = {{0, 0}};
    // Mixes a binary64 scale with a binary32 offset in one term; the binary32 call must accept
    // both and land exactly on 0.1f.
    plan.expressions = {{{SignalTerm{MappingValue::binary64(0.1), MappingValue::binary32(0.0f), 0}}}};
    auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
    std::vector<float> parameters{0.0f};
    const std::vector<float> signals{1.0f};
    overlay->apply_binary32(plan, parameters, signals);
    EXPECT_EQ(parameters[0], 0.1f);
}

// Random dense plans: every forced kernel equals the scalar one bit for bit,
// and restoring gives back the base array bit for bit.
TEST(ModulationOverlay, KernelsAgreeAndRestoreIsExact) {
    const CpuFeatures cpu = cpu_features();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    // Lengths sit on both sides of the kernel thresholds at 4 and 8. Lengths 7 and 12 also leave 3
    // and 4 elements after a full vector of four or eight, which exercises the tail handling.
    const std::vector<std::size_t> lengths{3, 4, 7, 8, 12};
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t k = lengths[static_cast<std::size_t>(trial) % lengths.size()];
        // The run starts at row 1 and covers k rows, so the first and last rows lie outside it.
        // Since whole arrays are compared, a kernel that writes beyond its run is caught.
        std::vector<ParameterDescriptor> rows(k + 2, row(-2.0f, 2.0f));
        ModulationTable plan;
        DenseTargetRun run{{}, 1};
        // Cycles through three expressions, so a run longer than 3 shares them and goes through
        // scratch, while a run of exactly 3 does not.
        for (std::size_t i = 0; i < k; ++i) run.expressions.push_back(i % 3);
        plan.dense_runs = {run};
        // The last expression comes to zero, so every third target must keep its base even when
        // that base lies outside -2 to 2.
        plan.expressions = {term(0, value(random), 0.0f), term(1, value(random), value(random)), term(2, 0.0f, 0.0f)};
        std::vector<float> signals{value(random), trial % 5 == 0 ? kOverlayNaN : value(random), value(random)};
        std::vector<float> base(k + 2);
        // NaN bases appear in trials 0, 7, 14, 21, 28 and 35, which between them reach all five
        // run lengths.
        for (float& b : base) b = trial % 7 == 0 ? kOverlayNaN : value(random);

        auto scalar = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
        ASSERT_TRUE(scalar.has_value());
        // Has to be read before the scalar kernel is forced below, as it records what the build
        // selected for this run length.
        const RunKernel chosen = scalar->kernel();
        if (cpu.avx2 && cpu.avx512f) {
            const RunKernel want = k >= 8 ? run_avx512 : (k >= 4 ? run_avx2 : run_scalar);
            EXPECT_EQ(chosen, want) << k;
        }
        scalar->force_kernel(run_scalar);
        std::vector<float> expected = base;
        scalar->apply_binary32(plan, expected, signals);
        std::vector<RunKernel> kernels;
        // Forced kernels run at each length, including runs shorter than their vectors, but only
        // where the processor supports them; executing an unsupported instruction would end the
        // test process.
        if (cpu.avx2) kernels.push_back(run_avx2);
        if (cpu.avx2 && cpu.avx512f) kernels.push_back(run_avx512);
        for (RunKernel kernel : kernels) {
            // Each kernel gets its own overlay because the overlay holds the saved bases, and the
            // scalar one still needs its own for the restore at the end of the trial.
            auto other = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
            other->force_kernel(kernel);
            std::vector<float> got = base;
            other->apply_binary32(plan, got, signals);
            EXPECT_TRUE(same_overlay_bits(got, expected))
                << "kernel " << (kernel == run_avx2 ? "avx2" : "avx512") << " run " << k;
            other->restore_binary32(plan, got);
            EXPECT_TRUE(same_overlay_bits(got, base));
        }
        scalar->restore_binary32(plan, expected);
        EXPECT_TRUE(same_overlay_bits(expected, base));
    }
}

// An overlay fits a plan only if precision and target count agree, and having no overlay fits a
// table without targets. The altered copies change one property at a time, so each refusal has a
// single cause.
TEST(ModulationOverlay, MatchesItsPlanShape) {
    const std::vector<ParameterDescriptor> rows{row(0.0f, 1.0f), row(0.0f, 1.0f)};
    ModulationTable plan;
    plan.sparse_targets = {{0, 0}, {1, 0}};
    plan.expressions = {term(0, 1.0f, 0.0f)};
    auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
    EXPECT_TRUE(ModulationOverlay::matches(&*overlay, plan));
    EXPECT_TRUE(ModulationOverlay::matches(nullptr, ModulationTable{}));
    ModulationTable wider = plan;
    wider.mapping_precision = PrecisionLaw::Binary64;
    EXPECT_FALSE(ModulationOverlay::matches(&*overlay, wider));
    ModulationTable fewer = plan;
    fewer.sparse_targets.pop_back();
    EXPECT_FALSE(ModulationOverlay::matches(&*overlay, fewer));
}

TEST(ModulationOverlay, ProjectionKeepsBinary64Precision) {
    const std::vector<ParameterDescriptor> rows{row(-10.0f, 10.0f)};
    ModulationTable plan;
    plan.mapping_precision = PrecisionLaw::Binary64;
    plan.sparse_targets = {{0, 0}};
    // Adding 1e-17 to 1.0 rounds back to 1.0 in binary64, because neighbouring values there are
    // about 1e-16 apart. The expression is therefore evaluated directly as well, which is where
    // the full depth can be seen.
    plan.expressions = {{{wide(0, 1e-17, 0.0)}}};
    auto native = ModulationOverlay::build(plan, rows, layout_for(plan, true), 48000.0f);
    std::vector<double> parameters{1.0};
    const std::vector<double> signals{1.0};
    const auto value = native_expression_value(plan.expressions[0], signals);
    EXPECT_EQ(value.first, 1e-17);
    EXPECT_EQ(value.second, 0.0);
    native->project_binary64(plan, parameters, signals);
    EXPECT_EQ(parameters[0], 1.0);

    ModulationTable legacy = plan;
    legacy.mapping_precision = PrecisionLaw::LegacyF32;
    // The legacy law rounds the depth to binary32 before widening, so the result equals the
    // widened 1e-17f and not the binary64 1e-17.
    EXPECT_EQ(legacy_expression_value_binary64(legacy.expressions[0], signals), static_cast<double>(1e-17f));
    EXPECT_EQ(1e-17f, 9.99999984e-18f);

    // Cancelling terms keep the base in both precisions.
    ModulationTable cancel = plan;
    // The terms give 0.5 and -0.5, which sum to 0, so two active terms must be treated like no
    // modulation and the range limit of 10 must not touch the base of 20.
    cancel.expressions = {{{wide(0, 0.0, 0.5), wide(0, 0.0, -0.5)}}};
    auto overlay = ModulationOverlay::build(cancel, rows, layout_for(cancel, true), 48000.0f);
    std::vector<double> kept{20.0};  // outside the range: kept all the same
    overlay->project_binary64(cancel, kept, signals);
    EXPECT_EQ(kept[0], 20.0);
}

TEST(ModulationOverlay, ProjectThenRestoreIsBitExact) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    const std::vector<ParameterDescriptor> rows(6, row(-1.0f, 1.0f));
    for (const auto precision : {PrecisionLaw::LegacyF32, PrecisionLaw::Binary64}) {
        ModulationTable plan;
        plan.mapping_precision = precision;
        // Covers rows 1 to 4 of six with two shared expressions, leaving the outer rows as
        // untouched neighbours.
        plan.dense_runs = {{{0, 1, 0, 1}, 1}};
        plan.expressions = {{{wide(0, value(random), 0.1), wide(1, value(random), 0.2)}},
                            {{wide(1, value(random), -0.3)}}};
        auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan, true), 48000.0f);
        std::vector<double> parameters(6);
        for (double& p : parameters) p = value(random);
        const std::vector<double> base = parameters;
        const std::vector<double> signals{value(random), value(random)};
        // Placed after the vectors are filled, so only projecting and restoring run under it; each
        // precision pass gets a new guard.
        testing::AllocationGuard guard;
        overlay->project_binary64(plan, parameters, signals);
        // Without a visible change here, the restore check would pass even if neither call did
        // anything.
        EXPECT_NE(parameters, base);
        overlay->restore_binary64(plan, parameters);
        // Bit equality demands that the saved base is written back; subtracting the modulation
        // again could leave rounding residue and could not undo a limited value.
        EXPECT_EQ(std::memcmp(parameters.data(), base.data(), base.size() * sizeof(double)), 0);
    }
}

TEST(ModulationOverlayDeathTest, ShapeMismatchesStop) {
    const std::vector<ParameterDescriptor> rows{row(0.0f, 1.0f)};
    ModulationTable plan;
    plan.sparse_targets = {{0, 0}};
    plan.expressions = {term(0, 1.0f, 0.0f)};
    // A default layout does not match a plan with one target, so the build stops on the kind of
    // storage. The next case has the right kind but claims two bases for that single target, and
    // stops on the count.
    ModulationLayout none;
    EXPECT_DEATH((void)ModulationOverlay::build(plan, rows, none, 48000.0f), "modulation storage topology");
    ModulationLayout wrong = layout_for(plan);
    wrong.binary32_bases = 2;
    EXPECT_DEATH((void)ModulationOverlay::build(plan, rows, wrong, 48000.0f), "modulation target count");
    // This layout is valid for binary32 and reserves no binary64 bases, so the build succeeds and
    // the stop comes only when a binary64 projection is requested.
    auto overlay = ModulationOverlay::build(plan, rows, layout_for(plan), 48000.0f);
    std::vector<double> wide{0.0};
    EXPECT_DEATH(overlay->project_binary64(plan, wide, wide), "compiled wide modulation bases");
}

}  // namespace
}  // namespace orrin::synth
