// Planning and building the reconstruction storage of a wavetable.
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orrin::synth {
namespace {

// Samples frame f at x = i / size, so x covers one period from 0 up to but excluding 1. The
// callback is a plain function pointer, so a lambda passed here can't capture anything.
WavetableSpec spec_of(std::size_t frames, std::size_t size, double (*sample)(std::size_t f, double x)) {
    WavetableSpec spec;
    spec.id = 9;
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<float> frame(size);
        for (std::size_t i = 0; i < size; ++i) {
            frame[i] = static_cast<float>(sample(f, static_cast<double>(i) / static_cast<double>(size)));
        }
        spec.frames.push_back(std::move(frame));
    }
    return spec;
}

double sine(std::size_t, double x) { return std::sin(2.0 * std::numbers::pi * x); }

TEST(ReconstructionStoragePlan, LevelsHalveTheHarmonicsDownToOne) {
    const WavetableSpec small = spec_of(2, 256, sine);
    const auto plan = ReconstructionStorage::plan(small);
    ASSERT_TRUE(plan);
    // A 256-sample frame starts at harmonic 127 and halves with rounding down: 127, 63, 31, 15, 7,
    // 3, 1. That makes seven levels, with tables shrinking from 4096 to 64 points.
    ASSERT_EQ(plan->level_count, 7u);
    EXPECT_EQ(plan->levels[0], (StorageLevelPlan{2, 32, 4096, 64 * 4096, 127, 4096}));
    EXPECT_EQ(plan->levels[6].table_length, 64u);
    EXPECT_EQ(plan->levels[6].highest_harmonic, 1u);
    std::uint64_t bytes = 24 * 7;
    // Each level holds two tables of 64 bytes per point and a 32-byte list for them. The table
    // lengths add up to 8128, so the total is 168 + 128 * 8128 + 224 = 1040776 bytes.
    for (const auto& level : plan->levels) bytes += 2 * 64 * level.table_length + 32;
    EXPECT_EQ(plan->total_bytes, bytes);
    // Three allocations per level are the table list and its two tables; the extra one is the
    // level list.
    EXPECT_EQ(plan->total_allocations, 7u * 3 + 1);

    const WavetableSpec large = spec_of(1, 4096, sine);
    const auto wide = ReconstructionStorage::plan(large);
    ASSERT_TRUE(wide);
    // Here the top harmonic is 2047, which takes eleven levels to reach 1, and the first table has
    // 32 * 2048 = 65536 points.
    ASSERT_EQ(wide->level_count, 11u);
    EXPECT_EQ(wide->levels.front().table_length, 65536u);
    EXPECT_EQ(wide->levels.back().table_length, 64u);

    WavetableSpec empty;
    // A spec without frames has no shape to plan, and both planners report that as an error
    // instead of a zero-sized plan.
    EXPECT_EQ(ReconstructionStorage::plan(empty).error(), dsp::StorageLayoutError::InvalidShape);
    EXPECT_EQ(ReconstructionPlan::plan(empty).error(), dsp::StorageLayoutError::InvalidShape);
}

TEST(ReconstructionPlan, TotalsAddEveryReaderStructure) {
    const WavetableSpec spec = spec_of(2, 256, sine);
    const auto plan = ReconstructionPlan::plan(spec);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->record_scratch, (dsp::StorageSize{384 * 127, 1}));
    // Level 0 alone: 2 records of 256 bytes with 127 pairs each.
    std::uint64_t records = 24 * 7;
    std::uint64_t trees = 16 * 7;
    for (const auto& level : plan->storage.levels) {
        records += 256 * 2 + 16 * level.highest_harmonic * 2;
        // A tree over n cells has n / 4 - 1 nodes of 128 bytes, so 4096 cells need 1023 nodes.
        // Each level adds one tree per frame, hence the factor 2.
        trees += 40 * 2 + 128 * 2 * (level.table_length / 4 - 1);
    }
    EXPECT_EQ(plan->records, (dsp::StorageSize{records, 7 * 3 + 1}));
    EXPECT_EQ(plan->frame_references, (dsp::StorageSize{7 * 32 + 16 * 7, 8}));
    EXPECT_EQ(plan->moment_trees, (dsp::StorageSize{trees, 7 * 3 + 1}));
    EXPECT_EQ(plan->total_bytes, plan->storage.total_bytes + 384 * 127 + records + (7 * 32 + 16 * 7) + trees + 8 * 7);
    // The terms follow the order of the byte total above: 22 for storage, then 1, 22, 8, 22 and 1,
    // which makes 76.
    EXPECT_EQ(plan->total_allocations, plan->storage.total_allocations + 1 + 22 + 8 + 22 + 1);
}

