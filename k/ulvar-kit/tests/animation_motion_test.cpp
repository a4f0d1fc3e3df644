/*
 * Drives the kit's animations one frame at a time, at hand-picked times, and checks the values and
 * repaint requests they give. at() returns the delay a frame asked for: no value means no further
 * frame is wanted, 0.0 means one is wanted at once. The callbacks write into variables captured by
 * reference, so a check sees the frame just run. Frames within a test share one context, which
 * carries the animation state forward, so their order and times matter.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/animation/cycle.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/dialogs/motion/effects.hpp"
#include "orrin/ulvar/kit/dialogs/motion/timeline.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;

// Runs one frame at an exact input time; returns the repaint delay asked for.
template <class F>
std::optional<double> at(gui::Context& ctx, double time, F&& ui) {
    gui::RawInput raw;
    raw.time = time;
    return gui::testing::run_frame(ctx, std::move(raw), [&](gui::Context& c) { ui(c); }).repaint_delay;
}

const gui::Id kId = gui::id_of("animated");

// Halfway, the cubic gives 1 - (1 - 0.5)^3 = 0.875 and smoothstep 3 * 0.25 - 2 * 0.125 = 0.5.
// Times outside 0..1 clamp to the ends, so 2 gives 1 and -1 gives 0; NaN gives 0 on the three
// named curves.
TEST(Motion, EaseTable) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const struct { Easing e; float t, want; } cases[] = {
        {Easing::Smoothstep, 0.5f, 0.5f}, {Easing::EaseOutCubic, 0.5f, 0.875f}, {Easing::Linear, 0.25f, 0.25f},
        {Easing::Linear, nan, 0.0f}, {Easing::EaseOutCubic, nan, 0.0f}, {Easing::Smoothstep, nan, 0.0f},
        {static_cast<Easing>(9), 0.5f, 0.5f}, {Easing::Linear, 2.0f, 1.0f}, {Easing::EaseOutCubic, -1.0f, 0.0f},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ease(c.e, c.t), c.want) << static_cast<int>(c.e) << " " << c.t;
}

TEST(Motion, TransitionRetargetsFromWhereItIsAndSnapsWhenTheClockGoesBack) {
    Harness h;
    gui::Context& ctx = h.ctx();
    TransitionResult r;
    // The returned callback holds target and immediate by value, because step's parameters are
    // gone by the time the frame runs it.
    const auto step = [&](float target, bool immediate = false) {
        return [&r, target, immediate](gui::Context& c) {
            r = transition(Easing::EaseOutCubic, c, kId, immediate, true, 0.10f, target);
        };
    };
    // The first call for an id has nothing to move from, so it starts settled on its target.
    EXPECT_FALSE(at(ctx, 10.0, step(0.0f)).has_value());
    EXPECT_FALSE(r.animating);
    EXPECT_EQ(r.value, 0.0f);
    at(ctx, 10.0, step(1.0f));
    EXPECT_EQ(r.value, 0.0f);
    // 0.05 s into a 0.10 s run is t = 0.5, which the cubic maps to 0.875.
    EXPECT_EQ(at(ctx, 10.05, step(1.0f)), 0.0);
    EXPECT_TRUE(r.animating);
    EXPECT_NEAR(r.value, 0.875f, 1e-5f);
    at(ctx, 10.05, step(0.0f));
    // The new run must start from the value on show, 0.875. Starting from the old target, 1, would
    // make the value jump.
    const auto state = ctx.memory().get_temp<TransitionState>(state_id(kId, kTransitionKey));
    ASSERT_TRUE(state.has_value());
    EXPECT_NEAR(state->from, 0.875f, 1e-5f);
    EXPECT_EQ(state->to, 0.0f);
    // The way back covers 0.875 of the full distance, so it takes 0.10 * 0.875 = 0.0875 s. Half of
    // that leaves 1 - 0.875 = 0.125 of the 0.875 still to go.
    at(ctx, 10.05 + 0.0875 * 0.5, step(0.0f));
    EXPECT_NEAR(r.value, 0.875f * 0.125f, 1e-4f);  // halfway through the 0.0875 s run
    EXPECT_TRUE(r.animating);
    // The extra microsecond keeps rounding from landing just short of the end, where the run would
    // still count as going.
    EXPECT_FALSE(at(ctx, 10.05 + 0.0875 + 1e-6, step(0.0f)).has_value());
    EXPECT_FALSE(r.animating);
    EXPECT_EQ(r.value, 0.0f);

    // A clock going back snaps a running transition; immediate never animates.
    at(ctx, 20.0, step(1.0f));
    // 0.02 s into 0.10 s, so a run is in progress when the clock drops to 19.0, before its start.
    at(ctx, 20.02, step(1.0f));
    EXPECT_TRUE(r.animating);
    at(ctx, 19.0, step(1.0f));
    EXPECT_FALSE(r.animating);
    EXPECT_EQ(r.value, 1.0f);
    EXPECT_FALSE(at(ctx, 19.1, step(0.0f, true)).has_value());
    EXPECT_EQ(r.value, 0.0f);
    // Non-finite target and duration count as 0.
    at(ctx, 19.2, [&](gui::Context& c) {
        r = transition(Easing::Linear, c, kId, false, false, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN());
    });
    EXPECT_FALSE(r.animating);
    EXPECT_EQ(r.value, 0.0f);

    // A settled transition allocates nothing and asks for no frame.
    gui::testing::run_frame(ctx, gui::RawInput{}, [&](gui::Context& c) {
        // The guard lives inside the callback, so it counts the transition call and not the work
        // of setting up the frame around it.
        orrin::testing::AllocationGuard guard;
        r = transition(Easing::Linear, c, kId, false, false, 0.2f, 0.0f);
        EXPECT_EQ(guard.counts().allocations, 0u);
    });
    EXPECT_FALSE(r.animating);
}

TEST(Motion, CycleRunsFromItsFirstActiveCallAndRedrawsEvery16Ms) {
    Harness h;
    gui::Context& ctx = h.ctx();
    float phase = -1;
    const auto cycle = [&](bool active, float period = 1.2f) {
        return [&phase, active, period](gui::Context& c) { phase = cycle_animation(c, kId, false, active, period); };
    };
    // The first active call sets the zero point, so the phase is 0 whatever the clock reads.
    EXPECT_EQ(at(ctx, 5.0, cycle(true)), 0.016);
    EXPECT_EQ(phase, 0.0f);
    at(ctx, 8.0, cycle(true));
    // 3.0 s over a period of 1.2 s is 2.5 turns, and the phase keeps the fraction, 0.5.
    EXPECT_NEAR(phase, 0.5f, 1e-6f);
    EXPECT_FALSE(at(ctx, 8.1, cycle(false)).has_value());
    EXPECT_EQ(phase, 0.0f);
    // The inactive call dropped the old start. Had the start at 5.0 been kept, the phase here
    // would be the fraction of 3.5 / 1.2, about 0.92.
    at(ctx, 8.5, cycle(true));
    EXPECT_EQ(phase, 0.0f);
    // A period that is zero, negative or NaN cannot be divided into turns, so the phase stays at
    // 0.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        at(ctx, 9.0, cycle(true, bad));
        EXPECT_EQ(phase, 0.0f);
    }
}

TEST(Motion, EntranceRestartsAfterAMissedPassAndSettles) {
    Harness h;
    gui::Context& ctx = h.ctx();
    Entrance e;
    const auto show = [&](gui::Context& c) { e = motion::entrance(c, kId, false); };
    at(ctx, 1.0, show);
    EXPECT_EQ(at(ctx, 1.115, show), 0.0);
    EXPECT_FALSE(e.still);
    // Ease-out cubic written out here, so the expected values do not depend on the kit's own
    // ease().
    const auto cubic = [](float x) { return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x); };
    EXPECT_NEAR(e.fade, cubic(0.115f / 0.13f), 1e-5f);
    // Fade and backdrop share one start but have their own lengths, 0.13 s and 0.17 s, so at 0.115
    // s the backdrop lags: about 0.966 against 0.998.
    EXPECT_NEAR(e.backdrop, cubic(0.115f / 0.17f), 1e-5f);
    EXPECT_GT(e.offset_y, 0.0f);
    EXPECT_FALSE(at(ctx, 1.4, show).has_value());
    EXPECT_EQ(e.fade, 1.0f);
    EXPECT_EQ(e.backdrop, 1.0f);
    EXPECT_EQ(e.spring, 1.0f);
    EXPECT_EQ(e.offset_y, 0.0f);
    // An entrance that has run its course is not still; that flag is set below when the call
    // passes true, or when the theme reduces motion.
    EXPECT_FALSE(e.still);
    // Hidden for a pass, then shown again: it starts over.
    at(ctx, 1.5, [](gui::Context&) {});
    at(ctx, 1.6, show);
    // Had the skipped frame at 1.5 not reset it, elapsed would be 0.6 s here and the entrance
    // would show as finished.
    EXPECT_EQ(e.elapsed, 0.0f);
    EXPECT_EQ(e.fade, 0.0f);
    EXPECT_EQ(e.offset_y, 12.0f);
    at(ctx, 2.0, [&](gui::Context& c) { e = motion::entrance(c, kId, true); });
    EXPECT_TRUE(e.still);
    EXPECT_EQ(e.fade, 1.0f);
}

TEST(Motion, HoverShakeAndCopyFeedback) {
    Harness h;
    gui::Context& ctx = h.ctx();
    float v = -1;
    at(ctx, 1.0, [&](gui::Context& c) { v = motion::hover(c, kId, false); });
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(at(ctx, 2.0, [&](gui::Context& c) { v = motion::hover(c, kId, true); }), 0.0);
    // A full second passed since the last call, yet the step counts as 0.08 s: 1 - exp(-1.44) =
    // 0.763. Uncapped, the hover would be practically 1 after one slow frame.
    EXPECT_NEAR(v, 1.0f - std::exp(-18.0f * 0.08f), 1e-5f);
    EXPECT_NEAR(v, 0.763f, 1e-3f);

    float offset = 1;
    EXPECT_FALSE(at(ctx, 2.1, [&](gui::Context& c) { offset = motion::shake(c, kId); }).has_value());
    EXPECT_EQ(offset, 0.0f);

    bool copied = false;
    at(ctx, 10.0, [&](gui::Context& c) {
        // Read before the start within the same frame, so it must still be false.
        copied = motion::copy_feedback(c, kId);
        motion::start_copy_feedback(c, kId);
    });
    EXPECT_FALSE(copied);
    std::optional<float> progress;
    at(ctx, 10.23, [&](gui::Context& c) { progress = motion::copy_feedback_progress(c, kId); });
    ASSERT_TRUE(progress.has_value());
    // 0.23 s gives 0.5, so the progress runs over 0.46 s, much shorter than the feedback itself.
    EXPECT_NEAR(*progress, 0.5f, 1e-5f);
    // The feedback started at 10.0 and lasts 1.8 s: still on after 1.79 s, over at 11.8.
    EXPECT_EQ(at(ctx, 11.79, [&](gui::Context& c) { copied = motion::copy_feedback(c, kId); }), 0.0);
    EXPECT_TRUE(copied);
    EXPECT_FALSE(at(ctx, 11.8, [&](gui::Context& c) { copied = motion::copy_feedback(c, kId); }).has_value());
    EXPECT_FALSE(copied);

    // Reduced motion: hover jumps, the entrance is still, the copy still lasts.
    Theme calm = Theme::dark_palette();
    calm.reduced_motion = true;
    Entrance e;
    at(ctx, 20.0, [&](gui::Context& c) {
        // The theme goes in first, because the calls after it in this frame must already see
        // reduced motion.
        set_theme(calm, c);
        v = motion::hover(c, kId, false);
        e = motion::entrance(c, gui::id_of("sheet"), false);
        motion::start_copy_feedback(c, kId);
    });
    // The hover was left at 0.763. An eased step of 0.08 s would leave about 0.18, so an exact 0
    // shows the jump.
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(e.still);
    at(ctx, 21.0, [&](gui::Context& c) {
        copied = motion::copy_feedback(c, kId);
        progress = motion::copy_feedback_progress(c, kId);
    });
    EXPECT_TRUE(copied);
    EXPECT_FALSE(progress.has_value());
}

}  // namespace
}  // namespace orrin::ulvar::kit
