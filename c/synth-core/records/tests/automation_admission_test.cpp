/*
 * Checks which automation points a value law admits, and the upper limit a catalog law reaches at
 * a given sample rate. Single points go through one(), which wraps them as a lane of length one,
 * while LaneWalk passes whole lanes to the same function. The expected results depend on value
 * range, curve, numeric precision and sample rate together.
 */
#include "orrin/synth/automation/admission.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// clang-format off
constexpr ParameterDescriptor kCutoff{"Cutoff", 20.0f, 20000.0f, 1200.0f, 5.0f, ParameterId(ParameterCode::Cutoff),
                                      ParameterUnit::Hertz, ParameterScale::Logarithmic};
// Discrete scale: the cases below use it for the rule that values must be whole and on the step
// curve.
constexpr ParameterDescriptor kMode{"Mode", 0.0f, 3.0f, 0.0f, 0.0f, ParameterId(ParameterCode::SyncMode),
                                    ParameterUnit::Choice, ParameterScale::Discrete};
// Has no usable maximum, which leaves the sample rate as the only upper limit.
constexpr ParameterDescriptor kOpenHz{"Open", 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 5.0f,
                                      ParameterId(ParameterCode::Cutoff), ParameterUnit::Hertz, ParameterScale::Linear};
// clang-format on

LanePoint p64(double v, std::uint8_t curve = kStepCurve) { return {MappingValue::binary64(v), curve}; }
LanePoint p32(float v, std::uint8_t curve = kStepCurve) { return {MappingValue::binary32(v), curve}; }

// The defaults suit binary64 points at 44.1 kHz; the lane precision is a separate argument so that
// a test can make it disagree with the point.
bool one(LanePoint point, const AutomationValueLaw& law, std::uint32_t rate = 44100,
         MapPrecision lane = MapPrecision::Binary64) {
    return automation_points_admitted(std::span(&point, 1), lane, law, rate);
}

TEST(AutomationAdmission, SinglePointsAgainstEachLaw) {
    const auto unit = AutomationValueLaw::unit();
    const auto cutoff = AutomationValueLaw::catalog(kCutoff);
    const auto mode = AutomationValueLaw::catalog(kMode);
    const auto control = AutomationValueLaw::control(-96.0, 96.0, true);
    struct Case {
        LanePoint point;
        const AutomationValueLaw* law;
        std::uint32_t rate;
        bool admitted;
    };
    // At 48 kHz the rate would allow 0.45 × 48000 = 21600, so the descriptor's own 20000 is the
    // limit that counts. Curve 1 passes under the unit law but not under the discrete one, and the
    // whole-number control law refuses 12.0 because of curve 2 alone.
    const Case cases[] = {
        {p64(0.0), &unit, 44100, true},
        {p64(1.0), &unit, 44100, true},
        {p64(-0.001), &unit, 44100, false},
        {p64(1.001), &unit, 44100, false},
        {p64(0.5, 1), &unit, 44100, true},
        // Hz bound at 44.1 kHz: 0.45 × 44100 = 19845.
        {p64(19845.0), &cutoff, 44100, true},
        {p64(19846.0), &cutoff, 44100, false},
        {p64(20000.0), &cutoff, 48000, true},
        {p64(19.999), &cutoff, 48000, false},
        // Rates are clamped to 8000..=384000 before the 0.45 factor.
        {p64(3600.0), &cutoff, 1000, true},
        {p64(3600.5), &cutoff, 1000, false},
        // Whole-number targets need whole values on the step curve.
        {p64(3.0), &mode, 44100, true},
        {p64(2.5), &mode, 44100, false},
        {p64(3.0, 1), &mode, 44100, false},
        {p64(-96.0), &control, 44100, true},
        {p64(-96.5), &control, 44100, false},
        {p64(12.0, 2), &control, 44100, false},
        // NaN and infinities are never admitted.
        {p64(kNaN), &unit, 44100, false},
        {p64(kNaN), &cutoff, 44100, false},
        {p64(kNaN), &mode, 44100, false},
        {p64(kInf), &unit, 44100, false},
        {p64(-kInf), &unit, 44100, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(one(c.point, *c.law, c.rate), c.admitted) << "case " << i;
    }
}

TEST(AutomationAdmission, LaneWalk) {
    const auto unit = AutomationValueLaw::unit();
    // An empty lane has nothing to refuse and is admitted.
    EXPECT_TRUE(automation_points_admitted({}, MapPrecision::Binary32, unit, 48000));

    // Precision must match the lane, whatever the value.
    EXPECT_FALSE(one(p64(0.5), unit, 48000, MapPrecision::Binary32));
    EXPECT_FALSE(one(p32(0.5f), unit, 48000, MapPrecision::Binary64));
    EXPECT_TRUE(one(p32(0.5f), unit, 48000, MapPrecision::Binary32));

    // One bad point anywhere refuses the lane.
    std::vector<LanePoint> lane{p32(0.0f), p32(0.25f, 1), p32(1.0f)};
    EXPECT_TRUE(automation_points_admitted(lane, MapPrecision::Binary32, unit, 48000));
    // The middle point is replaced, so a check of only the first or last point would miss it.
    lane[1] = p32(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(automation_points_admitted(lane, MapPrecision::Binary32, unit, 48000));
}

TEST(AutomationAdmission, CatalogMaximumFollowsTheRateCap) {
    const auto cutoff = AutomationValueLaw::catalog(kCutoff);
    // 0.45 × 44100 = 19845 lies below the catalog maximum and wins; 0.45 × 96000 = 43200 lies
    // above it, so 20000 stands. A rate of 0 is raised to 8000, which gives 3600.
    EXPECT_EQ(cutoff.maximum_at_rate(44100), 19845.0);
    EXPECT_EQ(cutoff.maximum_at_rate(96000), 20000.0);
    EXPECT_EQ(cutoff.maximum_at_rate(0), 3600.0);
    // A NaN maximum leaves the rate cap alone.
    EXPECT_EQ(AutomationValueLaw::catalog(kOpenHz).maximum_at_rate(400000), 172800.0);
    // The unit law keeps its maximum of 1 whatever the rate cap would be.
    EXPECT_EQ(AutomationValueLaw::unit().maximum_at_rate(8000), 1.0);
}

}  // namespace
}  // namespace orrin::synth
