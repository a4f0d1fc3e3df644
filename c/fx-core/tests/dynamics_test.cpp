#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dynamics/compressor_kernels.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "orrin/fx/graph/compressor.hpp"
#include "shared/level_lanes.hpp"

namespace orrin::fx {
namespace {

constexpr float kDynamicsNaN = std::numeric_limits<float>::quiet_NaN();

float db_to_level(float db) { return std::pow(10.0f, db / 20.0f); }

// Steps a detector on a steady level until its gain has settled.
float settle(DynamicsSettings& d, float level, int steps = 48000) {
    float g = 0.0f;
    for (int i = 0; i < steps; ++i) g = detector_gain_step(d, level);
    return g;
}

TEST(DynamicsSettings, StaticCurve) {
    struct Case {
        float threshold, ratio, knee, range, level_db, gain_db;
    };
    // clang-format off
    const Case cases[] = {
        {-20.0f, 4.0f, 6.0f, 0.0f, -20.0f, -0.5625f},  // at threshold, inside the knee
        {-20.0f, 4.0f, 6.0f, 0.0f, -17.0f, -2.25f},    // knee's upper end
        {-20.0f, 4.0f, 6.0f, 0.0f, -23.0f, 0.0f},      // knee's lower end
        {-20.0f, 4.0f, 6.0f, 0.0f, -8.0f, -9.0f},      // above the knee: 12 dB over, 3/4 cut
        {-20.0f, 1.0f, 6.0f, 0.0f, 0.0f, 0.0f},        // ratio 1 never reduces
        {-40.0f, 100.0f, 0.0f, 6.0f, 0.0f, -6.0f},     // the range caps the reduction
        {-20.0f, 4.0f, 0.0f, 0.0f, -20.0f, 0.0f},      // hard knee at threshold
        {-25.0f, 5.0f, 6.0f, 0.0f, -25.0f, -0.6f},     // the de-esser's knee at threshold
    };
    // clang-format on
    for (const Case& c : cases) {
        DynamicsSettings d = dynamics_settings_apply({c.threshold, c.ratio, 0.01f, 1.0f, c.knee, 0.0f}, 48000.0f);
        dynamics_settings_limits(d, c.range, 0.0f, 0.0f);
        EXPECT_NEAR(settle(d, db_to_level(c.level_db)), c.gain_db, 2e-4f) << c.level_db << " dB, ratio " << c.ratio;
    }
}

// The gain computer settles on the closed-form soft-knee curve.
TEST(DynamicsSettings, GainComputerFollowsTheClosedFormCurve) {
    std::mt19937 random(83);
    std::uniform_real_distribution<float> threshold(-100.0f, 0.0f), ratio(1.0f, 100.0f), knee(0.0f, 48.0f),
        offset(-40.0f, 40.0f);
    for (int i = 0; i < 300; ++i) {
        const float t = threshold(random), r = ratio(random), k = knee(random);
        const float level_db = std::min(t + offset(random), 20.0f);
        const double o = static_cast<double>(level_db) - t;
        const double slope = 1.0 / r - 1.0;
        double expected = 0.0;
        if (2.0 * o <= -k) {
            expected = 0.0;
        } else if (2.0 * o >= k) {
            expected = slope * o;
        } else {
            expected = slope * (o + k / 2.0) * (o + k / 2.0) / (2.0 * k);
        }
        DynamicsSettings d = dynamics_settings_apply({t, r, 0.01f, 1.0f, k, 0.0f}, 48000.0f);
        EXPECT_NEAR(settle(d, db_to_level(level_db), 4000), expected, 2e-3 + 1e-4 * std::fabs(expected))
            << t << " " << r << " " << k << " " << level_db;
    }
}

TEST(DynamicsSettings, ClampsAndFallsBackToDefaults) {
    const DynamicsSettings d = dynamics_settings_apply(
        {kDynamicsNaN, 1000.0f, -5.0f, kDynamicsNaN, 100.0f, -std::numeric_limits<float>::infinity()}, kDynamicsNaN);
    EXPECT_EQ(d.values, (DynamicsValues{-20.0f, 100.0f, 0.01f, 120.0f, 48.0f, 0.0f}));
    EXPECT_EQ(d.sample_rate, 1000.0f);
    EXPECT_NEAR(d.release_coefficient, 1.0f - std::exp(-1.0f / 120.0f), 1e-6f);
    EXPECT_NEAR(d.slow_release_coefficient, 1.0f - std::exp(-1.0f / 480.0f), 1e-6f);
    DynamicsSettings e = dynamics_settings_apply({}, 48000.0f);
    settle(e, 1.0f, 100);
    const float gain = e.gain_db;
    dynamic_eq_settings_clamp(e, {-30.0f, 2.0f, 1.0f, 50.0f, 0.0f, 6.0f});
    EXPECT_EQ(e.gain_db, gain);  // the state stays
    EXPECT_NEAR(e.makeup_gain, 1.9952623f, 1e-6f);
    // Non-finite levels count as silence.
    EXPECT_EQ(detector_level_db(kDynamicsNaN), -120.0f);
    EXPECT_EQ(detector_level_db(0.0f), -120.0f);
}

TEST(DynamicsSettings, HoldsAfterTheLastAttackStep) {
    DynamicsSettings d = dynamics_settings_apply({-20.0f, 4.0f, 1.0f, 10.0f, 0.0f, 0.0f}, 48000.0f);
    dynamics_settings_limits(d, 0.0f, 50.0f, 0.0f);
    EXPECT_EQ(d.hold_samples, 2400u);
    const float held = settle(d, 1.0f, 4800);
    for (int i = 0; i < 2400; ++i) ASSERT_EQ(detector_gain_step(d, 0.0f), held) << i;
    EXPECT_GT(detector_gain_step(d, 0.0f), held);
    // A shorter hold caps the running counter.
    settle(d, 1.0f, 10);
    dynamics_settings_limits(d, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(d.hold_counter, 48u);
}

TEST(DynamicsSettings, ProgramReleaseSlowsTheReleaseUnderHeavyReduction) {
    auto released = [](float program) {
        DynamicsSettings d = dynamics_settings_apply({-60.0f, 20.0f, 1.0f, 50.0f, 0.0f, 0.0f}, 48000.0f);
        dynamics_settings_limits(d, 0.0f, 0.0f, program);
        settle(d, 1.0f, 48000);
        return settle(d, 0.0f, 2400);
    };
    EXPECT_LT(released(1.0f), released(0.0f) - 1.0f);
}

CompressorCore core_at(float rate, float link = 1.0f) {
    CompressorCore core = compressor_core_new({-30.0f, 8.0f, 1.0f, 100.0f, 0.0f, 0.0f}, rate);
    compressor_core_set_sidechain(core, {0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, link, 0});
    return core;
}

TEST(CompressorCore, LinkedGainsFollowTheLouderChannel) {
    CompressorCore core = core_at(48000.0f);
    CompressorGains g;
    for (int i = 0; i < 4800; ++i) g = compressor_core_process(core, 0.5f, 0.01f);
    EXPECT_EQ(g.left, g.right);
    EXPECT_LT(g.left, 0.5f);
    // The per-channel detectors do not run while fully linked.
    EXPECT_EQ(core.detectors[1].gain_db, 0.0f);
}

// Loosening the link seeds both channel detectors from the linked one, so
// the first unlinked frame differs from the linked gain by one step only.
TEST(CompressorCore, LooseningTheLinkSeedsTheChannelDetectors) {
    CompressorCore core = core_at(48000.0f);
    CompressorGains g;
    for (int i = 0; i < 4800; ++i) g = compressor_core_process(core, 0.5f, 0.01f);
    compressor_core_set_sidechain(core, {0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    const CompressorGains next = compressor_core_process(core, 0.5f, 0.01f);
    EXPECT_EQ(core.detectors[2].program_state, core.detectors[0].program_state);
    EXPECT_NEAR(next.left, g.left, 1e-4f);
    EXPECT_NEAR(next.right, g.right, 1e-3f);
    // Unlinked for good, the quiet channel recovers toward unity.
    for (int i = 0; i < 48000; ++i) g = compressor_core_process(core, 0.5f, 0.01f);
    EXPECT_GT(g.right, 0.99f);
    EXPECT_LT(g.left, 0.5f);
}

TEST(CompressorCore, ListenFadesInOverAboutEightMilliseconds) {
    CompressorCore core = core_at(48000.0f);
    compressor_core_process(core, 0.0f, 0.0f);  // started: later settings glide
    compressor_core_set_sidechain(core, {200.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1});
    CompressorGains g;
    for (int i = 0; i < 384; ++i) g = compressor_core_process(core, 0.25f, -0.25f);
    EXPECT_NEAR(g.listen_amount, 1.0f - std::exp(-1.0f), 2e-3f);
    for (int i = 0; i < 9600; ++i) g = compressor_core_process(core, 0.25f, -0.25f);
    EXPECT_NEAR(g.listen_amount, 1.0f, 1e-6f);
    EXPECT_FALSE(compressor_core_at_rest(core));  // the high-pass holds a state
    compressor_core_set_sidechain(core, {200.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0});
    for (int i = 0; i < 9600; ++i) g = compressor_core_process(core, 0.25f, -0.25f);
    EXPECT_EQ(g.listen_amount, 0.0f);
    EXPECT_TRUE(compressor_core_at_rest(core));
}

TEST(CompressorCore, HostileInputAndExtremeSettingsStayFinite) {
    for (const float rate : {8000.0f, 384000.0f}) {
        CompressorCore core = compressor_core_new({0.0f, 100.0f, 0.01f, 1.0f, 0.0f, 48.0f}, rate);
        compressor_core_set_sidechain(core, {3000.0f, 20.0f, 1.0f, 1.0f, 72.0f, 500.0f, 1.0f, 0.5f, 0});
        for (const float x : {kDynamicsNaN, 1e30f, -std::numeric_limits<float>::infinity(), 1.0f, 0.0f}) {
            const CompressorGains g = compressor_core_process(core, x, -x);
            EXPECT_TRUE(std::isfinite(g.left) && std::isfinite(g.right) && std::isfinite(g.listen.left));
        }
        compressor_core_reset(core);
        EXPECT_FALSE(core.started);
        EXPECT_EQ(core.detectors[0].gain_db, 0.0f);
        EXPECT_TRUE(compressor_core_at_rest(core));
    }
}

bool same_gains(const CompressorGains& a, const CompressorGains& b) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    return bits(a.left) == bits(b.left) && bits(a.right) == bits(b.right) &&
           bits(a.listen_amount) == bits(b.listen_amount) && bits(a.listen.left) == bits(b.listen.left) &&
           bits(a.listen.right) == bits(b.listen.right);
}

// `process(state, in, out)` over `in` in runs of `run` frames; the outputs, then
// the index of the first that differs from `want` by `same` (in.size() if none).
template <class S, class Out, class Process, class Same>
std::size_t first_run_difference(S& state, const std::vector<WideFrame>& in, std::size_t run,
                                 const std::vector<Out>& want, Process&& process, Same&& same) {
    std::vector<Out> got(in.size());
    for (std::size_t t = 0; t < in.size(); t += run) {
        const std::size_t n = std::min(run, in.size() - t);
        process(state, std::span(in).subspan(t, n), std::span(got).subspan(t, n));
    }
    std::size_t first = in.size();
    for (std::size_t n = 0; n < in.size() && first == in.size(); ++n) {
        if (!same(got[n], want[n])) first = n;
    }
    return first;
}

// The frame step's gains and state from `start` over `in`, against runs of several lengths.
void expect_runs_give_the_frame_bits(const CompressorCore& start, const std::vector<WideFrame>& in,
                                     const std::string& what) {
    CompressorCore reference = start;
    std::vector<CompressorGains> want(in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
        want[n] = compressor_core_process(reference, float(in[n].left), float(in[n].right));
    }
    for (const std::size_t run : {1u, 37u, 256u, 700u}) {
        CompressorCore core = start;
        const std::size_t first = first_run_difference(
            core, in, run, want,
            [](CompressorCore& c, std::span<const WideFrame> i, std::span<CompressorGains> o) {
                compressor_core_process_run(c, i, o);
            },
            same_gains);
        EXPECT_EQ(first, in.size()) << what << ", runs of " << run;
        for (std::size_t d = 0; d < 3; ++d) {
            const DynamicsSettings& x = core.detectors[d];
            const DynamicsSettings& y = reference.detectors[d];
            EXPECT_TRUE(std::bit_cast<std::uint32_t>(x.gain_db) == std::bit_cast<std::uint32_t>(y.gain_db) &&
                        x.program_state == y.program_state && x.hold_counter == y.hold_counter)
                << what << ", runs of " << run << ", detector " << d;
        }
        EXPECT_TRUE(core.sidechain.mean_square_left == reference.sidechain.mean_square_left &&
                    core.sidechain.mean_square_right == reference.sidechain.mean_square_right &&
                    core.sidechain.filters.high_pass.left == reference.sidechain.filters.high_pass.left &&
                    core.link.value == reference.link.value && core.listen.value == reference.listen.value)
            << what << ", runs of " << run;
    }
}

// Runs give the frame step's gains and state: after a start at the defaults,
// settings that glide in (filters, RMS, listen, the link loosening or gone),
// over bursts, silence and hostile samples, in runs of several lengths.
TEST(CompressorCore, RunsGiveTheFrameStepBits) {
    const SidechainValues cases[] = {
        {0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0},
        {0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0},
        {120.0f, 6000.0f, 5.0f, 0.6f, 12.0f, 20.0f, 0.5f, 1.0f, 1},
        {300.0f, 0.0f, 30.0f, 1.0f, 24.0f, 5.0f, 1.0f, 0.0f, 0},
        {0.0f, 0.0f, 12.0f, 0.0f, 6.0f, 0.0f, 0.0f, 1.0f, 0},
    };
    std::vector<WideFrame> in(6000);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const double loud = n / 700 % 3 == 0 ? 0.9 : n / 700 % 3 == 1 ? 0.002 : 0.0;
        const double x = loud * std::sin(0.05 * double(n));
        in[n] = {float(x), float(0.5 * x * std::cos(0.003 * double(n)))};
    }
    in[4321] = {kDynamicsNaN, 1e30f};
    in[4322] = {-std::numeric_limits<float>::infinity(), 0.0f};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        CompressorCore start = core_at(48000.0f);
        for (int i = 0; i < 300; ++i) compressor_core_process(start, 0.5f, -0.2f);
        compressor_core_set_sidechain(start, cases[c]);
        expect_runs_give_the_frame_bits(start, in, "case " + std::to_string(c));
    }
}

// Silence long enough for the mean squares to flush to zero and the gains to
// stop moving (fast detector and release, a hold, with RMS or peaks), between bursts.
TEST(CompressorCore, RunsThroughLongSilenceGiveTheFrameStepBits) {
    std::vector<WideFrame> in(20000);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const bool loud = n < 300 || (n >= 12000 && n < 12300);
        const double x = loud ? 0.8 * std::sin(0.07 * double(n)) : 0.0;
        in[n] = {float(x), n % 2 == 0 ? 0.0f : -0.0f};
    }
    for (const float blend : {0.0f, 0.5f}) {
        CompressorCore start = compressor_core_new({-30.0f, 8.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 48000.0f);
        compressor_core_set_sidechain(start, {0.0f, 0.0f, 1.0f, blend, 0.0f, 2.0f, 0.0f, 1.0f, 0});
        expect_runs_give_the_frame_bits(start, in, "blend " + std::to_string(blend));
        // The silence reaches both shortcuts.
        CompressorCore probe = start;
        for (std::size_t n = 0; n < 11000; ++n) compressor_core_process(probe, float(in[n].left), 0.0f);
        EXPECT_TRUE(probe.sidechain.mean_square_left == 0.0);
        const float before = probe.detectors[0].gain_db;
        compressor_core_process(probe, 0.0f, 0.0f);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(probe.detectors[0].gain_db), std::bit_cast<std::uint32_t>(before));
    }
}

// Compressor controls at their defaults, slot order.
std::array<double, 16> compressor_controls() {
    return {-20.0, 4.0, 10.0, 120.0, 6.0, 0.0, 1.0, 0.0, 0.0, 12.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
}

TEST(Compressor, MixZeroPassesTheInputWhileTheDetectorsRun) {
    std::array<double, 16> values = compressor_controls();
    values[6] = 0.0;
    CompressorState state = compressor_new(values, 48000.0f);
    for (int i = 0; i < 4800; ++i) {
        const float x = 0.9f * static_cast<float>(std::sin(0.05 * i));
        ASSERT_EQ(compressor_process(state, x, -x), (StereoFrame{x, -x})) << i;
    }
    EXPECT_LT(state.core.detectors[0].gain_db, -5.0f);
    // Back to fully wet, the running reduction applies at once.
    values[6] = 1.0;
    compressor_update(state, values);
    EXPECT_LT(compressor_process(state, 0.9f, 0.9f).left, 0.6f);
}

TEST(Compressor, ListenOutputsTheFilteredSidechain) {
    std::array<double, 16> values = compressor_controls();
    values[7] = 500.0;  // low cut
    values[15] = 1.0;
    CompressorState state = compressor_new(values, 48000.0f);
    EXPECT_EQ(state.core.listen.value, 1.0);  // the first settings apply at once
    const StereoFrame out = compressor_process(state, 0.5f, 0.5f);
    EXPECT_GT(out.left, 0.0f);
    EXPECT_LT(out.left, 0.5f);  // the high-pass took its first share
    EXPECT_FALSE(compressor_at_rest(state));
    compressor_reset(state);
    EXPECT_TRUE(compressor_at_rest(state));
    // A rate outside the range is clamped.
    EXPECT_EQ(compressor_new(values, 1e9f).core.sidechain.sample_rate, 384000.0);
}

TEST(PeakGuard, SquareAtFullScaleComesOutAtTheCeiling) {
    std::array<float, 9> controls = {0.0f, -20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f, 0.95f, 60.0f};
    BusDynamicsState bus = bus_dynamics_new(bus_dynamics_settings(controls), 48000.0f);
    EXPECT_FALSE(bus.enabled);
    for (int i = 0; i < 4800; ++i) {
        const float x = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
        const StereoFrame out = bus_dynamics_process(bus, x, x);
        ASSERT_EQ(out.left, 0.95f * x) << i;
        ASSERT_EQ(bus.guard.gain, 0.95f);
    }
}

TEST(PeakGuard, ASinglePeakIsScaledAndRecovers) {
    PeakGuard guard = peak_guard_new({}, 48000.0f);
    EXPECT_EQ(guard.ceiling, 0.95f);
    EXPECT_EQ(peak_guard_process(guard, 2.0f, 0.1f), (StereoFrame{0.95f, 0.1f * 0.475f}));
    EXPECT_EQ(guard.gain, 0.475f);
    float previous = guard.gain;
    for (int i = 0; i < 48000; ++i) {
        const float later = i % 7 == 0 ? 0.9f : 0.1f;
        const StereoFrame out = peak_guard_process(guard, later, 0.0f);
        ASSERT_LE(out.left, 0.95f);
        ASSERT_GE(guard.gain, previous);  // recovers toward 1
        ASSERT_LE(guard.gain, 0.95f / 0.9f);
        previous = guard.gain;
    }
    EXPECT_GT(guard.gain, 0.9999f);  // binary32 steps stall within 1e-4 of 1
    // NaN and infinite samples count as silence.
    EXPECT_EQ(peak_guard_process(guard, kDynamicsNaN, std::numeric_limits<float>::infinity()), (StereoFrame{}));
    // The ceiling and release follow the controls; non-finite ones fall back.
    envelope_follower_coefficients(guard, kDynamicsNaN, kDynamicsNaN);
    EXPECT_EQ(guard.ceiling, 0.95f);
    EXPECT_NEAR(guard.release_coefficient, 1.0f - std::exp(-1.0f / 2880.0f), 1e-7f);
}

TEST(BusDynamics, EnablingStartsAFreshDetectorAndDisablingLeavesTheGuard) {
    std::array<float, 9> on = {1.0f, -30.0f, 10.0f, 0.01f, 50.0f, 0.0f, 0.0f, 1.0f, 60.0f};
    BusDynamicsState bus = bus_dynamics_new(bus_dynamics_settings(on), 48000.0f);
    StereoFrame out;
    for (int i = 0; i < 480; ++i) out = bus_dynamics_process(bus, 0.5f, -0.5f);
    EXPECT_LT(out.left, 0.1f);
    const float reduced = bus.detector.gain_db;
    on[1] = -20.0f;  // still enabled: the gain state stays
    bus_dynamics_update(bus, bus_dynamics_settings(on));
    EXPECT_EQ(bus.detector.gain_db, reduced);
    std::array<float, 9> off = on;
    off[0] = 0.49f;
    bus_dynamics_update(bus, bus_dynamics_settings(off));
    EXPECT_EQ(bus_dynamics_process(bus, 0.5f, -0.5f), (StereoFrame{0.5f, -0.5f}));
    bus_dynamics_update(bus, bus_dynamics_settings(on));
    EXPECT_EQ(bus.detector.gain_db, 0.0f);
    bus_dynamics_reset(bus);
    EXPECT_EQ(bus.guard.gain, 1.0f);
}

// The four-lane level form gives detector_level_db's bits in every lane: every
// 1021st binary32 of either sign and the edges (the floor, subnormals,
// infinities, NaN), each value beside its neighbours in each lane and among
// plain levels, so that a lane that takes the scalar form meets lanes that do not.
TEST(DynamicsSettings, FourLaneLevelsGiveEachLevelsBits) {
    using level_lanes::Lanes4f;
    std::vector<float> x;
    const auto top = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    for (std::uint32_t u = 0; u <= top; u += 1021) {
        x.push_back(std::bit_cast<float>(u));
        x.push_back(-std::bit_cast<float>(u));
    }
    for (const float v :
         {0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1e-6f,
          std::nextafter(1e-6f, 0.0f), std::nextafter(1e-6f, 1.0f), 1.0f, std::numeric_limits<float>::max(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), kDynamicsNaN})
        x.push_back(v);
    std::size_t mismatches = 0;
    const auto expect = [&](const Lanes4f& in) {
        const Lanes4f out = level_lanes::level_db<detector_level_db>(in);
        for (int l = 0; l < 4; ++l) {
            if (std::bit_cast<std::uint32_t>(out[l]) != std::bit_cast<std::uint32_t>(detector_level_db(in[l])) &&
                mismatches++ < 3)
                ADD_FAILURE() << std::hexfloat << in[l] << " lane " << l;
        }
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        expect(Lanes4f{x[i], x[(i + 1) % x.size()], x[(i + 2) % x.size()], x[(i + 3) % x.size()]});
        Lanes4f plain = {0.5f, 0.5f, 0.5f, 0.5f};
        plain[i % 4] = x[i];
        expect(plain);
    }
    EXPECT_EQ(mismatches, 0u);
}

// Every tier's steady curves give the gain computer's static part (the level
// in dB, soft_knee_curve, the cap) bit for bit: levels from silence past full
// scale with runs of repeats and a tail, with and without a knee and a cap.
TEST(CompressorCore, SteadyCurvesOfEveryTierGiveTheGainComputersBits) {
    std::vector<float> level;
    for (int i = 0; i < 1003; ++i) level.push_back(std::pow(10.0f, (float(i % 401) - 300.0f) / 40.0f));
    for (int i = 0; i < 9; ++i) level[500 + i] = level[499];  // a level at rest
    level[20] = 0.0f;
    level[21] = 1e-9f;
    level[22] = std::numeric_limits<float>::infinity();
    level[23] = kDynamicsNaN;
    const DynamicsValues values[] = {{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f},
                                     {-30.0f, 8.0f, 1.0f, 100.0f, 0.0f, 3.0f}};
    for (const DynamicsValues& v : values) {
        for (const float range : {0.0f, 6.0f}) {
            DynamicsSettings d = dynamics_settings_apply(v, 48000.0f);
            dynamics_settings_limits(d, range, 0.0f, 0.0f);
            for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
                const CompressorKernels& k = compressor_kernel_tiers().of(static_cast<CpuTier>(tier));
                if (static_cast<std::size_t>(k.tier) > static_cast<std::size_t>(cpu_tier())) continue;
                for (const std::size_t n : {level.size(), std::size_t{3}, std::size_t{0}}) {
                    std::vector<float> curve(n);
                    k.curves(d, level.data(), curve.data(), n);
                    for (std::size_t i = 0; i < n; ++i) {
                        float g = soft_knee_curve(detector_level_db(level[i]) - d.values.threshold_db,
                                                  1.0f / d.values.ratio - 1.0f, d.values.knee_db);
                        if (d.range_db > 0.0f && !(g >= -d.range_db)) g = -d.range_db;
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(curve[i]), std::bit_cast<std::uint32_t>(g))
                            << "tier " << tier << ", range " << range << ", level " << i;
                    }
                }
            }
        }
    }
}

