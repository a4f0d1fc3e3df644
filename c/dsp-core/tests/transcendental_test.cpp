// The own transcendental kernels: their stated accuracy against a
// 64-bit-significand reference over the whole binary64 range, their special
// values, and the same bits from every vector tier as from the scalar form.
#include "orrin/dsp/kernels/transcendental.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "orrin/base/cpu/lanes/log_table.hpp"
#include "orrin/base/cpu/lanes/short_exp2.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::dsp {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTrue = std::numeric_limits<double>::denorm_min();

// Arguments over the whole range: random bit patterns (every exponent),
// the working ranges densely and in order, neighbours of multiples of pi/2 (the hardest
// reductions, the worst known case among them) and the ends of exp's range.
std::vector<double> arguments() {
    std::mt19937_64 random(77);
    std::vector<double> x;
    for (int i = 0; i < 300000; ++i) x.push_back(std::bit_cast<double>(random()));
    std::uniform_real_distribution<double> wide(-800.0, 800.0), narrow(-2.0, 2.0);
    for (int i = 0; i < 300000; ++i) x.push_back(i % 2 ? wide(random) : narrow(random));
    // A ramp, so that whole vectors share a reduction's case and others hold
    // two or three of them.
    for (int i = -120000; i <= 120000; ++i) x.push_back(double(i) * 0.0005);
    for (int k = -200000; k <= 200000; k += 7) {
        const double m = double(k) * 1.5707963267948966;
        x.push_back(m);
        x.push_back(std::nextafter(m, kInfinity));
        x.push_back(std::nextafter(m, -kInfinity));
    }
    for (const double v :
         {0x1.6ac5b262ca1ffp+849, 0x1.0p20, std::nextafter(0x1.0p20, 0.0), 0x1.62e42fefa39efp+9, -0x1.74910d52d3051p+9,
          -708.4, -745.0, -0x1.3687a9f1af2b1p+5, 22.0, 0x1p-54, 0x1p-28, 0.3465735902799726, 1.0397207708399179})
        x.push_back(v);
    return x;
}

// |got - exact| in units in the last place of the exact value (2^-1074 in
// the subnormal range).
double ulps(double got, long double exact) {
    if (std::isnan(exact)) return std::isnan(got) ? 0.0 : kInfinity;
    if (std::isinf(exact) || std::isinf(got)) return got == double(exact) ? 0.0 : kInfinity;
    int e = 0;
    std::frexp(double(std::fabs(exact)), &e);
    const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return double(std::fabs((long double)got - exact) / ulp);
}

struct Kernel {
    const char* name;
    double (*scalar)(double);
    long double (*reference)(long double);
    double bound;  // ulps
    TranscendentalArray TranscendentalKernels::*array;
};

// clang-format off
const Kernel kKernels[] = {
    {"sine", math::sin, sinl, 1.0, &TranscendentalKernels::sine},
    {"cosine", math::cos, cosl, 1.0, &TranscendentalKernels::cosine},
    {"exponential", math::exp, expl, 1.0, &TranscendentalKernels::exponential},
    {"exponential_minus_one", math::expm1, expm1l, 1.0, &TranscendentalKernels::exponential_minus_one},
    {"hyperbolic_tangent", math::tanh, tanhl, 2.5, &TranscendentalKernels::hyperbolic_tangent},
};
// The worst error of kernel `k` (name, scalar, reference, bound) over `x`
// stays within its bound.
template <class K>
void expect_within_bound(const K& k, const std::vector<double>& x) {
    double worst = 0.0, at = 0.0;
    for (const double v : x) {
        const double e = ulps(k.scalar(v), k.reference(v));
        if (e > worst) {
            worst = e;
            at = v;
        }
    }
    EXPECT_LE(worst, k.bound) << k.name << " at " << std::hexfloat << at;
}

// The scalar-only kernels.
struct ScalarKernel {
    const char* name;
    double (*scalar)(double);
    long double (*reference)(long double);
    double bound;  // ulps
};

const ScalarKernel kScalarKernels[] = {
    {"log", math::log, logl, 1.0},     {"log1p", math::log1p, log1pl, 1.0}, {"log2", math::log2, log2l, 1.0},
    {"log10", math::log10, log10l, 2.0}, {"exp2", math::exp2, exp2l, 1.0},  {"tan", math::tan, tanl, 2.5},
    {"atan", math::atan, atanl, 1.0},
};
// clang-format on

// Where the logarithms have their work: near 1 (both sides, densely), every
// binade from the subnormals up, and the edges of their reduction.
std::vector<double> logarithm_arguments() {
    std::vector<double> x = arguments();
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int e = -1074; e <= 1023; ++e) {
        for (int i = 0; i < 40; ++i) x.push_back(std::ldexp(1.0 + unit(random), e));
    }
    for (int i = 1; i < 200000; ++i) {
        const double d = std::ldexp(unit(random), -(i % 60));
        x.push_back(1.0 + d);
        x.push_back(1.0 - d);
        x.push_back(d - 1.0);
        x.push_back(-d);
    }
    for (const double v : {0x1.6a09e667f3bcdp+0, 0x1.6a09e667f3bcep+0, 0x1.6a09e667f3bccp-1, 0x1p-1074, 0x1p1023,
                           0x1.fffffffffffffp1023, -0x1.fffffffffffffp-1, 0x1p-54, -0x1p-54, 0x1.0000000000001p0})
        x.push_back(v);
    return x;
}

TEST(TranscendentalKernels, ScalarKernelsStayWithinTheirStatedUlpsOverTheWholeRange) {
    const std::vector<double> x = logarithm_arguments();
    for (const ScalarKernel& k : kScalarKernels) {
        expect_within_bound(k, x);
    }
}

