/*
 * Checks that the different routes through the prepared FFT agree bit for bit, and that the result
 * is a Fourier transform by comparing it with a direct long double sum. Helpers templated on the
 * element type build seeded signals, run a route and its reference on copies, and compare. Scalar
 * transforms are the reference for the vector tiers; the whole forward transform is the reference
 * for stepped and pre-reversed input. Two parameterized tests share one list of tiers and skip
 * those the processor cannot run. Bad sizes and lengths are tested as process deaths.
 */
#include "orrin/fft/prepared/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "prepared/fft_tiers.hpp"

namespace {

using orrin::CpuTier;
using orrin::fft::FftCursor;
using orrin::fft::FftSwap;
using orrin::fft::FftTableLengths;
using orrin::fft::PreparedFft;

// Draws in double and narrows to T, so one seed gives float and double signals that differ just by
// rounding.
template <class T>
std::vector<T> random_signal(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> v(n);
    for (auto& x : v) x = static_cast<T>(dist(rng));
    return v;
}

// Compares memory rather than values: +0 and -0 count as different, and a NaN equals itself when
// the bits match.
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(PreparedFftTables, LengthsAndSwapListsFollowTheBitReversal) {
    struct Case {
        std::uint64_t n;
        std::uint64_t pairs;
    };
    // The pair counts follow from the indices that reverse to themselves: 1024 has 10 bits, so 32
    // of them, and (1024 - 32) / 2 = 496.
    for (const Case c : {Case{2, 0}, Case{4, 1}, Case{8, 2}, Case{16, 6}, Case{32, 12}, Case{1024, 496}}) {
        const auto lengths = PreparedFft<double>::table_lengths(c.n);
        EXPECT_EQ(lengths, (FftTableLengths{c.n - 1, c.n - 1, c.pairs})) << c.n;
        const PreparedFft<double> fft(c.n);
        EXPECT_EQ(fft.cos_table().size(), c.n - 1);
        EXPECT_EQ(fft.sin_table().size(), c.n - 1);
        ASSERT_EQ(fft.swaps().size(), c.pairs);
        for (const FftSwap s : fft.swaps()) EXPECT_LT(s.i, s.j);
    }
    const PreparedFft<float> eight(8);
    ASSERT_EQ(eight.swaps().size(), 2u);
    // In three bits 1 = 001 reverses to 100 = 4 and 3 = 011 to 110 = 6; 0, 2, 5 and 7 stay in
    // place.
    EXPECT_EQ(eight.swaps()[0], (FftSwap{1, 4}));
    EXPECT_EQ(eight.swaps()[1], (FftSwap{3, 6}));

    // The largest size passes both checks without building anything.
    const std::uint64_t big = std::uint64_t{1} << 32;
    // With 32 bits, 2^16 = 65536 indices are their own reversal.
    EXPECT_EQ(PreparedFft<float>::table_lengths(big), (FftTableLengths{big - 1, big - 1, (big - 65536) / 2}));
}

TEST(PreparedFftTables, LaterBlocksCopyTheFirstAndSinglePrecisionIsNative) {
    const std::size_t n = 64;
    const PreparedFft<float> fft(n);
    const auto cs = fft.cos_table();
    const auto sn = fft.sin_table();
    for (std::size_t j = 0; j < n / 2; ++j) {
        // Repeats the constructor's float arithmetic, product before division, because the
        // comparison below allows no error.
        const float theta = (static_cast<float>(j) * 6.2831855f) / static_cast<float>(n);
        EXPECT_EQ(cs[j], orrin::math::cosf(theta)) << j;
        EXPECT_EQ(sn[j], orrin::math::sinf(theta)) << j;
    }
    // Walks the blocks for m = 16 down to 1; the one for 16 starts at 32 and copies every second
    // entry of the first. The loop ends when halving 1 gives 0.
    for (std::size_t m = n / 4; m >= 1; m /= 2) {
        const std::size_t step = (n / 2) / m;
        for (std::size_t j = 0; j < m; ++j) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(cs[n - 2 * m + j]), std::bit_cast<std::uint32_t>(cs[j * step]));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(sn[n - 2 * m + j]), std::bit_cast<std::uint32_t>(sn[j * step]));
        }
    }
    const PreparedFft<double> wide(n);
    EXPECT_EQ(wide.sin_table()[3], orrin::math::sin((3.0 * 6.283185307179586) / 64.0));
}

