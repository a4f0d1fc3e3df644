/*
 * Checks the filter designs in two ways: exact comparisons of cutoff, damping k and coefficients
 * after a retune, and responses measured through tick and the probe helpers against closed-form
 * levels. SvfDesign works in float and SvfDesign64 in double, and their default dampings differ,
 * so expected values cannot be swapped between them. The pair and run functions are held to the
 * bits of the one-at-a-time setters, which serve as their reference. The measured tests allow a
 * small tolerance instead.
 */
#include "orrin/filter/svf/design.hpp"
#include "orrin/filter/svf/design_runs.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "response_probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace orrin::filter {
namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Compares object bytes, so 0.0 and -0.0 differ while a NaN matches an identical NaN, the reverse
// of == on both counts. Padding bytes in a struct count too.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(SvfDesign, CreateSetsDefaultsAtTheRate) {
    const SvfDesign d = SvfDesign::create(44100.0f);
    EXPECT_EQ(d.sample_rate, 44100.0f);
    EXPECT_EQ(d.cutoff, 1000.0f);
    EXPECT_EQ(d.k, 2.0f);
    // The expected value uses the library's own tangent with the float operations in this order;
    // another tangent could differ in the last bit and fail EXPECT_EQ.
    EXPECT_EQ(d.g, math::tanf(std::numbers::pi_v<float> * 1000.0f / 44100.0f));
    // At 44100 Hz g is about 0.07136, so a1 = 1 / ((2 + 0.07136) * 0.07136 + 1), about 0.871.
    EXPECT_EQ(d.a1, 1.0f / ((d.k + d.g) * d.g + 1.0f));
    EXPECT_EQ(d.a3, d.a1 * d.g * d.g);
    EXPECT_EQ(d.ic1eq, 0.0f);
    EXPECT_EQ(d.ic2eq, 0.0f);
    EXPECT_FALSE(d.flag);

    const SvfDesign64 d64 = SvfDesign64::create(44100.0f);
    // The double design starts at k = 1, not at the float design's 2.
    EXPECT_EQ(d64.k, 1.0);
    EXPECT_EQ(d64.cutoff, 1000.0);
    EXPECT_EQ(d64.g, math::tan(1000.0 * std::numbers::pi / 44100.0));
}