// The binary32 forms lie within half a binary32 ulp and a little of the
// exact value.
TEST(TranscendentalKernels, Binary32FormsRoundTheExactValue) {
    const auto ulps32 = [](float got, long double exact) {
        if (std::isnan(exact)) return std::isnan(got) ? 0.0 : kInfinity;
        if (std::isinf(exact) || std::isinf(got)) return got == float(exact) ? 0.0 : kInfinity;
        const int e = std::max(std::ilogb(float(std::fabs(exact)) == 0.0f ? 1e-45f : float(std::fabs(exact))), -126);
        return double(std::fabs((long double)got - exact) / std::ldexp(1.0L, e - 23));
    };
    struct Unary {
        const char* name;
        float (*f)(float);
        long double (*reference)(long double);
    };
    // clang-format off
    const Unary unary[] = {
        {"logf", math::logf, logl}, {"log2f", math::log2f, log2l}, {"log10f", math::log10f, log10l},
        {"exp2f", math::exp2f, exp2l}, {"expf", math::expf, expl}, {"sinf", math::sinf, sinl},
        {"tanhf", math::tanhf, tanhl}, {"expm1f", math::expm1f, expm1l},
        {"exp10f", [](float v) { return math::powf(10.0f, v); }, [](long double v) { return powl(10.0L, v); }},
    };
    // clang-format on
    std::mt19937 random(13);
    std::vector<float> x;
    for (int i = 0; i < 400000; ++i) x.push_back(std::bit_cast<float>(std::uint32_t(random())));
    for (int i = -20000; i <= 20000; ++i) x.push_back(float(i) * 0.005f);
    for (const Unary& u : unary) {
        double worst = 0.0;
        float at = 0.0f;
        for (const float v : x) {
            const double e = ulps32(u.f(v), u.reference(v));
            if (e > worst) {
                worst = e;
                at = v;
            }
        }
        EXPECT_LE(worst, 0.5001) << u.name << " at " << std::hexfloat << at;
    }
    std::uniform_real_distribution<float> base(0.0f, 100.0f), exponent(-20.0f, 20.0f);
    double worst = 0.0;
    for (int i = 0; i < 400000; ++i) {
        const float a = i % 2 ? base(random) : std::bit_cast<float>(std::uint32_t(random()));
        const float b = i % 2 ? exponent(random) : std::bit_cast<float>(std::uint32_t(random()));
        worst = std::max(worst, ulps32(math::powf(a, b), powl(a, b)));
    }
    EXPECT_LE(worst, 0.5001) << "powf";
}

struct BinaryKernel {
    const char* name;
    double (*scalar)(double, double);
    long double (*reference)(long double, long double);
    double bound;  // ulps
};

// clang-format off
const BinaryKernel kBinaryKernels[] = {
    {"pow", math::pow, powl, 1.0}, {"atan2", math::atan2, atan2l, 2.0}, {"hypot", math::hypot, hypotl, 1.0},
};
// clang-format on

// Pairs over the whole range (random bit patterns), bases near 1 with large
// exponents, whole exponents of negative bases, results near overflow and in
// the subnormal range.
std::vector<std::pair<double, double>> pairs() {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0), exponent(-60.0, 60.0);
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 300000; ++i) p.emplace_back(std::bit_cast<double>(random()), std::bit_cast<double>(random()));
    for (int i = 0; i < 300000; ++i) {
        p.emplace_back(std::ldexp(unit(random) + 0.5, int(exponent(random))), exponent(random));
        p.emplace_back(1.0 + std::ldexp(unit(random), -(i % 50)), std::ldexp(unit(random), i % 50));
        p.emplace_back(-std::ldexp(unit(random) + 0.5, i % 20), double(i % 41 - 20));
        p.emplace_back(unit(random) * 4.0 + 1.0,
                       709.0 / std::log(unit(random) * 4.0 + 1.0001) * (1.0 + 1e-3 * unit(random)));
        p.emplace_back(unit(random) * 0.9 + 0.05,
                       745.0 / -std::log(unit(random) * 0.9 + 0.05) * (1.0 - 2e-3 * unit(random)));
        p.emplace_back(exponent(random), exponent(random) * unit(random));
        p.emplace_back(10.0, exponent(random) * 6.0 * unit(random));
    }
    return p;
}

TEST(TranscendentalKernels, BinaryKernelsStayWithinTheirStatedUlpsOverTheWholeRange) {
    const auto p = pairs();
    for (const BinaryKernel& k : kBinaryKernels) {
        double worst = 0.0, at_x = 0.0, at_y = 0.0;
        for (const auto& [x, y] : p) {
            const double e = ulps(k.scalar(x, y), k.reference(x, y));
            if (e > worst) {
                worst = e;
                at_x = x;
                at_y = y;
            }
        }
        EXPECT_LE(worst, k.bound) << k.name << " at " << std::hexfloat << at_x << ", " << at_y;
    }
}

TEST(TranscendentalKernels, StayWithinTheirStatedUlpsOverTheWholeRange) {
    const std::vector<double> x = arguments();
    for (const Kernel& k : kKernels) {
        expect_within_bound(k, x);
    }
}

