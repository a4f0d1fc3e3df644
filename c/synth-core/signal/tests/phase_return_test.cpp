// The phase return cascade: its law, point and enclosure forms, kernel modes
// and the transactional decimator step.
#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/phase_reconstruction/decimator/bounds/target.hpp"
#include "orrin/synth/phase_reconstruction/decimator/step.hpp"
#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// Compares stored bytes, so +0 and -0 count as different and equal NaN patterns count as the same.
// Positions are compared too, because the same values at another ring position would produce other
// outputs later.
template <class T>
bool same_state(const DecimatorState<T>& a, const DecimatorState<T>& b) {
    for (std::size_t s = 0; s < 4; ++s) {
        if (a.stages[s].position != b.stages[s].position ||
            std::memcmp(a.stages[s].even.data(), b.stages[s].even.data(), sizeof a.stages[s].even) != 0 ||
            std::memcmp(a.stages[s].odd.data(), b.stages[s].odd.data(), sizeof a.stages[s].odd) != 0) {
            return false;
        }
    }
    return a.final_ring.position == b.final_ring.position &&
           std::memcmp(a.final_ring.ring.data(), b.final_ring.ring.data(), sizeof a.final_ring.ring) == 0;
}

std::array<double, 32> filled(double v) {
    std::array<double, 32> a;
    a.fill(v);
    return a;
}

// A radius of 0 gives intervals with both ends on the value; a positive radius widens them evenly
// on both sides.
std::array<RoundedInterval, 32> points(const std::array<double, 32>& v, double radius = 0.0) {
    std::array<RoundedInterval, 32> a;
    for (std::size_t i = 0; i < 32; ++i) a[i] = {v[i] - radius, v[i] + radius};
    return a;
}

// Spot-checks coefficients to a relative 1e-13, then the kernel choice and the gain at zero
// frequency.
TEST(DecimatorLaw, CoefficientsAndUnitGain) {
    const DecimatorLaw law = build_decimator_law();
    struct Case {
        double actual;
        double expected;
    };
    const Case cases[] = {
        {law.halfband[0], -1.1818709135885498e-05},  {law.halfband[1], 5.366844430692089e-05},
        {law.halfband[7], 0.004425672177547138},     {law.halfband[14], -0.10176259773478594},
        {law.halfband[15], 0.3168395122786346},      {law.final_return[64], 0.43500068304223777},
        {law.final_return[63], 0.31133604690787603}, {law.final_return[0], -8.509556479827007e-07},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, std::abs(c.expected) * 1e-13);
    const CpuFeatures f = cpu_features();
    // The widest supported set wins: AVX-512F gives mode 2, AVX alone mode 1, neither mode 0. The
    // interval kernels are chosen separately, by AVX2.
    EXPECT_EQ(law.mode, f.avx512f ? 2 : (f.avx ? 1 : 0));
    EXPECT_EQ(law.wide_intervals, f.avx2 ? 1 : 0);

    // A constant 1.0 settles to 1.0 through every stage and the final return.
    auto state = std::make_unique<DecimatorState<double>>();
    double y = 0.0;
    // Each call takes 32 inputs and returns one output. The state starts at zero, so the run has
    // to be long enough for the start-up transient to leave the histories.
    for (int n = 0; n < 200; ++n) y = integrate_segment(*state, law, filled(1.0));
    EXPECT_NEAR(y, 1.0, 1e-12);
    // Looking into each stage's own history shows that the stages settle one by one, and that gain
    // errors do not merely cancel in the final output.
    for (const auto& stage : state->stages) EXPECT_NEAR(stage.even[stage.position], 1.0, 1e-12);
}

// The kernel mode may change the speed but not the result, so outputs are compared as bit patterns
// and the final states as bytes.
TEST(PhaseReturn, KernelModesGiveTheSameBits) {
    DecimatorLaw law = build_decimator_law();
    const CpuFeatures f = cpu_features();
    // Mode 0 runs on any machine. The others are added only where the processor supports them,
    // because executing an unsupported instruction would end the test.
    std::vector<std::uint8_t> modes{0};
    if (f.avx) modes.push_back(1);
    if (f.avx512f) modes.push_back(2);
    std::vector<std::unique_ptr<DecimatorState<double>>> states;
    // The cascade updates its state in place, so each mode needs its own state, fed with the same
    // inputs.
    for (std::size_t m = 0; m < modes.size(); ++m) states.push_back(std::make_unique<DecimatorState<double>>());
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int n = 0; n < 300; ++n) {
        std::array<double, 32> v;
        // Every seventh segment is scaled by 1e200. Mixing such sizes makes the rounding depend
        // strongly on the order of the operations, so a kernel that added in another order would
        // show up.
        for (double& x : v) x = d(rng) * (n % 7 == 0 ? 1e200 : 1.0);
        double first = 0.0;
        for (std::size_t m = 0; m < modes.size(); ++m) {
            law.mode = modes[m];
            const double y = integrate_segment(*states[m], law, v);
            if (m == 0) first = y;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(first))
                << n << " " << int(modes[m]);
        }
    }
    for (std::size_t m = 1; m < modes.size(); ++m) EXPECT_TRUE(same_state(*states[0], *states[m]));
}