// The table's value at sample i of its N points.
double table_sample(const dsp::PeriodicTable& table, std::size_t i) { return table.pieces()[i].c[0]; }

TEST(ReconstructionStorage, ConstantFramesVanishAndASineSurvivesEveryLevel) {
    const WavetableSpec spec =
        spec_of(2, 256, [](std::size_t f, double x) { return f == 0 ? 0.75 : std::sin(2.0 * std::numbers::pi * x); });
    const auto plan = ReconstructionStorage::plan(spec);
    ASSERT_TRUE(plan);
    const ReconstructionStorageHandle storage = ReconstructionStorage::build(*plan, std::nullopt);
    EXPECT_EQ(storage->id(), 9u);
    ASSERT_EQ(storage->levels().size(), 7u);
    for (const ReconstructionLevel& level : storage->levels()) {
        ASSERT_EQ(level.tables.size(), 2u);
        const std::size_t n = level.tables[0].size();
        // The length keeps 32 points per harmonic slot: 32 * 128 = 4096 at the top and 32 * 2 = 64
        // at harmonic 1.
        EXPECT_EQ(n, 32 * (level.highest_harmonic + 1));
        // The table lengths are powers of two, so a stride of 7 lands on varying offsets rather
        // than the same few phases.
        for (std::size_t i = 0; i < n; i += 7) {
            EXPECT_NEAR(table_sample(level.tables[0], i), 0.0, 1e-12) << "DC removed";
            const double x = static_cast<double>(i) / static_cast<double>(n);
            // The sine was stored as float before the tables were made, so its tolerance is much
            // wider than that of the constant frame, whose 0.75 is exact in float.
            EXPECT_NEAR(table_sample(level.tables[1], i), std::sin(2.0 * std::numbers::pi * x), 1e-6) << n << " " << i;
        }
    }
}

TEST(ReconstructionStorage, BuildsInsideAnExactLeaseOnly) {
    const WavetableSpec spec = spec_of(1, 256, sine);
    const auto plan = ReconstructionStorage::plan(spec);
    ASSERT_TRUE(plan);
    // The budget lives outside the inner block so that it can still be queried after the storage
    // is gone.
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    {
        auto lease = budget.reserve(plan->total_bytes, plan->total_allocations);
        ASSERT_TRUE(lease);
        // The lease moves into the storage, so the reservation lasts as long as the storage does
        // and returns to the budget when the block ends.
        const auto storage = ReconstructionStorage::build(*plan, std::move(*lease));
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{plan->total_bytes, plan->total_allocations}));
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
    // One byte less than planned must stop the build, even with the right number of allocations.
    // The statement runs in a child process, so its reservation doesn't touch the budget here.
    EXPECT_DEATH(
        {
            auto lease = budget.reserve(plan->total_bytes - 1, plan->total_allocations);
            ReconstructionStorage::build(*plan, std::move(*lease));
        },
        "complete wavetable payload reservation");
}

TEST(ReconstructionStoragePlan, PreparedWithoutLeaseOnlyForValidWavetables) {
    const auto built = prepare_reconstruction(spec_of(2, 256, sine));
    ASSERT_TRUE(built);
    EXPECT_FALSE((*built)->lease());
    EXPECT_EQ((*built)->levels().size(), 7u);
    EXPECT_EQ((*built)->levels()[0].tables.size(), 2u);
    // The first input fails on its length of 300 samples. The second has an accepted length, so
    // its values of 5.0 are what gets it refused.
    EXPECT_EQ(prepare_reconstruction(spec_of(1, 300, sine)).error(), WavetableError::FrameSize);
    EXPECT_EQ(prepare_reconstruction(spec_of(1, 256, [](std::size_t, double) { return 5.0; })).error(),
              WavetableError::FrameContent);
}

}  // namespace
}  // namespace orrin::synth