TEST(TranscendentalKernels, SpecialValues) {
    struct Case {
        const char* name;
        double (*f)(double);
        double x, want;
    };
    // clang-format off
    const Case cases[] = {
        {"sin +0", math::sin, 0.0, 0.0},         {"sin -0", math::sin, -0.0, -0.0},
        {"sin +inf", math::sin, kInfinity, kQuietNaN},     {"sin -inf", math::sin, -kInfinity, kQuietNaN},
        {"sin nan", math::sin, kQuietNaN, kQuietNaN},      {"sin subnormal", math::sin, -kTrue, -kTrue},
        {"cos -0", math::cos, -0.0, 1.0},        {"cos inf", math::cos, kInfinity, kQuietNaN},
        {"cos nan", math::cos, kQuietNaN, kQuietNaN},      {"cos subnormal", math::cos, kTrue, 1.0},
        {"exp -0", math::exp, -0.0, 1.0},        {"exp +inf", math::exp, kInfinity, kInfinity},
        {"exp -inf", math::exp, -kInfinity, 0.0},     {"exp nan", math::exp, kQuietNaN, kQuietNaN},
        {"exp overflow", math::exp, 710.0, kInfinity}, {"exp to the least subnormal", math::exp, -745.0, kTrue},
        {"exp underflow", math::exp, -746.0, 0.0},
        {"expm1 +0", math::expm1, 0.0, 0.0},     {"expm1 -0", math::expm1, -0.0, -0.0},
        {"expm1 +inf", math::expm1, kInfinity, kInfinity}, {"expm1 -inf", math::expm1, -kInfinity, -1.0},
        {"expm1 nan", math::expm1, kQuietNaN, kQuietNaN},  {"expm1 subnormal", math::expm1, -kTrue, -kTrue},
        {"expm1 overflow", math::expm1, 710.0, kInfinity},
        {"tanh -0", math::tanh, -0.0, -0.0},     {"tanh +inf", math::tanh, kInfinity, 1.0},
        {"tanh -inf", math::tanh, -kInfinity, -1.0},  {"tanh nan", math::tanh, kQuietNaN, kQuietNaN},
        {"tanh subnormal", math::tanh, kTrue, kTrue},
        {"log +0", math::log, 0.0, -kInfinity},        {"log -0", math::log, -0.0, -kInfinity},
        {"log -1", math::log, -1.0, kQuietNaN},       {"log +inf", math::log, kInfinity, kInfinity},
        {"log -inf", math::log, -kInfinity, kQuietNaN},    {"log nan", math::log, kQuietNaN, kQuietNaN},
        {"log 1", math::log, 1.0, 0.0},
        {"log1p -0", math::log1p, -0.0, -0.0},   {"log1p -1", math::log1p, -1.0, -kInfinity},
        {"log1p -2", math::log1p, -2.0, kQuietNaN},   {"log1p +inf", math::log1p, kInfinity, kInfinity},
        {"log1p subnormal", math::log1p, -kTrue, -kTrue},
        {"log2 8", math::log2, 8.0, 3.0},        {"log2 least subnormal", math::log2, kTrue, -1074.0},
        {"log2 0", math::log2, 0.0, -kInfinity},      {"log2 -3", math::log2, -3.0, kQuietNaN},
        {"log10 1", math::log10, 1.0, 0.0},      {"log10 inf", math::log10, kInfinity, kInfinity},
        {"exp2 -inf", math::exp2, -kInfinity, 0.0},   {"exp2 +inf", math::exp2, kInfinity, kInfinity},
        {"exp2 3", math::exp2, 3.0, 8.0},        {"exp2 -1074", math::exp2, -1074.0, kTrue},
        {"exp2 -1075", math::exp2, -1075.0, 0.0}, {"exp2 1024", math::exp2, 1024.0, kInfinity},
        {"exp2 -0", math::exp2, -0.0, 1.0},      {"exp2 nan", math::exp2, kQuietNaN, kQuietNaN},
        {"tan -0", math::tan, -0.0, -0.0},       {"tan +inf", math::tan, kInfinity, kQuietNaN},
        {"tan subnormal", math::tan, -kTrue, -kTrue},
        {"atan -0", math::atan, -0.0, -0.0},     {"atan -inf", math::atan, -kInfinity, -0x1.921fb54442d18p+0},
        {"atan nan", math::atan, kQuietNaN, kQuietNaN},    {"atan subnormal", math::atan, kTrue, kTrue},
    };
    // clang-format on
    for (const Case& c : cases) {
        const double got = c.f(c.x);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.name;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.want)) << c.name;
        }
    }
}

// C's special values of the two-argument kernels, bit for bit (signs of
// zeros and infinities included), as the 64-bit-significand reference gives
// them.
TEST(TranscendentalKernels, BinarySpecialValues) {
    // clang-format off
    const std::pair<double, double> special[] = {
        {kQuietNaN, 0.0}, {1.0, kQuietNaN}, {-1.0, kInfinity}, {-1.0, -kInfinity}, {0.5, kInfinity}, {2.0, -kInfinity}, {0.5, -kInfinity}, {2.0, kInfinity},
        {-0.0, -3.0}, {-0.0, -2.0}, {-0.0, 3.0}, {-0.0, 2.0}, {0.0, -0.5}, {-0.0, 0.5}, {-kInfinity, 3.0}, {-kInfinity, -3.0},
        {-kInfinity, 2.0}, {-kInfinity, -0.5}, {kInfinity, -2.0}, {kInfinity, 0.5}, {-2.0, 0.5}, {-2.0, 3.0}, {-2.0, -2.0},
        {2.0, -1074.0}, {2.0, -1075.0}, {10.0, 400.0}, {-10.0, 401.0}, {4.0, 0.5}, {-8.0, 0x1p60}, {kQuietNaN, kQuietNaN},
        {0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {0.0, -1.0}, {-0.0, -1.0}, {1.0, 0.0}, {-1.0, -0.0},
        {kInfinity, kInfinity}, {kInfinity, -kInfinity}, {-kInfinity, -kInfinity}, {-kInfinity, kInfinity}, {1.0, kInfinity}, {-1.0, kInfinity}, {1.0, -kInfinity},
        {kInfinity, 1.0}, {-kInfinity, -1.0}, {kInfinity, kQuietNaN}, {kQuietNaN, -kInfinity}, {3.0, 4.0}, {kTrue, kTrue}, {0x1p1023, 0x1p1023},
    };
    // clang-format on
    for (const BinaryKernel& k : kBinaryKernels) {
        for (const auto& [x, y] : special) {
            const double got = k.scalar(x, y), want = double(k.reference(x, y));
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << k.name << "(" << x << ", " << y << ")";
            } else {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << k.name << "(" << x << ", " << y << ") = " << got << ", not " << want;
            }
        }
    }
}