// The unchecked form treats a NaN input as 0, in the state as well as in the output. The checked
// form and the enclosure form report the input lane instead.
TEST(PhaseReturn, NonFiniteInputsAreZeroedOrReported) {
    const DecimatorLaw law = build_decimator_law();
    auto zeroed = std::make_unique<DecimatorState<double>>();
    auto with_nan = std::make_unique<DecimatorState<double>>();
    auto v = filled(0.25);
    v[7] = 0.0;
    const double expected = integrate_segment(*zeroed, law, v);
    v[7] = kQuietNaN;
    // v now differs from the reference segment only in lane 7, where NaN stands in place of 0.
    EXPECT_EQ(integrate_segment(*with_nan, law, v), expected);
    EXPECT_TRUE(same_state(*zeroed, *with_nan));

    auto checked = std::make_unique<DecimatorState<double>>();
    EXPECT_EQ(integrate_segment_checked(*checked, law, v).error(), (PhaseReturnFailure{PhaseReturnStage::Input, 7}));
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    auto enclosures = points(filled(0.25));
    // One infinite end is enough to make an enclosure nonfinite and have its lane reported.
    enclosures[9].upper = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Decimator::advance(*bound, law, enclosures).error(), (PhaseReturnFailure{PhaseReturnStage::Input, 9}));
    EXPECT_EQ(debug_name(PhaseReturnStage::Halfband3), "Halfband3");
}

TEST(PhaseReturn, EnclosuresAreExactZeroOrContainThePointResult) {
    const DecimatorLaw law = build_decimator_law();
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    // Zero inputs must give exactly [0, 0], with no outward rounding. These ten segments therefore
    // leave only zeros in the bound state, which lets the loop below pair it with a point state
    // that has not run yet.
    for (int n = 0; n < 10; ++n) {
        const auto y = Decimator::advance(*bound, law, points(filled(0.0)));
        ASSERT_TRUE(y);
        EXPECT_EQ(y->lower, 0.0);
        EXPECT_EQ(y->upper, 0.0);
    }
    auto point = std::make_unique<DecimatorState<double>>();
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    double widest = 0.0;
    for (int n = 0; n < 400; ++n) {
        std::array<double, 32> v;
        for (double& x : v) x = d(rng);
        const auto y = integrate_segment_checked(*point, law, v);
        // Even segments use enclosures of radius 1e-12 and odd ones use exact points, so the point
        // result has to stay inside in both cases.
        const auto b = Decimator::advance(*bound, law, points(v, n % 2 == 0 ? 1e-12 : 0.0));
        ASSERT_TRUE(y && b);
        EXPECT_LE(b->lower, *y);
        EXPECT_GE(b->upper, *y);
        widest = std::max(widest, b->upper - b->lower);
    }
    // Containment alone would also hold for uselessly wide intervals, so the width is limited as
    // well.
    EXPECT_LT(widest, 1e-9);
}

// The step as first specified: run both cascades on copies and store the copies
// only when both succeed.
std::expected<DecimatorStepOutput, DecimatorStepFailure> copying_step(
    DecimatorState<double>& point, DecimatorState<RoundedInterval>& bound, const DecimatorLaw& law,
    const std::array<double, 32>& values, const std::array<RoundedInterval, 32>& enclosures) {
    auto p = std::make_unique<DecimatorState<double>>(point);
    // The value cascade runs first, so when both paths would fail the Value failure is the one
    // returned and the bound cascade is not run.
    const auto value = integrate_segment_checked(*p, law, values);
    if (!value) return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Value, value.error()});
    auto b = std::make_unique<DecimatorState<RoundedInterval>>(bound);
    const auto enclosure = Decimator::advance(*b, law, enclosures);
    if (!enclosure) return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Bound, enclosure.error()});
    // Nothing is written to the caller's states until both cascades have succeeded; a failure in
    // the second must not leave the first one advanced.
    point = *p;
    bound = *b;
    return DecimatorStepOutput{*value, *enclosure};
}

