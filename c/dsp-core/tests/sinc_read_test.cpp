// Windowed-sinc reads: addressing, edge windows, batch reads and tiers giving the
// same bits as single reads, allocation-free operation.
#include "orrin/dsp/sinc/read.hpp"

#include "orrin/testing/allocation_guard.hpp"
#include "sinc/address.hpp"
#include "sinc/kernels/kernels.hpp"
#include "sinc_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace orrin::dsp {
namespace {

using namespace sinc_detail;
using testing::reference_read1;
using testing::same_bits;

constexpr double kSincReadNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSincReadInf = std::numeric_limits<double>::infinity();
// 2^63 is the first double past the int64 range. kMaxI itself has no exact double: converted, it
// rounds up to this value.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr std::int64_t kMaxI = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinI = std::numeric_limits<std::int64_t>::min();

struct Source {
    std::vector<float> left;
    std::vector<float> right;
};

// Every frame distinct, so a wrong frame under a tap shows.
Source ramp(std::size_t frames) {
    // Left runs 1, 2, 3 and right -0.25, -0.75, -1.25, so swapped channels show as well as shifted
    // frames.
    Source s;
    for (std::size_t i = 0; i < frames; ++i) {
        s.left.push_back(static_cast<float>(i + 1));
        s.right.push_back(-0.5f * static_cast<float>(i + 1) + 0.25f);
    }
    return s;
}

// The position splits into its floor and a fraction times 512, whose whole part picks the row and
// whose rest is a: 3.999 gives integer 3 and 0.999 * 512 = 511.488, so row 511 and a = 0.488. The
// rate picks the block as (rate - 1) * 32: 1.3 gives 9.6, so block 9 and b = 0.6.
TEST(SincAddress, PhaseBandwidthAndIntegerPart) {
    struct Case {
        double position, rate;
        std::size_t block, row;
        double a, b;
        std::int64_t integer;
    };
    // Rates of 1 and below, and NaN, use block 0. Rates from 2 up, infinity included, stay at
    // block 31 with b = 1, which leaves block 32 as the upper neighbour for the blend. Negative
    // positions floor downwards, so -0.5 is integer -1 plus half a frame, row 256. The last two
    // positions check that large magnitudes reach int64 exactly.
    const Case cases[] = {
        {10.0, 1.0, 0, 0, 0.0, 0.0, 10},
        {100.25, 1.0, 0, 128, 0.0, 0.0, 100},
        {-0.5, 1.0, 0, 256, 0.0, 0.0, -1},
        {7.0, 0.5, 0, 0, 0.0, 0.0, 7},
        {7.0, kSincReadNaN, 0, 0, 0.0, 0.0, 7},
        {7.0, -3.0, 0, 0, 0.0, 0.0, 7},
        {7.0, 1.5, 16, 0, 0.0, 0.0, 7},
        {7.0, 1.75, 24, 0, 0.0, 0.0, 7},
        {7.0, 2.0, 31, 0, 0.0, 1.0, 7},
        {7.0, 10.0, 31, 0, 0.0, 1.0, 7},
        {7.0, kSincReadInf, 31, 0, 0.0, 1.0, 7},
        {7.0, 1.3, 9, 0, 0.0, 0.6, 7},
        {3.999, 1.0, 0, 511, 0.488, 0.0, 3},
        // Just below zero the fraction rounds to 1: the last row pair, a = 1.
        {-1e-20, 1.0, 0, 511, 1.0, 0.0, -1},
        {0x1p60, 1.0, 0, 0, 0.0, 0.0, std::int64_t{1} << 60},
        {-(0x1p63 - 1024.0), 1.0, 0, 0, 0.0, 0.0, -(kMaxI - 1023)},
    };
    const SincTable& table = SincTable::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " rate " << c.rate);
        const SincAddress got = address_read(c.position, c.rate, table.data());
        // Pointers are compared, so this must be the very row in the shared table and not a copy
        // with equal values.
        EXPECT_EQ(got.phase.row, table.row(c.block, c.row));
        EXPECT_NEAR(got.phase.a, c.a, 1e-9);
        EXPECT_NEAR(got.phase.b, c.b, 1e-9);
        EXPECT_EQ(got.integer, c.integer);
    }
}