// Every tier of this processor against the scalar forms, bit for bit, at a
// length that leaves a tail in every tier.
TEST(TranscendentalKernels, EveryTierGivesTheScalarBits) {
    std::vector<double> x = arguments();
    // Zeros, tiny and subnormal values and the non-finite ones at the front,
    // where each shares vectors with ordinary lanes.
    const double specials[] = {0.0,       -0.0,         0x1p-56,   -0x1p-56,   0x1p-1074, -0x1p-1074,
                               0x1p-1022, -0x1.8p-1040, kInfinity, -kInfinity, kQuietNaN, -kQuietNaN,
                               0.7,       -0.95,        1.0,       -1.0,       21.99,     -22.0};
    x.insert(x.begin(), std::begin(specials), std::end(specials));
    x.resize(x.size() / 8 * 8 + 5);
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const TranscendentalKernels& kernels = transcendental_tiers().of(tier);
        for (const Kernel& k : kKernels) {
            std::vector<double> out(x.size());
            (kernels.*k.array)(x.data(), out.data(), x.size());
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double want = k.scalar(x[i]);
                const bool same = std::bit_cast<std::uint64_t>(out[i]) == std::bit_cast<std::uint64_t>(want) ||
                                  (std::isnan(out[i]) && std::isnan(want));
                if (!same && mismatches++ < 3)
                    ADD_FAILURE() << k.name << " tier " << int(kernels.tier) << " at " << x[i];
            }
            EXPECT_EQ(mismatches, 0u) << k.name;
        }
    }
}

// Each tier's sine-and-cosine array against its separate sine and cosine
// arrays, bit for bit: apart, with the sine written over its input and with
// the cosine written over it, at a length that leaves a tail in every tier.
TEST(TranscendentalKernels, SineCosineArrayGivesTheSeparateArraysBits) {
    std::vector<double> x = arguments();
    const double specials[] = {0.0,
                               -0.0,
                               0x1p-56,
                               -0x1p-1074,
                               0x1p-1022,
                               -0x1.8p-1040,
                               kInfinity,
                               -kInfinity,
                               kQuietNaN,
                               -kQuietNaN,
                               0x1p20,
                               std::nextafter(0x1p20, 0.0),
                               0x1p1023,
                               -0x1.fffffffffffffp1023,
                               1.5707963267948966,
                               -3.141592653589793};
    x.insert(x.begin(), std::begin(specials), std::end(specials));
    x.resize(x.size() / 8 * 8 + 7);
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
    };
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const TranscendentalKernels& kernels = transcendental_tiers().of(tier);
        std::vector<double> want_sine(x.size()), want_cosine(x.size());
        kernels.sine(x.data(), want_sine.data(), x.size());
        kernels.cosine(x.data(), want_cosine.data(), x.size());
        std::vector<double> sine(x.size()), cosine(x.size());
        kernels.sine_cosine(x.data(), sine.data(), cosine.data(), x.size());
        std::vector<double> in_sine = x, in_cosine = x, other(x.size()), other2(x.size());
        kernels.sine_cosine(in_sine.data(), in_sine.data(), other.data(), x.size());
        kernels.sine_cosine(in_cosine.data(), other2.data(), in_cosine.data(), x.size());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const bool ok = same(sine[i], want_sine[i]) && same(cosine[i], want_cosine[i]) &&
                            same(in_sine[i], want_sine[i]) && same(other[i], want_cosine[i]) &&
                            same(other2[i], want_sine[i]) && same(in_cosine[i], want_cosine[i]);
            if (!ok && mismatches++ < 3)
                ADD_FAILURE() << "tier " << int(kernels.tier) << " at " << std::hexfloat << x[i];
        }
        EXPECT_EQ(mismatches, 0u) << "tier " << int(tier);
    }
}

