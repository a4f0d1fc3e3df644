/*
 * Tests the noise generator from its random words to its shaped output. A requested spectrum is
 * first resolved against the sample rate, then turned into a chain of filter stages of one of two
 * kinds, first-order tilt shelves or second-order physical sections. The tests check the response
 * of these chains, what a retune may change, and that the vector kernels design the same
 * coefficients as the scalar one. The last tests pin the random generator to known words and run a
 * complete source next to a hand-built mirror, which must be retuned in step with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/noise/random.hpp"
#include "orrin/synth/noise/spectrum/law.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

constexpr float kNoiseNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kNoiseInf = std::numeric_limits<float>::infinity();

// The fields are slope, low edge, high edge and unity frequency. Frequencies are kept between 1 Hz
// and a cap, the lower of 20000 Hz and 0.45 times the rate, and slopes between -6 and 6 dB per
// octave.
TEST(NoiseSpectrum, ResolvesAgainstTheRateCap) {
    struct Case {
        NoiseSpectrum in;
        double rate;
        NoiseSpectrum out;
    };
    // At 44100 Hz the cap is 0.45 * 44100 = 19845, at 48000 Hz it is 20000, and at 1000 Hz it is
    // 450, which pulls down even the default unity frequency of 1000. Non-finite fields take
    // defaults rather than a limit, and the third row shows edges given backwards being swapped.
    const Case cases[] = {
        {{-3.0f, 20.0f, 20000.0f, 1000.0f}, 44100.0, {-3.0f, 20.0f, 19845.0f, 1000.0f}},
        {{kNoiseNaN, kNoiseNaN, kNoiseNaN, kNoiseNaN}, 44100.0, {-3.0103f, 20.0f, 19845.0f, 1000.0f}},
        {{kNoiseInf, 5000.0f, 100.0f, -kNoiseInf}, 48000.0, {-3.0103f, 100.0f, 5000.0f, 1000.0f}},
        {{9.0f, 0.0f, 30000.0f, 30000.0f}, 48000.0, {6.0f, 1.0f, 20000.0f, 20000.0f}},
        {{-9.0f, 50.0f, 50.0f, 0.5f}, 8000.0, {-6.0f, 50.0f, 50.0f, 1.0f}},
        {{0.0f, kNoiseNaN, kNoiseNaN, kNoiseNaN}, 1000.0, {0.0f, 20.0f, 450.0f, 450.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noise::resolve_spectrum(c.in, c.rate), c.out) << c.rate;
    }
}

// The stage count is kept from 1 to 32, so 0 still builds one stage and 40 builds 32. A NaN rate
// becomes 48000, while a finite rate that is too high is limited to 1536000.
TEST(NoiseShaper, ClampsStageCountsForBothKinds) {
    for (const bool physical : {false, true}) {
        const NoiseShaper none(0, {}, physical, 48000.0f);
        const NoiseShaper many(40, {}, physical, kNoiseNaN);
        // Each kind is read through its own accessor, so the flag decides which one may be
        // dereferenced.
        if (physical) {
            EXPECT_EQ(none.sections()->stage_count(), 1);
            EXPECT_EQ(many.sections()->stage_count(), 32);
            EXPECT_EQ(many.sections()->rate(), 48000.0);
        } else {
            EXPECT_EQ(none.tilt()->stage_count(), 1);
            EXPECT_EQ(many.tilt()->stage_count(), 32);
            EXPECT_EQ(many.tilt()->rate(), 48000.0);
        }
    }
    EXPECT_EQ(NoiseShaper(4, {}, false, 1e9f).tilt()->rate(), 1536000.0);
}

// With a numerator equal to the denominator a stage has gain 1 at every frequency. The comparisons
// are exact, so the design must give equal coefficients here, not just close ones.
TEST(NoiseShaper, SlopeZeroMakesEveryStageTransparent) {
    const NoiseSpectrum flat{0.0f, 30.0f, 12000.0f, 440.0f};
    const TiltShelves tilt(13, flat, 48000.0f);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(tilt.stages()[i].b0, 1.0);
        EXPECT_EQ(tilt.stages()[i].b1, tilt.stages()[i].a1);
    }
    const PhysicalSections physical(13, flat, 48000.0f);
    for (int i = 0; i < 13; ++i) {
        const NoiseSection& s = physical.sections()[i];
        EXPECT_EQ(s.b0, 1.0);
        EXPECT_EQ(s.b1, s.a1);
        EXPECT_EQ(s.b2, s.a2);
    }
}

// Multiplies the stage responses at one point of the unit circle, z^-1 = e^(-jw) with w = 2 * pi *
// f / rate. For 1000 Hz at 48000 Hz, w is about 0.131. The frequency comes from the shaper's own
// spectrum because the requested one may have been limited.
double tilt_unity_magnitude(const TiltShelves& t) {
    const double w = 2.0 * std::numbers::pi * t.spectrum().unity_hz / t.rate();
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> h = 1.0;
    for (int i = 0; i < t.stage_count(); ++i) {
        const TiltStage& s = t.stages()[i];
        h *= (s.b0 + s.b1 * z1) / (1.0 + s.a1 * z1);
    }
    return std::abs(h);
}

// The same product for second-order stages, which also need z^-2.
double physical_unity_magnitude(const PhysicalSections& p) {
    const double w = 2.0 * std::numbers::pi * p.spectrum().unity_hz / p.rate();
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int i = 0; i < p.stage_count(); ++i) {
        const NoiseSection& s = p.sections()[i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return std::abs(h);
}

TEST(NoiseShaper, MagnitudeIsOneAtTheUnityFrequency) {
    // The fixed seed repeats the same 300 settings in each run, so the number printed on a failure
    // is enough to find the case again.
    std::mt19937 rng(26);
    std::uniform_real_distribution<float> slope(-6.0f, 6.0f), freq(1.0f, 20000.0f);
    std::uniform_int_distribution<int> stages(1, 32);
    const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    for (int n = 0; n < 300; ++n) {
        // The edges may come out in either order and above the cap. At 8000 Hz, for instance, a
        // unity draw of 20000 resolves to 3600.
        const NoiseSpectrum s{slope(rng), freq(rng), freq(rng), freq(rng)};
        // Drawn as int because the standard distribution does not accept 8-bit integer types.
        const auto count = static_cast<std::uint8_t>(stages(rng));
        const float rate = rates[n % 5];
        const TiltShelves tilt(count, s, rate);
        EXPECT_NEAR(tilt_unity_magnitude(tilt), 1.0, 1e-9) << n;
        const PhysicalSections physical(count, s, rate);
        EXPECT_NEAR(physical_unity_magnitude(physical), 1.0, 1e-6) << n;
    }
}

// Edges in either order must give the same filter to the last bit. Both shapers get each sample
// once, so their states advance together.
TEST(NoiseShaper, BackwardsRangeBehavesLikeTheOrderedOne) {
    for (const bool physical : {false, true}) {
        NoiseShaper a(8, {-4.0f, 100.0f, 8000.0f, 1000.0f}, physical, 48000.0f);
        NoiseShaper b(8, {-4.0f, 8000.0f, 100.0f, 1000.0f}, physical, 48000.0f);
        for (int i = 0; i < 64; ++i) {
            const float x = std::sin(0.1f * static_cast<float>(i));
            EXPECT_EQ(a.process(x), b.process(x));
        }
    }
}

// Filter memory must survive every retune, or the output would click. Which part is redesigned
// depends on the field: a new slope keeps the tilt bands, and a new unity frequency keeps the
// physical poles.
TEST(NoiseShaper, RetuningKeepsStatesAndRedesignsOnlyWhatChanged) {
    const NoiseSpectrum base{-3.0f, 20.0f, 20000.0f, 1000.0f};
    TiltShelves tilt(8, base, 48000.0f);
    // One sample goes through first so that there is filter memory to keep; on an unused shaper a
    // retune that cleared it could go unnoticed.
    tilt.process(0.5f);
    const NoiseBands bands = tilt.bands();
    const double state = tilt.stages()[0].state;
    tilt.retune({-6.0f, 20.0f, 20000.0f, 1000.0f});
    EXPECT_EQ(tilt.bands(), bands);
    EXPECT_EQ(tilt.stages()[0].state, state);
    EXPECT_NE(tilt.stages()[0].b0, TiltShelves(8, base, 48000.0f).stages()[0].b0);
    // Moving an edge, here the high one from 20000 to 10000, does change the bands.
    tilt.retune({-6.0f, 20.0f, 10000.0f, 1000.0f});
    EXPECT_NE(tilt.bands(), bands);
    EXPECT_EQ(tilt.stages()[0].state, state);
    // The retuned shaper equals one built with the final settings, states aside.
    TiltShelves fresh(8, {-6.0f, 20.0f, 10000.0f, 1000.0f}, 48000.0f);
    EXPECT_EQ(fresh.stages()[3].b1, tilt.stages()[3].b1);

    PhysicalSections physical(8, base, 48000.0f);
    physical.process(0.5f);
    const auto poles = physical.poles();
    const NoiseSection before = physical.sections()[2];
    // Only the unity frequency moves, so the gains change while the poles stay.
    physical.retune({-3.0f, 20.0f, 20000.0f, 250.0f});
    EXPECT_EQ(physical.poles(), poles);
    EXPECT_EQ(physical.sections()[2].s1, before.s1);
    EXPECT_NE(physical.sections()[2].b0, before.b0);
    // The low edge does move the poles, and the second delay value still has to come through
    // unchanged.
    physical.retune({-3.0f, 40.0f, 20000.0f, 250.0f});
    EXPECT_NE(physical.poles(), poles);
    EXPECT_EQ(physical.sections()[2].s2, before.s2);
}

TEST(NoiseShaper, NonFiniteInputIsSilenceAndResetClearsStates) {
    for (const bool physical : {false, true}) {
        NoiseShaper a(6, {}, physical, 48000.0f);
        NoiseShaper b(6, {}, physical, 48000.0f);
        a.process(0.7f);
        b.process(0.7f);
        // A non-finite sample is run as 0, not skipped: the filter still advances one step and its
        // tail goes on. If it entered the recursion, NaN would stay in the states for good.
        EXPECT_EQ(a.process(kNoiseNaN), b.process(0.0f));
        EXPECT_EQ(a.process(kNoiseInf), b.process(0.0f));
        a.reset();
        NoiseShaper fresh(6, {}, physical, 48000.0f);
        EXPECT_EQ(a.process(0.25f), fresh.process(0.25f));
        // Restore copies filter states and coefficients.
        a.process(0.9f);
        b.restore(a);
        EXPECT_EQ(a.process(-0.3f), b.process(-0.3f));
    }
}

// The two kinds hold different stage data, so a restore across them must end the process instead
// of copying. The DeathTest suffix makes GoogleTest run this suite ahead of the others.
TEST(NoiseShaperDeathTest, RestoreFromTheOtherKindStops) {
    NoiseShaper tilt(4, {}, false, 48000.0f);
    const NoiseShaper physical(4, {}, true, 48000.0f);
    EXPECT_DEATH(tilt.restore(physical), "internal error: entered unreachable code: checkpoint construction law");
}

TEST(NoiseKernels, VectorKernelsGiveTheScalarBits) {
    const orrin::CpuTier machine = orrin::cpu_tier();
    const NoiseSpectrum settings[] = {
        {-3.0103f, 20.0f, 20000.0f, 1000.0f},
        {5.5f, 3.0f, 19000.0f, 17.0f},
        {-6.0f, 200.0f, 210.0f, 20000.0f},
        {0.0f, 20.0f, 20000.0f, 1000.0f},
    };
    // AVX handles four doubles at once and AVX-512 eight. These counts give less than one vector,
    // exactly one of either width, and remainders: 7 is 4 + 3, and 12 is 8 + 4.
    for (const std::uint8_t count : {3, 4, 7, 8, 12}) {
        for (const NoiseSpectrum& s : settings) {
            // Passing the kernel by hand bypasses the choice by stage count, so small counts reach
            // the wide kernels too.
            PhysicalSections scalar(count, s, 44100.0f, noise::retune_sections);
            const struct {
                noise::RetuneKernel kernel;
                orrin::CpuTier tier;
            } vectors[] = {{noise::retune_sections_avx, orrin::CpuTier::avx},
                           {noise::retune_sections_avx512, orrin::CpuTier::avx512f}};
            for (const auto& [kernel, tier] : vectors) {
                // Running a kernel above the machine's tier would raise an illegal instruction, so
                // the enum order is used to skip it.
                if (tier > machine) continue;
                PhysicalSections vector(count, s, 44100.0f, kernel);
                EXPECT_EQ(vector.sections(), scalar.sections()) << int(count);
                EXPECT_EQ(vector.poles(), scalar.poles()) << int(count);
                // A unity change reuses the stored poles (the gathering path).
                NoiseSpectrum moved = s;
                moved.unity_hz = 3333.0f;
                moved.slope_db_per_octave = 1.25f;
                // Retunes a copy, because the original is still the reference for the next kernel
                // in the list.
                PhysicalSections scalar_moved = scalar;
                scalar_moved.retune(moved);
                vector.retune(moved);
                EXPECT_EQ(vector.sections(), scalar_moved.sections()) << int(count);
            }
        }
    }
}

// Below 4 stages the scalar kernel is chosen on any processor, from 4 the AVX one, and from 8 the
// AVX-512 one where it exists. So 7 stages on an AVX-512 machine still take AVX, and AVX2 brings
// no kernel of its own.
TEST(NoiseKernels, ChoiceFollowsStageCountAndProcessor) {
    using orrin::CpuTier;
    const struct {
        std::uint8_t stages;
        CpuTier tier;
        noise::RetuneKernel want;
    } cases[] = {
        {3, CpuTier::avx512f, noise::retune_sections},     {4, CpuTier::avx512f, noise::retune_sections_avx},
        {7, CpuTier::avx512f, noise::retune_sections_avx}, {8, CpuTier::avx512f, noise::retune_sections_avx512},
        {32, CpuTier::avx2, noise::retune_sections_avx},   {32, CpuTier::avx, noise::retune_sections_avx},
        {32, CpuTier::baseline, noise::retune_sections},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noise::retune_kernel(c.stages, c.tier), c.want) << int(c.stages) << orrin::cpu_tier_name(c.tier);
    }
    // A shaper takes this machine's kernel for its stage count.
    for (const std::uint8_t stages : {3, 4, 8}) {
        EXPECT_EQ(PhysicalSections(stages, {}, 48000.0f).kernel(), noise::retune_kernel(stages, orrin::cpu_tier()));
    }
}

// Pins the seed expansion and the generator to known words, since any change there would give
// different noise for the same seed.
TEST(RandomState, SeedsWithSplitMix64AndDrawsWhiteSamples) {
    const RandomState zero = RandomState::seed(0);
    EXPECT_EQ(zero.words[0], 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.words[1], 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(zero.words[2], 0x06C45D188009454FULL);
    EXPECT_EQ(zero.words[3], 0xF88BB8A8724C81ECULL);
    // Only the top 24 bits count: all 40 lower bits are set here and the result is still -1. All
    // ones give (2^24 - 1) * 2^-23 - 1 = 1 - 2^-23, so 1 itself is not reached.
    EXPECT_EQ(white_sample(0x000000FFFFFFFFFFULL), -1.0f);
    EXPECT_EQ(white_sample(~0ULL), 1.0f - 0x1p-23f);
    EXPECT_EQ(white_sample(1ULL << 63), 0.0f);

    // xoshiro256++ from a known state: the reference's first output of
    // s = {1, 2, 3, 4} is rotl(1 + 4, 23) + 1.
    RandomState s{{1, 2, 3, 4}};
    EXPECT_EQ(s.next(), (5ULL << 23) + 1);
    // The step worked by hand: 2 << 17 is 262144, the xors turn the words into 7, 0, 2 and 6, the
    // third becomes 2 ^ 262144 = 262146, and the last is rotated left by 45.
    EXPECT_EQ(s.words, (std::array<std::uint64_t, 4>{7, 0, 262146, 6ULL << 45}));
}

TEST(NoiseSource, ShapesItsWhiteSamplesWithoutAllocating) {
    NoiseSource source{RandomState::seed(42), NoiseShaper(8, {}, true, 48000.0f)};
    RandomState mirror = RandomState::seed(42);
    NoiseShaper mirror_shaper(8, {}, true, 48000.0f);
    NoiseShaper tilt(32, {}, false, 48000.0f);
    RandomState tilt_state = RandomState::seed(7);
    // Starts after the sources are built, so the guard covers drawing, filtering and retuning but
    // not construction.
    orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 1000; ++i) {
        const NoiseSample sample = noise_white_sample(mirror, mirror_shaper);
        ASSERT_GE(sample.white, -1.0f);
        ASSERT_LT(sample.white, 1.0f);
        ASSERT_EQ(source.next(), sample.shaped);
        const float f = static_cast<float>(i);
        // Both shapers get the same new low edge after each sample; if one missed a retune, the
        // next outputs would differ.
        source.shaper.retune({-3.0f, 20.0f + f, 20000.0f, 1000.0f});
        mirror_shaper.retune({-3.0f, 20.0f + f, 20000.0f, 1000.0f});
        tilt.retune({-3.0f + f * 0.001f, 20.0f + f, 20000.0f, 1000.0f});
        // The output is dropped; this runs the tilt kind at its full 32 stages under the guard
        // with a slope that changes each time.
        noise_white_sample(tilt_state, tilt);
    }
}

}  // namespace
