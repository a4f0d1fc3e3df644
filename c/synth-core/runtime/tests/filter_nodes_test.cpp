/*
 * Drives three kinds of filter node sample by sample: a single-response filter, a multi-output
 * state-variable filter and a ladder. Most checks need no stored reference signal: they use
 * identities between outputs, or run two states whose settings must be equivalent and compare the
 * results. The remaining checks read the cutoff a step leaves in the state, or watch for
 * allocations and stray writes. Each state carries its history from one step to the next, so
 * compared states must start fresh and receive the same input sequence.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kFilterRate = 48000.0f;
constexpr float kFilterNaN = std::numeric_limits<float>::quiet_NaN();

NoteContext at_note(float note) {
    NoteContext c;
    c.note = note;
    return c;
}

// The binary64 steps take this wide context, while the binary32-signal steps take the one from
// at_note.
WideNoteContext at_wide_note(double note) {
    WideNoteContext c;
    c.note = note;
    return c;
}

// cutoff, Q, tracking, lowpass, bandpass, highpass mix gains, input dB, output dB
std::array<float, 8> svf_defaults() { return {1000.0f, 0.70710677f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}; }

TEST(FilterNode, KeyTrackingScalesAndHoldsTheCutoff) {
    struct Case {
        float cutoff, tracking, note, offset, expected;
    };
    // The expected cutoff is cutoff * 2^((tracking * (note - 60) + offset) / 12), then held to its
    // range. The fourth case reaches 20000 * 2^2 = 80000 Hz and is held at 21600; the fifth
    // reaches 30 * 2^-6, about 0.47 Hz, and is held at 20.
    const Case cases[] = {
        {1000.0f, 1.0f, 72.0f, 0.0f, 2000.0f},               // an octave up
        {1000.0f, 1.0f, 60.0f, 0.0f, 1000.0f},               // no effect at the centre
        {1000.0f, 0.0f, 90.0f, -12.0f, 500.0f},              // the offset alone
        {20000.0f, 1.0f, 84.0f, 0.0f, 0.45f * kFilterRate},  // held below Nyquist
        {30.0f, 2.0f, 24.0f, 0.0f, 20.0f},                   // held at 20 Hz
    };
    for (const Case& c : cases) {
        FilterNodeState s(kFilterRate, FilterMode::Lowpass);
        const std::array<float, 3> p = {c.cutoff, 0.2f, c.tracking};
        const std::array<float, 3> in = {0.0f, c.offset, 0.0f};
        // One silent step is enough, because the cutoff follows from the controls and not from the
        // audio.
        filter_node_step(s, in, p, at_note(c.note), kFilterRate);
        EXPECT_FLOAT_EQ(s.design.cutoff, c.expected) << c.cutoff << " " << c.note;
    }
}

TEST(FilterNode, ResponsesRecombineIntoTheInput) {
    // lowpass + k * bandpass + highpass gives back x in every sample.
    FilterNodeState low(kFilterRate, FilterMode::Lowpass), band(kFilterRate, FilterMode::Bandpass),
        high(kFilterRate, FilterMode::Highpass);
    const std::array<float, 3> p = {800.0f, 0.7f, 0.0f};
    for (int i = 0; i < 500; ++i) {
        const float x = std::sin(0.05f * float(i)) + 0.3f;
        const std::array<float, 3> in = {x, 0.0f, 0.1f};
        const float l = filter_node_step(low, in, p, at_note(60.0f), kFilterRate);
        const float b = filter_node_step(band, in, p, at_note(60.0f), kFilterRate);
        const float h = filter_node_step(high, in, p, at_note(60.0f), kFilterRate);
        // All three states get the same controls, so the k of the lowpass design serves for the
        // whole sum.
        ASSERT_NEAR(l + low.design.k * b + h, x, 1e-5f) << i;
    }
    // The lowpass settles on a constant input, the highpass on zero.
    float settled = 0.0f;
    // The lowpass goes on from the state the sine left behind; 4000 samples, about 83 ms, let that
    // history die away before the last value is checked.
    for (int i = 0; i < 4000; ++i)
        settled = filter_node_step(low, std::array<float, 3>{0.3f, 0, 0}, p, at_note(60), kFilterRate);
    EXPECT_NEAR(settled, 0.3f, 1e-4f);
}

TEST(SvfNode, NotchPlusScaledBandpassGivesTheGainedInput) {
    auto p = svf_defaults();
    p[1] = 4.0f;   // Q
    p[6] = 6.0f;   // input dB
    p[7] = -3.0f;  // output dB
    SvfNodeState s(kFilterRate);
    NativeSvfNodeState w(kFilterRate);
    // Input and output gains add in decibels: 6 - 3 = 3 dB, a factor of about 1.413.
    const double scale = std::pow(10.0, 3.0 / 20.0);
    for (int i = 0; i < 400; ++i) {
        const float x = std::sin(0.03f * float(i)) * 0.5f;
        const std::array<float, 4> in = {x, 0, 0, 0};
        std::array<float, 7> out{};
        svf_node_step(s, in, p, at_note(60.0f), out, kFilterRate);
        // out[4] is the notch and out[2] the bandpass, which is divided by the Q of 4 set above.
        ASSERT_NEAR(out[4] + out[2] / 4.0f, x * scale, 1e-5) << i;

        std::array<double, 8> wp{};
        // Widening the binary32 parameters, rather than writing new binary64 literals, gives both
        // forms exactly the same settings. A literal 0.70710678 would already differ from the
        // float.
        for (std::size_t k = 0; k < 8; ++k) wp[k] = p[k];
        const std::array<double, 4> win = {x, 0, 0, 0};
        std::array<double, 7> wout{};
        svf_node_step(w, win, wp, at_wide_note(60.0), wout, kFilterRate);
        ASSERT_NEAR(wout[4] + wout[2] / 4.0, x * scale, 1e-12) << i;
        // The binary32-signal form rounds only the outputs.
        for (std::size_t k = 0; k < 7; ++k) ASSERT_NEAR(out[k], wout[k], 1e-5) << k;
        // The mix with defaults is the lowpass.
        ASSERT_EQ(wout[0], wout[1]);
    }
}

TEST(SvfNode, AllpassHasUnityMagnitudeAcrossASweep) {
    for (const double hz : {50.0, 300.0, 1000.0, 4000.0, 15000.0}) {
        auto p = svf_defaults();
        p[1] = 2.0f;
        std::array<double, 8> wp{};
        for (std::size_t k = 0; k < 8; ++k) wp[k] = p[k];
        NativeSvfNodeState s(kFilterRate);
        double in_energy = 0.0, out_energy = 0.0;
        // The first 9600 samples (0.2 s) are dropped so the starting transient does not count. The
        // 48000 measured samples are one second, so each of these whole-number frequencies
        // completes whole cycles and no partial period biases the energies.
        const int settle = 9600, length = 48000;
        for (int i = 0; i < settle + length; ++i) {
            const double x = std::sin(2.0 * std::numbers::pi * hz * i / kFilterRate);
            const std::array<double, 4> in = {x, 0, 0, 0};
            std::array<double, 7> out{};
            svf_node_step(s, in, wp, at_wide_note(60.0), out, kFilterRate);
            if (i >= settle) {
                in_energy += x * x;
                out_energy += out[5] * out[5];
            }
        }
        // The root of the energy ratio is the RMS gain, which for a settled sine is the magnitude
        // response at hz.
        EXPECT_NEAR(std::sqrt(out_energy / in_energy), 1.0, 2e-3) << hz;
    }
}

TEST(SvfNode, GainsAreSanitized) {
    // {input dB given, output dB given, input dB equivalent, output dB equivalent}
    const std::array<std::array<float, 4>, 4> cases = {{
        {40.0f, 0.0f, 24.0f, 0.0f},
        {kFilterNaN, 0.0f, 0.0f, 0.0f},
        {0.0f, -200.0f, 0.0f, -96.0f},
        {0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
    }};
    for (const auto& c : cases) {
        auto given = svf_defaults(), same = svf_defaults();
        given[6] = c[0];
        given[7] = c[1];
        same[6] = c[2];
        same[7] = c[3];
        SvfNodeState a(kFilterRate), b(kFilterRate);
        for (int i = 0; i < 50; ++i) {
            const std::array<float, 4> in = {0.01f * float(i % 7), 0, 0, 0};
            std::array<float, 7> oa{}, ob{};
            svf_node_step(a, in, given, at_note(60.0f), oa, kFilterRate);
            svf_node_step(b, in, same, at_note(60.0f), ob, kFilterRate);
            // Comparing whole arrays covers all seven outputs, and it also fails if a NaN gets
            // through, since NaN never equals itself.
            ASSERT_EQ(oa, ob) << c[0] << " " << c[1];
        }
    }
}

TEST(SvfNode, WritesOnlyTheSlotsItIsGiven) {
    SvfNodeState s(kFilterRate);
    // The fourth element lies outside the three-slot span passed below, so its 99 must survive the
    // step.
    std::array<float, 4> out = {0, 0, 0, 99.0f};
    svf_node_step(s, std::array<float, 4>{1.0f, 0, 0, 0}, svf_defaults(), at_note(60.0f),
                  std::span<float>(out).first(3), kFilterRate);
    EXPECT_EQ(out[3], 99.0f);
    // Shows that the step did write inside the span; without this, a step that wrote nothing would
    // pass too.
    EXPECT_NE(out[1], 0.0f);
}

// cutoff, resonance, tracking, drive, saturation, compensation, slope, output dB
std::array<double, 8> ladder_defaults() { return {1200.0, 0.2, 0.0, 0.0, 1.0, 0.0, 24.0, 0.0}; }

TEST(LadderNodeBinary64, SlopeBlendsTheTaps) {
    auto p = ladder_defaults();
    // Slope 15 must fall halfway between the taps at out[2] and out[3], hence the equal weights of
    // 0.5.
    p[6] = 15.0;
    NativeLadderNodeState s(kFilterRate, LadderMode::Lowpass);
    for (int i = 0; i < 300; ++i) {
        const std::array<double, 4> in = {std::sin(0.02 * i), 0, 0, 0};
        std::array<double, 8> out{};
        ladder_node_step_binary64(s, in, p, at_wide_note(60.0), out, kFilterRate);
        ASSERT_NEAR(out[0], 0.5 * (out[2] + out[3]), 1e-12) << i;
    }
    // Slope 24 on the highpass group is the 24 dB highpass port.
    p[6] = 24.0;
    NativeLadderNodeState h(kFilterRate, LadderMode::Highpass);
    std::array<double, 8> out{};
    for (int i = 0; i < 10; ++i)
        ladder_node_step_binary64(h, std::array<double, 4>{std::sin(0.1 * i), 0, 0, 0}, p, at_wide_note(60.0), out,
                                  kFilterRate);
    // Only the last of the ten steps is compared. Equality is exact because at slope 24 no
    // neighbouring tap may be blended in.
    EXPECT_EQ(out[0], out[5]);
}

TEST(LadderNodeBinary64, TracksTheKeyAndSanitizesTheOutputGain) {
    auto p = ladder_defaults();
    p[2] = 1.0;
    NativeLadderNodeState s(kFilterRate, LadderMode::Lowpass);
    std::array<double, 8> out{};
    ladder_node_step_binary64(s, std::array<double, 4>{0, 0, 0, 0}, p, at_wide_note(72.0), out, kFilterRate);
    // Note 72 is 12 semitones above the centre of 60, so full tracking doubles 1200 Hz to 2400.
    EXPECT_DOUBLE_EQ(s.ladder.parameters().cutoff_hz, 2400.0);

    // {given output dB, equivalent}
    const std::array<std::array<double, 2>, 3> cases = {{{40.0, 12.0}, {-100.0, -36.0}, {kFilterNaN, 0.0}}};
    for (const auto& c : cases) {
        auto given = ladder_defaults(), same = ladder_defaults();
        given[7] = c[0];
        same[7] = c[1];
        // Fresh states for each case keep one case's filter history out of the next.
        NativeLadderNodeState a(kFilterRate, LadderMode::Lowpass), b(kFilterRate, LadderMode::Lowpass);
        for (int i = 0; i < 20; ++i) {
            const std::array<double, 4> in = {0.1 * (i % 5), 0, 0, 0};
            std::array<double, 8> oa{}, ob{};
            ladder_node_step_binary64(a, in, given, at_wide_note(60.0), oa, kFilterRate);
            ladder_node_step_binary64(b, in, same, at_wide_note(60.0), ob, kFilterRate);
            ASSERT_EQ(oa, ob) << c[0];
        }
    }
}

TEST(FilterNodes, StepsAllocateNothing) {
    FilterNodeState f(kFilterRate, FilterMode::Highpass);
    SvfNodeState s(kFilterRate);
    NativeSvfNodeState w(kFilterRate);
    NativeLadderNodeState l(kFilterRate, LadderMode::Lowpass);
    auto sp = svf_defaults();
    std::array<double, 8> wp{};
    for (std::size_t k = 0; k < 8; ++k) wp[k] = sp[k];
    auto lp = ladder_defaults();
    // The guard starts after the states and parameter arrays are built, so only the steps are
    // watched.
    testing::AllocationGuard guard;
    double sum = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const float x = std::sin(0.01f * float(i));
        // Cycling through 0..23 changes the pitch offset and the gains on every sample, so the
        // work that follows a control change runs under the guard as well.
        const float offset = float(i % 24);
        std::array<float, 7> out{};
        std::array<double, 7> wout{};
        std::array<double, 8> lout{};
        sum += filter_node_step(f, std::array<float, 3>{x, offset, 0}, std::array<float, 3>{1000, 0.5f, 1},
                                at_note(64.0f), kFilterRate);
        sp[6] = offset;
        svf_node_step(s, std::array<float, 4>{x, offset, 0, 0}, sp, at_note(64.0f), out, kFilterRate);
        wp[7] = offset;
        svf_node_step(w, std::array<double, 4>{x, offset, 0, 0}, wp, at_wide_note(64.0), wout, kFilterRate);
        // Negated because the ladder's gain stops at 12 dB; 0..-23 stays within its range.
        lp[7] = -offset;
        ladder_node_step_binary64(l, std::array<double, 4>{x, offset, 0, 0}, lp, at_wide_note(64.0), lout, kFilterRate);
        sum += out[0] + wout[0] + lout[0];
    }
    // Uses the summed outputs and fails if any of them was NaN or infinite.
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
