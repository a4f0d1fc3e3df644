#include "orrin/dsp/interpolate/catmull_rom.hpp"

#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace orrin::dsp {
namespace {

constexpr double kCatmullRomInf = std::numeric_limits<double>::infinity();

TEST(CatmullRom, ReadsTable) {
    const std::vector<float> ramp{0.0f, 1.0f, 2.0f, 3.0f};
    const std::vector<float> wave{0.5f, -1.25f, 3.0f, 0.75f, -2.0f};
    struct Case {
        const std::vector<float>* table;
        double position;
        float expected;
    };
    for (const Case c : {
             Case{&ramp, 1.5, 1.5f},  // a line stays a line
             Case{&wave, 2.0, 3.0f},  // integer positions read exactly
             Case{&wave, 4.0, -2.0f},
             Case{&wave, -10.0, 0.5f},   // before the start: first value
             Case{&wave, 1e300, -2.0f},  // past the end: last value
             Case{&wave, -1e300, 0.5f},
             Case{&wave, 9.7, -2.0f},
             Case{&wave, std::numeric_limits<double>::quiet_NaN(), 0.0f},
             Case{&wave, kCatmullRomInf, 0.0f},
             Case{&wave, -kCatmullRomInf, 0.0f},
         }) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(catmull_rom_sample(*c.table, c.position), c.expected);
    }
    EXPECT_EQ(catmull_rom_sample({}, 0.0), 0.0f);
    const std::array<float, 1> single{0.625f};
    for (const double p : {-3.5, 0.0, 0.3, 7.9, 1e18}) EXPECT_EQ(catmull_rom_sample(single, p), 0.625f) << p;
}

// Between samples the cubic passes through the neighbours with the
// Catmull-Rom tangents (p2 - p0) / 2 and (p3 - p1) / 2.
TEST(CatmullRom, MatchesTheCubicBetweenSamples) {
    const std::vector<float> v{0.0f, 1.0f, 4.0f, 9.0f, 16.0f, 25.0f};
    for (const double p : {1.25, 2.5, 3.75}) {
        const int i = int(p);
        const double t = p - i;
        const double p0 = v[i - 1], p1 = v[i], p2 = v[i + 1], p3 = v[i + 2];
        const double expected = 0.5 * ((2.0 * p1) + (-p0 + p2) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                                       (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
        EXPECT_NEAR(catmull_rom_sample(v, p), expected, 1e-5) << p;
        // A quadratic is reproduced exactly away from the ends.
        EXPECT_NEAR(catmull_rom_sample(v, p), p * p, 1e-5) << p;
    }
}

TEST(CatmullRom, DoesNotAllocate) {
    const std::vector<float> v{0.0f, 1.0f, 0.0f, -1.0f};
    orrin::testing::AllocationGuard guard;
    float acc = 0.0f;
    for (int n = 0; n < 256; ++n) acc += catmull_rom_sample(v, 0.013 * n);
    EXPECT_TRUE(std::isfinite(acc));
}

}  // namespace
}  // namespace orrin::dsp
