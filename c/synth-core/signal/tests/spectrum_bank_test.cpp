// Spectrum banks: the patch-level checks and the reserved build.
#include "orrin/synth/spectrum/bank.hpp"

#include <gtest/gtest.h>

namespace orrin::synth {
namespace {

SpectrumSpec spectrum(std::uint32_t id, std::size_t frames, std::size_t partials) {
    // All partials are alike, so specs from this helper differ only in id and shape: spectrum(4,
    // 3, 5) is id 4 with 3 frames of 5 partials.
    return SpectrumSpec{id, std::vector(frames, std::vector(partials, SpectralPartial{1.0f, 0.5f, 0.0f}))};
}

TEST(SpectrumBank, ReservedBuildKeepsItsShareUntilTheBankGoes) {
    const SpectrumSpec spec = spectrum(4, 3, 5);
    const auto plan = SpectrumBank::plan(spec);
    ASSERT_TRUE(plan);
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    {
        auto share = budget.reserve(plan->spectrum.total_bytes, plan->spectrum.total_allocations);
        ASSERT_TRUE(share);
        // The share moves into the bank, so the budget goes on counting it until the bank is
        // destroyed at the end of this scope.
        const SpectrumBank bank = SpectrumBank::build_reserved(*plan, std::move(*share));
        EXPECT_EQ(bank.id(), 4u);
        EXPECT_EQ(bank.spectrum().frames().size(), 3u);
        EXPECT_EQ(budget.retained().bytes, plan->spectrum.total_bytes);
    }
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
    // The share has to match the plan: a single surplus byte ends the process. The statement runs
    // in a child process, so this budget is unchanged.
    EXPECT_DEATH(
        {
            auto share = budget.reserve(plan->spectrum.total_bytes + 1, plan->spectrum.total_allocations);
            (void)SpectrumBank::build_reserved(*plan, std::move(*share));
        },
        "complete spectral payload reservation");
}

TEST(SpectrumBank, BanksComeInIdOrder) {
    // The ids go in as 9, 2, so the order of the result can't come from the input.
    const auto banks = build_spectrum_banks(std::vector{spectrum(9, 1, 1), spectrum(2, 2, 2)});
    ASSERT_TRUE(banks);
    ASSERT_EQ(banks->size(), 2u);
    EXPECT_EQ((*banks)[0].id(), 2u);
    EXPECT_FALSE((*banks)[0].reservation());
    // 4096 partials in all is the most.
    const std::vector most{spectrum(1, 64, 64)};  // the result points into it
    EXPECT_TRUE(validate_spectra(most));
    // 64 × 64 is already 4096, so one more partial in a second spectrum fails: the limit covers
    // the whole list, not each spectrum.
    EXPECT_EQ(build_spectrum_banks(std::vector{spectrum(1, 64, 64), spectrum(2, 1, 1)}).error().kind(),
              SpectraError::Kind::SourcePoints);
}

}  // namespace
}  // namespace orrin::synth