TEST(PreparedFftDeathTest, InvalidSizesStop) {
    // 12 is even but no power of two, so evenness alone would not be enough to pass.
    for (std::uint64_t n : {0ull, 1ull, 3ull, 12ull}) {
        EXPECT_DEATH(PreparedFft<double>::table_lengths(n), "FFT size must be a power of two >= 2");
        EXPECT_DEATH(PreparedFft<float>{n}, "FFT size must be a power of two >= 2");
    }
    // 2^33 is a power of two and passes the first check, so it is the bit limit that stops it.
    const std::uint64_t too_big = std::uint64_t{1} << 33;
    EXPECT_DEATH(PreparedFft<double>::table_lengths(too_big), "FFT size must fit the bit-reversal table");
    EXPECT_DEATH(PreparedFft<double>{too_big}, "FFT size must fit the bit-reversal table");
}

TEST(PreparedFftDeathTest, MismatchedLengthsStopBeforeAnyChange) {
    const PreparedFft<double> fft(8);
    std::vector<double> short_re(7), re(8), long_im(9), im(8);
    // Both parts have wrong lengths here, which shows that the real part is checked first.
    EXPECT_DEATH(fft.forward(short_re, long_im), "real part has 7 elements, expected the size 8");
    EXPECT_DEATH(fft.inverse(re, long_im), "imaginary part has 9 elements, expected the size 8");
    FftCursor cursor;
    EXPECT_DEATH(fft.forward_steps(re, std::span<double>(im).first(7), cursor, 1), "imaginary part has 7 elements");
}

TEST(PreparedFft, SmallCasesAreExact) {
    const PreparedFft<double> two(2);
    // The two-point transform is the sum and the difference: 3 + 5 = 8 and 3 - 5 = -2, 1 - 2 = -1
    // and 1 + 2 = 3.
    std::vector<double> re{3.0, 5.0}, im{1.0, -2.0};
    two.forward(re, im);
    EXPECT_EQ(re, (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(im, (std::vector<double>{-1.0, 3.0}));

    for (std::size_t n : {2u, 8u, 64u, 4096u}) {
        const PreparedFft<double> fft(n);
        std::vector<double> r(n, 0.0), i(n, 0.0);
        // An impulse at index 0 stays there under bit reversal and meets just zeros in the
        // butterflies, so its flat spectrum comes out without rounding and can be compared
        // exactly.
        r[0] = 1.0;
        fft.forward(r, i);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(r[k], 1.0) << n << " " << k;
            ASSERT_EQ(i[k], 0.0) << n << " " << k;
        }
        // Going back, the ones add up to n exactly, and scaling by 1/n, exact for a power of two,
        // restores the impulse.
        fft.inverse(r, i);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(r[k], k == 0 ? 1.0 : 0.0) << n << " " << k;
            ASSERT_EQ(std::abs(i[k]), 0.0) << n << " " << k;
        }
    }
}

template <class T>
void check_against_dft(std::size_t n, double tolerance) {
    const PreparedFft<T> fft(n);
    auto re = random_signal<T>(n, 11 + n);
    auto im = random_signal<T>(n, 97 + n);
    std::vector<std::complex<long double>> expected(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // The twiddle repeats after n steps, so reducing k * t modulo n keeps the angle within
            // one turn and the reference accurate.
            const long double angle = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((k * t) % n) /
                                      static_cast<long double>(n);
            sum +=
                std::complex<long double>(re[t], im[t]) * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        expected[k] = sum;
    }
    const auto r0 = re;
    const auto i0 = im;
    fft.forward(re, im);
    for (std::size_t k = 0; k < n; ++k) {
        // Outputs of a random signal grow like the square root of n, so the allowed error does
        // too. The round trip below returns to the input's scale and uses the plain tolerance.
        ASSERT_NEAR(re[k], expected[k].real(), tolerance * std::sqrt(double(n))) << n << " " << k;
        ASSERT_NEAR(im[k], expected[k].imag(), tolerance * std::sqrt(double(n))) << n << " " << k;
    }
    fft.inverse(re, im);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_NEAR(re[k], r0[k], tolerance) << n << " " << k;
        ASSERT_NEAR(im[k], i0[k], tolerance) << n << " " << k;
    }
}

TEST(PreparedFft, MatchesTheDirectTransformAndRoundTrips) {
    // The sizes fall on both sides of the change from swap list to tiled reversal, at 256 doubles
    // and 1024 floats.
    for (std::size_t n : {2u, 4u, 16u, 32u, 128u, 512u, 2048u}) {
        check_against_dft<double>(n, 1e-13);
        check_against_dft<float>(n, 2e-5);
    }
}

