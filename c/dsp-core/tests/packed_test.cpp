/*
 * Holds the packed interval kernels to the scalar forms bit for bit, so that the choice of
 * processor tier cannot change a result. A generator produces rows rich in zeros, infinities, NaN,
 * reversed ends and extreme sizes; the same rows go through the scalar form, the entry points and,
 * where the processor can run them, each tier's kernels. Sentinel values past the end of the
 * outputs reveal stray writes, and allocation guards cover several entry points. Separate tests
 * fix the scalar lane rules that the comparisons depend on, the pair step of the Taylor sums and
 * the Horner sums at several radii.
 */
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"

#include "enclosure/packed/kernels.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "periodic/cell_taylor/radius.hpp"
#include "periodic/taylor/kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace orrin::dsp {
namespace {

using I = RoundedInterval;
using Row = std::vector<I>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_bits(const Row& a, const Row& b) {
    // memcmp tells 0.0 from -0.0 and compares NaN payloads, which == on doubles cannot do. The
    // sizes are checked first, so the byte count fits both rows.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(I)) == 0;
}

// Intervals weighted toward what breaks vector paths: exact zeros of either
// sign, infinite and NaN ends, reversed ends, overflowing and subnormal values.
// Rows are either all finite and ordered (every block on the vector path) or
// sprinkled with wild lanes.
class Draw {
public:
    // One generator feeds all draws, so adding or reordering a draw changes the data of the rounds
    // that follow.
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

    double value() {
        // Half of the twelve outcomes are special: two zeros, two infinities, a subnormal of up to
        // 1000 steps, and the largest double divided by 1 to 4, which soon overflows in a product.
        // The others have a magnitude of at most 2^19.
        switch (pick(12)) {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return kInf;
            case 3: return -kInf;
            case 4: return std::bit_cast<double>(std::uint64_t{1} + pick(1000));
            case 5: return (pick(2) ? -1 : 1) * std::numeric_limits<double>::max() / (1 + pick(4));
            default: return std::ldexp(unit_(rng_), static_cast<int>(pick(40)) - 20);
        }
    }

    // Anything, including NaN, infinite, reversed and zero ends.
    I wild() {
        // Three of eight draws are odd: a NaN end, reversed ends, or two unsorted values that may
        // be infinite. The rest are plain, so wild lanes sit next to ordinary ones.
        const unsigned k = pick(8);
        if (k == 0) return {kNaN, 1.0};
        if (k == 1) return {2.0, -1.0};
        if (k == 2) return {value(), value()};
        return plain();
    }

    // Finite and ordered, exact zeros of either sign often.
    I plain() {
        // Three of ten draws are exact zeros with different signs. {0.0, -0.0} still counts as
        // ordered because the two compare equal, yet its bits differ from {0.0, 0.0}.
        const unsigned k = pick(10);
        if (k == 0) return {0.0, 0.0};
        if (k == 1) return {-0.0, 0.0};
        if (k == 2) return {0.0, -0.0};
        double a = finite(), b = finite();
        if (a > b) std::swap(a, b);
        return {a, b};
    }

    Row row(std::size_t n, bool wild_lanes) {
        Row r(n);
        // With wild lanes allowed, about one lane in six is drawn from wild(), so a row mixes
        // blocks that can stay on the vector path with blocks that cannot.
        for (auto& x : r) x = wild_lanes && pick(6) == 0 ? wild() : plain();
        return r;
    }