// A vector whose lanes all lie in even quadrants (NaN and the infinities
// count as even), or all in odd ones, works out one polynomial; a mixed one
// both. Every tier's sine, cosine and sine-and-cosine arrays against the
// scalar forms, bit for bit (NaNs' bits too), over eight-lane blocks of one
// kind of argument, of two kinds alternating, of one kind with one lane of
// another, and of random kinds; in one call over the whole array (whole
// blocks) and in runs of 13 (other mixes, and tails whose unused lanes are 0).
TEST(TranscendentalKernels, SineAndCosineGiveTheScalarBitsWhateverTheLanesQuadrants) {
    std::mt19937_64 random(91);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kHalfPi = 1.5707963267948966;
    // Kinds 0-3: that quadrant, some turns on; 4: near a multiple of pi/2
    // (reduce's second or third round); 5: from 2^20 on (the exact
    // reduction); 6: zeros, subnormals and the edge of 2^20; 7: infinities
    // and NaNs. Either sign.
    constexpr int kKinds = 8;
    const auto value = [&](int kind) -> double {
        const double sign = random() % 2 != 0 ? -1.0 : 1.0;
        if (kind < 4) return sign * ((double(random() % 6) * 4.0 + kind) * kHalfPi + (unit(random) - 0.5) * 1.5);
        if (kind == 4) {
            const double m = double(random() % 600000 + 1) * kHalfPi;
            return sign * (random() % 2 != 0 ? std::nextafter(m, kInfinity)
                                             : m * (1.0 + std::ldexp(1.0, -int(18 + random() % 32))));
        }
        if (kind == 5) return sign * std::ldexp(1.0 + unit(random), 20 + int(random() % 1004));
        const double edge[] = {0.0, 0x1p-1074, 0x1.8p-1040, 0x1p-56, 0x1p20, std::nextafter(0x1p20, 0.0)};
        const double special[] = {kInfinity, kQuietNaN, std::bit_cast<double>(0x7ff8000000001234ull),
                                  std::bit_cast<double>(0x7ff0000000000001ull)};
        return sign * (kind == 6 ? edge[random() % 6] : special[random() % 4]);
    };
    std::vector<double> x;
    const auto block = [&](auto kind_of_lane) {
        for (int l = 0; l < 8; ++l) x.push_back(value(kind_of_lane(l)));
    };
    for (int repeat = 0; repeat < 4; ++repeat) {
        for (int a = 0; a < kKinds; ++a) {
            for (int b = 0; b < kKinds; ++b) {
                block([a](int) { return a; });
                block([a, b](int l) { return l % 2 == 0 ? a : b; });
                for (int at = 0; at < 8; ++at) block([a, b, at](int l) { return l == at ? b : a; });
            }
        }
        // All odd quadrants, or all even, of different turns.
        block([](int l) { return l % 2 == 0 ? 1 : 3; });
        block([](int l) { return l % 2 == 0 ? 0 : 2; });
    }
    for (int i = 0; i < 2000; ++i) block([&](int) { return int(random() % kKinds); });
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    std::vector<double> want_sine(x.size()), want_cosine(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        want_sine[i] = math::sin(x[i]);
        want_cosine[i] = math::cos(x[i]);
    }
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const TranscendentalKernels& kernels = transcendental_tiers().of(tier);
        for (const std::size_t run : {x.size(), std::size_t{13}}) {
            std::vector<double> sine(x.size()), cosine(x.size()), both_sine(x.size()), both_cosine(x.size());
            for (std::size_t i = 0; i < x.size(); i += run) {
                const std::size_t n = std::min(run, x.size() - i);
                kernels.sine(x.data() + i, sine.data() + i, n);
                kernels.cosine(x.data() + i, cosine.data() + i, n);
                kernels.sine_cosine(x.data() + i, both_sine.data() + i, both_cosine.data() + i, n);
            }
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const bool ok = same(sine[i], want_sine[i]) && same(cosine[i], want_cosine[i]) &&
                                same(both_sine[i], want_sine[i]) && same(both_cosine[i], want_cosine[i]);
                if (!ok && mismatches++ < 3)
                    ADD_FAILURE() << "tier " << int(kernels.tier) << " run " << run << " at " << i << ": "
                                  << std::hexfloat << x[i];
            }
            EXPECT_EQ(mismatches, 0u) << "tier " << int(tier) << " run " << run;
        }
    }
}

// One reduction for both gives the bits of each alone.
TEST(TranscendentalKernels, SineAndCosineTogetherGiveTheBitsOfEach) {
    std::vector<double> x = arguments();
    for (const double v : {0.0, -0.0, kInfinity, -kInfinity, kQuietNaN, -kTrue}) x.push_back(v);
    for (const double v : x) {
        double s = 0.0, c = 0.0;
        math::sincos(v, s, c);
        const double ws = math::sin(v), wc = math::cos(v);
        EXPECT_TRUE(std::bit_cast<std::uint64_t>(s) == std::bit_cast<std::uint64_t>(ws) ||
                    (std::isnan(s) && std::isnan(ws)))
            << std::hexfloat << v;
        EXPECT_TRUE(std::bit_cast<std::uint64_t>(c) == std::bit_cast<std::uint64_t>(wc) ||
                    (std::isnan(c) && std::isnan(wc)))
            << std::hexfloat << v;
    }
}

// One lane below 2^20 reduces with a whole-number quadrant; sine, cosine and
// tan must give the bits of the lane-generic reduction and parity tests.
TEST(TranscendentalKernels, OneLaneReductionGivesTheGenericBits) {
    using V = lanes::Scalar;
    std::vector<double> x = arguments();
    for (const double v : {0.0, -0.0, 0x1p-1074, 0x1p20, std::nextafter(0x1p20, 0.0), kInfinity, kQuietNaN})
        x.push_back(v);
    std::size_t mismatches = 0;
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
    };
    for (const double v : x) {
        const auto p = lanes::sine_cosine<V>(V::abs(v));
        const bool negate_sine = lanes::transcendental_detail::odd_whole<V>(p.half);
        const double sine = V::flip_sign(V::flip_sign(p.odd ? p.cosine : p.sine, negate_sine ? -0.0 : 0.0), v);
        const bool negate_cosine = lanes::transcendental_detail::odd_whole<V>(p.half + (p.odd ? 1.0 : 0.0));
        const double cosine = V::flip_sign(p.odd ? p.sine : p.cosine, negate_cosine ? -0.0 : 0.0);
        const double tangent = std::copysign(1.0, v) * (p.odd ? -p.cosine / p.sine : p.sine / p.cosine);
        const bool ok = same(math::sin(v), sine) && same(math::cos(v), cosine) && same(math::tan(v), tangent);
        if (!ok && mismatches++ < 3) ADD_FAILURE() << std::hexfloat << v;
    }
    EXPECT_EQ(mismatches, 0u);
}

// Callers may take a tangent as the quotient of the tier arrays' sine and
// cosine: tan's polynomials over the same reduction, the quadrant's signs
// giving the same quotient.
TEST(TranscendentalKernels, TanIsSineOverCosineBitForBit) {
    std::vector<double> x = arguments();
    for (const double v : {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p20, -0x1p20}) x.push_back(v);
    std::size_t mismatches = 0;
    for (const double v : x) {
        if (!std::isfinite(v)) continue;
        const double want = math::tan(v), got = math::sin(v) / math::cos(v);
        if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want) && mismatches++ < 3)
            ADD_FAILURE() << std::hexfloat << v;
    }
    EXPECT_EQ(mismatches, 0u);
}