// Starts the inverse from the same raw signal as the forward transform, not from its output, so a
// fault in one direction cannot show up as a failure of the other.
template <class T>
void check_tier(CpuTier tier, std::size_t n) {
    const PreparedFft<T> fft(n);
    const auto re0 = random_signal<T>(n, static_cast<unsigned>(n));
    const auto im0 = random_signal<T>(n, static_cast<unsigned>(3 * n));
    auto ref_re = re0, ref_im = im0;
    orrin::fft::detail::forward_scalar<T>(fft, ref_re, ref_im);
    auto inv_re = re0, inv_im = im0;
    orrin::fft::detail::inverse_scalar<T>(fft, inv_re, inv_im);
    auto re = re0, im = im0;
    orrin::fft::detail::forward_on<T>(tier, fft, re, im);
    EXPECT_TRUE(same_bits(re, ref_re) && same_bits(im, ref_im)) << "forward, size " << n;
    re = re0;
    im = im0;
    orrin::fft::detail::inverse_on<T>(tier, fft, re, im);
    EXPECT_TRUE(same_bits(re, inv_re) && same_bits(im, inv_im)) << "inverse, size " << n;
}

}  // namespace

namespace orrin {
// Names the tier in test listings.
static void PrintTo(CpuTier tier, std::ostream* out) { *out << cpu_tier_name(tier); }
}  // namespace orrin

namespace {

class SimdTier : public ::testing::TestWithParam<CpuTier> {};

TEST_P(SimdTier, GivesTheScalarBits) {
    const CpuTier tier = GetParam();
    if (tier > orrin::cpu_tier()) {
        GTEST_SKIP() << "processor cannot run the " << orrin::cpu_tier_name(tier) << " tier";
    }
    // Starts at 2 so that sizes too small for the tier's vectors, which use narrower passes or the
    // scalar loops, are covered too.
    for (std::size_t n = 2; n <= (1u << 16); n *= 2) {
        check_tier<float>(tier, n);
        check_tier<double>(tier, n);
    }
}

// Also covers the SimdTier test defined further down, because the framework expands the parameters
// after all tests are registered.
INSTANTIATE_TEST_SUITE_P(PreparedFft, SimdTier,
                         ::testing::Values(CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f),
                         [](const auto& tier) { return std::string(orrin::cpu_tier_name(tier.param)); });

TEST(PreparedFft, NonFiniteValuesPropagate) {
    const PreparedFft<double> fft(16);
    std::vector<double> re(16, 1.0), im(16, 0.0);
    // Every output depends on every input, and NaN times zero is still NaN, so one bad sample must
    // reach all 16 outputs.
    re[5] = std::numeric_limits<double>::quiet_NaN();
    fft.forward(re, im);
    for (double x : re) EXPECT_TRUE(std::isnan(x));
}

template <class T>
void check_steps(std::size_t n, std::uint64_t budget) {
    const PreparedFft<T> fft(n);
    auto want_re = random_signal<T>(n, 5);
    auto want_im = random_signal<T>(n, 6);
    auto re = want_re, im = want_im;
    fft.forward(want_re, want_im);

    FftCursor cursor;
    std::size_t calls = 0;
    // Total swaps and butterflies, where bit_width(n - 1) is log2 n: size 8 gives 2 + 4 * 3 = 14.
    // A call with a nonzero budget does at least one unit, so more calls than this mean the cursor
    // is stuck.
    const std::size_t work = fft.swaps().size() + (n / 2) * std::bit_width(n - 1);
    while (!fft.forward_steps(re, im, cursor, budget)) {
        ASSERT_LE(++calls, work + 1) << "no progress";
    }
    EXPECT_TRUE(same_bits(re, want_re) && same_bits(im, want_im)) << n << " budget " << budget;
    EXPECT_EQ(cursor, (FftCursor{fft.swaps().size(), n, 0}));
    // Further calls change nothing.
    EXPECT_TRUE(fft.forward_steps(re, im, cursor, 1000));
    EXPECT_EQ(cursor, (FftCursor{fft.swaps().size(), n, 0}));
    EXPECT_TRUE(same_bits(re, want_re) && same_bits(im, want_im));
}

TEST(PreparedFftSteps, AnyBudgetReachesTheForwardBits) {
    for (std::size_t n : {2u, 8u, 64u, 1024u}) {
        // A budget of 1 pauses after each single operation, 3 and 7 stop in the middle of stages,
        // and the largest value finishes in one call.
        for (std::uint64_t budget : {1ull, 3ull, 7ull, 128ull, 1000ull, ~0ull}) {
            check_steps<float>(n, budget);
            check_steps<double>(n, budget);
        }
    }
}

TEST(PreparedFftSteps, ZeroBudgetOnlyEntersTheFirstStage) {
    const PreparedFft<double> fft(8);
    std::vector<double> re{1, 2, 3, 4, 5, 6, 7, 8}, im(8, 0.0);
    const auto before = re;
    FftCursor cursor;
    EXPECT_FALSE(fft.forward_steps(re, im, cursor, 0));
    EXPECT_EQ(cursor, (FftCursor{0, 1, 0}));
    EXPECT_EQ(re, before);
    // Two swaps and one butterfly: the stage cursor stops inside the first stage.
    EXPECT_FALSE(fft.forward_steps(re, im, cursor, 3));
    EXPECT_EQ(cursor, (FftCursor{2, 1, 1}));
}

TEST(PreparedFft, TransformsDoNotAllocate) {
    const PreparedFft<float> fft(1024);
    auto re = random_signal<float>(1024, 1);
    auto im = random_signal<float>(1024, 2);
    FftCursor cursor;
    // Created after the tables, signals and cursor, so the transforms alone run while it is alive.
    orrin::testing::AllocationGuard guard;
    fft.forward(re, im);
    fft.inverse(re, im);
    while (!fft.forward_steps(re, im, cursor, 128)) {
    }
}

// A signal placed in bit-reversed order by its caller transforms to the forward bits,
// at sizes on the swap list and on the tiled reversal, with the swaps applied by hand.
TEST(PreparedFft, ForwardOfReversedGivesTheForwardBits) {
    for (const std::size_t n : {2u, 16u, 2048u, 8192u}) {
        const PreparedFft<float> fft(n);
        const auto re0 = random_signal<float>(n, 5);
        const auto im0 = random_signal<float>(n, 6);
        auto re = re0;
        auto im = im0;
        fft.forward(re, im);
        auto rre = re0;
        auto rim = im0;
        // Uses the swap list at all sizes, so at 2048 and 8192 the test also compares the list
        // with the tiled reversal inside forward.
        for (const FftSwap& s : fft.swaps()) {
            std::swap(rre[s.i], rre[s.j]);
            std::swap(rim[s.i], rim[s.j]);
        }
        // The vectors are wrapped by hand because T cannot be deduced through a conversion from
        // vector to span.
        orrin::fft::forward_of_reversed(fft, std::span(rre), std::span(rim));
        EXPECT_TRUE(same_bits(rre, re) && same_bits(rim, im)) << "size " << n;
    }
}

}  // namespace

