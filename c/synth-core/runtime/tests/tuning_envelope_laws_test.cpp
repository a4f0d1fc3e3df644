/*
 * Checks the numeric laws behind pitch, phase and envelopes, first as plain calls and then through
 * the envelope node that wraps them. The tuning law turns a frequency and its offsets into hertz
 * and leaves the pitch factor in a cache the caller owns; the phase laws keep a position within
 * one cycle. A VoiceEnvelope is configured, started, stepped once per sample and released, and the
 * node drives this from a gate and a changed flag. Many comparisons are exact, so a change in
 * rounding or in the order of operations fails here. The last test covers a work counter that
 * saturates.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "orrin/base/cpu/features.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/laws/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/utilities/work.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Transpose and coarse count semitones and fine counts cents, so 12, 12 and 1200 each double the
// frequency. The shift is held to 192 semitones either way: 300 gives 65536 and -250 gives 1 /
// 65536. Each factor is a power of two, so exact equality holds in float as well as in double.
TEST(TuningLaw, TransposeFineAndClampInBothPrecisions) {
    struct Case {
        float transpose, coarse, fine;
        double factor;
    };
    for (const Case& c : {Case{12, 0, 0, 2.0}, Case{0, 12, 0, 2.0}, Case{0, 0, 1200, 2.0}, Case{-12, 0, 0, 0.5},
                          Case{300, 0, 0, 65536.0}, Case{0, -250, 0, 1.0 / 65536.0}}) {
        PitchCache cache32;
        TuningCache64 cache64;
        EXPECT_EQ(tuning_law(cache32, 100.0f, c.transpose, 0.0f, 1.0f, c.coarse, c.fine), float(100.0 * c.factor));
        EXPECT_EQ(tuning_law_binary64(cache64, 100.0, double(c.transpose), 0.0, 1.0, double(c.coarse), double(c.fine)),
                  100.0 * c.factor);
    }
    TuningCache64 cache;
    for (const double m : {0.0, 0.1, -3.25, 1e-9}) {
        EXPECT_EQ(tuning_law_binary64(cache, 440.0, 0.0, m, 1.0, 0.0, 0.0), 440.0 + m);
    }
    PitchCache c32;
    EXPECT_EQ(tuning_law(c32, 440.0f, 7.0f, 0.3f, 0.0f, 0.0f, 0.0f), 0.3f);  // ratio 0: only the FM
    // The 0.3f argument widens to double in the call, so the expected value is the widened float
    // and not the double 0.3.
    EXPECT_EQ(tuning_law_binary64(cache, 440.0f, 7.0f, 0.3f, 0.0f, 0.0f, 0.0f), double(0.3f));
}

// The processor's fused multiply-add; the probe's AVX-512F tier includes the FMA bit.
__attribute__((target("fma"))) double hardware_fma(double a, double b, double c) noexcept {
    // Rounds once, after the exact product and sum. The target attribute covers this function
    // alone, so a caller must test the CPU first or the instruction may fault.
    return __builtin_fma(a, b, c);
}

TEST(TuningLaw, Binary64GivesTheHardwareFmaBits) {
    if (!cpu_features().avx512f) GTEST_SKIP() << "no hardware fused multiply-add here";
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> f(0.0, 20000.0), t(-200.0, 200.0), m(-500.0, 500.0), r(0.0, 16.0);
    TuningCache64 cache;
    for (int i = 0; i < 5000; ++i) {
        const double frequency = f(g), transpose = t(g), linear_fm = m(g), ratio = r(g), coarse = t(g), fine = t(g);
        const double law = tuning_law_binary64(cache, frequency, transpose, linear_fm, ratio, coarse, fine);
        // The law leaves the factor it used in the cache, so this read has to follow the call. The
        // order matters too: frequency times ratio is rounded first, then one fused step applies
        // the factor and adds the FM.
        EXPECT_EQ(law, hardware_fma(frequency * ratio, cache.factor, linear_fm)) << i;
    }
}

TEST(PhaseLaws, AdvanceStartAndTransportLock) {
    struct Case {
        double delta, want;
    };
    // The call returns the phase before the move and leaves the wrapped sum in its argument: 0.75
    // - 1.25 is -0.5, which wraps to 0.5, and 0.75 + 3.5 is 4.25, which wraps to 0.25. These
    // values are exact in binary, so nothing rounds.
    for (const Case& c : {Case{0.5, 0.25}, Case{-1.25, 0.5}, Case{3.5, 0.25}, Case{-0.5, 0.25}, Case{0.0, 0.75}}) {
        double phase = 0.75;
        EXPECT_EQ(phase_advance(phase, c.delta), 0.75);
        EXPECT_EQ(phase, c.want) << c.delta;
    }
    double phase = 0.5;
    phase_advance_hz(phase, 12000.0, 48000.0f);
    EXPECT_EQ(phase, 0.75);

    EXPECT_EQ(start_phase(-0.25), 0.75);
    EXPECT_EQ(start_phase(1.0), 0.0);
    EXPECT_EQ(start_phase(kNaN), 0.0);
    EXPECT_EQ(start_phase(2.5), 0.5);

    // At 120 beats per minute and 48000 Hz a beat lasts 24000 samples, so position 24000 is one
    // whole cycle and wraps to 0, while 12000 is half a cycle.
    EXPECT_EQ(transport_locked_phase(24000, 120.0, 48000.0, 1.0, 0.0f, 0.0), 0.0);
    EXPECT_EQ(transport_locked_phase(12000, 120.0, 48000.0, 1.0, 0.0f, 0.0), 0.5);
    EXPECT_EQ(transport_locked_phase(12000, 120.0, 48000.0, 1.0, 0.25f, 0.25), 0.0);  // 1 wraps to 0
    EXPECT_EQ(transport_locked_phase(12000, 120.0, 48000.0, 1.0, NAN, 0.0), 0.5);
    EXPECT_EQ(transport_locked_phase(6000, 120.0, 48000.0, 2.0, 3.0f, 0.0), 0.5);  // offset held at 1
}

TEST(VoiceEnvelope, Binary64StagesSnapAndEnd) {
    VoiceEnvelope e(EnvelopeLaw::Binary64, AdsrConfig{5.0f, 150.0f, 0.7f, 250.0f}, 48000.0);
    e.set_value_for_testing(0.9995, AdsrStage::Attack);
    EnvelopeLevel l = e.step();  // lands just above 1
    EXPECT_EQ(l.f64, 1.0);
    EXPECT_EQ(e.value(), 1.0);
    EXPECT_EQ(e.stage(), AdsrStage::Decay);

    e.set_value_for_testing(0.7004, AdsrStage::Decay);
    for (int i = 0; i < 100000 && e.stage() == AdsrStage::Decay; ++i) e.step();
    EXPECT_EQ(e.stage(), AdsrStage::Sustain);
    EXPECT_EQ(e.value(), double(0.7f));  // snapped onto the sustain level

    e.set_value_for_testing(0.5, AdsrStage::Release);
    double last = 0.5;
    // last takes the value before each step, so after the loop it holds the level from which the
    // envelope went idle.
    while (e.stage() != AdsrStage::Idle) {
        last = e.value();
        e.step();
    }
    EXPECT_GT(last, 0.0);  // ended on the first step that is not above 0
    EXPECT_EQ(e.value(), 0.0);
    EXPECT_EQ(e.step().f64, 0.0);  // idle: no step

    EXPECT_EQ(VoiceEnvelope(EnvelopeLaw::Binary64, {}, 4000.0).rate(), 8000.0);
    EXPECT_EQ(VoiceEnvelope(EnvelopeLaw::Binary64, {}, kNaN).rate(), 48000.0);
    EXPECT_EQ(VoiceEnvelope(EnvelopeLaw::Binary64, {}, 400000.0).rate(), 400000.0);
}

// A checkpoint copies envelopes of one program: the law never differs.
TEST(VoiceEnvelope, CheckpointCopyKeepsTheLaw) {
    VoiceEnvelope wide(EnvelopeLaw::Binary64, {}, 48000.0), legacy(EnvelopeLaw::LegacyF32, {}, 48000.0);
    EXPECT_DEATH(legacy.copy_from(wide), "checkpoint envelope law is bound by its Program");
}

// Settings taken from a voice re-timed alike play as settings computed anew,
// and a voice that differs (settings, rate, sign of a zero sustain, law)
// lends nothing.
TEST(VoiceEnvelope, ConfigureLikeMatchesConfigure) {
    const AdsrConfig settings{3.0f, 40.0f, 0.0f, 30.0f};
    AdsrConfig negative_zero = settings;
    // -0.0f compares equal to 0.0f, so only a check of the bits or the sign tells these settings
    // apart.
    negative_zero.sustain = -0.0f;
    struct Case {
        EnvelopeLaw like_law;
        double like_rate;
        AdsrConfig like_settings;
        AdsrConfig settings;
    };
    for (const EnvelopeLaw law : {EnvelopeLaw::Binary64, EnvelopeLaw::LegacyF32}) {
        const EnvelopeLaw other = law == EnvelopeLaw::Binary64 ? EnvelopeLaw::LegacyF32 : EnvelopeLaw::Binary64;
        // Only in the first case do the two voices match. The others differ in one point each:
        // settings, rate, sign of zero, then law.
        const std::array<Case, 5> cases{{{law, 48000.0, settings, settings},
                                         {law, 48000.0, AdsrConfig{}, settings},
                                         {law, 44100.0, settings, settings},
                                         {law, 48000.0, settings, negative_zero},
                                         {other, 48000.0, settings, settings}}};
        for (std::size_t c = 0; c < cases.size(); ++c) {
            VoiceEnvelope like(cases[c].like_law, AdsrConfig{}, cases[c].like_rate);
            like.configure(cases[c].like_settings);
            VoiceEnvelope shared(law, AdsrConfig{}, 48000.0), own(law, AdsrConfig{}, 48000.0);
            shared.configure_like(like, cases[c].settings);
            own.configure(cases[c].settings);
            shared.start();
            own.start();
            for (int i = 0; i < 6000; ++i) {
                // At 62.5 ms the 3 ms attack and the 40 ms decay have had their time, and as many
                // samples again cover the 30 ms release.
                if (i == 3000) {
                    shared.release();
                    own.release();
                }
                const EnvelopeLevel a = shared.step(), b = own.step();
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.f64), std::bit_cast<std::uint64_t>(b.f64))
                    << "case " << c << " sample " << i;
            }
        }
    }
}

TEST(VoiceEnvelope, LegacyReleaseEndsAtTheFloor) {
    VoiceEnvelope e(EnvelopeLaw::LegacyF32, AdsrConfig{0.5f, 1.0f, 1.0f, 2.0f}, 48000.0);
    e.start();
    for (int i = 0; i < 200; ++i) e.step();
    e.release();
    EnvelopeLevel l{};
    // l keeps the output of the step that went idle, which has to be exactly 0.
    for (int i = 0; i < 1000 && e.stage() != AdsrStage::Idle; ++i) l = e.step();
    EXPECT_EQ(e.stage(), AdsrStage::Idle);
    EXPECT_EQ(l.f32, 0.0f);
    EXPECT_EQ(e.law(), EnvelopeLaw::LegacyF32);
}

TEST(EnvelopeNode, CoefficientsAndSanitising) {
    const EnvelopeNodeState s = envelope_node_new(EnvelopeLaw::Binary64, {}, 48000.0);
    // 240 and 7200 are the default 5 ms attack and 150 ms decay in samples at 48000 Hz. 1 - exp(x)
    // loses low digits when x is near 0, so that form is only compared closely; the expm1 form
    // keeps them and has to match exactly.
    EXPECT_NEAR(s.envelope.coefficients().attack_coefficient, 1.0 - std::exp(-1.4663370687934272 / 240.0), 1e-16);
    EXPECT_EQ(s.envelope.coefficients().attack_coefficient, -math::expm1(-1.4663370687934272 / 240.0));
    EXPECT_EQ(s.envelope.coefficients().decay_time_coefficient, -math::expm1(-6.907755278982137 / 7200.0));

    EnvelopeNodeParameters zero;
    zero.attack = 0.0f;
    zero.release = NAN;
    EnvelopeNodeParameters half;
    half.attack = 0.5f;
    const AdsrEnvelope64 a = envelope_node_new(EnvelopeLaw::Binary64, zero, 48000.0).envelope.coefficients();
    const AdsrEnvelope64 b = envelope_node_new(EnvelopeLaw::Binary64, half, 48000.0).envelope.coefficients();
    EXPECT_EQ(a.attack_coefficient, b.attack_coefficient);
    EXPECT_EQ(a.release_coefficient, b.release_coefficient);  // NaN release behaves as 250 ms
}

TEST(EnvelopeNode, GateEdgesRetriggerAndLevel) {
    for (const EnvelopeLaw law : {EnvelopeLaw::Binary64, EnvelopeLaw::LegacyF32}) {
        EnvelopeNodeParameters p;
        EnvelopeNodeState s = envelope_node_new(law, p, 48000.0);
        // 62.5 ms with the gate high pass the 5 ms attack and end inside the 150 ms decay. The 600
        // low samples are only 12.5 ms of the 250 ms release, so the level is still well above 0.
        for (int i = 0; i < 3000; ++i) envelope_node_advance(s, p, false, 1.0f);
        for (int i = 0; i < 600; ++i) envelope_node_advance(s, p, false, 0.0f);
        const double released = s.envelope.value();
        EXPECT_EQ(s.envelope.stage(), AdsrStage::Release);
        ASSERT_GT(released, 0.05);
        // A retrigger in release climbs from the present value, not from 0.
        const double next = envelope_node_advance(s, p, false, 1.0f);
        EXPECT_EQ(s.envelope.stage(), AdsrStage::Attack);
        EXPECT_GT(next, released);

        // Level 0 silences the output while the envelope keeps running.
        EnvelopeNodeParameters muted = p;
        muted.level = 0.0f;
        // The flag asks for new settings, but only level has changed, so the running attack goes
        // on. Level scales the output alone, which is why value() still climbs.
        EXPECT_EQ(envelope_node_advance(s, muted, true, 1.0f), 0.0);
        EXPECT_GT(s.envelope.value(), next);
    }
}

TEST(EnvelopeNode, SustainChangeRetunesTheDecayWithoutRestarting) {
    EnvelopeNodeParameters p;
    EnvelopeNodeState s = envelope_node_new(EnvelopeLaw::Binary64, p, 48000.0);
    for (int i = 0; i < 600; ++i) envelope_node_advance(s, p, false, 1.0f);
    ASSERT_EQ(s.envelope.stage(), AdsrStage::Decay);
    const double before = s.envelope.value();
    const double old_coefficient = s.envelope.coefficients().decay_coefficient;
    p.sustain = 0.2f;
    envelope_node_advance(s, p, false, 1.0f);  // unchanged flag: not reconfigured
    EXPECT_EQ(s.envelope.coefficients().decay_coefficient, old_coefficient);
    envelope_node_advance(s, p, true, 1.0f);
    // The decay coefficient depends on the sustain level too, so it has to change even though the
    // decay time is the same.
    EXPECT_NE(s.envelope.coefficients().decay_coefficient, old_coefficient);
    EXPECT_EQ(s.envelope.stage(), AdsrStage::Decay);
    EXPECT_LT(s.envelope.value(), before);
    EXPECT_GT(s.envelope.value(), 0.5);
}

TEST(EnvelopeNode, KernelReadsCatalogOrder) {
    EnvelopeNodeParameters p;
    p.level = 0.5f;
    EnvelopeNodeState a = envelope_node_new(EnvelopeLaw::LegacyF32, p, 48000.0);
    EnvelopeNodeState b = envelope_node_new(EnvelopeLaw::LegacyF32, p, 48000.0);
    const std::array<float, 5> rows{p.attack, p.decay, p.sustain, p.release, p.level};
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(envelope_node_step(a, 1.0f, false, rows, 48000.0f), float(envelope_node_advance(b, p, false, 1.0f)));
    }
}

TEST(EnvelopeNode, StepsAllocateNothing) {
    EnvelopeNodeParameters p;
    EnvelopeNodeState s = envelope_node_new(EnvelopeLaw::Binary64, p, 48000.0);
    TuningCache64 cache;
    double phase = 0.0, sum = 0.0;
    testing::AllocationGuard guard;
    for (int i = 0; i < 20000; ++i) {
        // Sustain flips every 1024 samples, the gate every 4096 and the transpose changes on each
        // sample, so reconfiguring, gate edges and new pitch factors all happen under the guard.
        p.sustain = (i & 1024) ? 0.5f : 0.6f;
        sum += envelope_node_advance(s, p, true, (i & 4096) ? 0.0f : 1.0f);
        phase_advance(phase, tuning_law_binary64(cache, 440.0, double(i % 7), 0.0, 1.0, 0.0, 0.0) / 48000.0);
    }
    EXPECT_TRUE(std::isfinite(sum + phase));
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

TEST(PhaseMixtureWorkTotal, SaturatesAndKeepsTheFlag) {
    PhaseMixtureWorkTotal total;
    PhaseMixtureWorkTotal::add_step(total, PhaseMixtureWork{40});
    PhaseMixtureWorkTotal::add_step(total, PhaseMixtureWork{2});
    EXPECT_EQ(total.calls, 2u);
    EXPECT_EQ(total.counters[PhaseMixtureWorkTotal::kCandidatePanels], 42u);
    EXPECT_FALSE(total.overflowed);

    PhaseMixtureWorkTotal huge;
    huge.counters[PhaseMixtureWorkTotal::kCandidatePanels] = UINT64_MAX - 10;
    // 42 plus UINT64_MAX - 10 is 32 past the top, so the counter stays at the maximum and the flag
    // is raised. huge holds no calls, which leaves the count at 2 until the next step.
    PhaseMixtureWorkTotal::saturating_add(total, huge);
    EXPECT_EQ(total.counters[PhaseMixtureWorkTotal::kCandidatePanels], UINT64_MAX);
    EXPECT_TRUE(total.overflowed);
    PhaseMixtureWorkTotal::add_step(total, PhaseMixtureWork{0});
    EXPECT_TRUE(total.overflowed);
    EXPECT_EQ(total.calls, 3u);

    // The flag of either operand passes on.
    PhaseMixtureWorkTotal fresh;
    // 0 plus the maximum still fits, so a set flag can only have come from total.
    PhaseMixtureWorkTotal::saturating_add(fresh, total);
    EXPECT_TRUE(fresh.overflowed);
}

}  // namespace
}  // namespace orrin::synth