// Calls check(x) and check(-x) for every 1021st binary32 x in [0, top], or for
// every one with ORRIN_EVERY_BINARY32=1.
template <class Check>
void for_binary32_up_to(float top, Check&& check) {
    const char* every = std::getenv("ORRIN_EVERY_BINARY32");
    const std::uint32_t stride = every != nullptr && every[0] == '1' ? 1 : 1021;
    for (std::uint32_t u = 0; u <= std::bit_cast<std::uint32_t>(top); u += stride) {
        check(std::bit_cast<float>(u));
        check(-std::bit_cast<float>(u));
    }
}

// sinf, cosf and sincosf take a short path for |x| <= 256; each must give the
// full kernel's value rounded to binary32. Every argument of that range was
// checked once (ORRIN_EVERY_BINARY32=1 repeats it, about a minute per core);
// by default a stride over the range and the neighbourhood of every k pi / 32,
// where the reduction cancels most, with the edges and special values.
TEST(TranscendentalKernels, ShortSineGivesTheKernelBits) {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    std::size_t checked = 0;
    const auto check = [&](float x) {
        ++checked;
        float s = 0.0f, c = 0.0f;
        math::sincosf(x, s, c);
        const float ws = float(math::sin(double(x))), wc = float(math::cos(double(x)));
        const bool nan = std::isnan(ws);
        if (nan ? !(std::isnan(math::sinf(x)) && std::isnan(math::cosf(x)) && std::isnan(s) && std::isnan(c))
                : bits(math::sinf(x)) != bits(ws) || bits(math::cosf(x)) != bits(wc) || bits(s) != bits(ws) ||
                      bits(c) != bits(wc)) {
            ADD_FAILURE() << std::hexfloat << x;
        }
    };
    for_binary32_up_to(256.0f, check);
    for (int k = 0; k <= 2608; ++k) {
        const float near = float(k * (std::numbers::pi / 32.0));
        for (int d = -40; d <= 40; ++d) {
            const float x = std::bit_cast<float>(std::uint32_t(std::int64_t(bits(near)) + d));
            if (std::isfinite(x)) check(x);
        }
    }
    for (const float x : {256.0f, std::nextafter(256.0f, 0.0f), std::nextafter(256.0f, 512.0f), 0.0f, -0.0f,
                          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        check(x);
        check(-x);
    }
    EXPECT_GT(checked, 2000000u);
}

// expf and powf(10, y) take a short path for a result exponent |p| <= 80; each
// must give the full kernel's value rounded to binary32. Every argument of
// that range was checked once (ORRIN_EVERY_BINARY32=1 repeats it); by default
// a stride over it, the edges and special values.
TEST(TranscendentalKernels, ShortExpGivesTheKernelBits) {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    std::size_t checked = 0;
    const auto check = [&](float x) {
        ++checked;
        const float we = float(math::exp(double(x)));
        const float wp = float(math::exp(double(x) * lanes::transcendental_detail::kLn10));
        const float e = math::expf(x), p = math::powf(10.0f, x);
        if (std::isnan(we) ? !(std::isnan(e) && std::isnan(p)) : bits(e) != bits(we) || bits(p) != bits(wp)) {
            ADD_FAILURE() << std::hexfloat << x;
        }
    };
    for_binary32_up_to(81.0f, check);
    const float ln10 = float(std::numbers::ln10);
    for (const float edge : {80.0f, 80.0f / ln10}) {
        for (int d = -40; d <= 40; ++d) {
            const float x = std::bit_cast<float>(std::uint32_t(std::int64_t(bits(edge)) + d));
            check(x);
            check(-x);
        }
    }
    for (const float x : {0.0f, std::numeric_limits<float>::denorm_min(), 88.0f, 89.0f, 104.0f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        check(x);
        check(-x);
    }
    EXPECT_GT(checked, 2000000u);
}

// A check of one binary32 path against the kernel form it stands for: the
// same bits, or NaN for NaN; counts its calls in `checked`.
template <class Kernel, class Path>
auto same_binary32_bits(std::size_t& checked, Kernel kernel, Path path) {
    return [&checked, kernel, path](float x) {
        ++checked;
        const float want = kernel(x), got = path(x);
        const bool same = std::isnan(want) ? std::isnan(got)
                                           : std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(want);
        if (!same) ADD_FAILURE() << std::hexfloat << x;
    };
}

// log10f_by_table gives log10f's bits. Every positive binary32 was checked
// once (ORRIN_EVERY_BINARY32=1 repeats it, about two minutes); by default a
// stride over every finite binary32, every row edge of every binade, the two
// rows beside 1 whole, and the special values.
TEST(TranscendentalKernels, TabledLog10GivesTheKernelBits) {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    std::size_t checked = 0;
    const auto check = same_binary32_bits(
        checked, [](float x) { return math::log10f(x); }, [](float x) { return math::log10f_by_table(x); });
    for_binary32_up_to(std::numeric_limits<float>::max(), check);
    for (std::uint32_t exponent = 1; exponent < 255; ++exponent) {
        for (std::uint32_t row = 0; row < 256; ++row) {
            const std::uint32_t edge = (exponent << 23) + (row << 15);
            for (std::uint32_t u = edge - 2; u <= edge + 2; ++u) check(std::bit_cast<float>(u));
        }
    }
    for (std::uint32_t u = bits(1.0f) - (1u << 15); u < bits(1.0f) + (1u << 15); ++u) check(std::bit_cast<float>(u));
    for (const float x :
         {0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
          std::nextafter(std::numeric_limits<float>::min(), 0.0f), std::numeric_limits<float>::max(),
          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e-6f, 10.0f, 0.1f}) {
        check(x);
        check(-x);
    }
    EXPECT_GT(checked, 4000000u);
}

// exp2f_short gives exp2f's bits. Every binary32 of the short range was
// checked once (ORRIN_EVERY_BINARY32=1 repeats it); by default a stride, the
// range's edges and the special values.
TEST(TranscendentalKernels, ShortExp2GivesTheKernelBits) {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    std::size_t checked = 0;
    const auto check = same_binary32_bits(
        checked, [](float x) { return math::exp2f(x); }, [](float x) { return math::exp2f_short(x); });
    for_binary32_up_to(116.0f, check);
    const float edge = float(80.0 / std::numbers::ln2);
    for (int d = -40; d <= 40; ++d) {
        const float x = std::bit_cast<float>(std::uint32_t(std::int64_t(bits(edge)) + d));
        check(x);
        check(-x);
    }
    for (const float x : {0.0f, std::numeric_limits<float>::denorm_min(), 1.0f, 0.5f, 127.0f, 128.0f, 149.0f, 150.0f,
                          std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        check(x);
        check(-x);
    }
    EXPECT_GT(checked, 2000000u);
}

// exp2_near_zero gives exp2's bits: over its range, every binade down to the
// subnormals, and beside the arguments whose 2^x is a rounding tie near 1,
// where its check must hand over to exp2; its series keeps the error its
// check allows for.
TEST(TranscendentalKernels, Exp2NearZeroGivesTheKernelBits) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    constexpr double kLimit = 0x1p-6;
    std::vector<double> x;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> range(-kLimit, kLimit), unit(1.0, 2.0);
    for (int i = 0; i < 1000000; ++i) x.push_back(range(random));
    for (int e = -1074; e <= -7; ++e) {
        for (int i = 0; i < 20; ++i) x.push_back((i % 2 ? -1.0 : 1.0) * std::ldexp(unit(random), e));
    }
    // Ties 1 + (j + 1/2) 2^-52 above 1 and 1 - (j + 1/2) 2^-53 below it, and
    // the doubles beside each one's logarithm.
    for (int i = 0; i < 20000; ++i) {
        const auto j = static_cast<long double>(random() % (std::uint64_t{1} << 45));
        for (const long double tie : {1.0L + (j + 0.5L) * 0x1p-52L, 1.0L - (j + 0.5L) * 0x1p-53L}) {
            const double near = double(log2l(tie));
            for (int d = -3; d <= 3; ++d)
                x.push_back(std::bit_cast<double>(bits(near) + std::uint64_t(std::int64_t(d))));
        }
    }
    for (const double v : {kLimit, std::nextafter(kLimit, 1.0), std::nextafter(kLimit, 0.0), 0.0, kTrue, 0.5, 1.0,
                           -1074.0, 1024.0, kInfinity, kQuietNaN})
        x.push_back(v);
    double worst = 0.0, at = 0.0;
    for (const double v : x) {
        for (const double s : {v, -v}) {
            const double want = math::exp2(s), got = math::exp2_near_zero(s);
            if (std::isnan(want) ? !std::isnan(got) : bits(got) != bits(want)) ADD_FAILURE() << std::hexfloat << s;
            if (std::fabs(s) <= kLimit && s != 0.0) {
                const long double t = math::binary64_detail::exp2_minus_one_near_zero(s);
                // Relative to |s|, with the product's subnormal rounding (2^-1074) taken off.
                const long double e =
                    std::max(0.0L, std::fabs(t - expm1l(s * std::numbers::ln2_v<long double>)) - 0x1p-1074L) /
                    std::fabs(s);
                if (double(e) > worst) {
                    worst = double(e);
                    at = s;
                }
            }
        }
    }
    EXPECT_LE(worst, 0x1p-52) << std::hexfloat << at;
    // The pair form, each lane beside a neighbour that may or may not take exp2.
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const math::Exp2Pair got = math::exp2_near_zero(math::Exp2Pair{x[i], -x[i + 1]});
        if (bits(got[0]) != bits(math::exp2_near_zero(x[i])) || bits(got[1]) != bits(math::exp2_near_zero(-x[i + 1])))
            ADD_FAILURE() << std::hexfloat << x[i] << " " << -x[i + 1];
    }
}

// pow with its base's logarithm worked out once gives pow's bits, and the
// bases pow treats apart are refused.
TEST(TranscendentalKernels, PowWithAKeptLogarithmGivesThePowBits) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> ratio(1.0001, 2048.0), exponent(-2.0, 3.0);
    std::vector<double> bases = {kTrue, 1e-300, 0.5, 1.0 - 0x1p-52, 1.0 + 0x1p-52, 2.0, 9.999999999999998, 20.0, 1e300};
    for (int i = 0; i < 300; ++i) bases.push_back(i % 2 ? ratio(random) : 1.0 / ratio(random));
    std::vector<double> exponents = {0.0,    -0.0, 1.0,   -1.0,      0.5,        1e-300,   700.0,
                                     -800.0, 1e10, -1e10, kInfinity, -kInfinity, kQuietNaN};
    for (int i = 0; i < 300; ++i) exponents.push_back(exponent(random));
    for (const double x : bases) {
        double high = 0.0, low = 0.0;
        ASSERT_TRUE(math::pow_log_parts(x, high, low)) << x;
        for (const double y : exponents) {
            const double want = math::pow(x, y);
            const double got = math::pow_with_log(x, high, low, y);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << x << " " << y;
            } else {
                EXPECT_EQ(bits(got), bits(want)) << std::hexfloat << x << " " << y;
            }
        }
    }
    double high = 0.0, low = 0.0;
    for (const double x : {1.0, 10.0, 0.0, -0.0, -2.0, kInfinity, -kInfinity, kQuietNaN}) {
        EXPECT_FALSE(math::pow_log_parts(x, high, low)) << x;
    }
}