    // n must be at least 1, as n - 1 wraps around at 0.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

private:
    double finite() {
        const unsigned k = pick(10);
        if (k == 0) return 0.0;
        // Two such halves add up to exactly the largest double, and a step up from there gives
        // infinity, so finite input still reaches the overflow edge.
        if (k == 1) return (pick(2) ? -0.5 : 0.5) * std::numeric_limits<double>::max();
        // One to four steps away from zero, where an outward step can reach zero or a further
        // subnormal.
        if (k == 2) return (pick(2) ? -1.0 : 1.0) * std::bit_cast<double>(std::uint64_t{1} + pick(4));
        return std::ldexp(unit_(rng_), static_cast<int>(pick(40)) - 20);
    }

    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> unit_{-1.0, 1.0};
};

bool has_avx2() { return cpu_features().avx2; }

// A macro rather than a function because GTEST_SKIP returns from the function it is written in,
// which has to be the test body.
#define SKIP_WITHOUT_AVX2() \
    if (!has_avx2()) GTEST_SKIP() << "processor lacks AVX2: the packed vector forms cannot run here"

TEST(PackedLevel, FollowsAvx2AndAvx512f) {
    EXPECT_EQ(packed_level(CpuFeatures{}), 0);
    // The third flag without the second stays at level 0: the wider tier is not chosen unless AVX2
    // is present too.
    EXPECT_EQ(packed_level(CpuFeatures{true, false, true}), 0);
    EXPECT_EQ(packed_level(CpuFeatures{true, true, false}), 1);
    EXPECT_EQ(packed_level(CpuFeatures{true, true, true}), 2);
    EXPECT_EQ(packed_level(), packed_level(cpu_features()));
}

// The scalar forms follow the lane rules built from the interval operations.
TEST(PackedScalar, LaneRules) {
    const I x{0.5, 0.75}, c{1, 2}, a{-3, 4};
    // One lane for each rule: an ordinary lane, a lane with a zero accumulator and a lane with a
    // zero coefficient.
    Row acc{a, I::zero(), a};
    const Row coeff{c, c, I::zero()};
    accumulate_scaled_intervals(0, coeff, acc, x);
    EXPECT_EQ(acc[0], interval_add(a, interval_mul(x, c)));
    EXPECT_EQ(acc[1], interval_mul(x, c));  // zero accumulator takes the product, no extra step
    EXPECT_EQ(acc[2], a);                   // zero coefficient leaves the lane untouched

    acc = {a, I::zero(), a};
    horner_step(0, coeff, acc, x);
    // A Horner step multiplies the accumulator by x and then adds the coefficient. A zero
    // accumulator yields the coefficient itself, and a zero coefficient leaves the bare product;
    // neither adds a rounding step.
    EXPECT_EQ(acc[0], interval_add(interval_mul(a, x), c));
    EXPECT_EQ(acc[1], c);
    EXPECT_EQ(acc[2], interval_mul(a, x));

    acc = {a, I::zero()};
    const Row p{c, I::zero()}, q{c, I::zero()};
    accumulate_symmetric(0, p, q, acc, 3.0);
    // The two rows are added before the tap scales their sum, so this order of rounding is part of
    // the contract. Where both rows are zero, the accumulator stays as it was.
    EXPECT_EQ(acc[0], interval_add(a, interval_scale(interval_add(c, c), 3.0)));
    EXPECT_EQ(acc[1], I::zero());
}

TEST(PackedKernels, ZeroMultiplierAndInfiniteTap) {
    // Runs the scalar form and then the level this processor selects; the two may coincide.
    for (std::uint8_t flag : {std::uint8_t{0}, packed_level()}) {
        Draw d(1);
        // Nine lanes leave a remainder after blocks of two, four or eight, so the partial block is
        // reached as well.
        const Row c = d.row(9, true), p = d.row(9, true), q = d.row(9, true), start = d.row(9, true);
        Row acc = start;
        // A multiplier or tap of zero must leave the accumulator's bits alone, even in lanes whose
        // coefficients are infinite or NaN and would otherwise spread.
        accumulate_scaled_intervals(flag, c, acc, {-0.0, 0.0});
        accumulate_symmetric(flag, p, q, acc, 0.0);
        EXPECT_TRUE(same_bits(acc, start));
        // With x zero the old accumulator drops out and the coefficients appear unchanged,
        // whatever they hold.
        horner_step(flag, c, acc, I::zero());
        EXPECT_TRUE(same_bits(acc, c));

        Row zeros(5, I::zero());
        Row out(5, {1, 2});
        // An infinite tap gives the whole line even for zero rows, unlike interval_scale, where
        // exact zero times infinity stays zero. A vector path that skipped zero rows first would
        // leave {1, 2} here.
        accumulate_symmetric(flag, zeros, zeros, out, kInf);
        for (const I& lane : out) EXPECT_EQ(lane, I::whole());
    }
}

// Each tier's kernels that this processor runs, called straight.
struct PackedTier {
    const char* name;
    // False when the processor lacks the tier's instructions. The kernels must not be called then,
    // as they would raise an illegal instruction.
    bool runs;
    packed_detail::PackedKernels kernels;
};

std::vector<PackedTier> packed_tiers() {
    using namespace packed_detail;
    // The tiers share some kernels: the AVX2 entry uses the scalar forms for the sums at several
    // radii, and the AVX-512F entry reuses the AVX2 widening.
    return {{"avx2",
             cpu_features().avx2,
             {scaled_avx2, horner_avx2, horner_lanes_avx2, symmetric_avx2, magnitude_horners_scalar,
              plain_horners_scalar, widen_avx2, 1}},
            {"avx512f",
             cpu_tier() == CpuTier::avx512f,
             {scaled_avx512f, horner_avx512f, horner_lanes_avx512f, symmetric_avx512f, magnitude_horners_avx512f,
              plain_horners_avx512f, widen_avx2, 2}}};
}

// The vector forms against the scalar forms on random slices of 1 to 24 lanes
// (whole and partial blocks of every tier):
// through the entry points (this processor's tier), and each tier's kernels
// straight wherever the entry points would hand them the multiplier or tap.
TEST(PackedKernels, VectorTiersMatchScalarBitForBit) {
    SKIP_WITHOUT_AVX2();
    const std::vector<PackedTier> tiers = packed_tiers();
    Draw d(20261216);
    // Counts the admitted widenings, so the test can show at its end that their outputs were in
    // fact compared.
    int admissions = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t n = 1 + d.pick(24);
        const bool wild = d.pick(2) == 0;
        const auto row = [&] { return d.row(n, wild); };
        const Row c = row(), p = row(), q = row(), xs = row(), start = row();
        const I x = d.pick(6) ? d.plain() : d.wild();
        const double h = d.pick(6) ? d.value() : std::ldexp(1.0, static_cast<int>(d.pick(8)));
        // Matches the condition under which a kernel may be handed the multiplier. Zero and
        // non-finite values are kept away from it, but reversed ends still pass.
        const bool vector_x = !x.is_exactly_zero() && std::isfinite(x.lower) && std::isfinite(x.upper);
        // The same rule for the tap: nonzero and finite.
        const bool vector_h = h != 0.0 && std::isfinite(h);
        // Lanes past the slice must keep their bits through the masked stores.
        const auto padded = [](Row r) {
            // Appends eight sentinel lanes. The kernels get n without them, so a write past the
            // slice changes a sentinel and fails the comparison with a padded copy of the scalar
            // result.
            r.insert(r.end(), 8, I{0.25, 0.5});
            return r;
        };
        const Row cp = padded(c), pp = padded(p), qp = padded(q), xp = padded(xs);

        Row scalar = start, vector = start;
        accumulate_scaled_intervals(0, c, scalar, x);
        {
            // The guard covers the entry point alone, since the assertions and rows around it
            // allocate.
            testing::AllocationGuard guard;
            accumulate_scaled_intervals(1, c, vector, x);
        }
        ASSERT_TRUE(same_bits(scalar, vector)) << "scaled, n=" << n << " round " << round;
        for (const PackedTier& t : tiers) {
            if (!t.runs || !vector_x) continue;
            // The accumulator is updated in place, so each tier starts from a new copy of the same
            // row.
            vector = padded(start);
            t.kernels.scaled(cp.data(), vector.data(), n, x.lower, x.upper);
            ASSERT_TRUE(same_bits(padded(scalar), vector)) << t.name << " scaled, n=" << n << " round " << round;
        }

        scalar = vector = start;
        horner_step(0, c, scalar, x);
        horner_step(1, c, vector, x);
        ASSERT_TRUE(same_bits(scalar, vector)) << "horner, n=" << n << " round " << round;
        for (const PackedTier& t : tiers) {
            if (!t.runs || !vector_x) continue;
            vector = padded(start);
            t.kernels.horner(cp.data(), vector.data(), n, x.lower, x.upper);
            ASSERT_TRUE(same_bits(padded(scalar), vector)) << t.name << " horner, n=" << n << " round " << round;
        }

        scalar = vector = start;
        // Here each lane has its own multiplier, so there is no single value to screen and the
        // tiers run on all rows, zero and infinite multipliers included.
        packed_detail::horner_lanes_scalar(xs.data(), c.data(), scalar.data(), n);
        horner_step_lanes(xs, c, vector);
        ASSERT_TRUE(same_bits(scalar, vector)) << "horner lanes, n=" << n << " round " << round;
        for (const PackedTier& t : tiers) {
            if (!t.runs) continue;
            vector = padded(start);
            t.kernels.horner_lanes(xp.data(), cp.data(), vector.data(), n);
            ASSERT_TRUE(same_bits(padded(scalar), vector)) << t.name << " horner lanes, n=" << n << " round " << round;
        }

        scalar = vector = start;
        accumulate_symmetric(0, p, q, scalar, h);
        accumulate_symmetric(1, p, q, vector, h);
        ASSERT_TRUE(same_bits(scalar, vector)) << "symmetric, n=" << n << " h=" << h << " round " << round;
        for (const PackedTier& t : tiers) {
            if (!t.runs || !vector_h) continue;
            vector = padded(start);
            t.kernels.symmetric(pp.data(), qp.data(), vector.data(), n, h);
            ASSERT_TRUE(same_bits(padded(scalar), vector)) << t.name << " symmetric, n=" << n << " round " << round;
        }

        // Tolerances of zero, of every size and past every radius, the target
        // around the radii the rows give.
        const double tolerance = d.pick(4) == 0 ? 0.0 : std::ldexp(1.0, static_cast<int>(d.pick(60)) - 50);
        // Infinite in about one round of eight, otherwise a power of two from 2^-40 to 2^19. The
        // spread makes both verdicts, admitted and refused, occur.
        const double target = d.pick(8) == 0 ? kInf : std::ldexp(1.0, static_cast<int>(d.pick(60)) - 40);
        Row widened(n), vector_widened(n);
        std::vector<double> mids(n), radii(n), vector_mids(n), vector_radii(n);
        const bool admitted = widen_to_midpoints(0, c, tolerance, target, widened, mids, radii);
        bool vector_admitted = false;
        {
            testing::AllocationGuard guard;
            vector_admitted = widen_to_midpoints(1, c, tolerance, target, vector_widened, vector_mids, vector_radii);
        }
        // The verdict must agree in each round, while the outputs are compared just for admitted
        // rows; nothing is expected of them after a refusal.
        ASSERT_EQ(admitted, vector_admitted) << "widen, n=" << n << " round " << round;
        admissions += admitted ? 1 : 0;
        if (admitted) {
            ASSERT_TRUE(same_bits(widened, vector_widened)) << "widen, n=" << n << " round " << round;
            ASSERT_EQ(0, std::memcmp(mids.data(), vector_mids.data(), n * sizeof(double))) << "widen mid " << round;
            ASSERT_EQ(0, std::memcmp(radii.data(), vector_radii.data(), n * sizeof(double)))
                << "widen radius " << round;
        }
        for (const PackedTier& t : tiers) {
            if (!t.runs) continue;
            Row e(n + 8, I{0.25, 0.5});
            std::vector<double> mid(n + 8, 0.75), radius(n + 8, 0.75);
            const bool tier_admitted =
                t.kernels.widen(cp.data(), n, tolerance, target, e.data(), mid.data(), radius.data());
            ASSERT_EQ(admitted, tier_admitted) << t.name << " widen, n=" << n << " round " << round;
            // Checked before the refusal is skipped, so a kernel that refuses must also leave the
            // lanes past the slice alone.
            for (std::size_t i = n; i < n + 8; ++i) {
                ASSERT_TRUE(same_bits({e[i]}, {I{0.25, 0.5}}) && mid[i] == 0.75 && radius[i] == 0.75)
                    << t.name << " widen wrote past the slice, round " << round;
            }
            if (!admitted) continue;
            // Drops the sentinels, because same_bits requires rows of equal length.
            e.resize(n);
            ASSERT_TRUE(same_bits(widened, e)) << t.name << " widen, n=" << n << " round " << round;
            ASSERT_EQ(0, std::memcmp(mids.data(), mid.data(), n * sizeof(double))) << t.name << " widen mid " << round;
            ASSERT_EQ(0, std::memcmp(radii.data(), radius.data(), n * sizeof(double)))
                << t.name << " widen radius " << round;
        }
    }
    // The draw reaches rows that are admitted often enough to compare them.
    EXPECT_GT(admissions, 200);
}