// The address stays usable without a finite position: block 0 row 0, an integer that saturates (0
// for NaN), and a NaN fraction that later makes each coefficient NaN.
TEST(SincAddress, NonFinitePositionsGiveNaNFractionAndSaturatedIntegers) {
    const float* table = SincTable::instance().data();
    const struct {
        double position;
        std::int64_t integer;
    } cases[] = {{kSincReadNaN, 0}, {kSincReadInf, kMaxI}, {-kSincReadInf, kMinI}};
    for (const auto& c : cases) {
        const SincAddress got = address_read(c.position, 1.0, table);
        EXPECT_TRUE(std::isnan(got.phase.a)) << c.position;
        EXPECT_EQ(got.integer, c.integer) << c.position;
        EXPECT_EQ(got.phase.row, table);
    }
}

// Finite positions at or beyond 2^63 in magnitude are brought back into int64 range before
// addressing. A periodic source takes the non-negative remainder: -10^19 is -1 (mod 3), hence 2. A
// clamped source goes 64 frames past its end, where the whole window sees the edge frame: 164 with
// 100 frames puts tap 0 at frame 133.
TEST(SincAddress, RemotePositions) {
    const struct {
        double position;
        std::size_t frames;
        bool periodic;
        double want;
    } cases[] = {
        {1e19, 3, true, 1.0},  // 10^19 = 1 (mod 3)
        {-1e19, 3, true, 2.0},
        {kTwo63, 1000, true, 808.0},  // 2^63 = 808 (mod 1000)
        {1e19, 100, false, 164.0},
        {-1e19, 100, false, -64.0},
        {-kTwo63, 100, false, -64.0},
        {0x1p63 - 1024.0, 100, false, 0x1p63 - 1024.0},
        {-(0x1p63 - 1024.0), 100, true, -(0x1p63 - 1024.0)},
        {kSincReadInf, 100, true, kSincReadInf},
        {-kSincReadInf, 100, false, -kSincReadInf},
    };
    // Smaller magnitudes come back unchanged even for a periodic source, and so do the infinities.
    for (const auto& c : cases) {
        EXPECT_EQ(remote_position(c.position, c.frames, c.periodic), c.want)
            << c.position << " in " << c.frames << (c.periodic ? " periodic" : " clamp");
    }
    // NaN is unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(remote_position(kSincReadNaN, 10, true)));
}

