/*
 * Checks the bell's magnitude in dB against an independent closed formula built on the standard
 * math library. The clamp test gives the function raw inputs and the formula the values they
 * should turn into, so a wrong clamp or fallback shows up as a difference. The second test needs
 * no formula: it pins the gain at the centre and the zero outside the open range from 0 to
 * Nyquist.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/filter/biquad/bell_response.hpp"

namespace orrin::filter {
namespace {

constexpr double kBellNaN = std::numeric_limits<double>::quiet_NaN();

// The formula with already-clamped inputs.
double bell_reference_db(double rate, double centre, double q, double gain, double f) {
    // Dividing by 40 gives the square root of the linear gain. At f = centre, b is 0 and the ratio
    // below becomes a * a, so 12 dB gives 10^0.6 and comes back as 12 dB.
    const double a = std::pow(10.0, gain / 40.0);
    const double w0 = std::tan(std::numbers::pi * centre / rate);
    const double w = std::tan(std::numbers::pi * f / rate);
    const double b = w0 * w0 - w * w;
    const double c = w0 * w / q;
    return 20.0 * std::log10(std::hypot(b, a * c) / std::hypot(b, c / a));
}

TEST(BellMagnitude, InputsAreClampedWithFallbacksForNonFiniteValues) {
    struct Case {
        const char* what;
        float rate;
        double centre, q, gain, f;
        double rate_used, centre_used, q_used, gain_used;
    };
    const float nan_rate = std::numeric_limits<float>::quiet_NaN();
    // Each probe lies off the centre in use. On the centre every Q reads the same gain, so a wrong
    // Q clamp would go unseen there; the Q 100 row probes 990 Hz, on the skirt of a narrow bell.
    const Case cases[] = {
        {"rate 4000 -> 8000", 4000.0f, 1000.0, 1.0, 6.0, 700.0, 8000.0, 1000.0, 1.0, 6.0},
        {"NaN rate -> 48000", nan_rate, 1000.0, 1.0, 6.0, 700.0, 48000.0, 1000.0, 1.0, 6.0},
        {"centre 5 -> 20", 48000.0f, 5.0, 1.0, 6.0, 30.0, 48000.0, 20.0, 1.0, 6.0},
        {"centre 30000 -> 21600", 48000.0f, 30000.0, 1.0, 6.0, 15000.0, 48000.0, 21600.0, 1.0, 6.0},
        {"NaN centre -> 1000", 48000.0f, kBellNaN, 1.0, 6.0, 700.0, 48000.0, 1000.0, 1.0, 6.0},
        {"Q 0.1 -> 0.25", 48000.0f, 1000.0, 0.1, 6.0, 700.0, 48000.0, 1000.0, 0.25, 6.0},
        {"Q 100 -> 32", 48000.0f, 1000.0, 100.0, 6.0, 990.0, 48000.0, 1000.0, 32.0, 6.0},
        {"NaN Q -> 1", 48000.0f, 1000.0, kBellNaN, 6.0, 700.0, 48000.0, 1000.0, 1.0, 6.0},
        {"gain 60 -> 48", 48000.0f, 1000.0, 1.0, 60.0, 700.0, 48000.0, 1000.0, 1.0, 48.0},
        {"gain -60 -> -48", 48000.0f, 1000.0, 1.0, -60.0, 700.0, 48000.0, 1000.0, 1.0, -48.0},
        {"NaN gain -> 0", 48000.0f, 1000.0, 1.0, kBellNaN, 700.0, 48000.0, 1000.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        // The reference rounds differently near a narrow bell's skirt: a bound far below a clamp's effect.
        EXPECT_NEAR(bell_magnitude_db(c.rate, c.centre, c.q, c.gain, c.f),
                    bell_reference_db(c.rate_used, c.centre_used, c.q_used, c.gain_used, c.f), 1e-12)
            << c.what;
    }
    // The clamped centre is where the full gain lands.
    EXPECT_NEAR(bell_magnitude_db(48000.0f, 30000.0, 1.0, 6.0, 21600.0), 6.0, 1e-9);
    // The rate is raised to 8000, whose cutoff limit of 3600 leaves the centre at 1000.
    EXPECT_NEAR(bell_magnitude_db(4000.0f, 1000.0, 1.0, 6.0, 1000.0), 6.0, 1e-9);
}

TEST(BellMagnitude, FullGainAtTheCentreAndNothingAtZeroOrNyquist) {
    for (const double gain : {-48.0, -9.0, 0.0, 3.0, 12.5, 48.0}) {
        EXPECT_NEAR(bell_magnitude_db(48000.0f, 1000.0, 0.7, gain, 1000.0), gain, 1e-9) << gain;
        // A centre of 18000 is still under 0.45 * 44100 = 19845, so it is not clamped.
        EXPECT_NEAR(bell_magnitude_db(44100.0f, 18000.0, 4.0, gain, 18000.0), gain, 1e-9) << gain;
    }
    for (const double f : {0.0, -10.0, 24000.0, 30000.0, kBellNaN, std::numeric_limits<double>::infinity()}) {
        // Exact equality holds because these probes must give a plain 0, not a small computed
        // value. Nyquist itself, 24000, counts as outside.
        EXPECT_EQ(bell_magnitude_db(48000.0f, 1000.0, 1.0, 12.0, f), 0.0) << f;
    }
    // Just below Nyquist the answer is still finite and small.
    const double near = bell_magnitude_db(48000.0f, 1000.0, 1.0, 12.0, 23999.0);
    EXPECT_TRUE(std::isfinite(near));
    // Towards Nyquist the warped frequency w grows without bound. The difference of squares grows
    // with w squared but the cross term only with w, so the ratio tends to 1 and the level to 0
    // dB.
    EXPECT_LT(std::abs(near), 0.1);
}

}  // namespace
}  // namespace orrin::filter