// The Taylor batch's pair step: a run of harmonics into the same sums, with
// lanes switched off at random, wild starts and factors included; the single
// AVX2 step and each tier's two-harmonic step against the scalar step.
TEST(PackedKernels, TaylorPairStepAvx2MatchesScalarBitForBit) {
    SKIP_WITHOUT_AVX2();
    using namespace taylor_detail;
    struct TwoStep {
        const char* name;
        bool runs;
        // The type is taken from the scalar two-harmonic kernel, so each tier must have the same
        // signature to fit the table.
        decltype(&pair_steps_scalar) kernel;
    };
    const TwoStep tiers[] = {{"avx2", true, pair_steps_avx2},
                             {"avx512f", cpu_tier() == CpuTier::avx512f, pair_steps_avx512f}};
    // Must be even, as the two-harmonic kernels take the steps in pairs.
    constexpr int kHarmonics = 8;
    Draw d(20261217);
    for (int round = 0; round < 400; ++round) {
        const bool wild = d.pick(2) == 0;
        // All sums start at zero and collect the eight harmonics, so a difference in an early step
        // carries into the final comparison.
        PairSums scalar{}, vector{};
        PairSums two[2]{};
        // The rows outlive the loop because the two-harmonic kernels read them again afterwards,
        // two at a time.
        std::vector<Row> rows;
        PairStep steps[kHarmonics]{};
        for (int harmonic = 0; harmonic < kHarmonics; ++harmonic) {
            rows.push_back(d.row(24, wild));
            const Row start = d.row(4, wild);
            PairStep& step = steps[harmonic];
            for (std::size_t lane = 0; lane < 4; ++lane) {
                step.start_lower[lane] = start[lane].lower;
                step.start_upper[lane] = start[lane].upper;
                // Each lane is off in about one step out of five, so live and idle lanes mix
                // within a vector.
                step.live[lane] = d.pick(5) != 0;
            }
            pair_step_scalar(step, rows.back().data(), scalar);
            pair_step_avx2(step, rows.back().data(), vector);
        }
        for (std::size_t t = 0; t < 2; ++t) {
            if (!tiers[t].runs) continue;
            // Harmonics go in as (0, 1), (2, 3) and so on, in the order in which the scalar step
            // added them. Each addition rounds outward, so another order could give other bits.
            for (int h = 0; h < kHarmonics; h += 2) {
                tiers[t].kernel(&steps[h], rows[h].data(), rows[h + 1].data(), two[t]);
            }
        }
        // The last odd lanes stand for no order.
        for (std::size_t i = 0; i < kPairSteps; ++i) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                // Lanes 0 and 2 of step i stand for order 2i, lanes 1 and 3 for 2i + 1: step 3,
                // lane 1 is order 7. Lanes whose order reaches kTaylorTerms are not compared.
                if (2 * i + lane % 2 >= kTaylorTerms) continue;
                const I a{scalar.lower[i][lane], scalar.upper[i][lane]};
                const I b{vector.lower[i][lane], vector.upper[i][lane]};
                ASSERT_TRUE(same_bits({a}, {b})) << "step " << i << " lane " << lane << " round " << round;
                for (std::size_t t = 0; t < 2; ++t) {
                    if (!tiers[t].runs) continue;
                    const I c{two[t].lower[i][lane], two[t].upper[i][lane]};
                    ASSERT_TRUE(same_bits({a}, {c}))
                        << tiers[t].name << " two harmonics, step " << i << " lane " << lane << " round " << round;
                }
            }
        }
    }
}