// The frames under the taps, described per case, read through the scalar model.
TEST(SincRead, EdgeWindows) {
    // frame_under_tap states the source frame expected under tap k. Tap 31 sits on
    // floor(position), so a window covers floor - 31 to floor + 32: position 10 starts at frame
    // -21, and clamping puts frame 0 under taps 0 to 21.
    struct Case {
        const char* what;
        std::size_t frames;
        bool periodic;
        double position;
        std::function<std::size_t(std::size_t)> frame_under_tap;
    };
    // With 100 frames, a window at 31.0 starts exactly on frame 0 and one at 67.5 ends exactly on
    // frame 99, while 30.5 and 68.5 each hang one frame over. In the last case 2^60 = 1 (mod 7),
    // so tap 0 lies at 1 - 31; adding 7 * 5 keeps the unsigned sum from wrapping below zero.
    const Case cases[] = {
        {"clamp before start", 100, false, 10.0, [](std::size_t k) { return k < 21 ? 0 : k - 21; }},
        {"periodic before start", 100, true, -0.5, [](std::size_t k) { return k < 32 ? 68 + k : k - 32; }},
        {"in place", 1000, false, 100.25, [](std::size_t k) { return 69 + k; }},
        {"first frame under tap 0", 100, true, 31.0, [](std::size_t k) { return k; }},
        {"one frame before start, clamp", 100, false, 30.5, [](std::size_t k) { return k == 0 ? 0 : k - 1; }},
        {"last frame under tap 63", 100, false, 67.5, [](std::size_t k) { return 36 + k; }},
        {"one past the end, clamp", 100, false, 68.5, [](std::size_t k) { return std::min<std::size_t>(37 + k, 99); }},
        {"one past the end, periodic", 100, true, 68.5, [](std::size_t k) { return (37 + k) % 100; }},
        {"far below, clamp", 100, false, -1e19, [](std::size_t) { return 0; }},
        {"far above, clamp", 100, false, 1e19, [](std::size_t) { return 99; }},
        {"far above, periodic over 3 frames", 3, true, 1e19, [](std::size_t k) { return k % 3; }},
        {"far below, periodic over 3 frames", 3, true, -1e19, [](std::size_t k) { return (k + 1) % 3; }},
        {"single frame", 1, true, 0.3, [](std::size_t) { return 0; }},
        {"beyond 2^53, periodic", 7, true, 0x1p60, [](std::size_t k) { return (1 + 7 * 5 - 31 + k) % 7; }},
    };
    for (const KernelFamily family : {KernelFamily::ordered, KernelFamily::balanced}) {
        const SincKernel& set = family == KernelFamily::ordered ? SincKernel::ordered() : SincKernel::balanced();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Source s = ramp(c.frames);
            float left[64];
            float right[64];
            // The 64 expected frames are laid out flat, so the scalar model needs no edge rules of
            // its own.
            for (std::size_t k = 0; k < 64; ++k) {
                left[k] = s.left[c.frame_under_tap(k)];
                right[k] = s.right[c.frame_under_tap(k)];
            }
            // The rates give block 0 with b = 0, a blend between two blocks, and the upper end
            // with b = 1.
            for (const double rate : {1.0, 1.3, 2.0}) {
                // The model takes its phase from the same address functions that the SincAddress
                // tests check on their own. What is tested here is the choice of frames and their
                // summation.
                const SincAddress address =
                    address_read(remote_position(c.position, c.frames, c.periodic), rate, set.table().data());
                const SincFrame want = reference_read1(family, address.phase, left, right);
                const SincFrame got = set.read(s.left, s.right, c.periodic, c.position, rate);
                EXPECT_TRUE(same_bits(got, want)) << "rate " << rate << ": got (" << got.left << ", " << got.right
                                                  << ") want (" << want.left << ", " << want.right << ")";
            }
        }
    }
}

// Every row sums to 1, so a constant source reads back its value wherever it is read.
TEST(SincRead, ConstantSourceReadsItsValue) {
    const std::vector<float> left(150, 0.7f);
    const std::vector<float> right(150, -3.0f);
    std::mt19937_64 rng(3);
    // Positions reach 200 frames beyond both ends of the 150, so windows lying wholly outside the
    // source are drawn too. Blending rows that sum to 1 gives weights that sum to 1 again, so
    // phase and rate must not matter.
    std::uniform_real_distribution<double> position(-200.0, 350.0);
    std::uniform_real_distribution<double> rate(0.0, 3.0);
    for (int i = 0; i < 500; ++i) {
        const double p = position(rng);
        const double r = rate(rng);
        for (const bool periodic : {false, true}) {
            const SincFrame o = SincKernel::ordered().read(left, right, periodic, p, r);
            const SincFrame b = SincKernel::balanced().read(left, right, periodic, p, r);
            ASSERT_NEAR(o.left, 0.7, 1e-6);
            // The right tolerance is wider because rounding error grows with the value, and 3.0 is
            // about four times 0.7.
            ASSERT_NEAR(o.right, -3.0, 4e-6);
            ASSERT_NEAR(b.left, 0.7, 1e-6);
            ASSERT_NEAR(b.right, -3.0, 4e-6);
        }
    }
}

