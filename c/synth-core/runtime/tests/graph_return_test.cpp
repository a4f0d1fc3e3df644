// The graph return: tail lengths, the gain delay, the mono shortcut and its
// hand-over to two channels, the tail counter, reset and copy.
#include "orrin/synth/modular/runtime/output/graph_return.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// The tests that compare numbers against the plan's real filter take it from here; the tail test
// makes up its own coefficients.
ReturnResource resource() { return make_return_resource(GeneratorReturnPlan::create()); }

// The tail in frames is the filter's tail in samples plus the gain delay, divided by the factor
// and rounded down. The delay therefore counts samples at the raised rate, not frames: at X2, 40
// samples and a delay of 3 give 43 / 2 = 21 frames, where a delay in frames would give 23.
TEST(GraphReturn, TailCoversTheFilterAndTheGainDelay) {
    // Final taps non-zero up to 40; first stage all zero, or non-zero up to 5.
    ReturnCoefficients short_taps{};
    // The final stage's taps begin at index 24 of the array, so tap 40 sits at index 64 and
    // everything after it stays zero.
    for (std::size_t i = 0; i <= 40; ++i) short_taps[24 + i] = 1.0;
    ReturnCoefficients with_first = short_taps;
    with_first[5] = 1.0;
    with_first[20] = 1.0;  // beyond the first 12: not counted
    const auto shared = std::make_shared<const ReturnCoefficients>(with_first);
    struct Case {
        const ReturnCoefficients* taps;
        RenderQuality quality;
        std::uint64_t delay;
        std::uint64_t samples;
        std::uint64_t frames;
    };
    // At X1 nothing is filtered, so only the delay counts. X2 runs the final stage alone: 40
    // samples. At X4 the final stage works at half the incoming rate, so its 40 count as 80, and
    // the first stage adds 23 even with all its coefficients zero. Coefficient 5 of the first
    // stage lengthens that by 2 * 5 + 1 = 11, to 34, which gives (80 + 34 + 2) / 4 = 29 frames.
    const Case cases[] = {
        {&short_taps, RenderQuality::X1, 5, 0, 5},
        {&short_taps, RenderQuality::X2, 3, 40, 21},
        {&short_taps, RenderQuality::X4, 0, 80 + 23, 25},
        {&with_first, RenderQuality::X4, 2, 80 + 34, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.quality));
        EXPECT_EQ(return_tail_samples(*c.taps, c.quality), c.samples);
        const auto r = GraphReturn::build(c.quality, std::make_shared<const ReturnCoefficients>(*c.taps), c.delay);
        EXPECT_EQ(r.tail_frames(), c.frames);
        // A return that has rendered nothing has no tail to play out, however long its tail could
        // be.
        EXPECT_EQ(r.tail_remaining(), 0u);
        // The enum's values are the base-two logarithms of the factor: 0, 1 and 2 for 1, 2 and 4.
        EXPECT_EQ(r.factor(), std::uint64_t{1} << static_cast<unsigned>(c.quality));
    }
    // The plan's own taps reach 78 samples at X2, which is where the 39 frames of the countdown
    // test come from.
    EXPECT_EQ(return_tail_samples(*resource(), RenderQuality::X2), 78u);
}

// The gain used in frame i is the one given in frame i - 2, and the first two frames read zeros
// from the delay. The sample itself is not delayed: frame 2 gives 3 * 0.5 * 0.5 = 0.75 and frame 3
// gives 3 * 0.25 * 0.5 = 0.375. The gains 2 and 4 are still in the delay when the loop ends. The
// values are exact in binary, so equality can be asked for.
TEST(GraphReturn, QualityX1DelaysTheGainAndPassesSamplesUnfiltered) {
    GraphReturn r = GraphReturn::build(RenderQuality::X1, resource(), 2);
    const float one[] = {3.0f};
    const float gains[] = {0.5f, 0.25f, 2.0f, 4.0f};
    const float expected[] = {0.0f, 0.0f, 3.0f * 0.5f * 0.5f, 3.0f * 0.25f * 0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.render_frame(one, one, gains[i], 0.5f), (std::array<float, 2>{expected[i], expected[i]}));
    }
}

