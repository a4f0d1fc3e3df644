/*
 * Tests the sources that run on a phase: the precise audio oscillator, the LFO with its two phase
 * laws, the step clock, and the oscillator state that selects one of several arithmetics. Most
 * tests step an object sample by sample and compare it with a closed formula, a freshly built twin
 * or a second object advanced in lockstep. Where exactness matters they compare bit patterns,
 * which also tells signed zeros apart. Checkpoint copies must stay within one phase law or
 * arithmetic, otherwise the process stops.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

TEST(PreciseOscillator, SawAndPulseAreExactAtTheirEdges) {
    PreciseOscillator saw(48000.0);
    saw.set_waveform(PreciseOscillator::kSaw);
    saw.set_frequency(480.0);           // dt = 0.01
    // The bare ramp 2p - 1 would give -1 here; at the jump the oscillator returns the midpoint
    // between -1 and 1.
    EXPECT_EQ(saw.next_sample(), 0.0);  // phase 0
    for (int i = 1; i < 50; ++i) {
        // The phase has to be read before the sample, because next_sample() returns the value at
        // the current phase and then advances it.
        const double p = saw.phase();
        const double v = saw.next_sample();
        // Step 1 lies one increment from the jump, at the border of the smoothed region, so the
        // plain ramp is required only from step 2.
        if (i >= 2) {
            EXPECT_NEAR(v, 2.0 * p - 1.0, 1e-12) << i;
        }
    }

    PreciseOscillator pulse(48000.0);
    pulse.set_waveform(PreciseOscillator::kPulse);
    pulse.set_frequency(480.0);
    pulse.set_pulse_width(0.25);
    std::vector<double> values;
    // At 0.01 per sample the 100 values span one cycle and the index reads as hundredths of phase:
    // 10 lies inside the 0.25 width and 60 beyond it.
    for (int i = 0; i < 100; ++i) values.push_back(pulse.next_sample());
    EXPECT_EQ(values[0], 0.0);   // rising edge at phase 0
    EXPECT_EQ(values[25], 0.0);  // falling edge at the width
    EXPECT_EQ(values[10], 1.0);
    EXPECT_EQ(values[60], -1.0);
}

TEST(PreciseOscillator, FrequencyIsHeldInRange) {
    PreciseOscillator o(48000.0);
    o.set_frequency(30000.0);
    // The upper limit is 0.45 of the sample rate: 0.45 * 48000 = 21600. Negative values stop at 0,
    // while NaN falls back to 440.
    EXPECT_EQ(o.frequency(), 21600.0);
    o.set_frequency(-5.0);
    EXPECT_EQ(o.frequency(), 0.0);
    o.reset_phase(0.3);
    o.next_sample();
    EXPECT_DOUBLE_EQ(o.phase(), 0.3);  // a stopped phase
    o.set_frequency(NAN);
    EXPECT_EQ(o.frequency(), 440.0);
    EXPECT_EQ(PreciseOscillator(NAN).sample_rate(), 8000.0);
    EXPECT_EQ(PreciseOscillator(4000.0).frequency(), 440.0);
}

TEST(PreciseOscillator, TriangleAndSineStayInRange) {
    for (const std::uint8_t waveform : {PreciseOscillator::kTriangle, PreciseOscillator::kSine}) {
        PreciseOscillator o(48000.0);
        o.set_waveform(waveform);
        o.set_frequency(1000.0);
        double sum = 0.0;
        // At 1000 Hz this is one second, or 1000 whole cycles, so the mean of a symmetric waveform
        // must come out near zero.
        for (int i = 0; i < 48000; ++i) {
            const double v = o.next_sample();
            ASSERT_LE(std::fabs(v), 1.0);
            ASSERT_LE(std::fabs(o.triangle()), 2.0);
            sum += v;
        }
        EXPECT_NEAR(sum / 48000.0, 0.0, 2e-3) << int(waveform);
    }
    PreciseOscillator s(48000.0);
    s.set_waveform(PreciseOscillator::kSine);
    s.reset_phase(0.25);
    EXPECT_EQ(s.next_sample(), 1.0);
}

TEST(Lfo, RateIsHeldAndTheAccurateZeroRateHolds) {
    for (const bool accurate : {false, true}) {
        LfoState lfo(0, accurate, 48000.0f, 50.0f);
        // The requested 50 Hz is held to 40, and a NaN rate becomes 1 Hz, under both phase laws.
        EXPECT_NEAR(lfo.rate_hz(), 40.0f, 1e-4f);
        lfo.set_rate(NAN);
        EXPECT_NEAR(lfo.rate_hz(), 1.0f, 1e-5f);
    }
    LfoState held(1, true, 48000.0f, 10.0f);
    for (int i = 0; i < 1000; ++i) held.next_value();
    held.set_rate(0.0f);
    // Reads the phase before the next sample, so the check below shows that a step at rate 0
    // leaves it alone. The 1000 earlier steps at 10 Hz reach about 0.208 of a cycle, short of a
    // wrap, so the product can be compared directly.
    const double phase = held.phase();
    const float v = held.next_value();
    EXPECT_EQ(held.phase(), phase);
    EXPECT_EQ(v, held.next_value());
    EXPECT_NEAR(phase, 1000.0 * 10.0 / 48000.0, 1e-12);

    LfoState tri(1, false, 48000.0f, 12000.0f / 1000.0f);
    EXPECT_EQ(tri.next_value(), -1.0f);  // triangle starts at its trough
}

TEST(Lfo, EveryRateChangeReachesTheIncrement) {
    // The binary32 LFO divides only when the held rate's bits change; each
    // rate of the run must give a fresh LFO's increment, signed zeros apart.
    LfoState lfo(0, false, 44100.0f, 3.0f);
    // The order matters: a repeated 3 takes the unchanged path, and 7 then 3 returns to an earlier
    // rate. The two zeros compare equal but differ in bits. 45 then 40, and NaN then 1, arrive at
    // the same held rate from different inputs.
    for (const float rate : {3.0f, 3.0f, 7.0f, 3.0f, -0.0f, 0.0f, -0.0f, 45.0f, 40.0f, NAN, 1.0f, 3.0f}) {
        lfo.set_rate(rate);
        lfo.next_value();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lfo.rate_hz()),
                  std::bit_cast<std::uint32_t>(LfoState(0, false, 44100.0f, rate).rate_hz()))
            << rate;
    }
}

// The binary32 sine is the correctly rounded sine of the binary32 angle (the
// own binary64 sine rounded once), whatever the C library's variant: a
// sweep of rates and phases against a long double reference.
TEST(Lfo, TheSineIsTheRoundedSineOfItsAngle) {
    for (const float rate : {0.013f, 1.0f, 7.77f, 40.0f}) {
        LfoState lfo(0, false, 48000.0f, rate);
        // A twin that supplies the angle for each sample. Both must advance exactly once per
        // iteration, or the reference would belong to another step.
        LfoState copy(0, false, 48000.0f, rate);
        for (int i = 0; i < 200000; ++i) {
            const double angle = copy.next_argument();
            const float expected = static_cast<float>(std::sin(static_cast<long double>(angle)));
            const float value = lfo.next_value();
            ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected))
                << rate << " step " << i << " angle " << angle;
            // Evaluating a previously taken angle must match next_value() bit for bit, so taking
            // arguments first and values later changes nothing.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(copy.value_of(angle)), std::bit_cast<std::uint32_t>(value));
        }
    }
}

// The held rate's steps taken over a run against next_argument() one by one:
// through wraps and every binade the phase passes, in runs of several
// lengths, at rates whose increment is zero, subnormal, small, large, or falls halfway
// between two phase steps of a binade (16384 Hz: 16 + 2^-11 in [1/2, 1), 16 +
// 2^-14 in [1/16, 1/8)).
TEST(Lfo, HeldRateRunsTakeTheStepsBits) {
    struct Case {
        float sample_rate, rate;
    };
    // For the first 16384 Hz tie the increment is (16 + 2^-11) / 2^14 = 2^-10 + 2^-25. Floats in
    // [1/2, 1) are 2^-24 apart, so the small term is exactly half a step. The second tie leaves
    // 2^-28, half of the 2^-27 spacing in [1/16, 1/8).
    constexpr Case kCases[] = {{48000.0f, 0.15f},
                               {48000.0f, 40.0f},
                               {44100.0f, 7.77f},
                               {8000.0f, 37.0f},
                               {96000.0f, 0.013f},
                               {48000.0f, 0.0f},
                               {48000.0f, -0.0f},
                               {16384.0f, 16.00048828125f},
                               {16384.0f, 16.00006103515625f},
                               {16384.0f, 1.0f / 64},
                               {8000.0f, 1e-37f}};
    constexpr std::size_t kRuns[] = {1, 2, 7, 64, 333, 4096};
    for (const std::uint8_t shape : {0, 1}) {
        for (const Case c : kCases) {
            SCOPED_TRACE(::testing::Message() << int(shape) << " " << c.sample_rate << " " << c.rate);
            LfoState steps(shape, false, c.sample_rate, c.rate);
            LfoState runs(shape, false, c.sample_rate, c.rate);
            // A period and a bit, or 400000 steps at most.
            const double period = c.rate > 0.0f ? double(c.sample_rate) / c.rate : 1000.0;
            // 40 Hz at 48000 has a period of 1200 samples and takes about 1320 steps, which
            // includes a wrap. 0.013 Hz at 96000 would need millions and stops at the cap.
            const std::size_t total = std::min<std::size_t>(std::size_t(period * 1.1), 400000);
            // Sized for the longest entry of kRuns; shorter runs use the front of it.
            std::vector<double> arguments(4096);
            std::size_t done = 0;
            for (std::size_t k = 0; done < total; ++k) {
                // The lengths repeat in turn, so runs begin at steps 0, 1, 3, 10, 74, 407 and 4503
                // and meet wraps and binade borders at varied positions. The last run is cut to
                // what is left.
                const std::size_t n = std::min(kRuns[k % std::size(kRuns)], total - done);
                const std::span<double> run = std::span(arguments).first(n);
                runs.next_arguments(run);
                for (std::size_t i = 0; i < n; ++i) {
                    const double expected = steps.next_argument();
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(run[i]), std::bit_cast<std::uint64_t>(expected))
                        << "step " << done + i;
                }
                // Matching arguments do not prove the phase left behind, which the next run starts
                // from, so it is compared as well.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(runs.phase()), std::bit_cast<std::uint64_t>(steps.phase()))
                    << "after step " << done + n;
                done += n;
            }
        }
    }
}

// Fills the controls and 32 step offsets. Offset i is i + 0.5, so a pitch output identifies its
// step: 2.5 means step 2, and a zeroed entry cannot be mistaken for step 0.
std::array<float, 35> clock_parameters(float rate, float steps, float gate) {
    std::array<float, 35> p{};
    p[StepClock::kRate] = rate;
    p[StepClock::kSteps] = steps;
    p[StepClock::kGateFraction] = gate;
    for (std::size_t i = 0; i < 32; ++i) p[StepClock::kFirstOffset + i] = float(i) + 0.5f;
    return p;
}

TEST(StepClock, InternalClockStepsAndGates) {
    StepClock c;
    const auto p = clock_parameters(4800.0f, 3.0f, 0.5f);  // 10 samples per step at 48 kHz
    std::vector<float> pitch, gate;
    for (int i = 0; i < 35; ++i) {
        const StepClockOutput o = c.step(0.0f, 1.0f, p, false, 48000.0f);
        pitch.push_back(o.pitch_offset);
        gate.push_back(o.gate);
    }
    // Samples 0 to 9 play step 0, 10 to 19 step 1 and 20 to 29 step 2. The gate fraction 0.5 keeps
    // the gate high for samples 0 to 4 of each ten.
    EXPECT_EQ(pitch[0], 0.5f);
    EXPECT_EQ(pitch[9], 0.5f);
    EXPECT_EQ(pitch[10], 1.5f);
    EXPECT_EQ(pitch[20], 2.5f);
    EXPECT_EQ(pitch[30], 0.5f);  // wraps after three steps
    EXPECT_EQ(gate[4], 1.0f);
    EXPECT_EQ(gate[5], 0.0f);

    // Enable low: the step repeats with gate 0 and nothing advances.
    const StepClock before = c;
    // Fifty samples would be five steps if the clock were running, so an unchanged index and phase
    // show that it is frozen.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(c.step(0.0f, 0.0f, p, false, 48000.0f).gate, 0.0f);
    EXPECT_EQ(c.index, before.index);
    EXPECT_EQ(c.phase, before.phase);
}

TEST(StepClock, ExternalClockFirstEdgePlaysStepZero) {
    StepClock c;
    const auto p = clock_parameters(0.0f, 4.0f, 0.5f);
    // The external flag is set and the clock input is still low: until the first edge arrives the
    // gate stays 0.
    EXPECT_EQ(c.step(0.0f, 1.0f, p, true, 48000.0f).gate, 0.0f);
    StepClockOutput o = c.step(1.0f, 1.0f, p, true, 48000.0f);
    EXPECT_EQ(o.pitch_offset, 0.5f);
    EXPECT_EQ(o.gate, 1.0f);
    o = step_clock_step(c, std::array<float, 2>{1.0f, 1.0f}, p, true, 48000.0f);  // held: no advance
    EXPECT_EQ(o.pitch_offset, 0.5f);
    // The input has to go low before another rise counts. The following 0.7 is already high enough
    // for an edge and moves on to step 1, whose offset is 1.5.
    c.step(0.0f, 1.0f, p, true, 48000.0f);
    EXPECT_EQ(c.step(0.7f, 1.0f, p, true, 48000.0f).pitch_offset, 1.5f);
}

TEST(OscillatorSources, StepsAllocateNothing) {
    PreciseOscillator o(48000.0);
    o.set_waveform(PreciseOscillator::kTriangle);
    LfoState lfo(0, true, 48000.0f, 3.0f);
    StepClock c;
    const auto p = clock_parameters(8.0f, 8.0f, 0.5f);
    testing::AllocationGuard guard;
    double sum = 0.0;
    for (int i = 0; i < 5000; ++i) {
        // Changes the frequency on every pass, from 100 up to 5099 Hz, so the setter is exercised
        // under the guard too.
        o.set_frequency(100.0 + i);
        sum += o.next_sample() + lfo.next_value() + c.step(0.0f, 1.0f, p, false, 48000.0f).pitch_offset;
    }
    EXPECT_TRUE(std::isfinite(sum));
}

// Checkpoints copy between nodes of one program, so the laws always agree;
// a copy across laws is a broken invariant.
TEST(OscillatorCheckpoint, CopiesWithinALawAndStopsAcrossLaws) {
    LfoState fast(0, true, 48000.0f, 5.0f), copy(0, true, 48000.0f, 1.0f);
    for (int i = 0; i < 100; ++i) (void)fast.next_value();
    copy.copy_from(fast);
    // The copy had taken no step of its own, so an equal next sample shows that the advanced phase
    // came across.
    EXPECT_EQ(copy.next_value(), fast.next_value());
    LfoState plain(0, false, 48000.0f, 5.0f);
    // One LFO was built with the accurate law and the other without it, so the phase of one is not
    // accepted by the other.
    EXPECT_DEATH(plain.copy_from(fast), "checkpoint LFO phase law");

    OscillatorState a = OscillatorState::create(1, OscillatorArithmetic::Original, 48000.0f, 0.25f);
    OscillatorState b = OscillatorState::create(1, OscillatorArithmetic::Original, 48000.0f, 0.0f);
    b.copy_from(a);
    // The start phases were 0.25 and 0, so they can agree only through the copy.
    EXPECT_EQ(std::get<BlepOscillator>(b.oscillator).phase(), std::get<BlepOscillator>(a.oscillator).phase());
    OscillatorState precise = OscillatorState::create(1, OscillatorArithmetic::PrecisePitch, 48000.0f, 0.0f);
    EXPECT_DEATH(precise.copy_from(a), "checkpoint oscillator numerics");
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

TEST(OscillatorState, ArithmeticsAgreeOnAPlainSaw) {
    const OscillatorInputs<float> in{.frequency = 440.0f, .transpose = 0.0f, .linear_fm = 0.0f, .pulse_width = 0.0f};
    const OscillatorParameters<float> p{};
    OscillatorState states[] = {
        OscillatorState::create(1, OscillatorArithmetic::Original, 48000.0f, 0.0f),
        OscillatorState::create(1, OscillatorArithmetic::AccurateTiming, 48000.0f, 0.0f),
        OscillatorState::create(1, OscillatorArithmetic::PrecisePitch, 48000.0f, 0.0f),
    };
    OscillatorState native = OscillatorState::create_native64(1, 48000.0f, 0.0);
    for (int i = 0; i < 2000; ++i) {
        const float a = states[0].step(in, p);
        const float b = states[1].step(in, p);
        const float c = states[2].step(in, p);
        const double d = native.step_native64({440.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 1.0, 0.5});
        // The tolerances rank the arithmetics: Original may differ slightly, AccurateTiming and
        // PrecisePitch must be equal on this plain input, and the 64-bit form may differ by about
        // float rounding. The 2000 steps cover some 18 cycles, so a drifting phase would show.
        ASSERT_NEAR(a, b, 2e-3) << i;
        ASSERT_EQ(b, c) << i;
        ASSERT_NEAR(d, c, 1e-6) << i;
    }
    // Original starts at frac(start phase) with the triangle integrator to match.
    const OscillatorState started = OscillatorState::create(3, OscillatorArithmetic::Original, 48000.0f, 2.25f);
    // 2.25 keeps its fraction 0.25. A triangle rising from -1 at phase 0 to 1 at phase 0.5 passes
    // 4 * 0.25 - 1 = 0 there, which is the integrator value expected next.
    EXPECT_EQ(std::get<BlepOscillator>(started.oscillator).phase(), 0.25f);
    EXPECT_EQ(std::get<BlepOscillator>(started.oscillator).integrator(), 0.0f);
}

}  // namespace
}  // namespace orrin::synth