// The families differ only in how the binary64 products are summed: at most the
// rounding of a 64-term sum (frames and coefficient magnitudes here sum to a few
// units) plus one binary32 rounding of the result.
TEST(SincRead, FamiliesDifferOnlyInRounding) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    Source s;
    for (int i = 0; i < 400; ++i) {
        s.left.push_back(sample(rng));
        s.right.push_back(sample(rng));
    }
    std::uniform_real_distribution<double> position(-50.0, 450.0);
    std::uniform_real_distribution<double> rate(0.0, 2.5);
    // The relative part is 2^-23 of the larger result, about 6e-8 for a result of 0.5. The fixed
    // 1e-13 stands for the binary64 sums and matters when the terms cancel and leave a result near
    // zero.
    auto bound = [](float x, float y) { return std::ldexp(std::max(std::fabs(x), std::fabs(y)), -23) + 1e-13; };
    for (int i = 0; i < 2000; ++i) {
        const double p = position(rng);
        const double r = rate(rng);
        const SincFrame o = SincKernel::ordered().read(s.left, s.right, i % 2 == 0, p, r);
        const SincFrame b = SincKernel::balanced().read(s.left, s.right, i % 2 == 0, p, r);
        ASSERT_LE(std::fabs(o.left - b.left), bound(o.left, b.left)) << p << " " << r;
        ASSERT_LE(std::fabs(o.right - b.right), bound(o.right, b.right)) << p << " " << r;
    }
}

// The NaN fraction enters each coefficient, so both channels are NaN whichever frames the window
// picks. The integers are 0 or the int64 limits here, and the read still has to finish with them
// on a source of 50 frames.
TEST(SincRead, NonFinitePositionReadsNaN) {
    const Source s = ramp(50);
    for (const double p : {kSincReadNaN, kSincReadInf, -kSincReadInf}) {
        for (const bool periodic : {false, true}) {
            const SincFrame f = SincKernel::balanced().read(s.left, s.right, periodic, p, 1.0);
            EXPECT_TRUE(std::isnan(f.left) && std::isnan(f.right)) << p;
        }
    }
}

// ---- batches and tiers --------------------------------------------------------

struct TierSet {
    const char* name;
    KernelFamily family;
    // Kernels and addressing are chosen separately, so a set can pair baseline kernels with
    // AVX-512F addressing or the reverse.
    CpuTier kernels;
    CpuTier addressing;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// TierSet. Without it a failure would print the struct as raw bytes.
void PrintTo(const TierSet& set, std::ostream* os) { *os << set.name; }

// clang-format off
const TierSet kSets[] = {
    {"ordered_sse2", KernelFamily::ordered, CpuTier::baseline, CpuTier::baseline},
    {"ordered_sse2_addressing", KernelFamily::ordered, CpuTier::baseline, CpuTier::avx512f},
    {"ordered_avx", KernelFamily::ordered, CpuTier::avx, CpuTier::avx},
    {"ordered_avx2", KernelFamily::ordered, CpuTier::avx2, CpuTier::avx2},
    {"ordered_avx_avx512f", KernelFamily::ordered, CpuTier::avx512f, CpuTier::baseline},
    {"ordered_avx_avx512f_addressing", KernelFamily::ordered, CpuTier::avx512f, CpuTier::avx512f},
    {"balanced_sse2", KernelFamily::balanced, CpuTier::baseline, CpuTier::baseline},
    {"balanced_avx", KernelFamily::balanced, CpuTier::avx, CpuTier::avx},
    {"balanced_avx2", KernelFamily::balanced, CpuTier::avx2, CpuTier::avx2},
    {"balanced_avx512f", KernelFamily::balanced, CpuTier::avx512f, CpuTier::baseline},
    {"balanced_avx512f_addressing", KernelFamily::balanced, CpuTier::avx512f, CpuTier::avx512f},
};
// clang-format on

class RequestDraw {
public:
    // Lengths 1 to 3 make a 64-tap window wrap many times, 63 to 65 straddle the window's own
    // length, and 5000 leaves room for reads that touch no edge.
    explicit RequestDraw(std::uint64_t seed) : rng_(seed) {
        for (std::size_t frames : {1u, 2u, 3u, 63u, 64u, 65u, 100u, 5000u}) {
            sources_.push_back(ramp(frames));
        }
    }

