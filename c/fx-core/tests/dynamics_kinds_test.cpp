/*
 * Checks the de-esser, transient shaper, dynamic equalizer and envelope filter, both on bare
 * states and, with the compressor, bus dynamics, expander and limiter, as nodes of a built effect
 * graph. A bare-state test copies a default control array, changes entries by index, builds a
 * state from it and feeds it frames of a computed signal. Outputs and state fields are then
 * compared with a closed form, a plain state variable filter or a second form of the same
 * processor. Exact or bitwise comparison is used where two paths must agree to the last bit, and a
 * tolerance where rounding is allowed. The graph tests cover coming to rest, finite output at
 * extreme controls and freedom from allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "dynamics/bell_kernels.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/dynamics/envelope.hpp"
#include "orrin/fx/dynamics/equalizer.hpp"
#include "orrin/fx/dynamics/sibilance.hpp"
#include "orrin/fx/dynamics/transient.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// Default controls of each kind, descriptor order.
using DeEsserControls = std::array<double, kDeEsserControls>;
// Tests change entries by position, so the order is a contract: 0 is the centre in Hz, 1 the Q, 3
// the ratio, 4 the range in dB, 10 the split, 11 the mix and 12 the listen switch.
constexpr DeEsserControls kDeEsser = {7000.0, 1.8, -25.0, 5.0, 10.0, 1.5, 60.0, 6.0, 3.0, 1.0, 1.0, 1.0, 0.0};
using TransientControls = std::array<double, kTransientShaperControls>;
// Entry 0 is the attack gain in dB, which bounds the onset test, and entry 7 is the mix.
constexpr TransientControls kTransient = {4.0, 0.0, 1.8, 45.0, 1.0, 0.0, 0.0, 1.0};
using DynamicEqControls = std::array<double, kDynamicEqControls>;
// Entries 0 to 2 tune the bell (Hz, Q, static gain in dB), 3 is the signed range, 4 the threshold
// and 5 the ratio. Entry 11 links the channels and 12 brings in the sidechain.
constexpr DynamicEqControls kDynamicEq = {2800.0, 2.0, 0.0, -6.0, -24.0, 2.5, 6.0, 8.0, 110.0, 1.0, 12.0, 1.0, 0.0};
using EnvelopeControls = std::array<double, kEnvelopeFilterControls>;
// Entry 0 is the base cutoff in Hz and 1 the span in octaves, so the sweep tops out at 115 *
// 2^3.75, about 1547 Hz. Entry 3 is the mix, 4 the morph, 5 the direction and 6 the body
// protection.
constexpr EnvelopeControls kEnvelope = {115.0, 3.75,  1.9, 0.84, -0.3, 0.0,    145.0, -1.0, -24.0,
                                        3.2,   160.0, 0.6, 1.0,  45.0, 3600.0, 0.26,  16.0, 0.0};

// The order matters: the allocation test numbers nodes from 1 in this order and sets a threshold
// on node 3, the de-esser. An entry inserted ahead of it would move that change to another kind.
const EffectKind kDynamicsKinds[] = {
    EffectKind::plain(C::Compressor),
    EffectKind::plain(C::LinkedBusDynamics),
    EffectKind::plain(C::DeEsser),
    EffectKind::plain(C::TransientShaper),
    EffectKind::expander(ExpanderLookahead::Medium),
    EffectKind::plain(C::TruePeakLimiter),
    EffectKind::plain(C::DynamicEqualizer),
    EffectKind::plain(C::EnvelopeFilter),
};

// The phase comes from the index rather than a running sum, so error does not build up over long
// signals. Sample 0 is exactly zero, which is why tests that need sounding input start at 1.
float sine(double amplitude, double hz, int i, double rate = 48000.0) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
}

// The 0.9 sine sits at the centre frequency and far above the -25 dB threshold, so the detector
// has reason to reduce. Exact equality means that neither a partial split nor a partial mix may
// round the signal on recombining it.
TEST(DeEsser, RangeZeroLeavesTheSignalAlone) {
    for (const double split : {0.0, 0.4, 1.0}) {
        for (const double mix : {0.3, 1.0}) {
            DeEsserControls c = kDeEsser;
            c[4] = 0.0;
            c[10] = split;
            c[11] = mix;
            DeEsser state = de_esser_new(c, 48000.0f);
            for (int i = 0; i < 4800; ++i) {
                const float x = sine(0.9, 7000.0, i);
                ASSERT_EQ(de_esser_process(state, x, -x), (StereoFrame{x, -x})) << i;
            }
        }
    }
}

TEST(DeEsser, ReductionStopsAtTheFloor) {
    DeEsserControls c = kDeEsser;
    c[3] = 40.0;  // ratio
    c[4] = 6.0;   // range
    c[10] = 0.0;  // the whole signal
    DeEsser state = de_esser_new(c, 48000.0f);
    // The range of 6 dB as a linear factor: 10^(-6/20) = 10^-0.3, about 0.501. The state must hold
    // this very binary32 value, since the next check is exact.
    const float floor = std::pow(10.0f, -0.3f);
    EXPECT_EQ(state.floor, floor);
    float lowest = 1.0f;
    for (int i = 1; i < 9600; ++i) {
        const float x = sine(0.9, 7000.0, i);
        const float y = de_esser_process(state, x, x).left;
        // Samples near a zero crossing are skipped, because dividing by a tiny or zero x says
        // nothing useful about the gain.
        if (std::fabs(x) > 0.1f) lowest = std::min(lowest, y / x);
    }
    EXPECT_GE(lowest, floor * 0.9999f);
    EXPECT_LT(lowest, floor * 1.01f);
    // The range limits the applied gain and not the detector's own value. At ratio 40, a level 20
    // dB over the threshold asks for 20 * (1 - 1/40) = 19.5 dB, well past the 6 dB allowed.
    EXPECT_LT(state.detectors[0].gain_db, -6.0f);  // the computer wants more than the floor allows
}

TEST(DeEsser, ListenGivesTheBandPassedSidechainAndResetQuiets) {
    DeEsserControls c = kDeEsser;
    c[12] = 1.0;
    DeEsser state = de_esser_new(c, 48000.0f);
    // An independent filter with the de-esser's centre and Q serves as the reference. It must see
    // the same samples from the first frame, because its output depends on its history.
    filter::SvfDesign64 band = filter::SvfDesign64::create(48000.0f);
    band.set_cutoff_q(7000.0, 1.8);
    for (int i = 0; i < 480; ++i) {
        const float x = sine(0.5, 3000.0, i);
        // The raw band output peaks at Q at the centre, and multiplying by k = 1/Q brings that
        // peak to 1. The 3 kHz tone lies below the 7 kHz centre, so the expected signal differs
        // clearly from the input.
        const float expected = static_cast<float>(band.k * band.tick(x).band);
        ASSERT_NEAR(de_esser_process(state, x, 0.0f).left, expected, 1e-7f) << i;
    }
    EXPECT_FALSE(de_esser_at_rest(state));
    de_esser_reset(state);
    EXPECT_TRUE(de_esser_at_rest(state));
    EXPECT_EQ(state.cache[12], 1.0);  // settings stay
}

// Any input followed by silence: the band-pass integrators reach exactly 0, so a
// chain holding a de-esser comes to rest (a subnormal tail decays for ever).
TEST(DeEsser, SilenceAfterAnyInputComesToRest) {
    // The generators capture nothing, so they convert to plain function pointers. The rate is
    // passed in because the sine needs it to keep its pitch at each sample rate.
    struct Input {
        const char* name;
        float (*sample)(int i, float rate);
        double seconds;  // 0: ten samples
    };
    const Input inputs[] = {
        {"noise",
         [](int i, float) {
             // Repeatable noise: the unsigned product wraps modulo 2^32, and its top 24 bits fit a
             // binary32 exactly. Dividing by 2^24 and subtracting 0.5 gives [-0.5, 0.5); index 0
             // gives -0.5 and index 1 about 0.118.
             const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
             return static_cast<float>(h >> 8) / 16777216.0f - 0.5f;
         },
         0.2},
        {"sine", [](int i, float rate) { return sine(0.8, 6000.0, i, rate); }, 0.2},
        {"impulse", [](int, float) { return 1.0f; }, 0.0},
        {"huge", [](int i, float) { return i % 2 == 0 ? 1e6f : -1e6f; }, 0.2},
        {"nan", [](int, float) { return std::numeric_limits<float>::quiet_NaN(); }, 0.2},
        {"infinite", [](int i, float) { return i % 2 == 0 ? std::numeric_limits<float>::infinity() : 0.5f; }, 0.2},
    };
    for (const float rate : {8000.0f, 48000.0f, 384000.0f}) {
        for (const Input& input : inputs) {
            EffectGraphRuntime runtime = built(single(EffectNodeSpec(1, EffectKind::plain(C::DeEsser))), rate);
            const int frames = input.seconds == 0.0 ? 10 : static_cast<int>(input.seconds * rate);
            for (int i = 0; i < frames; ++i) {
                const float x = input.sample(i, rate);
                process_effect_block(runtime, x, -x);
            }
            // Rung down past the smallest subnormal in about a second at 8 kHz (the
            // centre pressed to 0.45 x rate damps least per sample), far less above.
            const int bound = static_cast<int>(1.25 * rate);
            int silent = 0;
            // The bound turns a tail that never ends into a failed expectation below instead of a
            // hang. It allows 10000 silent frames at 8 kHz and 480000 at 384 kHz.
            while (!effect_graph_at_rest(runtime) && silent < bound) {
                process_effect_block(runtime, 0.0f, 0.0f);
                ++silent;
            }
            EXPECT_TRUE(effect_graph_at_rest(runtime)) << input.name << " at " << rate;
            // Being at rest must also mean silent output. A NaN left in the state and reaching the
            // output would fail here, since NaN equals nothing.
            EXPECT_EQ(process_effect_block(runtime, 0.0f, 0.0f), (StereoFrame{0.0f, 0.0f})) << input.name;
        }
    }
}

// Non-silent input runs the band-pass exactly as the plain filter does.
TEST(DeEsser, SoundingInputKeepsTheFilterBits) {
    DeEsser state = de_esser_new(kDeEsser, 48000.0f);
    // Copied before any sample is processed, so both filters start with the same coefficients and
    // the same integrators.
    filter::SvfDesign64 plain = state.filters[0];
    for (int i = 1; i < 4800; ++i) {
        const float x = sine(1e-3 * (4800 - i), 7000.0, i);
        // Guards the test's own premise that no input is silent. Every 24th sample falls on a
        // multiple of pi, but the rounded phase leaves a tiny nonzero value there, so the smallest
        // inputs are exercised too.
        ASSERT_NE(x, 0.0f);
        de_esser_process(state, x, 0.0f);
        plain.tick(x);
        ASSERT_EQ(state.filters[0].ic1eq, plain.ic1eq) << i;
        ASSERT_EQ(state.filters[0].ic2eq, plain.ic2eq) << i;
    }
}

TEST(TransientShaper, MixZeroIsBitExactAndNeutralGainsPassTheInput) {
    TransientControls c = kTransient;
    c[7] = 0.0;
    TransientShaper dry = transient_shaper_new(c, 48000.0f);
    // Both gains are 0 dB while the mix is 0.6, so the wet path really runs. Its result is
    // therefore compared within a tolerance, unlike the exact check at mix 0.
    TransientControls n = {0.0, 0.0, 1.8, 45.0, 0.5, 200.0, 0.0, 0.6};
    TransientShaper neutral = transient_shaper_new(n, 48000.0f);
    for (int i = 0; i < 4800; ++i) {
        // The first 20 samples of each 1000 are a loud burst over a quiet tone, so there are
        // onsets and decays that nonzero gains would reshape.
        const float x = (i % 1000 < 20) ? sine(0.8, 150.0, i) : sine(0.05, 450.0, i);
        ASSERT_EQ(transient_shaper_process(dry, x, -x), (StereoFrame{x, -x}));
        const StereoFrame y = transient_shaper_process(neutral, x, 0.5f * x);
        ASSERT_NEAR(y.left, x, 1e-6f);
        ASSERT_NEAR(y.right, 0.5f * x, 1e-6f);
    }
    // Silence: t = 0, so 0 dB whatever the gains.
    TransientShaper quiet = transient_shaper_new(kTransient, 48000.0f);
    // The input sample of 0.25 comes back unchanged even though the default attack gain is 4 dB.
    EXPECT_EQ(transient_gain(quiet, 0, 0.25f, 0.0f, 0.0f), 0.25f);
}

TEST(TransientShaper, OnsetsGetTheAttackGain) {
    TransientShaper state = transient_shaper_new(kTransient, 48000.0f);
    float peak_ratio = 0.0f;
    for (int i = 0; i < 480; ++i) {
        const float x = sine(0.5, 200.0, i);
        const float y = transient_shaper_process(state, x, x).left;
        if (std::fabs(x) > 0.1f) peak_ratio = std::max(peak_ratio, y / x);
    }
    EXPECT_GT(peak_ratio, 1.2f);
    // 4 dB is a factor of 10^(4/20), about 1.585, and the small margin covers rounding. The lower
    // bound of 1.2 is about 1.6 dB, enough to show that the onset was lifted.
    EXPECT_LE(peak_ratio, std::pow(10.0f, 4.0f / 20.0f) * 1.0001f);
    transient_shaper_reset(state);
    EXPECT_EQ(state.channels[0].fast, 0.0f);
}

TEST(DynamicEq, NeutralIsTheIdentityAndListenIsTheSidechain) {
    DynamicEqControls c = kDynamicEq;
    c[3] = 0.0;
    DynamicEq neutral = dynamic_eq_new(c, 48000.0f);
    // The range is still 0 from the line above, so the two states differ in the listen control
    // alone.
    c[12] = 1.0;
    DynamicEq listen = dynamic_eq_new(c, 48000.0f);
    filter::SvfDesign64 band = filter::SvfDesign64::create(48000.0f);
    band.set_cutoff_q(2800.0, 2.0);
    for (int i = 0; i < 2400; ++i) {
        const float x = sine(0.7, 2800.0, i);
        ASSERT_EQ(dynamic_eq_process(neutral, x, -x), (StereoFrame{x, -x})) << i;
        // Exact equality shows that full listen leaves nothing of the direct signal in the output.
        // The plain filter is ticked once per frame, inside this comparison.
        ASSERT_EQ(dynamic_eq_process(listen, x, x).left, static_cast<float>(band.k * band.tick(x).band)) << i;
    }
    dynamic_eq_reset(listen);
    EXPECT_TRUE(dynamic_eq_at_rest(listen));
}

TEST(DynamicEq, ALoudBandSettlesAtTheRangeAndTheLinkTakesTheLarger) {
    DynamicEqControls c = kDynamicEq;
    // A band 10 dB over the threshold at ratio 2.5 asks for 6 dB, the whole range.
    DynamicEq state = dynamic_eq_new(c, 48000.0f);
    // The last argument is a mean square, hence the division by 10: -14 dB is 10^-1.4, about
    // 0.040. The excess of 10 dB times (1 - 1/2.5) gives the 6 dB.
    EXPECT_NEAR(dynamic_eq_target(state, 0.0, std::pow(10.0, (-24.0 + 10.0) / 10.0)), 6.0f, 1e-4f);
    // RMS 20 dB over the threshold on the left only; the bell settles at -6 dB.
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, (-24.0 + 20.0) / 20.0);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = sine(amplitude, 2800.0, i);
        const StereoFrame y = dynamic_eq_process(state, x, 0.0f);
        // The first half second is left out so that the attack does not colour the measurement.
        // The second half holds 1400 whole cycles, so the energy ratio has no error from a partial
        // cycle.
        if (i >= 24000) {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(y.left) * y.left;
        }
    }
    EXPECT_NEAR(state.channels[0].amount, 6.0f, 1e-3f);
    EXPECT_NEAR(10.0 * std::log10(out / in), -6.0, 0.1);
    // The silent right channel follows the louder amount when linked...
    EXPECT_EQ(state.channels[1].amount, 0.0f);
    // Calls the per-channel step directly, handing it the left channel's amount while the right
    // one's own stays at 0. The bell's k then shows which of the two was used.
    const float right = dynamic_eq_band(state, 1, 0.0f, 0.0, state.channels[0].amount);
    EXPECT_EQ(right, 0.0f);
    // A bell's k is 1 / (Q * A) with A = 10^(dB/40). At Q 2 and -6 dB, A is about 0.708 and k
    // about 0.706.
    EXPECT_NEAR(state.channels[1].bell.k, 1.0 / (2.0 * std::pow(10.0, -6.0 / 40.0)), 1e-5);
    // ...and keeps its own without the link.
    state.cache[11] = 0.0;
    // With the link cleared the right channel's own amount of 0 applies, so A is 1 and k falls
    // back to 1/2.
    dynamic_eq_band(state, 1, 0.0f, 0.0, state.channels[0].amount);
    EXPECT_NEAR(state.channels[1].bell.k, 0.5, 1e-9);
}

// Runs of `in` cut at lengths cycling from 1 to 131 against frame steps:
// every output's bits, then the channels' states.
void expect_runs_give_frame_bits(const DynamicEqControls& c, std::span<const WideFrame> in) {
    DynamicEq frames = dynamic_eq_new(c, 48000.0f);
    DynamicEq runs = dynamic_eq_new(c, 48000.0f);
    std::vector<StereoFrame> out(in.size());
    // The lengths go 1, 4, 13, 40, 121, 102 and so on, so runs begin at uneven offsets. The start
    // advances by the old length before the next is computed, and clipping affects just the final
    // run.
    for (std::size_t start = 0, n = 1; start < in.size(); start += n, n = n * 3 % 131 + 1) {
        n = std::min(n, in.size() - start);
        dynamic_eq_process_run(runs, in.subspan(start, n), std::span(out).subspan(start, n));
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        const StereoFrame y =
            dynamic_eq_process(frames, static_cast<float>(in[i].left), static_cast<float>(in[i].right));
        // Bits are compared because NaN is unequal to itself, while 0.0 and -0.0 compare equal and
        // would hide a difference.
        ASSERT_TRUE(same_bits(y.left, out[i].left) && same_bits(y.right, out[i].right)) << "frame " << i;
    }
    // Equal outputs can still hide states that have drifted apart and would show later, so the
    // detectors, bells and gain memory are compared as well.
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const DynamicEq::Channel& f = frames.channels[ch];
        const DynamicEq::Channel& r = runs.channels[ch];
        EXPECT_TRUE(same_bits(f.amount, r.amount) && same_bits(f.mean_square, r.mean_square) &&
                    same_bits(f.memo.weight, r.memo.weight))
            << ch;
        EXPECT_TRUE(same_bits(f.bell.ic1eq, r.bell.ic1eq) && same_bits(f.bell.ic2eq, r.bell.ic2eq) &&
                    same_bits(f.detector.ic1eq, r.detector.ic1eq) && same_bits(f.detector.ic2eq, r.detector.ic2eq))
            << ch;
    }
}

// Levels from silence to overflow and NaN, over the knee's and blend's edges:
// the run form's lanes and their scalar fallbacks give the frame form's bits.
TEST(DynamicEq, RunsGiveTheFrameBitsAtEveryLevel) {
    struct Setting {
        std::size_t control;
        double value;
    };
    // One control differs from the defaults at a time. The first entry equals the default range,
    // so it is the baseline; the last makes the range positive, so the band is raised instead of
    // cut.
    const Setting settings[] = {{3, -6.0}, {6, 0.0}, {6, 24.0}, {9, 0.0}, {9, 0.4}, {4, -80.0}, {3, 18.0}};
    std::vector<WideFrame> in;
    for (int i = 0; i < 3001; ++i) {
        // The level creeps from 0 to about 6e-5, then cycles between 0 and 0.96 in steps of 0.01,
        // then stays at 4.0. Neighbouring frames thus fall on different parts of the curve.
        const double level = i < 600 ? 1e-7 * i : (i < 1800 ? 0.01 * (i % 97) : 4.0);
        in.push_back({sine(level, 2800.0, i), sine(level, 2100.0, i + 7)});
    }
    in[2400] = {1e38, -3e38};
    in[2401] = {std::numeric_limits<double>::infinity(), 0.0};
    // Ordinary frames follow the infinity here and the NaN below, so the comparison also covers
    // what hostile samples leave behind in the state.
    in.insert(in.end(), 200, WideFrame{0.0, 0.0});
    in.push_back({std::numeric_limits<double>::quiet_NaN(), 0.5});
    in.insert(in.end(), 40, WideFrame{0.25, -0.25});
    for (const Setting& setting : settings) {
        DynamicEqControls c = kDynamicEq;
        c[setting.control] = setting.value;
        SCOPED_TRACE(::testing::Message() << "control " << setting.control << " at " << setting.value);
        expect_runs_give_frame_bits(c, in);
    }
}

// A quiet band holds the bell's gain, so each frame retunes it with the inputs
// it had: the changed frequency, Q and static gain, also after a reset, still
// reach the bell in both forms.
TEST(DynamicEq, ABellHeldAtOneGainTakesEachChangedSetting) {
    struct Change {
        std::size_t control;
        double value;
    };
    // Changes accumulate. The last one returns to 1200 Hz with Q 3.0 and -2 dB, where the first
    // visit had Q 2.0 and 0 dB, so coefficients remembered by frequency alone would be caught.
    const Change changes[] = {{0, 1200.0}, {1, 0.7}, {2, 4.5}, {0, 5000.0}, {1, 3.0}, {2, -2.0}, {0, 1200.0}};
    for (const bool in_runs : {false, true}) {
        DynamicEqControls c = kDynamicEq;
        DynamicEq state = dynamic_eq_new(c, 48000.0f);
        int frame = 0;
        for (std::size_t step = 0; step < std::size(changes); ++step) {
            c[changes[step].control] = changes[step].value;
            dynamic_eq_update(state, c);
            // The reset comes after the update and before any frame, so it must not lose a setting
            // that has not yet reached the bell.
            if (step == 3) dynamic_eq_reset(state);
            std::array<WideFrame, 100> in;
            for (WideFrame& f : in) {
                // A peak of 1e-4 is -80 dB, far under the -24 dB threshold. The amount stays
                // exactly 0 and the bell carries the static gain alone, which is what the freshly
                // designed filter below has.
                const float x = sine(1e-4, 2800.0, frame++);
                f = {x, -x};
            }
            std::array<StereoFrame, 100> out;
            if (in_runs) {
                dynamic_eq_process_run(state, in, out);
            } else {
                for (const WideFrame& f : in) {
                    dynamic_eq_process(state, static_cast<float>(f.left), static_cast<float>(f.right));
                }
            }
            filter::SvfDesign64 expected = filter::SvfDesign64::create(48000.0f);
            expected.set_bell(c[0], c[1], c[2]);
            for (const DynamicEq::Channel& channel : state.channels) {
                ASSERT_EQ(channel.amount, 0.0f);
                // Just the tuning is compared. The integrators hold the signal's history, which
                // the fresh filter does not have.
                const filter::SvfDesign64& bell = channel.bell;
                EXPECT_TRUE(same_bits(bell.cutoff, expected.cutoff) && same_bits(bell.k, expected.k) &&
                            same_bits(bell.g, expected.g) && same_bits(bell.a1, expected.a1) &&
                            same_bits(bell.a2, expected.a2) && same_bits(bell.a3, expected.a3))
                    << (in_runs ? "runs" : "frames") << ", change " << step;
            }
        }
    }
}

// Every tier this processor has gives the scalar bell amplitude's bits, over
// every tail length, from gains whose A rounds next to 1 to the clamp and past it.
TEST(DynamicEq, EveryTierGivesTheBellAmplitudeBits) {
    std::vector<double> gains = {0.0,
                                 -0.0,
                                 1e-300,
                                 -3.1629e-8,
                                 3.1623e-8,
                                 6e-12,
                                 -6e-12,
                                 0.5,
                                 -0.5,
                                 12.0,
                                 -24.0,
                                 47.999,
                                 48.0,
                                 -48.0,
                                 60.0,
                                 -1e9,
                                 std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 400; ++i) gains.push_back(-48.0 + 0.24 * i + 1e-7 * i);
    // Powers of two from 2^-320 to 2, with the sign alternating because a step of 3 flips the
    // parity. Testing the remainder against 0 also works for negative odd exponents, where it is
    // -1.
    for (int e = -320; e < 2; e += 3) gains.push_back(std::ldexp(1.0, e) * (e % 2 == 0 ? 1.0 : -1.0));
    std::vector<double> exponent;
    for (const double g : gains) exponent.push_back(filter::svf_bell_exponent(g));
    for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
        const BellKernels& k = bell_kernel_tiers().of(static_cast<CpuTier>(tier));
        // The kernel's own tier is checked as well as the pointer, since calling one above the
        // processor's tier could execute instructions it does not have.
        if (k.amplitudes == nullptr || static_cast<std::size_t>(k.tier) > static_cast<std::size_t>(cpu_tier()))
            continue;
        // The full list has 525 entries, an odd count that leaves a tail after groups of two, four
        // or eight. The short lengths cover calls that are mostly or wholly tail.
        for (const std::size_t n : {exponent.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
            // One extra element holds a marker. An amplitude is a power of ten and cannot be -7,
            // so a write past the end shows up.
            std::vector<double> got(n + 1, -7.0);
            k.amplitudes(exponent.data(), got.data(), n);
            for (std::size_t j = 0; j < n; ++j) {
                EXPECT_TRUE(same_bits(got[j], filter::svf_bell_amplitude(gains[j]))) << tier << " " << gains[j];
            }
            EXPECT_EQ(got[n], -7.0);  // nothing past the end
        }
    }
}

TEST(EnvelopeFilter, MixZeroPassesTheInputExactly) {
    EnvelopeControls c = kEnvelope;
    c[3] = 0.0;
    EnvelopeFilter state = envelope_filter_new(c, 48000.0f);
    for (int i = 0; i < 4800; ++i) {
        const float x = sine(0.6, 330.0, i);
        ASSERT_EQ(envelope_filter_process(state, x, -x), (StereoFrame{x, -x}));
    }
    EXPECT_GT(state.cutoffs[0], 115.0f);  // the follower kept running
    // Nothing the running filters hold can reach the output.
    EXPECT_NE(state.sweep[0].ic1eq, 0.0);
    // The filters still hold energy, but at mix 0 the state counts as resting. At a mix of 0.84 a
    // single processed frame is enough to prevent that, as a later test shows.
    EXPECT_TRUE(envelope_filter_at_rest(state, 0.0, 0.0, 145.0));
}

TEST(EnvelopeFilter, CutoffFollowsTheEnvelopeBetweenBaseAndTop) {
    EnvelopeControls c = kEnvelope;
    c[11] = 0.0;  // linear contour
    EnvelopeFilter state = envelope_filter_new(c, 48000.0f);
    const double base = 115.0, top = 115.0 * std::exp2(3.75);
    // An envelope equal to the sensitivity lands halfway in octaves: the geometric mean of 115 and
    // about 1547 Hz is about 422 Hz, which is 115 * 2^1.875.
    EXPECT_NEAR(envelope_cutoff(state, state.sensitivity), std::sqrt(base * top), 1e-9 * top);
    EXPECT_NEAR(envelope_cutoff(state, 0.0), base, 1e-9);
    // Direction 1 on silence sits at the top.
    c[5] = 1.0;
    EnvelopeFilter closing = envelope_filter_new(c, 48000.0f);
    EXPECT_NEAR(envelope_cutoff(closing, 0.0), top, 1e-9 * top);
    // Span 0: base and top meet, whatever the level.
    c[1] = 0.0;
    EnvelopeFilter fixed = envelope_filter_new(c, 48000.0f);
    for (int i = 0; i < 2400; ++i) envelope_filter_process(fixed, sine(0.9, 440.0, i), 0.0f);
    // Exact equality holds because a span of 0 octaves multiplies the base by 2^0 = 1, however
    // loud the input was.
    EXPECT_EQ(fixed.cutoffs[0], 115.0f);
}

TEST(EnvelopeFilter, MorphSelectsLowBandAndHighPass) {
    struct Case {
        double morph;
        int output;  // 0 low, 1 band, 2 high
    };
    for (const Case m : {Case{-1.0, 0}, Case{0.0, 1}, Case{1.0, 2}}) {
        EnvelopeControls c = kEnvelope;
        c[1] = 0.0;  // cutoff stays at the base
        c[3] = 1.0;  // fully wet
        c[4] = m.morph;
        c[6] = 0.0;  // no body protection
        c[7] = 0.0;  // wet trim 0 dB
        EnvelopeFilter state = envelope_filter_new(c, 48000.0f);
        filter::SvfDesign64 svf = filter::SvfDesign64::create(48000.0f);
        svf.set_cutoff_q(115.0, 1.9);
        for (int i = 0; i < 960; ++i) {
            // The two tones lie on either side of the 115 Hz cutoff, so the low, band and high
            // outputs differ and a wrong selection cannot pass.
            const float x = sine(0.5, 300.0, i) + sine(0.2, 40.0, i);
            const filter::SvfOutputs64 o = svf.tick(x);
            // The high output is what remains of the input once the low and scaled band outputs
            // are taken away, so one tick supplies all three references.
            const double outputs[] = {o.low, svf.k * o.band, x - svf.k * o.band - o.low};
            ASSERT_NEAR(envelope_filter_process(state, x, x).left, outputs[m.output], 1e-6) << m.morph << " " << i;
        }
    }
}

TEST(EnvelopeFilter, RestsOnlyWhenNothingCanReachTheOutput) {
    EnvelopeFilter state = envelope_filter_new(kEnvelope, 48000.0f);
    EXPECT_TRUE(envelope_filter_at_rest(state, 0.84, 0.0, 145.0));
    envelope_filter_process(state, 0.5f, 0.5f);
    EXPECT_FALSE(envelope_filter_at_rest(state, 0.84, 0.0, 145.0));
    envelope_filter_reset(state);
    EXPECT_TRUE(envelope_filter_at_rest(state, 0.84, 0.0, 145.0));
    // A reset clears the stored cutoff to 0 rather than to the base frequency.
    EXPECT_EQ(state.cutoffs[0], 0.0f);
}

// Each kind's controls all at their minimum, then all at their maximum, on
// hostile input at both ends of the rate range: the output stays finite.
TEST(DynamicsKinds, ExtremeControlsRunAtBothRateEnds) {
    for (const EffectKind& kind : kDynamicsKinds) {
        for (const float rate : {8000.0f, 384000.0f}) {
            // One runtime serves both passes, so the run at the maximum starts from whatever state
            // the minimum left behind.
            EffectGraphRuntime runtime = built(single(EffectNodeSpec(1, kind)), rate);
            for (const bool top : {false, true}) {
                std::vector<ControlSlot>& slots = runtime.nodes[1].slots;
                for (ControlSlot& slot : slots) {
                    const double value = top ? slot.descriptor.maximum : slot.descriptor.minimum;
                    // Setting the ramp's value together with its target puts the extreme in force
                    // from the first frame; with the target alone the control would glide there.
                    slot.ramp.value = slot.ramp.target = value;
                }
                for (int i = 0; i < 1200; ++i) {
                    // NaN arrives at frame 0 and every 97 frames after, between peaks of 1e6. The
                    // right input is 1e30 every 13 frames, so a NaN comes both with and without a
                    // finite partner.
                    const float x = i % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : sine(1e6, 50.0, i, rate);
                    const StereoFrame out = process_effect_block(runtime, x, i % 13 == 0 ? 1e30f : -x);
                    ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right))
                        << effect_kind_record(kind.code()).name() << " at " << rate << (top ? " top" : " bottom");
                }
            }
        }
    }
}

// A graph of every kind of this family, processed, reset and tested at rest
// under the allocation guard; the limiter's and expander's buffers are built
// before it.
TEST(DynamicsKinds, RenderThreadOperationsAllocateNothing) {
    for (const float rate : {48000.0f, 384000.0f}) {
        EffectDocument doc;
        doc.schema_version = 18;
        std::uint32_t id = 1;
        for (const EffectKind& kind : kDynamicsKinds) {
            // Chains the nodes: node 1 takes input 0 and node 8 takes node 7. The id ends at 9,
            // hence the output of id - 1 below.
            doc.nodes.push_back(EffectNodeSpec(id, kind).with_input(id - 1, 1.0));
            ++id;
        }
        doc.output = id - 1;
        EffectGraphRuntime runtime = built(doc, rate);
        // Counting starts here, after the document and runtime are built, and covers the
        // expectations below as well as the processing.
        const orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 2048; ++i)
            process_effect_block(runtime, sine(0.9, 997.0, i, rate), sine(0.5, 3000.0, i, rate));
        // Moves a threshold between blocks of audio, so a parameter change and the frames that
        // follow it are counted too.
        EXPECT_TRUE(set_effect_parameter_target(runtime, 3, P::ThresholdDb, -40.0));
        for (int i = 0; i < 512; ++i) process_effect_block(runtime, 0.5f, -0.5f);
        EXPECT_FALSE(effect_graph_at_rest(runtime));
        reset_effect_graph(runtime);
        EXPECT_TRUE(effect_graph_at_rest(runtime));
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
}

// Unlinked channels held at different gains (one pinned at the range, one at
// rest, then silent), with and without some of the sidechain heard: the run's
// bells in lanes give the frame form's bits and states.
TEST(DynamicEq, UnlinkedHeldBellsInRunsGiveTheFrameBits) {
    std::vector<WideFrame> in;
    for (int i = 0; i < 9000; ++i) {
        // The right side is nearly silent, then exactly silent from frame 4000, then loud from
        // 6000. The left stays loud until 8000, so the bells hold different gains for long
        // stretches and also change at different times.
        const double right = i < 4000 ? sine(1e-5, 2100.0, i) : (i < 6000 ? 0.0 : sine(0.5, 2800.0, i));
        in.push_back({i < 8000 ? sine(1.0, 2800.0, i) : 0.0, right});
    }
    for (const double listen : {0.0, 0.25}) {
        DynamicEqControls c = kDynamicEq;
        // With a static gain of 3 dB the resting channel's bell is not flat, so a run that skipped
        // it would change the output.
        c[2] = 3.0;
        c[11] = 0.0;
        c[12] = listen;
        SCOPED_TRACE(::testing::Message() << "listen " << listen);
        expect_runs_give_frame_bits(c, in);
    }
}

}  // namespace
}  // namespace orrin::fx