// A frame with a gain other than zero sets the counter to the full tail, and a frame with gain
// zero takes one off until it stays at zero. The samples never fall silent here, which shows that
// the gain drives the counter and not the input.
TEST(GraphReturn, TailCountsDownOncePerFrameAfterTheGainStops) {
    GraphReturn r = GraphReturn::build(RenderQuality::X2, resource(), 0);
    ASSERT_EQ(r.tail_frames(), 39u);
    const float s[] = {0.1f, 0.2f};
    r.render_frame(s, s, 1.0f, 1.0f);
    EXPECT_EQ(r.tail_remaining(), 39u);
    // The counter is unsigned, so a condition such as left >= 0 would never end the loop; it
    // leaves from inside once zero has been checked.
    for (std::uint64_t left = 38;; --left) {
        r.render_frame(s, s, 0.0f, 1.0f);
        EXPECT_EQ(r.tail_remaining(), left);
        if (left == 0) break;
    }
    r.render_frame(s, s, 0.0f, 1.0f);
    EXPECT_EQ(r.tail_remaining(), 0u);
    // NaN is not equal to zero, so it counts as a sounding gain and starts the full tail again.
    r.render_frame(s, s, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_EQ(r.tail_remaining(), 39u);
}

// The return against decimators driven by hand: one while mono, the left
// copied into the right at the first difference.
TEST(GraphReturn, MonoFiltersOnceAndHandsItsHistoryToTheRightAtTheFirstDifference) {
    const ReturnResource shared = resource();
    GraphReturn r = GraphReturn::build(RenderQuality::X4, shared, 0);
    ReturnDecimator left;
    ReturnDecimator right;
    for (int frame = 0; frame < 60; ++frame) {
        float a[4];
        float b[4];
        double da[4];
        double db[4];
        for (int s = 0; s < 4; ++s) {
            // The phase runs on from frame to frame, so the filter histories hold a continuous
            // sine and a sample taken from the wrong place would change the result.
            a[s] = std::sin(0.3f * static_cast<float>(4 * frame + s));
            b[s] = frame < 40 ? a[s] : -a[s];
            // The decimator takes doubles. Widening a float is exact, so no rounding enters here.
            da[s] = a[s];
            db[s] = b[s];
        }
        // The copy has to come before either side filters frame 40. Taken after it, the right
        // history would already hold the left channel's samples of that frame.
        if (frame == 40) right = left;
        // The 2 is the number of halvings for X4. The result is narrowed to float before the level
        // of 0.5 is applied, and the gain of 1 with no delay drops out, so the comparison below
        // can be exact.
        const float yl = static_cast<float>(ReturnDecimator::process(left, *shared, 2, da)) * 0.5f;
        const float yr = frame < 40 ? yl : static_cast<float>(ReturnDecimator::process(right, *shared, 2, db)) * 0.5f;
        const auto y = r.render_frame(a, b, 1.0f, 0.5f);
        ASSERT_EQ(y[0], yl) << frame;
        ASSERT_EQ(y[1], yr) << frame;
        EXPECT_EQ(r.mono(), frame < 40);
    }
}

// Ten frames of unequal channels fill both filter histories and the three-sample gain delay before
// the copy, so anything copy_from left out would show in the next frame. After reset, the used
// return must match one that has never rendered.
TEST(GraphReturn, ResetAndCopyRestoreTheSameOutput) {
    GraphReturn a = GraphReturn::build(RenderQuality::X2, resource(), 3);
    const float l[] = {0.5f, -0.25f};
    const float rr[] = {0.125f, 0.75f};
    for (int i = 0; i < 10; ++i) a.render_frame(l, rr, 0.8f, 1.0f);
    GraphReturn b = GraphReturn::build(RenderQuality::X2, resource(), 3);
    b.copy_from(a);
    // A freshly built return is mono, so false here can only have come from the copy.
    EXPECT_EQ(b.mono(), false);
    EXPECT_EQ(b.tail_remaining(), a.tail_remaining());
    EXPECT_EQ(b.render_frame(l, rr, 0.3f, 1.0f), a.render_frame(l, rr, 0.3f, 1.0f));

    GraphReturn fresh = GraphReturn::build(RenderQuality::X2, resource(), 3);
    a.reset();
    EXPECT_TRUE(a.mono());
    EXPECT_EQ(a.tail_remaining(), 0u);
    // Five frames at X2 are ten samples, more than the delay of three, so an old gain of 0.8 or
    // 0.3 left in the delay would come out within the loop.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.render_frame(l, rr, 0.7f, 1.0f), fresh.render_frame(l, rr, 0.7f, 1.0f));

    GraphReturn other = GraphReturn::build(RenderQuality::X2, resource(), 4);
    // The two returns differ only in gain delay, 4 against 3. copy_from ends the process rather
    // than copy part of a delay line; the death test runs in a child process, so this one carries
    // on.
    EXPECT_DEATH(other.copy_from(a), "length mismatch");
}

// Equal bits, or both NaN (which NaN a filter gives depends on the order the
// compiler puts an add's operands in).
bool same(float a, float b) {
    // Comparing bits tells -0 from +0, which == would not. Only NaN differs from itself, so the
    // second half accepts two NaNs whatever their bits.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
}

// Runs of 1 to 70 frames (70 takes two passes) against render_frame frame by
// frame, at each quality with and without a gain delay: the channels part at
// a run's middle, at a run's first frame, in a run's second pass, or never;
// the gain stops for a while (the tail counts down) and is once NaN. Then
// differing channels frame by frame through both returns show the histories
// and the gain delay left behind.
TEST(GraphReturn, RunsGiveTheFramesOneAtATime) {
    // The runs begin at frames 0, 1, 6, 22, 86, 156, 159 and 161 and end at 194. The parting
    // frames below depend on this: 12 lies inside the run of 16, 22 is the first frame of the run
    // of 64, 152 is 66 frames into the run of 70, and 1000 is never reached. Changing a length
    // moves these cases.
    const std::size_t runs[] = {1, 5, 16, 64, 70, 3, 2, 33};
    const struct {
        RenderQuality quality;
        std::uint64_t delay;
        std::size_t part;
    } cases[] = {
        {RenderQuality::X4, 0, 12},   {RenderQuality::X4, 7, 22},   {RenderQuality::X4, 3, 152},
        {RenderQuality::X4, 0, 1000}, {RenderQuality::X2, 5, 12},   {RenderQuality::X2, 0, 22},
        {RenderQuality::X2, 0, 152},  {RenderQuality::X2, 9, 1000}, {RenderQuality::X1, 0, 12},
        {RenderQuality::X1, 2, 152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "quality " << int(c.quality) << " delay " << c.delay << " part " << c.part);
        GraphReturn one = GraphReturn::build(c.quality, resource(), c.delay);
        GraphReturn run = GraphReturn::build(c.quality, resource(), c.delay);
        const std::size_t per = one.factor();
        // Counts across all the runs, so signal, gains and levels continue where the last run
        // stopped.
        std::size_t frame = 0;
        for (const std::size_t length : runs) {
            std::vector<float> l(length * per), r(length * per), gains(length), levels(length);
            for (std::size_t f = 0; f < length; ++f, ++frame) {
                for (std::size_t s = 0; s < per; ++s) {
                    l[f * per + s] = std::sin(0.37f * static_cast<float>(frame * per + s));
                    r[f * per + s] = frame < c.part ? l[f * per + s] : std::cos(0.21f * static_cast<float>(frame));
                }
                // The stops last 50 and 45 frames. At X2 with a delay of 9 the tail is (78 + 9) /
                // 2 = 43 frames, so the counter reaches zero within each of them.
                const bool stopped = (frame >= 40 && frame < 90) || (frame >= 95 && frame < 140);
                gains[f] = frame == 91 ? std::numeric_limits<float>::quiet_NaN()
                                       : (stopped ? 0.0f : 0.5f + 0.001f * static_cast<float>(frame));
                // The level changes every frame, so a run that used a neighbouring frame's level
                // would not match.
                levels[f] = 1.0f - 0.002f * static_cast<float>(frame);
            }
            std::vector<std::array<float, 2>> want(length), got(length);
            for (std::size_t f = 0; f < length; ++f) {
                want[f] = one.render_frame(std::span(l).subspan(f * per, per), std::span(r).subspan(f * per, per),
                                           gains[f], levels[f]);
            }
            {
                // The guard lives only for this block. The vectors are made before it, so what it
                // watches is render_frames alone.
                orrin::testing::AllocationGuard guard;
                run.render_frames(l, r, gains, levels, got);
            }
            for (std::size_t f = 0; f < length; ++f) {
                // By now frame has moved past the run, so the message works back: after the run of
                // 16 it is 22, and f = 6 names frame 22 - 16 + 6 = 12.
                ASSERT_TRUE(same(got[f][0], want[f][0]) && same(got[f][1], want[f][1]))
                    << "frame " << frame - length + f << ": " << got[f][0] << ", " << got[f][1] << " against "
                    << want[f][0] << ", " << want[f][1];
            }
            ASSERT_EQ(run.mono(), one.mono()) << frame;
            ASSERT_EQ(run.tail_remaining(), one.tail_remaining()) << frame;
        }
        // Only the cases that part at 1000 are still mono after 194 frames.
        EXPECT_EQ(one.mono(), c.part >= frame);
        for (int f = 0; f < 60; ++f) {
            float l[4];
            float r[4];
            for (std::size_t s = 0; s < per; ++s) {
                l[s] = 0.25f * static_cast<float>(f % 7) - static_cast<float>(s);
                r[s] = -0.5f * static_cast<float>(f % 5) + static_cast<float>(s);
            }
            const auto gain = static_cast<float>(f % 4);
            // Below X4 only the first per entries of the arrays are set, so the spans are cut to
            // that length.
            const auto a = one.render_frame(std::span(l, per), std::span(r, per), gain, 1.0f);
            const auto b = run.render_frame(std::span(l, per), std::span(r, per), gain, 1.0f);
            ASSERT_TRUE(same(a[0], b[0]) && same(a[1], b[1])) << "after the runs, frame " << f;
        }
    }
}

// With factor one there is no filter and no delay: each sample is multiplied by 0.5 * 3 = 1.5 at
// once, and no tail follows.
TEST(GraphReturnLegacy, FactorOneScalesByBothGains) {
    GraphReturn r = GraphReturn::build_legacy(RenderQuality::X1, {});
    const float l[] = {0.5f};
    const float rr[] = {-0.25f};
    EXPECT_EQ(r.render_frame(l, rr, 0.5f, 3.0f), (std::array<float, 2>{0.5f * 1.5f, -0.25f * 1.5f}));
    EXPECT_EQ(r.tail_frames(), 0u);
}

// Against two hand-driven oversamplers: equal channels filter once through
// the left one, whose history the right one takes at the first difference.
TEST(GraphReturnLegacy, MonoFiltersOnceAndHandsItsStateToTheRight) {
    for (RenderQuality quality : {RenderQuality::X2, RenderQuality::X4}) {
        GraphReturn r = GraphReturn::build_legacy(quality, {});
        const std::size_t f = r.factor();
        filter::Oversampler left(quality == RenderQuality::X2 ? 1 : 2, 79);
        filter::Oversampler right(quality == RenderQuality::X2 ? 1 : 2, 79);
        const float same[] = {0.5f, -0.25f, 0.75f, 0.125f};
        // The channels differ in the second sample only. That lies within the two samples X2
        // reads, so both qualities see the difference.
        const float other[] = {0.5f, -0.5f, 0.75f, 0.125f};
        for (int i = 0; i < 6; ++i) {
            // The 2 is the gain 0.5 times the level 4. All three are powers of two and scale
            // without rounding, so exact equality holds whether a factor is applied before or
            // after the filter.
            const float y = left.downsample(std::span(same, f)) * 2.0f;
            EXPECT_EQ(r.render_frame(std::span(same, f), std::span(same, f), 0.5f, 4.0f), (std::array<float, 2>{y, y}));
            EXPECT_TRUE(r.mono());
        }
        // The right oversampler takes the state after six equal frames and before the first
        // unequal one. The copy reports failure through its result, and without it the frames
        // below would compare against an empty history.
        ASSERT_TRUE(filter::oversampler_copy_state(right, left));
        for (int i = 0; i < 4; ++i) {
            const float yl = left.downsample(std::span(same, f)) * 2.0f;
            const float yr = right.downsample(std::span(other, f)) * 2.0f;
            EXPECT_EQ(r.render_frame(std::span(same, f), std::span(other, f), 0.5f, 4.0f),
                      (std::array<float, 2>{yl, yr}));
            EXPECT_FALSE(r.mono());
        }
    }
}

TEST(GraphReturnLegacy, ResetAndCopyRestoreTheSameOutput) {
    GraphReturn a = GraphReturn::build_legacy(RenderQuality::X4, {});
    const float l[] = {0.5f, -0.25f, 0.3f, 0.1f};
    const float rr[] = {0.125f, 0.75f, -0.6f, 0.2f};
    for (int i = 0; i < 10; ++i) a.render_frame(l, rr, 0.8f, 1.0f);
    GraphReturn b = GraphReturn::build_legacy(RenderQuality::X4, {});
    b.copy_from(a);
    EXPECT_FALSE(b.mono());
    EXPECT_EQ(b.render_frame(l, rr, 0.3f, 1.0f), a.render_frame(l, rr, 0.3f, 1.0f));

    GraphReturn fresh = GraphReturn::build_legacy(RenderQuality::X4, {});
    a.reset();
    EXPECT_TRUE(a.mono());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.render_frame(l, rr, 0.7f, 1.0f), fresh.render_frame(l, rr, 0.7f, 1.0f));

    // Copying is refused in both directions between the two kinds of return, and also between
    // legacy returns of different quality.
    GraphReturn halfband = GraphReturn::build(RenderQuality::X4, resource(), 3);
    EXPECT_DEATH(halfband.copy_from(a), "same program and resources bind return law");
    EXPECT_DEATH(a.copy_from(halfband), "same program and resources bind return law");
    GraphReturn x2 = GraphReturn::build_legacy(RenderQuality::X2, {});
    EXPECT_DEATH(x2.copy_from(a), "same program and resources bind return law");
}

}  // namespace
}  // namespace orrin::synth