    // The distribution includes both ends, hence n - 1. n must be at least 1, as 0 would wrap to
    // the largest unsigned value.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    // Anything: edges, remote and non-finite positions, any rate.
    SincRead wild() {
        const Source& s = sources_[pick(sources_.size())];
        const double n = static_cast<double>(s.left.size());
        double p = 0.0;
        switch (pick(12)) {
            // Cases 0 and 1 run from windows wholly outside the source to windows that, in a long
            // source, lie just clear of its edge.
            case 0: p = uniform(-70.0, 40.0); break;
            case 1: p = n + uniform(-40.0, 70.0); break;
            // A whole position has a zero fraction, so it reads with a = 0.
            case 2: p = std::floor(uniform(-40.0, n + 40.0)); break;
            case 3: p = (pick(2) ? 1.0 : -1.0) * (pick(2) ? 1e19 : kTwo63); break;
            // Doubles just below 2^63 are 1024 apart, so this draws one of the four largest
            // magnitudes that still fit int64.
            case 4: p = (pick(2) ? 1.0 : -1.0) * (kTwo63 - 1024.0 * (1 + pick(4))); break;
            // Exponents 31 to 90 give magnitudes from 2^31 to 2^91, on both sides of the 2^63
            // limit where remote positions begin.
            case 5: p = (pick(2) ? 1.0 : -1.0) * std::ldexp(uniform(1.0, 2.0), 31 + static_cast<int>(pick(60))); break;
            case 6: {
                const double special[] = {kSincReadNaN, kSincReadInf, -kSincReadInf, -0.0, 0.0, 1e300, -1e300};
                p = special[pick(7)];
                break;
            }
            // Draws 7 to 11 land here, so five in twelve requests are ordinary positions in and
            // around the source.
            default: p = uniform(-100.0, n + 100.0); break;
        }
        return {s.left, s.right, p, rate(true)};
    }

    // Inside the range the vector addressing accepts.
    SincRead addressable() {
        const Source& s = sources_[pick(sources_.size())];
        const double n = static_cast<double>(s.left.size());
        // Accepted positions lie in [0, 2^31). Seven draws in eight end within 40 frames past the
        // source, so that their windows often meet an edge; the eighth spans the whole range.
        const double p = pick(8) == 0 ? uniform(0.0, 0x1p31) : uniform(0.0, n + 40.0);
        // -0.0 compares equal to zero, so it belongs to the accepted range although its sign bit
        // is set.
        return {s.left, s.right, pick(10) == 0 ? -0.0 : p, rate(false)};
    }

private:
    // With wild false, k is at most 2, so the NaN, infinite, negative and above-2 rates of the k
    // == 3 branch come up in wild draws alone. The vector addressing declines such rates, which is
    // why addressable() passes false.
    double rate(bool wild) {
        const double fixed[] = {0.0, 0.5, 1.0, 1.3, 1.5, 1.75, 2.0};
        const double odd[] = {kSincReadNaN, kSincReadInf, -1.0, 2.5, 10.0};
        const unsigned k = pick(wild ? 4 : 3);
        if (k == 0) return fixed[pick(7)];
        if (k == 3) return odd[pick(5)];
        return uniform(0.0, 2.0);
    }

    std::mt19937_64 rng_;
    std::vector<Source> sources_;
};

// Runs one entry of kSets against the baseline set of the same family. The family has to match,
// because the two families sum in different orders and need not agree to the bit.
class SincTierSets : public ::testing::TestWithParam<TierSet> {
protected:
    void SetUp() override {
        const TierSet& t = GetParam();
        set_ = SincKernel::for_tier(t.family, t.kernels, t.addressing);
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the body can use
        // set_ without checking it.
        if (!set_) {
            GTEST_SKIP() << "processor cannot run the " << t.name << " kernel set";
        }
        reference_ = SincKernel::for_tier(t.family, CpuTier::baseline, CpuTier::baseline);
    }