// The Cauchy bound's magnitude and plain sums at several radii against the
// one-radius forms, bit for bit: zero, subnormal, overflowing, infinite and NaN coefficients and radii,
// zero tops of either sign, one to eight radii.
TEST(PackedKernels, RadiusHornersMatchOneRadiusBitForBit) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kTiny = std::numeric_limits<double>::denorm_min();
    // clang-format off
    const std::vector<std::vector<double>> lists{
        {1.0},
        {0.0, 0.0, 0.0},
        {0.5, 0.0, 2.0, 0.0, -0.0},
        {3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0, 3.0, 5.0, 8.0, 9.0, 7.0, 9.0, 3.0, 2.0, 3.0, 8.0, 4.0},
        {kTiny, kTiny, 0.0, kTiny},
        {kMax, kMax, kMax},
        {1.0, kInf, 2.0},
        {1.0, 2.0, kNaN},
        {0.0, 0.0, 1e-300, 0.0},
    };
    // The row lengths of 1, 2, 5, 6 and 8 exercise full and partial vectors. The fourth row
    // includes a negative, an infinite and a NaN radius.
    const std::vector<std::vector<double>> radii{
        {1.0},
        {1.0, 2.0, 4.0, 8.0, 16.0},
        {0x1p30, 0x1p29, 1.0, 0.5, 0.25, 3.0, 1e-300, 0.75},
        {0.0, -0.0, kTiny, -1.0, kInf, kNaN},
        {1e200, 1e-200},
    };
    // clang-format on
    for (const PackedTier& t : packed_tiers()) {
        // Tiers are passed over one by one instead of skipping the whole test, so a processor with
        // AVX2 alone still checks that entry.
        if (!t.runs) continue;
        for (std::size_t l = 0; l < lists.size(); ++l) {
            for (std::size_t r = 0; r < radii.size(); ++r) {
                const std::vector<double>& rho = radii[r];
                Row want(rho.size());
                for (std::size_t i = 0; i < rho.size(); ++i) want[i] = detail::magnitude_horner(lists[l], rho[i]);
                // One spare slot holds a sentinel. The expected row gains the same value for this
                // comparison and loses it again before the entry point's row, which has no spare
                // slot.
                Row got(rho.size() + 1, I{0.25, 0.5});
                t.kernels.magnitude_horners(lists[l].data(), lists[l].size(), rho.data(), rho.size(), got.data());
                Row machine(rho.size());
                // The entry point chooses its own kernel, so this checks the choice as well as the
                // arithmetic.
                detail::magnitude_horners(lists[l], rho, machine);
                want.push_back(I{0.25, 0.5});
                EXPECT_TRUE(same_bits(want, got)) << t.name << " list " << l << " radii " << r;
                want.pop_back();
                EXPECT_TRUE(same_bits(want, machine)) << "list " << l << " radii " << r;

                std::vector<double> values(rho.size() + 1, 0.25), growths(rho.size() + 1, 0.25);
                t.kernels.plain_horners(lists[l].data(), lists[l].size(), rho.data(), rho.size(), values.data(),
                                        growths.data());
                // The plain sums' NaNs may carry another sign (the processor's
                // default NaN against an operand's); their callers only compare.
                const auto same = [](double a, double b) {
                    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
                           (std::isnan(a) && std::isnan(b));
                };
                for (std::size_t i = 0; i < rho.size(); ++i) {
                    const detail::ValueAndGrowth h = detail::plain_horner(lists[l], rho[i]);
                    EXPECT_TRUE(same(values[i], h.value)) << t.name << " list " << l << " radii " << r << " lane " << i;
                    EXPECT_TRUE(same(growths[i], h.scaled_derivative))
                        << t.name << " list " << l << " radii " << r << " lane " << i;
                }
                // The spare slots must still hold their starting value, which shows that neither
                // output ran past the last radius.
                EXPECT_EQ(values.back(), 0.25);
                EXPECT_EQ(growths.back(), 0.25);
            }
        }
    }
}

