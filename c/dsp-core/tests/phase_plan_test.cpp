/*
 * Checks that PhasePlan returns the same numbers as the direct detail functions while remembering
 * some of them by radius. An excursion call claims a slot for a radius, and a later
 * harmonic_factor call with that radius stores its exponential factor in the same slot. The tests
 * read the slots, the next-slot index and the growth mask to see what was kept. They pass
 * deliberately inconsistent K values to tell a remembered factor from a new one.
 */
#include "orrin/dsp/cauchy/cache/phase_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "orrin/dsp/cauchy/exp_bound.hpp"

namespace orrin::dsp {
namespace {

const std::array<RoundedInterval, 4> kPhase{RoundedInterval{0.25, 0.25}, RoundedInterval{-0.5, 0.125},
                                            RoundedInterval{0.0, 0.0}, RoundedInterval{0.01, 0.02}};

// Lists radii in storage order, not in order of use, so the position of a replaced slot is
// visible.
std::vector<double> slot_radii(const PhasePlan& plan) {
    std::vector<double> out;
    for (const RadiusSlot& s : plan.slots()) out.push_back(s.radius);
    return out;
}

// Factors computed from different K reveal whether a call recomputed or
// returned the memo.
RoundedInterval k_of(double v) { return {v, v}; }
// The result is dereferenced unchecked, so k and s must give a product for which the exponential
// bound exists.
double factor_of(double k, RoundedInterval s) { return *exp_upper_bound(interval_mul_exact_zero(k_of(k), s).upper); }

TEST(PhasePlan, MagnitudesAndGrowthSums) {
    PhasePlan plan(kPhase);
    const PhaseMagnitudes& m = plan.magnitudes();
    EXPECT_EQ(m[0], 0.25);
    // A magnitude is the larger absolute end of its interval: [-0.5, 0.125] gives 0.5. Terms past
    // the four given intervals are zero.
    EXPECT_EQ(m[1], 0.5);
    EXPECT_EQ(m[2], 0.0);
    EXPECT_EQ(m[3], 0.02);
    for (std::size_t j = 4; j < kPhasePlanTerms; ++j) EXPECT_EQ(m[j], 0.0);

    // Term j adds j times its magnitude times the radius to the power j, so the constant term
    // drops out and radius 2 gives 1 + 0.48 = 1.48.
    EXPECT_EQ(plan.growth_sum(2.0, m), 1 * 0.5 * 2 + 3 * 0.02 * 8);
    EXPECT_EQ(plan.growth_mask(), 0b10u);
    // Bit e of the mask marks a remembered sum for radius 2^e. 2^31 is past the last remembered
    // exponent, 30, so the value is still right but the mask stays as it was.
    EXPECT_EQ(plan.growth_sum(2147483648.0, m), detail::phase_growth_sum(m, 2147483648.0));
    EXPECT_EQ(plan.growth_mask(), 0b10u);
    EXPECT_EQ(plan.growth_sum(1073741824.0, m), detail::phase_growth_sum(m, 1073741824.0));
    EXPECT_EQ(plan.growth_mask(), 0b10u | (1u << 30));
    EXPECT_EQ(plan.growth_sum(3.0, m), detail::phase_growth_sum(m, 3.0));
    EXPECT_EQ(plan.growth_mask(), 0b10u | (1u << 30));
}

TEST(PhasePlan, SlotsAreReplacedRoundRobin) {
    PhasePlan plan(kPhase);
    const PhaseMagnitudes m = plan.magnitudes();
    for (const double rho : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0}) {
        EXPECT_EQ(plan.excursion(rho, m), detail::phase_excursion(m, rho)) << rho;
    }
    // There are five slots for six radii, so 64 wraps round and overwrites 2 in slot 0, leaving
    // slot 1 as the next to go.
    EXPECT_EQ(slot_radii(plan), (std::vector<double>{64, 4, 8, 16, 32}));
    EXPECT_EQ(plan.next_slot(), 1u);
    for (const RadiusSlot& s : plan.slots()) EXPECT_EQ(s.state, RadiusSlot::kExcursion);
    // A remembered radius is found without taking a slot.
    EXPECT_EQ(plan.excursion(8.0, m), detail::phase_excursion(m, 8.0));
    EXPECT_EQ(plan.next_slot(), 1u);