    // read, read4 and read8 of the set against single baseline reads.
    void expect_same_as_read(const std::array<SincRead, 8>& reads, bool periodic) {
        std::array<SincFrame, 8> want;
        for (std::size_t j = 0; j < 8; ++j) {
            want[j] = reference_->read(reads[j].left, reads[j].right, periodic, reads[j].position, reads[j].rate);
            const SincFrame got = set_->read(reads[j].left, reads[j].right, periodic, reads[j].position, reads[j].rate);
            ASSERT_TRUE(same_bits(got, want[j])) << describe(reads[j], periodic, "read");
        }
        const auto got8 = set_->read8(reads, periodic);
        // The two read4 calls take requests 0 to 3 and 4 to 7, so each request passes through all
        // three entry points and meets the same expected frame.
        const auto got4a = set_->read4(std::span<const SincRead, 4>(reads.data(), 4), periodic);
        const auto got4b = set_->read4(std::span<const SincRead, 4>(reads.data() + 4, 4), periodic);
        for (std::size_t j = 0; j < 8; ++j) {
            ASSERT_TRUE(same_bits(got8[j], want[j])) << describe(reads[j], periodic, "read8");
            ASSERT_TRUE(same_bits(j < 4 ? got4a[j] : got4b[j - 4], want[j])) << describe(reads[j], periodic, "read4");
        }
    }

    static std::string describe(const SincRead& r, bool periodic, const char* entry) {
        return ::testing::PrintToString(entry) + " position " + ::testing::PrintToString(r.position) + " rate " +
               ::testing::PrintToString(r.rate) + " frames " + ::testing::PrintToString(r.left.size()) +
               (periodic ? " periodic" : " clamp");
    }

    std::optional<SincKernel> set_;
    std::optional<SincKernel> reference_;
};

TEST_P(SincTierSets, BatchesAndTiersGiveTheBitsOfRead) {
    // Each family has its own seed. The tiers within a family share it and therefore face the same
    // requests.
    RequestDraw draw(0xfeed + static_cast<int>(GetParam().family));
    for (int round = 0; round < 600; ++round) {
        std::array<SincRead, 8> reads;
        // Rounds cycle through three kinds of batch: any request at all, requests the vector
        // addressing accepts, and accepted requests with one position spoiled.
        const unsigned kind = round % 3;
        for (auto& r : reads) {
            r = kind == 0 ? draw.wild() : draw.addressable();
        }
        if (kind == 2) {
            // One position beyond 2^31: the vector addressing declines the batch.
            reads[draw.pick(8)].position = 3e9;
        }
        for (const bool periodic : {false, true}) {
            expect_same_as_read(reads, periodic);
            // An ASSERT inside the helper returns from the helper alone, so the test has to stop
            // itself here.
            if (HasFatalFailure()) return;
        }
    }
}

// GoogleTest needs unique names made of letters, digits and underscores, so the names in kSets
// must keep to that.
INSTANTIATE_TEST_SUITE_P(AllSets, SincTierSets, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<TierSet>& tier) { return std::string(tier.param.name); });