// The phase wrap is the fmod form it replaces, bit for bit.
TEST(TranscendentalKernels, UnitWrapIsTheRemainderFormBitForBit) {
    const auto remainder_form = [](double x) {
        if (!std::isfinite(x)) return 0.0;
        double r = std::fmod(x, 1.0);
        if (r < 0.0) r += 1.0;
        return r < 1.0 ? r : 0.0;
    };
    std::vector<double> x = arguments();
    for (const double v : {-0.0, -3.0, 3.0, -0x1p-60, -kTrue, 0x1p60, -0x1p60, 0.5, -0.5, kQuietNaN, -kInfinity})
        x.push_back(v);
    for (const double v : x) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::wrap_unit(v)), std::bit_cast<std::uint64_t>(remainder_form(v)))
            << std::hexfloat << v;
    }
}

// The turn sine array of every tier against float(sin(2 pi t)) of the
// binary64 kernel: every phase in [0, 1) was checked once
// (ORRIN_EVERY_BINARY32=1 repeats it); by default a stride, the
// neighbourhoods of the quarter phases (sine near 0 and +-1, where the short
// form's value is least often proved), and phases outside [0, 1), which take
// the kernel. Written over its input too; in runs that leave a tail.
TEST(TranscendentalKernels, TurnSineGivesTheKernelBitsInEveryTier) {
    const char* every = std::getenv("ORRIN_EVERY_BINARY32");
    const std::uint32_t stride = every != nullptr && every[0] == '1' ? 1 : 61;
    std::vector<float> t;
    for (std::uint32_t u = 0; u < std::bit_cast<std::uint32_t>(1.0f); u += stride) t.push_back(std::bit_cast<float>(u));
    for (const float quarter : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        float below = quarter, above = quarter;
        for (int i = 0; i < 4096; ++i) {
            below = std::nextafter(below, -1.0f);
            above = std::nextafter(above, 2.0f);
            t.push_back(below);
            t.push_back(above);
        }
        t.push_back(quarter);
    }
    for (const float v : {-0.0f, -0x1p-149f, -0.25f, -0.75f, 1.75f, 1e9f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        t.insert(t.begin() + 3, v);
    std::vector<float> want(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        want[i] = static_cast<float>(math::sin(2.0 * std::numbers::pi * double(t[i])));
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
    };
    constexpr std::size_t kRun = 1021;
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const TranscendentalKernels& kernels = transcendental_tiers().of(tier);
        std::vector<float> out(t.size()), in_place = t;
        for (std::size_t i = 0; i < t.size(); i += kRun) {
            const std::size_t n = std::min(kRun, t.size() - i);
            kernels.turn_sine_binary32(t.data() + i, out.data() + i, n);
            kernels.turn_sine_binary32(in_place.data() + i, in_place.data() + i, n);
        }
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if ((!same(out[i], want[i]) || !same(in_place[i], want[i])) && mismatches++ < 3)
                ADD_FAILURE() << "tier " << int(kernels.tier) << " at " << std::hexfloat << t[i] << ": " << out[i]
                              << " against " << want[i];
        }
        EXPECT_EQ(mismatches, 0u) << "tier " << int(tier);
    }
}