    // Radii that are not powers of two up to 2^30 are never stored.
    PhasePlan fresh(kPhase);
    const RoundedInterval s3 = fresh.excursion(3.0, m);
    EXPECT_EQ(s3, detail::phase_excursion(m, 3.0));
    EXPECT_EQ(fresh.excursion(2147483648.0, m), detail::phase_excursion(m, 2147483648.0));
    EXPECT_EQ(fresh.next_slot(), 0u);
    for (const RadiusSlot& s : fresh.slots()) EXPECT_EQ(s.state, RadiusSlot::kVacant);
    EXPECT_EQ(fresh.harmonic_factor(3.0, 5, k_of(1.0), s3), (HarmonicFactor{true, factor_of(1.0, s3)}));
    // No slot holds radius 3, so the same harmonic with another K is computed afresh.
    EXPECT_EQ(fresh.harmonic_factor(3.0, 5, k_of(2.0), s3), (HarmonicFactor{true, factor_of(2.0, s3)}));
    for (const RadiusSlot& s : fresh.slots()) EXPECT_EQ(s.state, RadiusSlot::kVacant);
}

TEST(PhasePlan, FactorIsMemoisedForTheLastHarmonic) {
    PhasePlan plan(kPhase);
    const PhaseMagnitudes m = plan.magnitudes();
    const RoundedInterval s = plan.excursion(8.0, m);

    // 5, 5: computed once; the second call returns the first factor.
    EXPECT_EQ(plan.harmonic_factor(8.0, 5, k_of(1.0), s), (HarmonicFactor{true, factor_of(1.0, s)}));
    // The memo is looked up by radius and harmonic; K is not compared. Callers must therefore pass
    // the same K and S whenever they repeat a harmonic at one radius.
    EXPECT_EQ(plan.harmonic_factor(8.0, 5, k_of(2.0), s), (HarmonicFactor{true, factor_of(1.0, s)}));
    EXPECT_EQ(plan.slots()[0].state, RadiusSlot::kValid);
    EXPECT_EQ(plan.slots()[0].harmonic, 5u);

    // 5, 6, 5: each change of harmonic computes again.
    PhasePlan other(kPhase);
    (void)other.excursion(8.0, m);
    EXPECT_EQ(other.harmonic_factor(8.0, 5, k_of(1.0), s).factor, factor_of(1.0, s));
    EXPECT_EQ(other.harmonic_factor(8.0, 6, k_of(2.0), s).factor, factor_of(2.0, s));
    // A slot holds one harmonic's factor, so harmonic 6 displaced that of 5, and K = 3 now shows
    // in the result.
    EXPECT_EQ(other.harmonic_factor(8.0, 5, k_of(3.0), s).factor, factor_of(3.0, s));
    // If these two factors were equal, the check above could not tell a new computation from the
    // old memo.
    EXPECT_NE(factor_of(3.0, s), factor_of(1.0, s));

    // A refused exponential is remembered as refused for its harmonic.
    EXPECT_FALSE(other.harmonic_factor(8.0, 7, k_of(1e6), s).ok);
    EXPECT_EQ(other.slots()[0].state, RadiusSlot::kRefused);
    // K = 1 would succeed if computed, as harmonic 8 shows next, so a failure here proves that the
    // refusal itself was remembered.
    EXPECT_FALSE(other.harmonic_factor(8.0, 7, k_of(1.0), s).ok);
    EXPECT_TRUE(other.harmonic_factor(8.0, 8, k_of(1.0), s).ok);

    // Zero K or S gives exactly 1.
    EXPECT_EQ(detail::exponential_factor(RoundedInterval::zero(), s), (HarmonicFactor{true, 1.0}));
}

}  // namespace
}  // namespace orrin::dsp
