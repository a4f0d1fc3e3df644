/*
 * Tests the oscillator in two ways: by properties of its output, such as range, mean and the size
 * of its steps, and by exact bits. The bit tests drive two oscillators from the same settings, one
 * rendering whole blocks and the other ticking sample by sample, and require equal output and
 * equal state at the end. The sine's short path is held to the binary64 kernel in the same strict
 * way. Any change to the arithmetic of one path must therefore be matched in the other.
 */
#include "orrin/synth/oscillator/blep.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {
namespace {

TEST(BlepOscillator, FrequencyIsCappedAndNonFiniteMeans440) {
    BlepOscillator osc(48000.0f);
    EXPECT_FLOAT_EQ(osc.increment(), 440.0f / 48000.0f);
    osc.set_frequency(1e9f);
    // The increment is in cycles per sample and stops at 0.45, just under the Nyquist limit of
    // 0.5.
    EXPECT_FLOAT_EQ(osc.increment(), 0.45f);
    EXPECT_FLOAT_EQ(osc.leak(), 1.0f - 0.45f / 4.0f);
    osc.set_frequency(-5.0f);
    EXPECT_EQ(osc.increment(), 0.0f);
    // At zero frequency the leak still stays below 1, here by 1/7200, so the integrator keeps
    // losing old content.
    EXPECT_FLOAT_EQ(osc.leak(), 1.0f - 1.0f / (0.15f * 48000.0f));
    osc.set_frequency(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(osc.increment(), 440.0f / 48000.0f);
}

TEST(BlepOscillator, EveryWaveformStaysInRangeAndPulseHalfAveragesZero) {
    for (std::uint8_t w = 0; w < 5; ++w) {
        BlepOscillator osc(48000.0f);
        osc.set_waveform(w);
        osc.set_frequency(1000.0f);
        double sum = 0.0;
        // At 1000 Hz a cycle is 48 samples, so this is 1000 cycles and a partial cycle cannot bias
        // the mean.
        const int n = 48000;  // a whole number of cycles
        for (int i = 0; i < n; ++i) {
            const float y = osc.tick();
            ASSERT_LE(std::fabs(y), 1.0f) << int(w);
            sum += y;
        }
        // The mean is checked only for these two; the other waveforms are held to the range alone.
        if (w == BlepOscillator::kPulse || w == BlepOscillator::kSine) {
            EXPECT_NEAR(sum / n, 0.0, 1e-3) << int(w);
        }
    }
}

TEST(BlepOscillator, SawIsBandLimitedAroundItsWrap) {
    BlepOscillator osc(48000.0f);
    osc.set_frequency(4800.0f);  // ten samples a cycle
    float previous = osc.tick();
    float largest_step = 0.0f;
    // At 0.1 cycles a sample a naive saw climbs 0.2 each step and drops 1.8 at the wrap, so a
    // limit of 1.5 fails unless the wrap is smoothed.
    for (int i = 0; i < 100; ++i) {
        const float y = osc.tick();
        largest_step = std::max(largest_step, std::fabs(y - previous));
        previous = y;
    }
    EXPECT_LT(largest_step, 1.5f);  // a naive saw jumps by 2 minus one step
}

// A run gives the bits and state of a tick per sample, each waveform, at a
// frequency changing every sample and at one frequency.
TEST(BlepOscillator, RunsGiveTheTickBits) {
    std::vector<float> hz(300);
    // Frequencies climb from 200 to about 6896 Hz and repeat every 23 samples, a period that does
    // not line up with lanes of a power-of-two width.
    for (std::size_t i = 0; i < hz.size(); ++i) hz[i] = 200.0f + 7000.0f * float(i % 23) / 23.0f;
    for (std::uint8_t w = 0; w < 5; ++w) {
        for (const bool steady : {false, true}) {
            BlepOscillator run(48000.0f), ticks(48000.0f);
            for (BlepOscillator* osc : {&run, &ticks}) {
                osc->set_waveform(w);
                osc->set_pulse_width(0.3f);
                // Starting near the end of the cycle puts a wrap early: at 1234.5 Hz the phase
                // passes 1 on the fourth step.
                osc->set_phase(0.9f);
            }
            std::vector<float> got(hz.size()), want(hz.size());
            if (steady) {
                run.render(1234.5f, got);
            } else {
                run.render(hz, got);
            }
            for (std::size_t i = 0; i < hz.size(); ++i) {
                ticks.set_frequency(steady ? 1234.5f : hz[i]);
                want[i] = ticks.tick();
            }
            for (std::size_t i = 0; i < hz.size(); ++i) {
                // Comparing bits also tells -0 from +0 and lets equal NaNs match, which a float
                // comparison would not.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                    << int(w) << " " << steady << " " << i;
            }
            // Equal samples are not enough: a difference left in the state would only show in the
            // next block.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run.phase()), std::bit_cast<std::uint32_t>(ticks.phase()));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run.integrator()), std::bit_cast<std::uint32_t>(ticks.integrator()));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run.increment()), std::bit_cast<std::uint32_t>(ticks.increment()));
        }
    }
}

// The saw's runs step the phase first and work the samples out in lanes: the
// ticks' bits and state for phases outside [0, 1) (NaN too), no frequency, the
// capped one, and lengths around the lanes and the runs.
TEST(BlepOscillator, SawRunsGiveTheTickBitsAtTheirEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.99999994 is the largest float below 1, so nearly any step from it wraps.
    const float phases[] = {0.0f, 0.5f, 0.99999994f, -0.25f, 1.75f, nan};
    const float frequencies[] = {0.0f, -3.0f, 1e-3f, 440.0f, 19000.0f, 1e9f, nan};
    const std::size_t lengths[] = {1, 3, 4, 5, 63, 64, 65, 131};
    for (const float phase : phases) {
        for (const float f : frequencies) {
            for (const std::size_t n : lengths) {
                std::vector<float> hz(n);
                // Every third sample is 20000 Hz, above the cap of 0.45 * 44100 = 19845 Hz, so
                // neighbouring samples mix capped and uncapped increments.
                for (std::size_t i = 0; i < n; ++i) hz[i] = i % 3 == 2 ? 20000.0f : f;
                for (const bool steady : {false, true}) {
                    BlepOscillator run(44100.0f), ticks(44100.0f);
                    for (BlepOscillator* osc : {&run, &ticks}) {
                        osc->set_waveform(BlepOscillator::kSaw);
                        osc->set_phase(phase);
                    }
                    std::vector<float> got(n);
                    if (steady) {
                        run.render(f, got);
                    } else {
                        run.render(hz, got);
                    }
                    for (std::size_t i = 0; i < n; ++i) {
                        ticks.set_frequency(steady ? f : hz[i]);
                        const float want = ticks.tick();
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
                            << phase << " " << f << " " << n << " " << steady << " " << i;
                    }
                    // Bits again, because a phase that starts as NaN would never compare equal as
                    // a float.
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(run.phase()), std::bit_cast<std::uint32_t>(ticks.phase()));
                    EXPECT_TRUE(run.same_state(ticks)) << phase << " " << f << " " << n << " " << steady;
                }
            }
        }
    }
}

// The sine waveform takes a short path over (0, 1); every phase there must give
// the binary64 kernel's value rounded to binary32. Every phase was checked
// once (ORRIN_EVERY_BINARY32=1 repeats it); by default a stride, the
// neighbourhoods of the quarter phases, where the reduction cancels most, and
// the phases outside [0, 1), which take the kernel.
TEST(BlepOscillator, SineGivesTheKernelBits) {
    // A failed ASSERT returns from this lambda only, so the sweep goes on and reports further
    // phases.
    const auto check = [](float p) {
        // The reference works in double and rounds to float once, at the end; rounding the
        // argument first could change the last bit.
        const float want = static_cast<float>(math::sin(2.0 * std::numbers::pi * double(p)));
        const float got = blep_sine(p);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
            << std::hexfloat << p << " gives " << got << " against " << want;
    };
    const char* every = std::getenv("ORRIN_EVERY_BINARY32");
    // A stride of 61 leaves about 17.5 million of the 1065353216 bit patterns below 1.0.
    const std::uint32_t stride = every != nullptr && every[0] == '1' ? 1 : 61;
    // Non-negative floats are ordered like their bit patterns, so counting u upwards visits the
    // phases from 0 to just below 1, subnormals included.
    for (std::uint32_t u = 0; u < std::bit_cast<std::uint32_t>(1.0f); u += stride) check(std::bit_cast<float>(u));
    for (const float quarter : {0.25f, 0.5f, 0.75f, 1.0f}) {
        float below = quarter, above = quarter;
        // Takes 4096 adjacent floats on each side. Above 1.0 these leave the short path's range,
        // so the switch between the paths is tested as well.
        for (int i = 0; i < 4096; ++i) {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, 2.0f);
            check(below);
            check(above);
        }
        check(quarter);
    }
    for (const float p : {0.0f, -0.0f, -0x1p-149f, -0.25f, 1.0f, 1.75f, 1e9f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const float want = static_cast<float>(math::sin(2.0 * std::numbers::pi * double(p)));
        const float got = blep_sine(p);
        // For infinities and NaN the sine is NaN, whose sign and payload may differ, so any NaN
        // matches; the remaining inputs must agree in every bit, including the sign of zero.
        EXPECT_TRUE(std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(want) ||
                    (std::isnan(got) && std::isnan(want)))
            << std::hexfloat << p;
    }
}

}  // namespace
}  // namespace orrin::synth
