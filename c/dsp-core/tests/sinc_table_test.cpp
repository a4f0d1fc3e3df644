/*
 * Checks the coefficient table by its properties and against a filter computed afresh in double
 * precision. The rows must sum to 1, the half-frame row must mirror itself, and selected rows must
 * match the formula. All tests read through row_of, which goes to the one shared table instance,
 * and the last test confirms that indices past its end stop the process.
 */
#include "orrin/dsp/sinc/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::dsp {
namespace {

const float* row_of(std::size_t block, std::size_t phase_row) { return SincTable::instance().row(block, phase_row); }

TEST(SincTable, EveryRowSumsToOne) {
    for (std::size_t c = 0; c < kSincBlocks; ++c) {
        for (std::size_t n = 0; n < kSincPhaseRows; ++n) {
            const float* row = row_of(c, n);
            double sum = 0.0;
            for (std::size_t k = 0; k < kSincTaps; ++k) {
                sum += row[k];
            }
            ASSERT_NEAR(sum, 1.0, 1e-6) << "block " << c << " row " << n;
        }
    }
}

TEST(SincTable, HalfFrameRowIsSymmetricInEveryBlock) {
    for (std::size_t c = 0; c < kSincBlocks; ++c) {
        const float* row = row_of(c, 256);
        // Row 256 lies half a frame on, so taps k and 63 - k are equally far from the centre: taps
        // 0 and 63 are at -31.5 and +31.5.
        for (std::size_t k = 0; k < kSincTaps / 2; ++k) {
            ASSERT_EQ(row[k], row[63 - k]) << "block " << c << " tap " << k;
        }
    }
}

// Even at a whole-frame position the interpolator low-passes: the centre tap is
// about 0.8 and its neighbours are not zero.
TEST(SincTable, WholeFrameRowIsLowPass) {
    const float* row = row_of(0, 0);
    EXPECT_EQ(std::max_element(row, row + kSincTaps) - row, 31);
    EXPECT_NEAR(row[31], 0.8, 0.01);
    EXPECT_NE(row[30], 0.0f);
    EXPECT_NE(row[32], 0.0f);
}

// Kaiser-windowed sinc (beta 8.6 over offsets -32..32) with cutoff 0.4 / (c / 32 + 1),
// normalised to unit DC gain, computed independently with the library's I0.
TEST(SincTable, MatchesKaiserWindowedSinc) {
    const double beta = 8.6;
    const double i0_beta = std::cyl_bessel_i(0.0, beta);
    // The choice includes block 32 and row 512, the last of each, which serve as upper neighbours
    // in blends.
    for (std::size_t c : {0u, 7u, 16u, 31u, 32u}) {
        const double fc = 0.4 / (1.0 + static_cast<double>(c) / 32.0);
        for (std::size_t n : {0u, 1u, 100u, 256u, 511u, 512u}) {
            double h[kSincTaps];
            double sum = 0.0;
            for (std::size_t k = 0; k < kSincTaps; ++k) {
                // Offset of tap k from the read position, from -32 (tap 0, row 512) to 32 (tap 63,
                // row 0).
                const double t = static_cast<double>(k) - 31.0 - static_cast<double>(n) / 512.0;
                const double x = t / 32.0;
                const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / i0_beta;
                // At t = 0 the quotient would be 0 / 0, so its limit 2 * fc is used.
                const double sinc =
                    t == 0.0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * t) / (std::numbers::pi * t);
                h[k] = sinc * window;
                sum += h[k];
            }
            const float* row = row_of(c, n);
            for (std::size_t k = 0; k < kSincTaps; ++k) {
                ASSERT_NEAR(row[k], h[k] / sum, 1e-7) << "block " << c << " row " << n << " tap " << k;
            }
        }
    }
}

TEST(SincTableDeathTest, RowBeyondTableStops) {
    EXPECT_DEATH(row_of(kSincBlocks, 0), "sinc table row out of range");
    EXPECT_DEATH(row_of(0, kSincPhaseRows), "sinc table row out of range");
}

}  // namespace
}  // namespace orrin::dsp