// Runs the step and the copying reference side by side on separate states, and compares result,
// error and both states after each segment.
TEST(DecimatorStep, FailuresLeaveBothStatesAsTheCopyingStepWould) {
    const DecimatorLaw law = build_decimator_law();
    auto point = std::make_unique<DecimatorState<double>>();
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    auto ref_point = std::make_unique<DecimatorState<double>>();
    auto ref_bound = std::make_unique<DecimatorState<RoundedInterval>>();
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    int failures = 0;
    for (int n = 0; n < 600; ++n) {
        std::array<double, 32> v;
        for (double& x : v) x = d(rng);
        // The enclosures are made before any value is spoiled, so the huge values written next do
        // not reach them and each kind of segment disturbs one path only.
        auto e = points(v, 1e-9);
        // Now and then a value or an enclosure too large for the sums to stay finite.
        if (n % 5 == 1) v[n % 32] = 1.7e308, v[(n + 3) % 32] = 1.7e308;
        // For n = 3 the enclosures at 3 and 5 become huge while the values stay ordinary, which
        // puts the strain on the bound path.
        if (n % 5 == 3) e[n % 32] = {-1.7e308, 1.7e308}, e[(n + 2) % 32] = {-1.7e308, 1.7e308};
        const auto got = decimator_step(*point, *bound, law, v, e);
        const auto want = copying_step(*ref_point, *ref_bound, law, v, e);
        ASSERT_EQ(got.has_value(), want.has_value()) << n;
        if (got) {
            EXPECT_EQ(got->value, want->value);
            EXPECT_EQ(got->enclosure, want->enclosure);
        } else {
            ++failures;
            EXPECT_EQ(got.error(), want.error());
        }
        // The states are compared after failures too. A partly stored segment would otherwise go
        // unseen until it changed some later output.
        ASSERT_TRUE(same_state(*point, *ref_point)) << n;
        ASSERT_TRUE(same_state(*bound, *ref_bound)) << n;
    }
    // Makes sure the failing path was really exercised; 240 of the 600 segments carry huge
    // numbers.
    EXPECT_GT(failures, 100);
}

TEST(DecimatorStep, AFailureInTheThirdStageChangesNothing) {
    const DecimatorLaw law = build_decimator_law();
    for (const DecimatorStepPath path : {DecimatorStepPath::Value, DecimatorStepPath::Bound}) {
        auto point = std::make_unique<DecimatorState<double>>();
        auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
        // Old stage-3 values whose pair sums overflow.
        if (path == DecimatorStepPath::Value) {
            // Each value is finite, but 1.7e308 + 1.7e308 exceeds the largest double and becomes
            // infinite. The inputs are only 0.5, so the first two stages succeed and the trouble
            // starts in the third, index 2.
            point->stages[2].even.fill(1.7e308);
        } else {
            bound->stages[2].even.fill(RoundedInterval{1.7e308, 1.7e308});
        }
        // The snapshots are taken after the huge values are planted, so the comparison covers them
        // and also the stages that had already produced results when the third one failed.
        const auto point_before = std::make_unique<DecimatorState<double>>(*point);
        const auto bound_before = std::make_unique<DecimatorState<RoundedInterval>>(*bound);
        const auto r = decimator_step(*point, *bound, law, filled(0.5), points(filled(0.5)));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), path);
        EXPECT_EQ(r.error().failure().kind(), PhaseReturnStage::Halfband3);
        EXPECT_TRUE(same_state(*point, *point_before));
        EXPECT_TRUE(same_state(*bound, *bound_before));
    }
}

TEST(DecimatorStep, PerSamplePathsAllocateNothing) {
    const DecimatorLaw law = build_decimator_law();
    auto point = std::make_unique<DecimatorState<double>>();
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    auto plain = std::make_unique<DecimatorState<double>>();
    const auto v = filled(0.3);
    const auto e = points(v, 1e-12);
    // States and inputs are built before the guard starts, so the loop below is what it covers.
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 50; ++n) {
        ASSERT_TRUE(decimator_step(*point, *bound, law, v, e));
        integrate_segment(*plain, law, v);
    }
}

}  // namespace
}  // namespace orrin::synth