TEST(SvfDesign, SampleRateDefaultsAndFloor) {
    struct Case {
        float rate;
        float expected;
    };
    // Two rules meet here: a finite rate below 8000 is raised to 8000, while NaN and both
    // infinities fall back to 48000, so -inf does not land on the floor. A rate as high as 1e7 is
    // kept.
    for (const Case c :
         {Case{0.0f, 8000.0f}, Case{-5.0f, 8000.0f}, Case{1000.0f, 8000.0f}, Case{kNaNf, 48000.0f},
          Case{kInff, 48000.0f}, Case{-kInff, 48000.0f}, Case{96000.0f, 96000.0f}, Case{1.0e7f, 1.0e7f}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(SvfDesign::create(c.rate).sample_rate, c.expected);
        EXPECT_EQ(SvfDesign64::create(c.rate).sample_rate, double(c.expected));
    }
}

TEST(SvfDesign, CutoffAndDampingClamps) {
    struct Case {
        float cutoff;
        float q;
        float expected_cutoff;
        float expected_k;
    };
    // At 48000 Hz the cutoff is held to 20..21600, the top being 0.45 of the rate, and Q to
    // 0.25..32 before k = 1 / Q: Q 0.1 becomes 0.25 and k becomes 4. Non-finite inputs take a
    // default rather than a limit, 1000 Hz or Q 1, so a cutoff of -inf gives 1000 and not 20.
    for (const Case c :
         {Case{30000.0f, 1.0f, 21600.0f, 1.0f}, Case{5.0f, 1.0f, 20.0f, 1.0f}, Case{kNaNf, 1.0f, 1000.0f, 1.0f},
          Case{-kInff, 2.0f, 1000.0f, 0.5f}, Case{500.0f, 0.1f, 500.0f, 4.0f},
          Case{500.0f, 100.0f, 500.0f, 1.0f / 32.0f}, Case{500.0f, kNaNf, 500.0f, 1.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.cutoff << " " << c.q);
        SvfDesign d = SvfDesign::create(48000.0f);
        d.set_cutoff_q(c.cutoff, c.q);
        EXPECT_EQ(d.cutoff, c.expected_cutoff);
        EXPECT_EQ(d.k, c.expected_k);
        SvfDesign64 d64 = SvfDesign64::create(48000.0f);
        d64.set_cutoff_q_binary32(c.cutoff, c.q);
        EXPECT_EQ(d64.cutoff, double(c.expected_cutoff));
        // Finiteness is tested before the clamp because std::clamp hands a NaN back unchanged.
        EXPECT_EQ(d64.k, 1.0 / std::clamp(std::isfinite(c.q) ? double(c.q) : 1.0, 0.25, 32.0));
    }

    struct ResonanceCase {
        float resonance;
        float expected_k;
    };
    // k falls linearly from 2 at resonance 0 to about 0.1 at 1, with resonance clamped to that
    // range and NaN read as 0. The expected value repeats the float arithmetic because its result
    // is not the same float as 0.1f.
    for (const ResonanceCase c :
         {ResonanceCase{0.0f, 2.0f}, ResonanceCase{1.0f, 1.0f * -1.9f + 2.0f}, ResonanceCase{-3.0f, 2.0f},
          ResonanceCase{7.0f, 1.0f * -1.9f + 2.0f}, ResonanceCase{kNaNf, 2.0f}}) {
        SCOPED_TRACE(c.resonance);
        SvfDesign d = SvfDesign::create(48000.0f);
        d.set_cutoff_resonance(1000.0f, c.resonance);
        EXPECT_EQ(d.k, c.expected_k);
    }
    EXPECT_NEAR(1.0f * -1.9f + 2.0f, 0.1f, 1e-6f);
}

TEST(SvfDesign, RetuneSkipsWorkThatDidNotChange) {
    SvfDesign d = SvfDesign::create(48000.0f);
    d.ic1eq = 0.25f;
    d.ic2eq = -0.5f;
    d.set_cutoff_q(2500.0f, 3.0f);
    const SvfDesign once = d;
    d.set_cutoff_q(2500.0f, 3.0f);
    EXPECT_EQ(d, once);

    // Only Q moves here: g depends on cutoff and rate, so its bits must survive, while a1 contains
    // k and must change.
    d.set_cutoff_q(2500.0f, 0.7f);
    EXPECT_TRUE(same_bits(d.g, once.g));
    EXPECT_NE(d.a1, once.a1);
    // Retuning never touches the integrators.
    EXPECT_EQ(d.ic1eq, 0.25f);
    EXPECT_EQ(d.ic2eq, -0.5f);

    SvfDesign64 d64 = SvfDesign64::create(48000.0f);
    d64.set_cutoff_q(2500.0, 3.0);
    const SvfDesign64 once64 = d64;
    d64.set_cutoff_q(2500.0, 3.0);
    EXPECT_TRUE(same_bits(d64, once64));
    d64.set_cutoff_q(2500.0, 5.0);
    EXPECT_TRUE(same_bits(d64.g, once64.g));
}

TEST(SvfDesign, BellDampingAndReturnedWeight) {
    SvfDesign64 d = SvfDesign64::create(48000.0f);
    // With A = 10^(gain / 40), set_bell returns A^2 - 1 and sets k = 1 / (Q * A). At 0 dB A is 1,
    // which gives weight 0 and k = 1 / 2.
    EXPECT_EQ(d.set_bell(1000.0, 2.0, 0.0), 0.0);
    EXPECT_EQ(d.k, 0.5);

    // For 48 dB, A = 10^1.2 is about 15.85, so the weight is about 250.2 and k about 0.0315.
    const double a = std::pow(10.0, 1.2);
    EXPECT_NEAR(d.set_bell(1000.0, 2.0, 48.0), a * a - 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(d.k, 1.0 / (2.0 * a));
    // Clamped gain, and the weight is returned again when nothing changed.
    EXPECT_NEAR(d.set_bell(1000.0, 2.0, 90.0), a * a - 1.0, 1e-9);
    // A NaN gain counts as 0 dB and resets k as well, so the damping of the previous bell does not
    // linger.
    EXPECT_EQ(d.set_bell(1000.0, 2.0, std::nan("")), 0.0);
    EXPECT_EQ(d.k, 0.5);
}

TEST(SvfDesign, BellResponseFormula) {
    for (const double gain : {-48.0, -12.0, 0.0, 6.0, 30.0}) {
        EXPECT_NEAR(svf_bell_response_db(48000.0f, 1000.0, 2.0, gain, 1000.0), gain, 1e-9);
    }
    EXPECT_NEAR(svf_bell_response_db(48000.0f, 1000.0, 2.0, 60.0, 1000.0), 48.0, 1e-9);
    // 24000 is half the rate. Probes at or above it, at or below zero, or not finite yield exactly
    // 0 dB rather than a NaN.
    for (const double probe : {24000.0, 30000.0, 0.0, -100.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(svf_bell_response_db(48000.0f, 1000.0, 2.0, 12.0, probe), 0.0);
    }
    // Far from the centre a bell is flat.
    EXPECT_NEAR(svf_bell_response_db(48000.0f, 1000.0, 4.0, 12.0, 20.0), 0.0, 0.05);
}

// The per-sample bell, x + (A^2 - 1) k band, measures as the formula says.
TEST(SvfDesign, MeasuredBellMatchesTheFormula) {
    constexpr float kRate = 48000.0f;
    for (const double gain : {-18.0, 9.0}) {
        // A new design for each gain starts with zero integrators; a tail left from the previous
        // run would add to the impulse response.
        SvfDesign64 d = SvfDesign64::create(kRate);
        const double weight = d.set_bell(2000.0, 1.5, gain);
        const auto h = probe::impulse_response(16384, [&](double x) {
            const SvfOutputs64 out = d.tick(x);
            // The band output has gain 1 / k at the centre, so k * band has gain 1 there and the
            // sum has gain A^2: for 9 dB that is 10^0.45, about 2.818, which is 9 dB again.
            return x + weight * d.k * out.band;
        });
        // The loop variable shares its name with the probe namespace. A name before :: is looked
        // up among namespaces and types only, so the helper calls still resolve.
        for (const double probe : {100.0, 1000.0, 2000.0, 3000.0, 12000.0}) {
            SCOPED_TRACE(::testing::Message() << gain << " dB at " << probe);
            EXPECT_NEAR(probe::magnitude_db(h, probe, kRate), svf_bell_response_db(kRate, 2000.0, 1.5, gain, probe),
                        1e-6);
        }
        EXPECT_NEAR(probe::magnitude_db(h, 2000.0, kRate), gain, 1e-6);
    }
}

// A Butterworth-damped (Q = 1/sqrt 2) low pass is 3 dB down at its cutoff.
TEST(SvfDesign, MeasuredLowPassCornerLandsOnTheCutoff) {
    constexpr float kRate = 48000.0f;
    for (const float cutoff : {50.0f, 1000.0f, 15000.0f, 21600.0f}) {
        SCOPED_TRACE(cutoff);
        SvfDesign d = SvfDesign::create(kRate);
        // This Q makes k the square root of 2, and the low pass has magnitude 1 / k at its cutoff:
        // 20 log10(0.7071) = -3.0103 dB.
        d.set_cutoff_q(cutoff, std::numbers::sqrt2_v<float> / 2.0f);
        const auto h = probe::impulse_response(32768, [&](double x) { return double(d.tick(float(x)).low); });
        EXPECT_NEAR(probe::magnitude_db(h, cutoff, kRate), -3.0103, 0.01);
        // Three octaves down the loss is at most 10 log10(1 + 1 / 8^4), about 0.001 dB, well
        // inside the tolerance.
        EXPECT_NEAR(probe::magnitude_db(h, cutoff / 8.0, kRate), 0.0, 0.01);
    }
}

TEST(SvfDesign, RetuneAndTickDoNotAllocate) {
    SvfDesign d = SvfDesign::create(48000.0f);
    SvfDesign64 d64 = SvfDesign64::create(48000.0f);
    // Declared after both designs exist, so its scope holds the retunes and ticks but not create.
    orrin::testing::AllocationGuard guard;
    float acc = 0.0f;
    for (int i = 0; i < 64; ++i) {
        // The cutoff moves on each pass, so the retune cannot take the path for unchanged
        // settings.
        d.set_cutoff_resonance(100.0f + 10.0f * float(i), 0.5f);
        d64.set_bell(100.0 + i, 2.0, 3.0);
        acc += d.tick(1.0f).low + float(d64.tick(1.0).band);
    }
    EXPECT_TRUE(std::isfinite(acc));
}

TEST(SvfDesign, PairRetuneGivesEachDesignsBits) {
    struct Case {
        float first_rate, second_rate;
        double first_cutoff, second_cutoff, q;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {48000.0f, 48000.0f, 2500.0, 312.5, 4.0},     // both retuned
        {48000.0f, 44100.0f, 1000.0, 7000.0, 4.0},    // the first keeps its cutoff
        {48000.0f, 48000.0f, 3000.0, 1000.0, 0.7},    // the second keeps its cutoff
        {48000.0f, 48000.0f, 1000.0, 1000.0, 9.0},    // only the damping moves
        {96000.0f, 8000.0f, 90000.0, 5000.0, 100.0},  // clamped cutoffs and Q
        {48000.0f, 48000.0f, nan, -20.0, nan},        // defaults
    };
    for (const Case& c : cases) {
        SvfDesign64 a = SvfDesign64::create(c.first_rate);
        SvfDesign64 b = SvfDesign64::create(c.second_rate);
        // Nonzero integrators make a stray write to them by the pair call visible in the byte
        // comparison.
        a.ic1eq = 0.25;
        b.ic2eq = -0.5;
        // The references go through the single setter, so clamps and defaults are not restated
        // here.
        SvfDesign64 want_a = a, want_b = b;
        want_a.set_cutoff_q(c.first_cutoff, c.q);
        want_b.set_cutoff_q(c.second_cutoff, c.q);
        svf_set_cutoff_q_pair(a, b, c.first_cutoff, c.second_cutoff, c.q);
        EXPECT_TRUE(same_bits(a, want_a)) << c.first_cutoff << " " << c.second_cutoff;
        EXPECT_TRUE(same_bits(b, want_b)) << c.first_cutoff << " " << c.second_cutoff;
    }
}

// A run of cutoffs gives, frame by frame, the coefficients of setting each in
// turn, and leaves the design as those calls do: from a created design, a
// plain one whose coefficients do not follow its cutoff, and one whose
// damping the run changes; cutoffs held, swept densely (the tangents' lanes),
// out of range and not finite; lengths around the lanes and chunks.
TEST(SvfDesign, CutoffRunsGiveTheSetCallsBits) {
    const auto bits = [](float x) {
        std::uint32_t b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    // The integrators and flag are left out; only rate, cutoff, damping and coefficients are
    // compared.
    const auto same_design = [&](const SvfDesign& a, const SvfDesign& b) {
        return bits(a.sample_rate) == bits(b.sample_rate) && bits(a.g) == bits(b.g) &&
               bits(a.cutoff) == bits(b.cutoff) && bits(a.k) == bits(b.k) && bits(a.a1) == bits(b.a1) &&
               bits(a.a2) == bits(b.a2) && bits(a.a3) == bits(b.a3);
    };
    std::vector<float> sweep;
    // About 59,000 steps, starting under the 20 Hz floor and, at 48 kHz, ending above the 21600 Hz
    // ceiling.
    for (float f = 19.0f; f < 22000.0f; f += 0.37f) sweep.push_back(f);
    // 1000.00006f is the next float above 1000, so a held cutoff has to be recognised exactly, not
    // within a tolerance. Longer runs wrap around the 17 entries: frame 64 reads entry 13, this
    // very value.
    const std::vector<float> edges = {1000.0f, 1000.0f,     20.0f,   19.0f,   -5.0f,    0.0f,
                                      kNaNf,   kInff,       -kInff,  1e9f,    21600.0f, 21600.0f,
                                      1000.0f, 1000.00006f, 3000.0f, 3000.0f, 3000.0f};
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 192000.0f}) {
        for (const float resonance : {0.0f, 0.2f, 1.0f, kNaNf}) {
            for (int start = 0; start < 3; ++start) {
                // With n = 0 the reference makes no calls, so the run must leave the design as it
                // was.
                for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3),
                                            std::size_t(64), std::size_t(65), std::size_t(66), sweep.size()}) {
                    std::vector<float> cutoffs(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        cutoffs[i] = n == sweep.size() ? sweep[i] : edges[i % edges.size()];
                    }
                    SvfDesign first = SvfDesign::create(rate);
                    if (start == 1) first = SvfDesign{.sample_rate = rate};
                    // Q 3 makes k one third, which none of the resonances gives, while the cutoff
                    // equals the first edge entry: the opening frame of an edge run changes the
                    // damping alone.
                    if (start == 2) first.set_cutoff_q(1000.0f, 3.0f);
                    SvfDesign run = first, calls = first;
                    std::vector<float> a1(n), a2(n), a3(n);
                    svf_cutoff_resonance_run(run, cutoffs.data(), resonance, n, a1.data(), a2.data(), a3.data());
                    for (std::size_t i = 0; i < n; ++i) {
                        calls.set_cutoff_resonance(cutoffs[i], resonance);
                        // ASSERT ends the test at the first differing frame, so a long sweep
                        // reports one failure instead of thousands.
                        ASSERT_TRUE(bits(a1[i]) == bits(calls.a1) && bits(a2[i]) == bits(calls.a2) &&
                                    bits(a3[i]) == bits(calls.a3))
                            << rate << " " << resonance << " " << start << " " << n << " " << i;
                    }
                    EXPECT_TRUE(same_design(run, calls)) << rate << " " << resonance << " " << start << " " << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::filter
