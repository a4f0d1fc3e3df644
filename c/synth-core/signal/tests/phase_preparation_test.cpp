// Preparing a phase reconstruction: target first, then the decimator step.
#include "orrin/synth/phase_reconstruction/source/preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orrin::synth {
namespace {

// Builds two frames of 256 samples, frame f holding f + 1 whole sine cycles, so the frames differ
// and each one wraps without a jump.
WavetableBank two_frame_bank() {
    WavetableSpec spec;
    spec.id = 4;
    for (int f = 0; f < 2; ++f) {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * (f + 1) * static_cast<double>(i) / 256.0));
        }
        spec.frames.push_back(std::move(frame));
    }
    return WavetableBank::build(spec);
}

TEST(PhaseReconstructionPreparation, TargetThenDecimatorEachWithItsCode) {
    const WavetableBank bank = two_frame_bank();
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto resources = build_phase_resources(budget);
    ASSERT_TRUE(resources);
    // The state gets a share of the resources while the test keeps its own handle, which lets it
    // check below that the decimator uses the same block and not another one.
    const PhaseReconstructionState ready{resources->share()};

    auto prepared = prepare_phase_reconstruction(ready, bank, 1);
    ASSERT_TRUE(prepared);
    // With two frames, entry 1 is the last one accepted; entry 2 is refused further down.
    EXPECT_EQ(prepared->target.entry, 1u);
    EXPECT_EQ(prepared->target.level_count, bank.levels().size());
    EXPECT_EQ(prepared->target.frame_size, 256u);
    EXPECT_TRUE(prepared->decimator.resources.same_block(*resources));
    // A prepared decimator starts fresh, with its ring at position 0 and its bound history at
    // exact zero.
    EXPECT_EQ(prepared->decimator.point->final_ring.position, 0u);
    EXPECT_EQ(prepared->decimator.bound->stages[3].even[127], dsp::RoundedInterval::zero());

    // The target is checked first: an entry outside the bank wins over missing resources.
    using Step = PhaseReconstructionPreparationError::Step;
    // Both the entry and the resources are wrong here, so the reported step shows the order of the
    // checks.
    const auto outside = prepare_phase_reconstruction(PhaseReconstructionState{}, bank, 2);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().step, Step::Target);
    EXPECT_EQ(outside.error().code, 2);
    EXPECT_EQ(outside.error().message(), "phase reconstruction entry is outside the bank");

    // Entry 0 is valid, so the target step passes and the missing resources come to light in the
    // decimator step, with a code of its own.
    const auto bare = prepare_phase_reconstruction(PhaseReconstructionState{}, bank, 0);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().step, Step::Decimator);
    EXPECT_EQ(bare.error().code, 1);
    EXPECT_EQ(bare.error().message(), "phase reconstruction requires the shared phase resources");
}

}  // namespace
}  // namespace orrin::synth