TEST(TranscendentalKernels, TanPairGivesEachTanBits) {
    std::vector<double> x = arguments();
    for (const double v : {0.0, -0.0, 0x1p-1074, 0x1p20, -0x1p20, std::nextafter(0x1p20, 0.0), kInfinity, kQuietNaN,
                           std::numbers::pi / 2.0, -std::numbers::pi / 2.0, 355.0, 0.3})
        x.push_back(v);
    std::size_t mismatches = 0;
    const auto expect = [&](double a, double b) {
        const double in[2] = {a, b};
        double out[2];
        math::tan_pair(in, out);
        for (std::size_t l = 0; l < 2; ++l) {
            if (std::bit_cast<std::uint64_t>(out[l]) != std::bit_cast<std::uint64_t>(math::tan(in[l])) &&
                mismatches++ < 3)
                ADD_FAILURE() << std::hexfloat << in[0] << ", " << in[1] << " lane " << l;
        }
    };
    // Each value beside its neighbour and beside a plain one on either side, so
    // that a lane that needs the slow path meets one that does not.
    for (std::size_t i = 0; i < x.size(); ++i) {
        expect(x[i], x[(i + 1) % x.size()]);
        expect(x[i], 0.3);
        expect(-0.3, x[i]);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(TranscendentalKernels, Exp2PairGivesEachExp2Bits) {
    std::vector<double> x = arguments();
    for (int i = -1100; i <= 1100; ++i) x.push_back(double(i) * 0.5);
    for (const double v : {0.0,
                           -0.0,
                           0x1p-1074,
                           -0x1p-1074,
                           0.5,
                           -0.5,
                           std::nextafter(0.5, 1.0),
                           999.5,
                           -999.5,
                           std::nextafter(1000.0, 0.0),
                           -std::nextafter(1000.0, 0.0),
                           1000.0,
                           -1000.0,
                           1023.5,
                           1024.0,
                           -1074.5,
                           -1075.0,
                           kInfinity,
                           -kInfinity,
                           kQuietNaN,
                           0.3})
        x.push_back(v);
    // Neighbours, and each value beside a plain one on either side, so that a
    // lane outside the pair's range meets one inside.
    std::vector<std::array<double, 2>> pairs;
    for (std::size_t i = 0; i < x.size(); ++i) {
        pairs.push_back({x[i], x[(i + 1) % x.size()]});
        pairs.push_back({x[i], 0.3});
        pairs.push_back({-0.3, x[i]});
    }
    std::size_t mismatches = 0;
    for (const auto& p : pairs) {
        double out[2];
        math::exp2_pair({p[0], p[1]}, out);
        const bool alike = std::bit_cast<std::uint64_t>(out[0]) == std::bit_cast<std::uint64_t>(math::exp2(p[0])) &&
                           std::bit_cast<std::uint64_t>(out[1]) == std::bit_cast<std::uint64_t>(math::exp2(p[1]));
        if (!alike && mismatches++ < 3) ADD_FAILURE() << std::hexfloat << p[0] << ", " << p[1];
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace orrin::dsp