// One infinite end spoils only its own block; the others stay on the vector path
// and every lane still equals the scalar result.
TEST(PackedKernels, InfiniteLaneFallsBackPerBlock) {
    SKIP_WITHOUT_AVX2();
    // Covers rows shorter than a block, whole blocks and a block with one lane left over.
    for (std::size_t n : {1u, 3u, 4u, 5u, 8u, 16u, 24u}) {
        for (std::size_t bad = 0; bad < n; bad += 3) {
            Row c(n), start(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Lane i gets its own finite values, so a result written to the wrong lane cannot
                // pass by chance.
                c[i] = {0.25 * double(i + 1), 0.5 * double(i + 1)};
                start[i] = {-1.0 / double(i + 1), 2.0};
            }
            c[bad].upper = kInf;
            // The NaN goes into the lane after the infinite one, wrapping to lane 0 at the end, so
            // the two often share a block and sometimes fall into different ones. For n = 1 both
            // hit the same lane.
            start[(bad + 1) % n].lower = kNaN;
            Row scalar = start, vector = start;
            horner_step(0, c, scalar, {0.5, 1.5});
            horner_step(2, c, vector, {0.5, 1.5});
            ASSERT_TRUE(same_bits(scalar, vector)) << n << " " << bad;
            // The infinite coefficient must survive into the upper end instead of being lost by
            // the fallback.
            EXPECT_EQ(vector[bad].upper, kInf);
        }
    }
}

TEST(PackedKernelsDeathTest, MismatchedSlicesStop) {
    Row c(4), acc(5), p(5), q(4);
    // Tried once with the scalar flag and once with a vector flag, because the length check has to
    // come before either path touches the rows.
    EXPECT_DEATH(accumulate_scaled_intervals(0, c, acc, {1, 1}), "differ in length");
    EXPECT_DEATH(accumulate_symmetric(1, p, q, acc, 1.0), "differ in length");
}

}  // namespace
}  // namespace orrin::dsp