namespace {

// The bit-reversed signal with each 64-element block transposed, as a gathering caller writes it,
// transforms to the forward bits on every tier this processor runs, in one cache block and in several.
template <class T>
void check_blocked(CpuTier tier, std::size_t n) {
    const PreparedFft<T> fft(n);
    auto re = random_signal<T>(n, 7);
    auto im = random_signal<T>(n, 8);
    auto bre = re;
    auto bim = im;
    fft.forward(re, im);
    for (const FftSwap& s : fft.swaps()) {
        std::swap(bre[s.i], bre[s.j]);
        std::swap(bim[s.i], bim[s.j]);
    }
    for (std::size_t g = 0; g < n; g += 64) {
        for (std::size_t a = 0; a < 8; ++a) {
            // Stopping below the diagonal swaps each pair once, for example elements 8 and 1;
            // running b over all 8 values would swap them back.
            for (std::size_t b = 0; b < a; ++b) {
                std::swap(bre[g + 8 * a + b], bre[g + 8 * b + a]);
                std::swap(bim[g + 8 * a + b], bim[g + 8 * b + a]);
            }
        }
    }
    // The expected values come from forward on the processor's own tier, so this check leans on
    // GivesTheScalarBits for the link to the scalar bits.
    orrin::fft::detail::forward_of_reversed_blocked_on(tier, fft, std::span(bre), std::span(bim));
    EXPECT_TRUE(same_bits(bre, re) && same_bits(bim, im)) << orrin::cpu_tier_name(tier) << " size " << n;
}

TEST_P(SimdTier, BlockedReversedInputGivesTheForwardBits) {
    const CpuTier tier = GetParam();
    if (tier > orrin::cpu_tier()) {
        GTEST_SKIP() << "processor cannot run the " << orrin::cpu_tier_name(tier) << " tier";
    }
    // Begins at the smallest size the blocked form accepts. At 16384, real and imaginary parts
    // fill four 32 KiB blocks for float and eight for double.
    for (const std::size_t n : {64u, 128u, 256u, 2048u, 16384u}) {
        check_blocked<float>(tier, n);
        check_blocked<double>(tier, n);
    }
}

}  // namespace