// Results must equal address_read exactly, with no tolerance, because batch reads can match single
// reads bit for bit only if their phases do. The processor check comes first, since the function
// uses instructions that a lower tier lacks.
TEST(SincAddressEight, MatchesScalarAddressingOrDeclines) {
    if (cpu_tier() < CpuTier::avx512f) {
        GTEST_SKIP() << "processor lacks AVX-512F: no eight-read addressing";
    }
    const float* table = SincTable::instance().data();
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> position(0.0, 0x1p31);
    std::uniform_real_distribution<double> small(0.0, 600.0);
    std::uniform_real_distribution<double> rate(0.0, 2.0);
    for (int round = 0; round < 2000; ++round) {
        double p[8];
        double q[8];
        for (int j = 0; j < 8; ++j) {
            // Odd rounds cover the whole accepted range. Even rounds stay below 600, where a
            // double keeps more bits for the fraction.
            p[j] = round % 2 ? position(rng) : small(rng);
            q[j] = rate(rng);
        }
        // Slips in two edge values: 2^31 - 0.5, whose integer 2^31 - 1 is the largest accepted,
        // and -0.0. The lane moves with the round, and as 5 and 8 share no factor, each value
        // reaches every lane within 40 rounds.
        p[round % 8] = round % 5 == 0 ? 0x1p31 - 0.5 : round % 5 == 1 ? -0.0 : p[round % 8];
        // Rates 2.0 and 1.0 are the ends of the block range: block 31 with b = 1, and block 0 with
        // b = 0.
        q[(round + 3) % 8] = round % 4 == 0 ? 2.0 : round % 4 == 1 ? 1.0 : q[(round + 3) % 8];
        SincPhase phases[8];
        std::int64_t integers[8];
        ASSERT_TRUE(address_eight_reads_avx512f(p, q, table, phases, integers));
        for (int j = 0; j < 8; ++j) {
            const SincAddress want = address_read(p[j], q[j], table);
            ASSERT_EQ(phases[j].row, want.phase.row) << p[j] << " " << q[j];
            ASSERT_EQ(phases[j].a, want.phase.a) << p[j];
            ASSERT_EQ(phases[j].b, want.phase.b) << q[j];
            ASSERT_EQ(integers[j], want.integer) << p[j];
        }
    }
    const struct {
        double position, rate;
    } declined[] = {{3e9, 1.0},          {0x1p31, 1.0},    {-1.0, 1.0}, {kSincReadNaN, 1.0},
                    {5.0, kSincReadNaN}, {5.0, 2.0000001}, {5.0, -0.25}};
    // Lane 5 alone holds the value out of range, so a single lane has to turn down all eight. 2^31
    // itself is already outside, and 2.0000001 is just over the rate limit.
    for (const auto& d : declined) {
        double p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        double q[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        p[5] = d.position;
        q[5] = d.rate;
        SincPhase phases[8];
        std::int64_t integers[8];
        EXPECT_FALSE(address_eight_reads_avx512f(p, q, table, phases, integers)) << d.position << " " << d.rate;
    }
}

// ---- the process-wide sets ------------------------------------------------------

TEST(SincKernelSets, FollowTheTierTable) {
    struct SincReadRow {
        KernelFamily family;
        CpuTier tier;
        // There are two names because a tier may use different kernels for read8: ordered at
        // avx512f keeps avx for read and read4 and takes avx512f for read8.
        std::string_view read1_read4, read8;
    };
    // clang-format off
    const SincReadRow rows[] = {
        {KernelFamily::ordered, CpuTier::baseline, "sse2", "sse2"},
        {KernelFamily::ordered, CpuTier::avx, "avx", "avx"},
        {KernelFamily::ordered, CpuTier::avx2, "avx", "avx"},
        {KernelFamily::ordered, CpuTier::avx512f, "avx", "avx512f"},
        {KernelFamily::balanced, CpuTier::baseline, "sse2-balanced", "sse2-balanced"},
        {KernelFamily::balanced, CpuTier::avx, "avx-balanced", "avx-balanced"},
        {KernelFamily::balanced, CpuTier::avx2, "avx-balanced", "avx-balanced"},
        {KernelFamily::balanced, CpuTier::avx512f, "avx512f-balanced", "avx512f-balanced"},
    };
    // clang-format on
    const CpuTier machine = cpu_tier();
    for (const SincReadRow& row : rows) {
        const char* tier = cpu_tier_name(row.tier);
        const auto set = SincKernel::for_tier(row.family, row.tier, row.tier);
        // A tier this processor cannot run gives no set, as kernels or as addressing.
        if (row.tier > machine) {
            EXPECT_FALSE(set) << tier;
            // Baseline kernels do not make up for an addressing tier the processor lacks, so this
            // pairing gives no set either.
            EXPECT_FALSE(SincKernel::for_tier(row.family, CpuTier::baseline, row.tier)) << tier;
            continue;
        }
        // This is an ASSERT because the lines below dereference set.
        ASSERT_TRUE(set) << tier;
        EXPECT_EQ(set->family(), row.family) << tier;
        EXPECT_EQ(set->read1_read4_name(), row.read1_read4) << tier;
        EXPECT_EQ(set->read8_name(), row.read8) << tier;
        EXPECT_EQ(set->has_eight_read_addressing(), row.tier == CpuTier::avx512f) << tier;
        EXPECT_EQ(&set->table(), &SincTable::instance());
        // A tier has one row per family, so this block runs at most once for ordered and once for
        // balanced.
        if (row.tier == machine) {
            // The process-wide set is the machine tier's.
            const SincKernel& chosen =
                row.family == KernelFamily::ordered ? SincKernel::ordered() : SincKernel::balanced();
            EXPECT_EQ(chosen.family(), row.family);
            EXPECT_EQ(chosen.read1_read4_name(), row.read1_read4);
            EXPECT_EQ(chosen.read8_name(), row.read8);
            EXPECT_TRUE(chosen.has_eight_read_addressing() == set->has_eight_read_addressing());
            EXPECT_EQ(&chosen.table(), &SincTable::instance());
        }
    }
}

// Four threads ask for each family. Whichever comes first, all four must get the same object.
TEST(SincKernelSets, ConcurrentFirstUseGivesOneSet) {
    const SincKernel* seen[8] = {};
    const Source s = ramp(300);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below. Each thread
        // writes its own element of seen, so no lock is needed.
        threads.emplace_back([&, t] {
            const SincKernel& set = t % 2 ? SincKernel::ordered() : SincKernel::balanced();
            seen[t] = &set;
            (void)set.read(s.left, s.right, false, 12.5 * t, 1.0);
        });
    }
    for (auto& th : threads) th.join();
    // Odd threads took the ordered set and even threads the balanced one, so elements 1 and 0
    // serve as the reference for the others.
    for (int t = 2; t < 8; ++t) {
        EXPECT_EQ(seen[t], seen[t % 2]);
    }
}