// The compressor's runs give its frame step's outputs and state at a mix of 1,
// between and 0, steady (peak or RMS) and with the listen path on, over a
// burst, silence and hostile samples, in runs of several lengths.
TEST(Compressor, RunsAtAnyMixGiveTheFrameStepBits) {
    std::vector<WideFrame> in(3000);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const double x = n < 2000 ? 0.9 * std::sin(0.05 * double(n)) : 0.0;
        in[n] = {float(x), float(-0.7 * x)};
    }
    in[1234] = {kDynamicsNaN, std::numeric_limits<float>::infinity()};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const double mix : {1.0, 0.4, 0.0}) {
        for (const double blend : {0.0, 0.5}) {
            for (const double listen : {0.0, 1.0}) {
                std::array<double, 16> values = compressor_controls();
                values[6] = mix;
                values[10] = blend;
                values[15] = listen;
                const std::string what = "mix " + std::to_string(mix) + ", blend " + std::to_string(blend) +
                                         ", listen " + std::to_string(listen);
                CompressorState reference = compressor_new(values, 48000.0f);
                std::vector<StereoFrame> want(in.size());
                for (std::size_t n = 0; n < in.size(); ++n)
                    want[n] = compressor_process(reference, float(in[n].left), float(in[n].right));
                for (const std::size_t run : {37u, 256u, 700u}) {
                    CompressorState state = compressor_new(values, 48000.0f);
                    const std::size_t first = first_run_difference(
                        state, in, run, want,
                        [](CompressorState& c, std::span<const WideFrame> i, std::span<StereoFrame> o) {
                            compressor_process_run(c, i, o);
                        },
                        [&](const StereoFrame& a, const StereoFrame& b) {
                            return bits(a.left) == bits(b.left) && bits(a.right) == bits(b.right);
                        });
                    EXPECT_EQ(first, in.size()) << what << ", runs of " << run;
                    EXPECT_EQ(bits(state.core.detectors[0].gain_db), bits(reference.core.detectors[0].gain_db))
                        << what << ", runs of " << run;
                    EXPECT_TRUE(state.core.sidechain.mean_square_left == reference.core.sidechain.mean_square_left)
                        << what << ", runs of " << run;
                }
            }
        }
    }
}

// Gains in dB give powf(10, db / 20)'s bits, whether values repeat (a held
// gain) or every one moves, with values off the short path among them.
TEST(CompressorCore, DbGainsGiveEachPowfBits) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> moving(256);
    for (std::size_t i = 0; i < moving.size(); ++i) moving[i] = -0.37f * float(i) + 12.0f;
    std::vector<std::vector<float>> cases = {moving, moving, moving, std::vector<float>(256, -6.5f), {-3.0f}, {}};
    cases[1][100] = -9000.0f;
    cases[1][101] = kDynamicsNaN;
    cases[1][102] = -inf;
    cases[1][103] = 9000.0f;
    cases[2][7] = cases[2][6];  // one repeat among moving values
    cases[2][8] = -0.0f;
    cases[2][9] = 0.0f;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<float> got = cases[c];
        compressor_db_gains(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                      std::bit_cast<std::uint32_t>(math::powf(10.0f, cases[c][i] / 20.0f)))
                << "case " << c << ", value " << i;
        }
    }
}

}  // namespace
}  // namespace orrin::fx
