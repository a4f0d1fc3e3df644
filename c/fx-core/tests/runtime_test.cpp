/*
 * Builds small effect graphs, runs them one stereo frame at a time and compares outputs, ramps and
 * stored states with worked-out values. A document goes through plan_effect_graph and
 * build_effect_runtime, or comes ready from the `built` fixture, and process_effect_block then
 * changes the runtime's state, so the order of calls within a test matters. The RampedFilter tests
 * drive that filter directly: settings given before its first frame apply at once, later ones
 * glide. The last two tests compare its run form with its frame form bit by bit, on two filters
 * that must see the same settings and input.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/graph/control.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr float kRuntimeInf = std::numeric_limits<float>::infinity();
constexpr float kRuntimeNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BuildEffectRuntime, PassThroughScrubsItsInput) {
    EffectGraphRuntime runtime = built(EffectDocument::pass_through());
    ASSERT_EQ(runtime.nodes.size(), 1u);
    EXPECT_EQ(runtime.frames, (std::vector<StereoFrame>{{0.0f, 0.0f}}));
    EXPECT_TRUE(runtime.nodes[0].slots.empty());
    EXPECT_TRUE(runtime.inputs[0].empty());
    EXPECT_TRUE(runtime.nodes[0].input_lines.empty());
    struct Case {
        float in;
        float out;
    };
    // The right channel gets the negated input, so a row tests both signs. Values that are not
    // finite become 0 and finite ones are held within ±1e6: 2e6 gives 1e6 on the left and -1e6 on
    // the right, while 0.25 passes unchanged.
    for (const Case c : {Case{kRuntimeNaN, 0.0f}, Case{kRuntimeInf, 0.0f}, Case{-kRuntimeInf, 0.0f}, Case{2e6f, 1e6f},
                         Case{-2e6f, -1e6f}, Case{0.25f, 0.25f}, Case{-1e6f, -1e6f}}) {
        const StereoFrame out = process_effect_block(runtime, c.in, -c.in);
        EXPECT_EQ(out.left, c.out) << c.in;
        EXPECT_EQ(out.right, c.out == 0.0f ? 0.0f : -c.out) << c.in;
    }
}

TEST(BuildEffectRuntime, SlotsStartAtTheirPlannedValues) {
    EffectDocument doc = gain_document(2.5);
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::equalizer(EqualizerMode::Lowpass)).with_input(1, 1.0));
    doc.output = 2;
    const EffectGraphRuntime runtime = built(doc);
    EXPECT_EQ(runtime.order, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(runtime.output_index, 2u);
    EXPECT_EQ(runtime.schema_version, 18u);
    const std::vector<ControlSlot>& gain = runtime.nodes[1].slots;
    ASSERT_EQ(gain.size(), 2u);
    // Value and target are equal from the start, so a fresh runtime plays its planned settings
    // without a glide.
    EXPECT_EQ(gain[0].ramp.value, 2.5);
    EXPECT_EQ(gain[0].ramp.target, 2.5);
    // Each frame closes 1 - exp(-1/480), about 0.2 %, of the gap to the target; expm1 keeps the
    // digits that a plain 1 - exp(x) loses for so small an exponent.
    EXPECT_EQ(gain[0].ramp.coefficient, -math::expm1(-1.0 / 480.0));  // 10 ms at 48 kHz
    EXPECT_EQ(gain[1].ramp.value, 0.0);                               // `pan` absent: the default
    // The pass modes have no gain control and are designed without gain.
    const EffectNodeRuntime& eq = runtime.nodes[2];
    ASSERT_EQ(eq.slots.size(), 2u);
    EXPECT_EQ(eq.slots[1].descriptor.parameter, P::Q);
    const auto& section = *std::get<EqualizerProcessor>(eq.processor).section;
    EXPECT_EQ(section.gain_db(), 0.0);
    EXPECT_EQ(section.mode(), EqualizerMode::Lowpass);
    EXPECT_EQ(runtime.tempo_bpm(), 120.0);
}

TEST(BuildEffectRuntime, ANonFinitePlannedValueStartsAtZero) {
    // Only the ramp falls back to 0; base_value keeps the planned NaN. A NaN inside the ramp would
    // stay there, since a step computed from NaN is NaN again.
    const PlannedParameter planned{std::numeric_limits<double>::quiet_NaN(), 10.0, {}};
    const ControlSlot slot = ControlSlot::planned(planned, 48000.0f);
    EXPECT_EQ(slot.ramp.value, 0.0);
    EXPECT_EQ(slot.ramp.target, 0.0);
    EXPECT_TRUE(std::isnan(slot.base_value));
}

// Every kind builds at both ends of the rate range, holds exactly what its
// plan counted and stays finite on hostile input.
TEST(BuildEffectRuntime, EveryKindAtBothRateEnds) {
    // Starts at 1, so the kind with code 0 is left out.
    for (std::uint8_t byte = 1; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<EffectKindCode>(byte);
        // Phaser is built with bits 4 and the other kinds with 0; Echo carries its delay length
        // and so comes from its own factory on the next line.
        EffectKind kind = EffectKind::from_bits(code, code == C::Phaser ? 4 : 0);
        if (code == C::Echo) kind = EffectKind::echo(500.0f);
        for (const float rate : {8000.0f, 384000.0f}) {
            const EffectDocument doc = single(EffectNodeSpec(1, kind));
            auto plan = plan_effect_graph(doc, rate);
            ASSERT_TRUE(plan) << int{byte};
            // Copied before the plan is moved into the builder, as the moved-from plan can no
            // longer be relied on for the comparison.
            const StorageSize planned = plan->total;
            EffectGraphRuntime runtime = build_effect_runtime(std::move(*plan));
            EXPECT_EQ(effect_runtime_storage(runtime), planned) << int{byte} << " at " << rate;
            // The frames pass through one runtime in turn, so the closing 0.5 also shows whether
            // NaN, 1e30 or -infinity left something in the state that spoils later frames.
            for (const float x : {1.0f, kRuntimeNaN, 1e30f, -kRuntimeInf, 0.5f}) {
                const StereoFrame out = process_effect_block(runtime, x, -x);
                EXPECT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << int{byte};
            }
        }
    }
}

// A plan that does not fit its document stops the build.
TEST(BuildEffectRuntimeDeathTest, APlanThatDoesNotFitStops) {
    const EffectDocument doc = gain_document();
    auto plan = plan_effect_graph(doc, 48000.0f);
    ASSERT_TRUE(plan);
    // Holds the plan of node 0 alone, while the document also has the gain as node 1, so plans and
    // nodes differ in number.
    std::vector<NodePlan> short_plans;
    short_plans.push_back(std::move(plan->node_plans[0]));
    EXPECT_DEATH(build_effect_processors(doc, short_plans, 48000.0f), "one validated layout per node");

    const double values[] = {1.0, 0.0};
    // The next calls each hand over a shape that does not belong to the processor: StateShape for
    // Gain, the StereoMotion rate shape for Flanger and NoShape for a studio processor.
    // EXPECT_DEATH runs its statement in a child process and matches the error output, so the test
    // goes on after each stop.
    const StorageShape state = StateShape{};
    EXPECT_DEATH(build_node_processor({EffectKind::plain(C::Gain), state, values, 48000.0f}),
                 "the borrowed document retains its validated processor layout");
    const StorageShape motion = RateShape{StudioKind::StereoMotion, 0, 48000.0f};
    EXPECT_DEATH(build_node_processor({EffectKind::plain(C::Flanger), motion, values, 48000.0f}),
                 "the borrowed document retains its validated processor layout");
    EXPECT_DEATH(construct_studio_processor(NoShape{}, values),
                 "the borrowed document retains its validated processor layout");
}

// The side away from the pan loses gain and the near side keeps it: level 2 at pan -0.5 leaves the
// left at 2 and gives the right 2 × (1 - 0.5) = 1. The first frame already shows this because
// slots start at their planned values.
TEST(ProcessEffectBlock, GainPanAttenuatesOneSide) {
    struct Case {
        double pan;
        float left;
        float right;
    };
    for (const Case c :
         {Case{1.0, 0.0f, 2.0f}, Case{-1.0, 2.0f, 0.0f}, Case{-0.5, 2.0f, 1.0f}, Case{0.5, 1.0f, 2.0f}}) {
        EffectGraphRuntime runtime = built(gain_document(2.0, c.pan));
        const StereoFrame out = process_effect_block(runtime, 1.0f, 1.0f);
        EXPECT_EQ(out.left, c.left) << c.pan;
        EXPECT_EQ(out.right, c.right) << c.pan;
    }
}

// A compensation line delays by exactly its length, counts what it holds,
// and a sum that overflows is processed as silence.
TEST(ProcessEffectBlock, CompensationLineDelaysAndCounts) {
    EffectGraphRuntime runtime = built(gain_document());
    // Puts a line of 3 frames on node 1's input, so the 1 and 2 sent at frames 0 and 1 come out at
    // frames 3 and 4.
    add_line(runtime, 1, 3);
    const InputDelayLine& line = runtime.nodes[1].input_lines[0];
    std::vector<float> out;
    for (int i = 0; i < 8; ++i) {
        const float x = i < 2 ? static_cast<float>(i + 1) : 0.0f;
        out.push_back(process_effect_block(runtime, x, x).left);
        if (i == 1) {
            // The output is still silent here, yet both sounding frames are inside the line. The
            // count is what tells the graph that it is not at rest, and it must fall back to 0
            // once they have left.
            EXPECT_EQ(line.nonzero_frames, 2u);
            EXPECT_FALSE(effect_graph_at_rest(runtime));
        }
    }
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 0, 0, 0}));
    EXPECT_EQ(line.nonzero_frames, 0u);
    EXPECT_TRUE(effect_graph_at_rest(runtime));

    // Plants a frame where the line reads next and raises the count by hand, because this write
    // goes around the line's own counting. Infinity comes out as 0 on the left while 3e38 is held
    // to 1e6 on the right, so the channels are treated separately.
    InputDelayLine& held = runtime.nodes[1].input_lines[0];
    held.buffer[held.position] = {kRuntimeInf, 3e38f};
    ++held.nonzero_frames;
    const StereoFrame silent = process_effect_block(runtime, 0.0f, 0.0f);
    EXPECT_EQ(silent, (StereoFrame{0.0f, 1e6f}));

    EffectDocument doc = gain_document(4.0);
    // Four inputs of gain 4 and a level of 4 would turn 1e6 into 1e6 × 4 × 4 × 4 = 6.4e7; the
    // output stays at the ±1e6 bound.
    doc.nodes[1].inputs.assign(4, {0, 4.0});
    EffectGraphRuntime loud = built(doc);
    EXPECT_EQ(process_effect_block(loud, 1e6f, -1e6f), (StereoFrame{1e6f, -1e6f}));
}

TEST(ControlSmoothing, SlotsGlideWithTheirRamp) {
    EffectGraphRuntime runtime = built(gain_document(0.0));
    ASSERT_EQ(set_effect_parameter_target(runtime, 1, P::Level, 1.0), 1.0);
    // 480 frames are one 10 ms time constant, so the level covers 1 - 1/e, about 0.632, of its way
    // from 0 to 1. Silent input is enough, as the ramp advances with frames and not with sound.
    for (int i = 0; i < 480; ++i) process_effect_block(runtime, 0.0f, 0.0f);
    EXPECT_NEAR(runtime.nodes[1].slots[0].ramp.value, 1.0 - std::exp(-1.0), 1e-12);
    // The ramp steps before its value is used, so this frame is heard at the level reached after
    // 481 steps, not 480.
    EXPECT_NEAR(process_effect_block(runtime, 1.0f, 1.0f).left, 1.0 - std::exp(-481.0 / 480.0), 1e-6);

    // With a smoothing time of 0 the first read lands on the target. The list holds one slot, so
    // index 1 must stop the program instead of reading past the end.
    PlannedParameter instant{0.0, 0.0, runtime.nodes[1].slots[0].descriptor};
    std::vector<ControlSlot> slots{ControlSlot::planned(instant, 48000.0f)};
    slots[0].ramp.target = 1.0;
    EXPECT_EQ(node_param_smoothed(slots, 0), 1.0);
    EXPECT_DEATH(node_param_smoothed(slots, 1), "effect slot index out of range");
}

TEST(RampedFilter, PassesFadesInAndNarrows) {
    RampedFilter open(48000.0f);
    // The arguments are low cut, high cut and width. A cut of 0 is off and width 1 keeps the
    // stereo image, so frames pass unchanged.
    open.set(0.0, 0.0, 1.0);
    for (const StereoFrame f : {StereoFrame{0.5f, -0.25f}, StereoFrame{1.0f, 0.0f}, StereoFrame{-3.0f, 7.0f}}) {
        EXPECT_EQ(open.process(f), f);
    }

    // Before the first frame a low cut applies at once; after it, it fades in over 12 ms.
    RampedFilter at_once(48000.0f);
    at_once.set(1000.0, 0.0, 1.0);
    EXPECT_EQ(at_once.ramps.high_pass.enable.value, 1.0);
    RampedFilter fading(48000.0f);
    // One frame, even a silent one, ends the stretch in which settings jump; without it the next
    // `set` would apply at once, as on `at_once`.
    fading.process({0.0f, 0.0f});
    fading.set(1000.0, 0.0, 1.0);
    EXPECT_EQ(fading.ramps.high_pass.enable.value, 0.0);
    // 576 frames are 12 ms at 48 kHz, one time constant, which leaves the fade at about 0.632.
    for (int i = 0; i < 576; ++i) fading.process({0.0f, 0.0f});
    EXPECT_NEAR(fading.ramps.high_pass.enable.value, 1.0 - std::exp(-1.0), 1e-9);
    // A constant is removed by the full low cut.
    for (int i = 0; i < 4800; ++i) at_once.process({1.0f, 1.0f});
    EXPECT_NEAR(at_once.process({1.0f, 1.0f}).left, 0.0f, 1e-6f);

    RampedFilter mono(48000.0f);
    // Width 0 gives both sides the mean: (1 + 0) / 2 = 0.5, and (0.25 - 0.75) / 2 = -0.25 in the
    // double form.
    mono.set(0.0, 0.0, 0.0);
    EXPECT_EQ(mono.process({1.0f, 0.0f}), (StereoFrame{0.5f, 0.5f}));
    const WideFrame wide = mono.process_wide({0.25, -0.75});
    EXPECT_EQ(wide.left, -0.25);
    EXPECT_EQ(wide.right, -0.25);

    // Reset lands the glides and jumps again on the next settings.
    fading.reset();
    // The fade stood near 0.632; reset puts it on its target 1, not back to 0.
    EXPECT_EQ(fading.ramps.high_pass.enable.value, 1.0);
    fading.set(0.0, 0.0, 2.0);
    EXPECT_EQ(fading.ramps.high_pass.enable.value, 0.0);
    EXPECT_EQ(fading.width.value, 2.0);
}

// Frames t .. t + n - 1 of `out` (a copy of `in`) through `runs` in one run
// against `frames` frame by frame: the output's and the state's bits.
::testing::AssertionResult run_gives_frame_bits(RampedFilter& runs, RampedFilter& frames,
                                                const std::vector<WideFrame>& in, std::vector<WideFrame>& out,
                                                std::size_t t, std::size_t n) {
    // Comparing bit patterns tells 0.0 from -0.0 and lets identical NaNs match, neither of which
    // == on doubles does.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    // Works in place, so this stretch of `out` must still hold the input, while the frame form
    // reads the untouched `in`. Both filters must have had the same settings and frames up to t.
    runs.process_wide_run(std::span(out).subspan(t, n));
    for (std::size_t i = t; i < t + n; ++i) {
        const WideFrame want = frames.process_wide(in[i]);
        if (bits(out[i].left) != bits(want.left) || bits(out[i].right) != bits(want.right)) {
            return ::testing::AssertionFailure() << "frame " << i << ": " << out[i].left << ", " << out[i].right
                                                 << " against " << want.left << ", " << want.right;
        }
    }
    // Catches states that have drifted apart before the difference reaches an output.
    if (filter_state_bits(runs) != filter_state_bits(frames)) {
        return ::testing::AssertionFailure() << "states after frame " << t + n;
    }
    return ::testing::AssertionSuccess();
}

// Runs through the wet filter give the frame form's bits and leave its state:
// settings jumped to before the first frame, then one change gliding across
// run edges until each glide stops, a filter fading out and switching off.
TEST(RampedFilter, RunsGiveTheFrameBits) {
    struct Case {
        const char* what;
        std::array<double, 3> start;  // low cut, high cut, width
        std::array<double, 3> after;
    };
    const Case cases[] = {
        {"a low cut fading in", {0.0, 0.0, 1.0}, {300.0, 0.0, 1.0}},
        {"a low cut fading out, mono", {300.0, 2000.0, 0.0}, {0.0, 2000.0, 0.0}},
        {"a high cut and the width gliding", {0.0, 2000.0, 2.0}, {0.0, 1000.0, 1.5}},
        {"both held", {300.0, 3000.0, 0.7}, {300.0, 3000.0, 0.7}},
    };
    // At 8 kHz the 12 ms glides stop within the frames after the change.
    const float rate = 8000.0f;
    std::vector<WideFrame> in(6000);
    std::uint32_t seed = 7;
    const auto noise = [&seed] {
        // Unsigned arithmetic wraps, so the sequence repeats exactly from a given seed. The top 24
        // bits divided by 2^24 lie in [0, 1), which the subtraction moves to [-0.5, 0.5).
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    for (WideFrame& f : in) {
        f.left = noise();
        // Lies in [0, 0.5), so the right channel carries a constant offset and differs from the
        // left.
        f.right = noise() * 0.5 + 0.25;
    }
    for (const Case& c : cases) {
        // Runs of 1 reduce the run form to single frames, and 7 does not divide 6000, so that pass
        // ends in a run of one frame.
        for (const std::size_t run : {1, 7, 64, 256, 1000}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            RampedFilter frames(rate);
            RampedFilter runs(rate);
            for (RampedFilter* f : {&frames, &runs}) f->set(c.start[0], c.start[1], c.start[2]);
            std::vector<WideFrame> out = in;
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                // True for exactly one run in each pass, since t moves by `run`: runs of 7 change
                // at frame 1505, runs of 1000 at 2000. Both filters get the change at the same
                // frame, between runs.
                if (t >= 1500 && t < 1500 + run) {
                    for (RampedFilter* f : {&frames, &runs}) f->set(c.after[0], c.after[1], c.after[2]);
                }
                ASSERT_TRUE(run_gives_frame_bits(runs, frames, in, out, t, n)) << label;
            }
        }
    }
}

// Held runs flush each channel's states on their own: one channel falls
// silent, its one-pole states decay through 1e-24 and stop at 0 while the
// other channel keeps sounding, for either channel and at two widths.
TEST(RampedFilter, HeldRunsFlushEachChannelOnItsOwn) {
    const float rate = 8000.0f;
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const bool quiet_left : {true, false}) {
        for (const double width : {1.0, 0.7}) {
            for (const std::size_t run : {64, 1000}) {
                const std::string label = std::string(quiet_left ? "left" : "right") + " falls silent, width " +
                                          std::to_string(width) + ", runs of " + std::to_string(run);
                std::vector<WideFrame> in(4000);
                std::uint32_t seed = 11;
                for (std::size_t t = 0; t < in.size(); ++t) {
                    seed = seed * 1664525u + 1013904223u;
                    const double sound = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
                    // One side is silent for the last 3500 of 4000 frames, which gives its states
                    // time to decay to 0.
                    const double fading = t < 500 ? sound : 0.0;
                    in[t] = quiet_left ? WideFrame{fading, sound} : WideFrame{sound, fading};
                }
                RampedFilter frames(rate);
                RampedFilter runs(rate);
                // Set before the first frame and not changed afterwards, so no glide is under way
                // and the runs are held ones.
                for (RampedFilter* f : {&frames, &runs}) f->set(300.0, 3000.0, width);
                std::vector<WideFrame> out = in;
                for (std::size_t t = 0; t < in.size(); t += run) {
                    const std::size_t n = std::min(run, in.size() - t);
                    ASSERT_TRUE(run_gives_frame_bits(runs, frames, in, out, t, n)) << label;
                }
                // The silent channel's states came to rest at 0; the sounding one's did not.
                for (const RampedOnePole* p : {&runs.ramps.high_pass, &runs.ramps.low_pass}) {
                    // Bits of 0 mean exactly +0.0, so a tiny remainder or -0.0 fails. This is
                    // expected at width 0.7 too: the width mix must not carry the sounding channel
                    // into the other's states.
                    EXPECT_EQ(bits(quiet_left ? p->left : p->right), 0u) << label;
                    EXPECT_NE(quiet_left ? p->right : p->left, 0.0) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