TEST(SincRead, ReadsDoNotAllocate) {
    const Source s = ramp(200);
    const SincRead r{s.left, s.right, -3.25, 1.3};
    const std::array<SincRead, 8> reads{r, r, r, r, r, r, r, r};
    // Both sets are fetched before the guard exists, so whatever their first use sets up falls
    // outside the guarded part.
    const SincKernel& ordered = SincKernel::ordered();
    const SincKernel& balanced = SincKernel::balanced();
    orrin::testing::AllocationGuard guard;
    float sum = 0.0f;
    for (const SincKernel* set : {&ordered, &balanced}) {
        // The window at 150.75 covers frames 119 to 182 and fits in the 200, while the one at
        // -3.25 covers -35 to 28. Both an in-place and an edge read thus run under the guard.
        sum += set->read(s.left, s.right, true, 150.75, 0.5).left;
        sum += set->read4(std::span<const SincRead, 4>(reads.data(), 4), false)[3].right;
        sum += set->read8(reads, true)[7].left;
    }
    EXPECT_TRUE(std::isfinite(sum));
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the child processes
// start before other tests create threads. The suffix must stay.
TEST(SincReadDeathTest, RefusesBadSources) {
    const std::vector<float> empty;
    const std::vector<float> three(3, 1.0f);
    const std::vector<float> two(2, 1.0f);
    const SincKernel& set = SincKernel::ordered();
    EXPECT_DEATH(set.read(empty, empty, false, 0.0, 1.0), "empty source");
    EXPECT_DEATH(set.read(three, two, false, 0.0, 1.0), "right channel shorter");
    const SincRead good{three, three, 1.0, 1.0};
    // The short channel sits in the third request, so checking the first request alone would not
    // stop this batch.
    const std::array<SincRead, 4> batch{good, good, SincRead{three, two, 1.0, 1.0}, good};
    EXPECT_DEATH(set.read4(batch, true), "right channel shorter");
}

}  // namespace
}  // namespace orrin::dsp
