// Preparing a wavetable's mixture: its stage shares and its template bounds.
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <numbers>

namespace orrin::synth {
namespace {

// Two frames of 256 samples: a unit sine of harmonic 1 and one of harmonic 5
// at half amplitude.
WavetableSpec two_sines() {
    // The leading 7 is the wavetable's id, which the prepared mixture reports back and which the
    // plan is later matched against. Both frames start as 256 zeros and are filled below.
    WavetableSpec spec{7, {std::vector<float>(256), std::vector<float>(256)}};
    for (std::size_t i = 0; i < 256; ++i) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / 256.0;
        spec.frames[0][i] = static_cast<float>(std::sin(phase));
        spec.frames[1][i] = static_cast<float>(0.5 * std::sin(5.0 * phase));
    }
    return spec;
}

TEST(MixturePreparation, StageSharesCoverTheReconstructionPlan) {
    const WavetableSpec spec = two_sines();
    const MixturePlan plan = *mixture_plan(spec);
    const ReconstructionPlan& r = plan.reconstruction;
    // The total must equal what the reconstruction plan asks for, since a single reservation of
    // this size pays for the whole preparation. The shares checked next say how parts of it are
    // assigned.
    EXPECT_EQ(plan.total, (dsp::StorageSize{r.total_bytes, r.total_allocations}));
    // 256 samples give seven levels, counted here at 8 bytes each in one allocation.
    EXPECT_EQ(plan.geometry, (dsp::StorageSize{8 * 7, 1}));
    EXPECT_EQ(plan.taylor, r.moment_trees);
    EXPECT_EQ(plan.reader, r.frame_references);
    // The harmonic share joins three parts of the reconstruction plan, the storage, the record
    // scratch and the records, and only its bytes are compared.
    EXPECT_EQ(plan.harmonic.bytes, r.storage.total_bytes + r.record_scratch.bytes + r.records.bytes);

    WavetableSpec odd = spec;
    // Shrinking one frame leaves lengths of 256 and 100 in the same table, which has to be refused
    // as a shape error before anything is reserved.
    odd.frames[1].resize(100);
    EXPECT_EQ(mixture_plan(odd).error(), dsp::StorageLayoutError::InvalidShape);
}

TEST(MixturePreparation, BuildsInsideItsShareAndBoundsTheWaveform) {
    const WavetableSpec spec = two_sines();
    const MixturePlan plan = *mixture_plan(spec);
    const WavetableBankPlan bank_plan = *WavetableBank::plan(spec);
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 28, 1u << 16});
    {
        // The bank is built on its own reservation, separate from the mixture's, which is why the
        // retained total below is the sum of two plans.
        WavetableBank bank = WavetableBank::build_reserved(
            bank_plan, *budget.reserve(bank_plan.total_bytes, bank_plan.total_allocations));
        auto mixture = WavetableMixture::prepare(SharedBank(std::nullopt, std::move(bank)), plan,
                                                 *budget.reserve(plan.total.bytes, plan.total.allocations));
        ASSERT_TRUE(mixture);
        // Holds the accounting to the byte: while the mixture lives, its full share stays charged,
        // with nothing added and nothing handed back early.
        EXPECT_EQ(budget.retained().bytes, plan.total.bytes + bank_plan.total_bytes);
        EXPECT_TRUE(mixture->accounted());
        EXPECT_EQ(mixture->id(), 7u);
        EXPECT_EQ(mixture->storage().levels().size(), 7u);

        const MixtureTemplate& t = *mixture->mixture_template();
        // The top level keeps 256 / 2 - 1 = 127 harmonics, and each further level keeps half as
        // many rounded down, until the seventh holds the fundamental alone.
        EXPECT_EQ(t.highest_harmonics, (std::vector<std::uint64_t>{127, 63, 31, 15, 7, 3, 1}));
        EXPECT_EQ(t.frame_count, 2u);
        ASSERT_EQ(t.frame_bounds.size(), 7u);
        // The unit sine bounds the magnitude; its slope is 2 pi per cycle, the
        // harmonic-5 frame's 5 pi.
        EXPECT_GE(t.amplitude_scale, 0.999);
        EXPECT_LE(t.amplitude_scale, 1.01);
        EXPECT_GE(t.slope_bound, 5.0 * std::numbers::pi * 0.999);
        ASSERT_EQ(t.crossfade_error_factors.size(), 7u);
        // The last level has no coarser one to fade into, so its factor is exactly zero.
        EXPECT_EQ(t.crossfade_error_factors.back(), 0.0);
        EXPECT_GE(t.crossfade_error_factors[0], 1.5 * 0.999);  // |level 0| + |level 1|, harmonic 5 kept in both
        // 1.5 is the sum of the two frames' amplitudes, 1 and 0.5.
        EXPECT_GE(t.frame_interpolation_factor, 1.5 * 0.999);

        // Unaccounted, the same content.
        auto plain =
            WavetableMixture::prepare(SharedBank(std::nullopt, WavetableBank::build(spec)), plan, std::nullopt);
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->accounted());
        EXPECT_EQ(plain->mixture_template()->highest_harmonics, t.highest_harmonics);
        // Compared exactly, without a tolerance: whether a budget is charged must not alter the
        // numbers.
        EXPECT_EQ(plain->mixture_template()->slope_bound, t.slope_bound);
    }
    // The bank and the mixture are gone with the block, so both reservations must have come back.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(MixturePreparation, NonstandardArithmeticRefusesAndReturnsTheShare) {
    const WavetableSpec spec = two_sines();
    const MixturePlan plan = *mixture_plan(spec);
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 28, 1u << 16});
    // The plan is computed before the mode changes, so the refusal comes from the preparation
    // step.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8000);  // flush-to-zero
    auto refused = WavetableMixture::prepare(SharedBank(std::nullopt, WavetableBank::build(spec)), plan,
                                             *budget.reserve(plan.total.bytes, plan.total.allocations));
    // Restored before any assertion, because a failed ASSERT leaves the test at once and would
    // carry flush-to-zero into the tests that follow.
    _mm_setcsr(saved);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ReconstructionPreparationError::UnsupportedArithmetic);
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(MixturePreparationDeath, ShareMustMatchThePlan) {
    const WavetableSpec spec = two_sines();
    const MixturePlan plan = *mixture_plan(spec);
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 28, 1u << 16});
    // The budget itself grants the smaller reservation, so it is the preparation that notices one
    // missing byte and stops.
    EXPECT_DEATH((void)WavetableMixture::prepare(SharedBank(std::nullopt, WavetableBank::build(spec)), plan,
                                                 *budget.reserve(plan.total.bytes - 1, plan.total.allocations)),
                 "complete wavetable mixture reservation");
    WavetableSpec other = spec;
    // The samples are identical and just the id differs, so a plan cannot be reused for another
    // wavetable of the same shape.
    other.id = 8;
    EXPECT_DEATH(
        (void)WavetableMixture::prepare(SharedBank(std::nullopt, WavetableBank::build(other)), plan, std::nullopt),
        "wavetable mixture bank matches its plan");
}

}  // namespace
}  // namespace orrin::synth
